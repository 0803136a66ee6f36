#include "ui/portfolio/holdings_figures.h"

#include <gtest/gtest.h>

#include "app/text/app_localizations_en.h"
#include "database/tables/currencies_table.h"
#include "database/tests/qt_printing.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

Currency currency(qint64 id, const QString& code) {
  Currency c;
  c.id = id;
  c.code = code;
  c.decimalPlaces = 2;
  return c;
}

HoldingRow held(qint64 id, std::optional<qint64> currencyId, const char* shares, const char* cost,
                std::optional<const char*> price, const char* change = "0") {
  HoldingRow row;
  row.investmentId = id;
  row.symbol = u"S"_s + QString::number(id);
  row.hasTransactions = true;
  row.shares = dec(shares);
  row.costBasis = dec(cost);
  if (price) {
    row.price = dec(*price);
    row.change = dec(change);
  }
  row.currencyId = currencyId;
  row.accountId = 1;
  row.accountCosts[1] = dec(cost);
  return row;
}

HoldingRow watching(qint64 id, std::optional<const char*> price, const char* change = "0") {
  HoldingRow row;
  row.investmentId = id;
  row.symbol = u"W"_s + QString::number(id);
  if (price) {
    row.price = dec(*price);
    row.change = dec(change);
  }
  return row;
}

MoneyStyle dollars(NumberMarks marks = {}) { return MoneyStyle{u"$"_s, 2, marks, u"USD"_s}; }

// Currencies 1 USD, 2 EUR, 3 GBP (the base); account 1 in dollars; one
// rate, euros to pounds.
class HoldingsFigures : public ::testing::Test {
 protected:
  HoldingsTabFigures figuresOf(std::vector<HoldingRow> rows, std::optional<qint64> base = 3,
                               AllocationMode mode = AllocationMode::byInvestment) {
    rows_ = std::move(rows);
    HoldingsTabInputs inputs;
    inputs.rows = rows_;
    inputs.mode = mode;
    inputs.accountNames = {{1, u"Broker"_s}};
    inputs.baseCurrencyId = base;
    inputs.rates = rates_;
    inputs.currencies = currencies_;
    inputs.accountCurrencies = {{1, 1}};
    return holdingsTabFigures(inputs, english_);
  }

  AppLocalizationsEn english_;
  std::vector<Currency> currencies_{currency(1, u"USD"_s), currency(2, u"EUR"_s), currency(3, u"GBP"_s)};
  std::vector<FxRate> rates_{FxRate{2, 3, dec("0.85"), QDate(2026, 1, 5), false}};
  std::vector<HoldingRow> rows_;
};

TEST_F(HoldingsFigures, ConvertsHeldRowsAndNamesTheCurrenciesWithoutARate) {
  // Euros convert at 0.85; dollars have no rate and count at the cash paid,
  // one to one, with no gain and no change.
  const HoldingsTabFigures figures =
      figuresOf({held(1, 2, "10", "80", "10", "1"), watching(2, "5"), held(3, 1, "4", "50", "20", "2")});
  ASSERT_EQ(figures.held.size(), 2u);
  EXPECT_EQ(figures.held[1].investmentId, 3);
  ASSERT_EQ(figures.watchlist.size(), 1u);
  EXPECT_EQ(figures.watchlist[0].investmentId, 2);
  EXPECT_FALSE(figures.convertedRows.contains(2)) << "the watchlist is not converted";
  EXPECT_EQ(figures.totalValue, dec("135"));
  EXPECT_EQ(figures.totalGain, dec("17"));
  EXPECT_EQ(figures.dayChange, dec("8.5"));
  EXPECT_DOUBLE_EQ(figures.dayChangePercent, 8.5 / 126.5 * 100);
  EXPECT_EQ(figures.oneToOneCodes, QStringList{u"USD"_s});
  EXPECT_EQ(figures.atCostCodes, QStringList{u"USD"_s});
  EXPECT_TRUE(figures.isConverted);
  EXPECT_EQ(figures.note, u"Converted to GBP"_s);
  ASSERT_EQ(figures.slices.size(), 2u);
  EXPECT_EQ(figures.slices[0].label, u"S1"_s);
  EXPECT_EQ(figures.slices[0].value, dec("85"));
  EXPECT_EQ(figures.slices[1].value, dec("50"));
}

