#include "ui/investments/portfolio_grids.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/date_format.h"
#include "core/enums.h"
#include "core/money.h"
#include "database/tables/investment_transactions_table.h"
#include "investments/holdings_calc.h"
#include "investments/holdings_valuation.h"
#include "reports/grid/report_grid.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Type = InvestmentTransactionType;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

QByteArray golden(const char* name) {
  const QString folder = qEnvironmentVariable("PV_TEST_DATA_DIR");
  QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
  // A missing reference fails the comparison rather than skipping it.
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no reference " << name << " in \"" << folder.toStdString() << '"';
    return {};
  }
  return file.readAll();
}

HoldingRow holding(qint64 id, const char* symbol, qint64 currency, const char* shares, const char* cost,
                   std::optional<const char*> price, std::optional<const char*> change, bool traded = true) {
  HoldingRow row;
  row.investmentId = id;
  row.symbol = QString::fromLatin1(symbol);
  row.name = row.symbol + u" Inc."_s;
  row.currencyId = currency;
  row.shares = dec(shares);
  row.costBasis = dec(cost);
  if (price) row.price = dec(*price);
  if (change) row.change = dec(*change);
  row.hasTransactions = traded;
  return row;
}

InvestmentTransaction trade(qint64 id, qint64 investment, qint64 account, int day, Type type, const char* count,
                            const char* price, const char* commission, const char* dividend, const char* comment) {
  InvestmentTransaction row;
  row.id = id;
  row.investmentId = investment;
  row.accountId = account;
  row.date = QDate(2025, 3, day);
  row.type = code(type);
  row.count = dec(count);
  row.price = dec(price);
  row.commission = dec(commission);
  row.dividend = dec(dividend);
  row.comment = QString::fromUtf8(comment);
  return row;
}

// 1 USD (2 places, the base), 2 JPY (0 places), 3 EUR (2 places).
QString codeOf(std::optional<qint64> id) {
  if (!id) return {};
  return *id == 1 ? u"USD"_s : *id == 2 ? u"JPY"_s : u"EUR"_s;
}
int placesOf(std::optional<qint64> id) { return id == 2 ? 0 : 2; }

// A watchlist entry given first, a priced holding, one without a price, a
// yen holding with a long price and a euro holding that had no rate.
std::vector<HoldingRow> fixtureRows() {
  return {holding(5, "WATCH", 1, "0", "0", "3.5", "0.1", false),
          holding(1, "ACME", 1, "10.5", "1000", "123.4567", "1.25"),
          holding(2, "NOPRICE", 1, "3", "45.5", std::nullopt, std::nullopt),
          holding(3, "TOYO", 2, "100", "50000", "0.12345", "0.01"),
          holding(4, "EURO", 3, "2", "200", "120", "-2")};
}

std::map<qint64, ConvertedHolding> fixtureConverted() {
  return {{1, {dec("1296.29535"), dec("296.29535"), dec("13.125"), {}, {}}},
          {2, {dec("45.5"), Decimal(), Decimal(), {}, {}}},
          {3, {dec("0.08"), dec("-333.25"), dec("0.007"), {}, {}}},
          {4, {dec("215"), Decimal(), Decimal(), 3, {}}}};
}

std::vector<InvestmentTransaction> fixtureTrades() {
  return {trade(4, 1, 10, 9, Type::dividend, "0", "0", "0.5", "12.345", "Q1"),
          trade(3, 9, 11, 8, Type::sell, "2.5", "130.125", "1", "0", ""),
          trade(2, 3, 12, 7, Type::buy, "100", "500", "250", "0", "first \"lot\""),
          trade(1, 1, 10, 1, Type::buy, "10.5", "95.23809", "0", "0", "")};
}

const std::map<qint64, QString> kAccounts{{10, u"Broker"_s}, {12, u"Tokyo"_s}};
const std::map<qint64, QString> kSymbols{{1, u"ACME"_s}, {3, u"TOYO"_s}};

GridWriters readableWithComma() {
  const LoftdeskDateFormat format(DateOrder::dayFirst);
  return GridWriters::readable([format](const QDate& day) { return format.shortDate(day); },
                               NumberMarks{u","_s, u"."_s});
}

TEST(PortfolioGrids, EachFlavourMatchesItsReference) {
  const std::vector<HoldingRow> rows = fixtureRows();
  const std::vector<InvestmentTransaction> trades = fixtureTrades();
  const auto tradePlaces = [](const InvestmentTransaction& t) { return t.investmentId == 3 ? 0 : 2; };
  const auto grids = [&](const GridWriters& writers) {
    return std::pair{holdingsGrid(rows, u"USD"_s, 2, fixtureConverted(), &codeOf, &placesOf, writers),
                     investmentTransactionsGrid(trades, kAccounts, tradePlaces, kSymbols, writers)};
  };
  const auto [plainHoldings, plainTrades] = grids(GridWriters::plain());
  const auto [readableHoldings, readableTrades] = grids(readableWithComma());
  const struct {
    const char* file;
    QString text;
  } cases[] = {{"holdings-plain.csv", gridToCsv(plainHoldings)},
               {"trades-plain.csv", gridToCsv(plainTrades)},
               {"holdings-readable-comma.txt", gridToTxt(readableHoldings)},
               {"trades-readable-comma.txt", gridToTxt(readableTrades)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.text.toUtf8().toStdString(), golden(c.file).toStdString());
  }
  EXPECT_EQ(plainHoldings.numeric, (std::vector<bool>{false, false, true, true, true, true, true, true, false}));
  EXPECT_TRUE(plainHoldings.subtotalRows.empty());
  EXPECT_FALSE(plainTrades.totals.has_value());
}

TEST(PortfolioGrids, OnlyAWatchlistHasNoTotalRow) {
  const std::vector<HoldingRow> rows{holding(5, "WATCH", 1, "0", "0", "3.5", "0.1", false)};
  const ReportGrid grid = holdingsGrid(rows, u"USD"_s, 2, {}, &codeOf, &placesOf, GridWriters::plain());
  EXPECT_FALSE(grid.totals.has_value());
  EXPECT_EQ(grid.rows.size(), 1U);
}

TEST(PortfolioGrids, PricesShowTheirCurrencysPlacesOrTheirOwnUpToFour) {
  struct Case {
    const char* price;
    int currencyPlaces;
    int places;
    const char* plain;
  };
  const Case cases[] = {
      {"12.3456789", 2, 4, "12.3457"}, {"12.5", 2, 2, "12.50"},  {"0.12345", 0, 4, "0.1235"},
      {"7", 0, 0, "7"},                {"1.5", 3, 3, "1.500"},   {"-0.00005", 2, 4, "-0.0001"},
  };
  const GridWriters plain = GridWriters::plain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    EXPECT_EQ(pricePlaces(dec(c.price), c.currencyPlaces), c.places);
    EXPECT_EQ(plain.amount(dec(c.price), c.places), QString::fromLatin1(c.plain));
  }
  // Readable with the comma: grouped, the user's marks; numbers take the mark too.
  const GridWriters readable = readableWithComma();
  EXPECT_EQ(readable.amount(dec("1234.5"), 2), u"1.234,50"_s);
  EXPECT_EQ(readable.number(u"10.5"_s), u"10,5"_s);
  EXPECT_EQ(plain.number(u"10.5"_s), u"10.5"_s);
  EXPECT_EQ(plain.date(QDate(2025, 3, 9)), u"2025-03-09"_s);
}

}  // namespace
}  // namespace pv
