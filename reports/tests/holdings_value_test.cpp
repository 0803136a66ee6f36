#include "investments/holdings_value.h"

#include <gmock/gmock.h>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using ::testing::IsEmpty;
using reports_testing::accountIn;
using testing::dec;
using testing::day;
using ITT = InvestmentTransactionType;

constexpr qint64 kHoldingUsd = 1;
constexpr qint64 kHoldingEur = 2;
constexpr qint64 kHoldingUsdCopy = 3;  // a second row coded "USD"
constexpr qint64 kHoldingGbp = 4;      // no rate to anything
constexpr qint64 kHoldingChf = 5;

const SameCurrencyIds kHoldingSame = {{kHoldingUsdCopy, kHoldingUsd}};
const std::vector<FxRate> kHoldingRates = {{kHoldingEur, kHoldingUsd, dec("1.5"), QDate(2024, 1, 1)},
                                           {kHoldingChf, kHoldingUsdCopy, dec("2"), QDate(2024, 1, 1)}};

Investment investmentIn(qint64 id, std::optional<qint64> currencyId) {
  Investment i;
  i.id = id;
  i.currencyId = currencyId;
  return i;
}

InvestmentTransaction trade(qint64 id, qint64 accountId, qint64 investmentId, const char* date, int type,
                            const char* count, const char* price, const char* commission = "0") {
  InvestmentTransaction t;
  t.id = id;
  t.accountId = accountId;
  t.investmentId = investmentId;
  t.date = day(date);
  t.type = type;
  t.count = dec(count);
  t.price = dec(price);
  t.commission = dec(commission);
  return t;
}

InvestmentTransaction trade(qint64 id, qint64 accountId, qint64 investmentId, const char* date, ITT type,
                            const char* count, const char* price, const char* commission = "0") {
  return trade(id, accountId, investmentId, date, code(type), count, price, commission);
}

InvestmentPrice price(qint64 investmentId, const char* date, const char* value) {
  InvestmentPrice p;
  p.investmentId = investmentId;
  p.date = day(date);
  p.price = dec(value);
  return p;
}

// Accounts: 10 in dollars, 11 in euros, 12 without a currency (the US
// dollar stands in), 13 in the second dollar row. Investments: 100 dollars,
// 101 euros, 102 none (the account's), 103 pounds, 104 the second dollar row,
// 105 francs (their rate stored against the second dollar row).
const std::vector<Account> kHoldingAccounts = {accountIn(10, kHoldingUsd), accountIn(11, kHoldingEur),
                                               accountIn(12, std::nullopt), accountIn(13, kHoldingUsdCopy)};
const std::vector<Investment> kHoldingInvestments = {investmentIn(100, kHoldingUsd), investmentIn(101, kHoldingEur),
                                              investmentIn(102, std::nullopt), investmentIn(103, kHoldingGbp),
                                              investmentIn(104, kHoldingUsdCopy), investmentIn(105, kHoldingChf)};

