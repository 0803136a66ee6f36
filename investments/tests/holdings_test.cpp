#include <gtest/gtest.h>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "investments/holdings_calc.h"
#include "investments/holdings_valuation.h"
#include "investments/tests/investments_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using investments_testing::TradeType;
using testing::dec;

Investment security(qint64 id, const char* symbol, std::optional<qint64> currency = std::nullopt) {
  Investment row;
  row.id = id;
  row.symbol = QString::fromLatin1(symbol);
  row.name = row.symbol + u" Inc."_s;
  row.type = 1;  // stock
  row.currencyId = currency;
  row.quoteProvider = u"yahoo"_s;
  return row;
}

InvestmentTransaction trade(qint64 id, qint64 investment, qint64 account, int day, TradeType type, const char* count,
                            const char* price, const char* commission = "0") {
  InvestmentTransaction row;
  row.id = id;
  row.investmentId = investment;
  row.accountId = account;
  row.date = QDate(2025, 1, day);
  row.type = code(type);
  row.count = dec(count);
  row.price = dec(price);
  row.commission = dec(commission);
  return row;
}

InvestmentPrice priceRow(qint64 investment, const char* price, const char* change) {
  InvestmentPrice row;
  row.investmentId = investment;
  row.date = QDate(2025, 2, 1);
  row.price = dec(price);
  row.change = dec(change);
  return row;
}

// Currencies: 1 USD, 2 EUR (base), 3 GBP, 4 a second EUR row.
const SameCurrencyIds kSame{{1, 1}, {2, 2}, {3, 3}, {4, 2}};

TEST(Holdings, RowsFollowTheLotsOfEachInvestmentAndAccount) {
  const std::vector<Investment> investments{security(1, "ACME"), security(2, "WATCH", 3), security(3, "GONE"),
                                            security(4, "BARE")};
  const std::vector<InvestmentTransaction> trades{
      trade(1, 1, 10, 1, TradeType::buy, "10", "5", "1"),  // account 10 in EUR
      trade(2, 1, 11, 2, TradeType::buy, "4", "6"),
      trade(3, 1, 11, 3, TradeType::sell, "4", "7"),        // account 11 sold out
      trade(4, 3, 10, 1, TradeType::buy, "10", "1"),
      trade(5, 3, 10, 2, TradeType::sell, "10", "2"),
      trade(6, 4, 10, 1, TradeType::add, "3", "0"),
  };
  const std::map<qint64, InvestmentPrice> prices{{1, priceRow(1, "8", "8")}, {4, priceRow(4, "2", "0.5")}};
  const std::map<qint64, std::optional<qint64>> accountCurrencies{{10, 2}, {11, 1}};
  const std::map<qint64, Decimal> cash{{1, dec("45")}};
  const std::vector<HoldingRow> rows =
      computeHoldings(investments, trades, prices, accountCurrencies, cash,
                      [](const QString& id) { return id == u"yahoo"_s ? u"Yahoo Finance"_s : QString(); });
  ASSERT_EQ(rows.size(), 4U);

  const HoldingRow& acme = rows[0];
  EXPECT_EQ(acme.shares, dec("10"));
  EXPECT_EQ(acme.costBasis, dec("54.6")) << "the sale took the oldest lot first";
  EXPECT_EQ(acme.accountCosts, (std::map<qint64, Decimal>{{10, dec("45")}})) << "only the account still holding";
  EXPECT_EQ(acme.currencyId, 2) << "the first trade's account currency";
  EXPECT_EQ(acme.accountId, 10);
  EXPECT_EQ(acme.providerName, u"Yahoo Finance"_s);
  EXPECT_EQ(acme.type, InvestmentType::stock);
  EXPECT_EQ(acme.totalValue(), dec("80"));
  EXPECT_EQ(acme.gain(), dec("25.4"));
  EXPECT_EQ(acme.dayChangePercent(), 0.0) << "a price equal to its change";
  EXPECT_FALSE(acme.isSoldOut());

  const HoldingRow& watch = rows[1];
  EXPECT_FALSE(watch.hasTransactions);
  EXPECT_FALSE(watch.isSoldOut());
  EXPECT_EQ(watch.accountId, std::nullopt);
  EXPECT_EQ(watch.currencyId, 3);
  EXPECT_TRUE(watch.shares.isZero());
  EXPECT_EQ(watch.totalValue(), Decimal()) << "no price: valued at its cost";
  EXPECT_EQ(watch.gainPercent(), 0.0);
  EXPECT_EQ(watch.dayChangeValue(), Decimal());

  EXPECT_TRUE(rows[2].isSoldOut());
  EXPECT_TRUE(rows[2].accountCosts.empty());

  const HoldingRow& bare = rows[3];
  EXPECT_EQ(bare.costBasis, Decimal()) << "adds cost nothing";
  EXPECT_EQ(bare.gainPercent(), 0.0);
  EXPECT_EQ(bare.dayChangeValue(), dec("1.5"));
  EXPECT_DOUBLE_EQ(bare.dayChangePercent(), 100.0 / 3.0);
}