TEST_F(HoldingsFigures, TheNoteFollowsWhetherAnyHeldRowIsInAnotherCurrency) {
  struct Case {
    const char* what;
    std::vector<HoldingRow> rows;
    std::optional<qint64> base;
    bool converted;
    std::optional<QString> note;
    QStringList atCost;
  };
  const Case cases[] = {
      {"all in the base", {held(1, 3, "1", "10", "12"), held(2, std::nullopt, "1", "5", "6")}, 3, false,
       std::nullopt, {}},
      {"only the watchlist elsewhere", {held(1, 3, "1", "10", "12"), watching(2, "1")}, 3, false, std::nullopt, {}},
      {"no base", {held(1, 2, "1", "10", "12")}, std::nullopt, true, u"Converted to base currency"_s, {}},
      // No rate to an unknown base: counted at the dollars paid.
      {"a base the list lacks", {held(1, 2, "1", "10", "12")}, 9, true, u"Converted to base currency"_s,
       {u"EUR"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HoldingsTabFigures figures = figuresOf(c.rows, c.base);
    EXPECT_EQ(figures.isConverted, c.converted);
    EXPECT_EQ(figures.note, c.note);
    EXPECT_EQ(figures.atCostCodes, c.atCost);
  }
}

TEST_F(HoldingsFigures, DayChangePercentIsZeroWhenNothingWasThereBefore) {
  // Bought at no cost and the whole price is today's change.
  const HoldingsTabFigures figures = figuresOf({held(1, 3, "2", "0", "5", "5")});
  EXPECT_EQ(figures.dayChange, figures.totalValue);
  EXPECT_EQ(figures.dayChangePercent, 0);
  EXPECT_EQ(figures.slices.size(), 1u);
}

TEST_F(HoldingsFigures, SubtitlesShowSharesCostAndProvider) {
  HoldingRow row = held(1, 3, "10.500000", "1234.5", "12");
  row.providerName = u"Stooq"_s;
  const NumberMarks comma{u","_s, u"."_s};
  EXPECT_EQ(holdingSubtitleParts(english_, row, dollars(comma)),
            (QStringList{u"10,5 sh"_s, u"Cost $1.234,50"_s, u"Stooq"_s}));
  EXPECT_EQ(holdingSubtitleParts(english_, watching(2, std::nullopt), dollars()), QStringList{u"Watching"_s});
  row.symbol = u"VOD"_s;
  row.name = u"Vodafone  "_s;
  EXPECT_EQ(holdingTitle(row), u"VOD  Vodafone"_s);
  row.name.clear();
  EXPECT_EQ(holdingTitle(row), u"VOD"_s);
}

TEST_F(HoldingsFigures, PriceLinesJudgeTheChangeOrTheGain) {
  struct Case {
    const char* what;
    HoldingRow row;
    QString price;
    QString detail;
    bool positive;
  };
  const Case cases[] = {
      {"watchlist rise", watching(1, "10.5", "0.5"), u"$10.50"_s, u"+$0.50 (5.0%) today"_s, true},
      {"watchlist fall", watching(1, "9.5", "-0.5"), u"$9.50"_s, u"-$0.50 (-5.0%) today"_s, false},
      {"watchlist flat", watching(1, "9.5"), u"$9.50"_s, u"+$0.00 (0.0%) today"_s, true},
      {"held gain", held(1, 3, "10", "80", "10"), u"$10.00"_s, u"+$20.00 (25.0%)"_s, true},
      {"held loss", held(1, 3, "10", "120", "10"), u"$10.00"_s, u"-$20.00 (-16.7%)"_s, false},
      {"no price", held(1, 3, "10", "80", std::nullopt), u"\u2014"_s, u"no price"_s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HoldingPriceLines lines = holdingPriceLines(english_, c.row, dollars());
    EXPECT_EQ(lines.price, c.price);
    EXPECT_EQ(lines.detail, c.detail);
    EXPECT_EQ(lines.positive, c.positive);
  }
  EXPECT_EQ(onePlacePercent(12.345, NumberMarks{u","_s, u"."_s}), u"12,3"_s);
  HoldingRow dated = watching(1, "3");
  dated.priceDate = QDate(2026, 3, 1);
  EXPECT_FALSE(isStalePrice(dated, QDate(2026, 3, 1)));
  EXPECT_TRUE(isStalePrice(dated, QDate(2026, 3, 2)));
  EXPECT_FALSE(isStalePrice(watching(2, std::nullopt), QDate(2026, 3, 2)));
}

}  // namespace
}  // namespace pv