TEST(HoldingsValueByAccount, ValuesTheSharesStillHeldInTheAccountsCurrency) {
  const std::map<qint64, Decimal> cashPaid = {{1, dec("60")}, {2, dec("999")}};
  const InvestmentPriceLookup prices = {{100, dec("2")}, {101, dec("2")}, {102, dec("3")}, {103, dec("9")},
                                        {104, dec("4")}, {105, dec("5")}};
  struct Case {
    const char* name;
    std::vector<InvestmentTransaction> trades;
    std::map<qint64, Decimal> expected;
  };
  const Case cases[] = {
      {"all sold",
       {trade(5, 10, 100, "2024-01-02", ITT::buy, "10", "1"), trade(6, 10, 100, "2024-01-03", ITT::sell, "10", "3")},
       {}},
      {"more sold than held, beside a valued holding",
       {trade(5, 10, 100, "2024-01-02", ITT::buy, "1", "1"), trade(6, 10, 100, "2024-01-03", ITT::sell, "4", "1"),
        trade(7, 10, 102, "2024-01-03", ITT::add, "2", "0")},
       {{10, dec("6")}}},
      {"a foreign security at a known rate",
       {trade(5, 10, 101, "2024-01-02", ITT::buy, "10", "1")},
       {{10, dec("30")}}},  // 10 × 2 € × 1.5
      {"the reverse rate into the account",
       {trade(5, 11, 100, "2024-01-02", ITT::buy, "3", "1")},
       {{11, dec("3.9999999996")}}},  // 3 × 2 $ × 0.6666666666 (1 ÷ 1.5, cut)
      {"a rate stored on a row of the same code",
       {trade(5, 10, 105, "2024-01-02", ITT::buy, "1", "1")},
       {{10, dec("10")}}},  // 5 francs × 2
      {"no rate: the cash paid, not the price one to one",
       {trade(1, 10, 103, "2024-01-02", ITT::buy, "10", "5"), trade(6, 10, 103, "2024-01-03", ITT::sell, "5", "5")},
       {{10, dec("30")}}},  // half of the 60 paid
      {"no rate and no cash paid: the cost",
       {trade(5, 10, 103, "2024-01-02", ITT::buy, "4", "5", "2")},
       {{10, dec("22")}}},
      {"the cash paid counts for buys only",
       {trade(2, 10, 103, "2024-01-02", ITT::reinvest, "4", "5")},
       {{10, dec("20")}}},
      {"an unknown type counts as a buy",
       {trade(5, 13, 104, "2024-01-02", 999, "5", "1")},
       {{13, dec("20")}}},  // the same currency as its account: no rate needed
      {"without a currency the account takes the US dollar",
       {trade(5, 12, 101, "2024-01-02", ITT::buy, "1", "1"), trade(6, 12, 102, "2024-01-02", ITT::buy, "1", "1")},
       {{12, dec("6")}}},  // 2 € × 1.5 + 3 $
      {"accounts and investments not given are left out",
       {trade(5, 99, 100, "2024-01-02", ITT::buy, "1", "1"), trade(6, 10, 98, "2024-01-02", ITT::buy, "1", "1")},
       {}},
      {"several accounts and investments",
       {trade(5, 11, 101, "2024-01-02", ITT::buy, "2", "1"), trade(6, 10, 100, "2024-01-02", ITT::buy, "1", "1"),
        trade(7, 11, 101, "2024-01-05", ITT::dividend, "0", "0"), trade(8, 11, 102, "2024-01-02", ITT::buy, "1", "1")},
       {{10, dec("2")}, {11, dec("7")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(holdingsValueByAccount(kHoldingAccounts, kHoldingEur, cashPaid, kHoldingInvestments, kHoldingUsd, prices,
                                     kHoldingRates, kHoldingSame, c.trades),
              c.expected);
  }

  // Without a price the cost of the shares still held: 5 + 1/10 per share.
  const std::vector<InvestmentTransaction> unpriced = {trade(5, 10, 100, "2024-01-02", ITT::buy, "10", "5", "1"),
                                                       trade(6, 10, 100, "2024-01-03", ITT::sell, "4", "9")};
  EXPECT_EQ(holdingsValueByAccount(kHoldingAccounts, kHoldingEur, {}, kHoldingInvestments, kHoldingUsd, {},
                                   kHoldingRates, kHoldingSame, unpriced),
            (std::map<qint64, Decimal>{{10, dec("30.6")}}));
}

TEST(PriceAsOf, TakesTheLastPriceOnOrBeforeTheMomentElseTheLatest) {
  const std::vector<InvestmentPrice> records = {
      price(1, "2024-02-29", "12"), price(1, "2024-01-31", "10"), price(1, "2024-02-29", "99"),
      price(1, "2024-03-31", "15"), price(2, "2024-04-30", "7"),
  };
  struct Case {
    QDateTime moment;
    InvestmentPriceLookup expected;
  };
  const Case cases[] = {
      {day("2024-01-30").startOfDay(), {{1, dec("15")}, {2, dec("7")}}},  // nothing yet: the latest
      {day("2024-01-31").startOfDay(), {{1, dec("10")}, {2, dec("7")}}},
      {QDateTime(day("2024-02-29"), QTime(23, 59, 59)), {{1, dec("12")}, {2, dec("7")}}},  // the first of the day
      {day("2024-03-31").startOfDay(), {{1, dec("15")}, {2, dec("7")}}},
      {day("2024-04-30").startOfDay(), {{1, dec("15")}, {2, dec("7")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(priceAsOf(records, c.moment), c.expected);
  }
  EXPECT_THAT(priceAsOf({}, day("2024-01-31").startOfDay()), IsEmpty());
}

TEST(HoldingsValueByAccount, MonthEndsValueWhatWasHeldAtThePricesOfTheirTime) {
  const std::vector<InvestmentTransaction> trades = {
      trade(1, 10, 100, "2024-01-31", ITT::buy, "10", "1"),
      trade(2, 10, 100, "2024-02-29", ITT::buy, "5", "1"),
      trade(3, 10, 100, "2024-03-31", ITT::sell, "15", "1"),
      trade(4, 11, 101, "2024-03-15", ITT::buy, "2", "1"),
  };
  const std::vector<InvestmentPrice> records = {price(100, "2024-01-31", "2"), price(100, "2024-02-29", "3"),
                                                price(101, "2024-04-30", "8")};
  struct Case {
    const char* monthEnd;
    std::map<qint64, Decimal> expected;
  };
  const Case cases[] = {
      {"2023-12-31", {}},
      {"2024-01-31", {{10, dec("20")}}},
      {"2024-02-29", {{10, dec("45")}}},
      {"2024-03-31", {{11, dec("16")}}},  // priced only later: the latest price
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monthEnd);
    const QDateTime moment = day(c.monthEnd).startOfDay();
    EXPECT_EQ(holdingsValueByAccount(kHoldingAccounts, kHoldingEur, {}, kHoldingInvestments, kHoldingUsd,
                                     priceAsOf(records, moment), kHoldingRates, kHoldingSame, trades, moment),
              c.expected);
  }
}

}  // namespace
}  // namespace pv