FxRate rate(qint64 from, qint64 to, const char* value) { return FxRate{from, to, dec(value), QDate(2025, 1, 1)}; }

TEST(Holdings, ConversionAtTheRateAtCostOrOneToOne) {
  // A GBP security held in a USD account (1,000 paid) and in an EUR one (50 paid).
  HoldingRow row;
  row.investmentId = 7;
  row.currencyId = 3;
  row.shares = dec("10");
  row.costBasis = dec("1000");
  row.price = dec("110");
  row.change = dec("2");
  row.hasTransactions = true;
  row.accountCosts = {{10, dec("1000")}};
  const std::map<qint64, std::optional<qint64>> accounts{{10, 1}, {11, 4}, {12, std::nullopt}};

  struct Case {
    const char* what;
    std::optional<qint64> target;
    std::optional<qint64> rowCurrency;
    std::map<qint64, Decimal> costs;
    std::vector<FxRate> rates;
    ConvertedHolding expected;
  };
  const Case cases[] = {
      {"no target", std::nullopt, 3, {{10, dec("1000")}}, {}, {dec("1100"), dec("100"), dec("20"), {}, {}}},
      {"no row currency", 2, std::nullopt, {{10, dec("1000")}}, {}, {dec("1100"), dec("100"), dec("20"), {}, {}}},
      {"a second row of the target's code", 4, 2, {{10, dec("1000")}}, {},
       {dec("1100"), dec("100"), dec("20"), {}, {}}},
      {"at the rate", 2, 3, {{10, dec("1000")}}, {rate(3, 2, "1.2")}, {dec("1320"), dec("120"), dec("24"), {}, {}}},
      {"at the inverse rate", 2, 3, {{10, dec("1000")}}, {rate(2, 3, "0.5")},
       {dec("2200"), dec("200"), dec("40"), {}, {}}},
      {"no rate: at the cash paid, converted", 2, 3, {{10, dec("1000")}}, {rate(1, 2, "0.9")},
       {dec("900"), Decimal(), Decimal(), 3, {}}},
      {"a zero rate counts as none", 2, 3, {{10, dec("1000")}}, {rate(3, 2, "0"), rate(1, 2, "0.9")},
       {dec("900"), Decimal(), Decimal(), 3, {}}},
      {"no rate for the dollar either: one to one", 2, 3, {{10, dec("1000")}}, {},
       {dec("1000"), Decimal(), Decimal(), 3, {1}}},
      {"cash paid in the base or an unknown currency adds as it is", 2, 3,
       {{10, dec("1000")}, {11, dec("50")}, {12, dec("7")}}, {rate(1, 2, "0.9")},
       {dec("957"), Decimal(), Decimal(), 3, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldingRow given = row;
    given.currencyId = c.rowCurrency;
    given.accountCosts = c.costs;
    EXPECT_EQ(convertHolding(given, accounts, c.target, c.rates, kSame), c.expected);
  }

  // convertPositions puts the rates on canonical ids first: a rate stored
  // for the second EUR row converts to the base.
  const std::map<qint64, ConvertedHolding> positions =
      convertPositions(std::span<const HoldingRow>(&row, 1), accounts, 2, std::vector<FxRate>{rate(3, 4, "1.2")},
                       kSame);
  EXPECT_EQ(positions.at(7), (ConvertedHolding{dec("1320"), dec("120"), dec("24"), {}, {}}));
}

}  // namespace
}  // namespace pv
