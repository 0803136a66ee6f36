#include "ui/settings/currency/currency_rates.h"

#include <gtest/gtest.h>

#include "core/date_format.h"
#include "core/money.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/tables/exchange_rates_table.h"
#include "ui/transactions/transfer_rates.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 kBase = 1;
constexpr qint64 kEur = 2;

ExchangeRate rate(qint64 id, qint64 from, qint64 to, QDate day, const char* value) {
  ExchangeRate row;
  row.id = id;
  row.fromCurrencyId = from;
  row.toCurrencyId = to;
  row.date = day;
  row.rate = *Decimal::parse(std::string_view(value));
  return row;
}

const QDate kMar1(2025, 3, 1);
const QDate kMar2(2025, 3, 2);
const QDate kMar3(2025, 3, 3);

TEST(RatesForCurrency, PicksTheRateInUseAndOrdersNewestFirst) {
  const std::vector<ExchangeRate> rows = {
      rate(1, kEur, kBase, kMar1, "1.1"),  rate(2, kEur, kBase, kMar3, "1.2"), rate(3, kBase, kEur, kMar2, "0.9"),
      rate(4, 3, kBase, kMar3, "5"),       rate(5, kEur, 3, kMar3, "7"),
  };
  struct Case {
    const char* name;
    std::set<QString> keys;
    qint64 inUse;
  };
  const Case cases[] = {
      {"downloaded only: newest to the base", {}, 2},
      {"an older typed rate outranks a newer download", {manualRateKey(kEur, kBase, kMar1)}, 1},
      {"the newest typed wins", {manualRateKey(kEur, kBase, kMar1), manualRateKey(kBase, kEur, kMar2)}, 3},
  };
  for (const Case& c : cases) {
    const CurrencyRates found = ratesForCurrency(rows, kBase, kEur, c.keys);
    std::vector<qint64> ids;
    for (const ExchangeRate& row : found.rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<qint64>{2, 3, 1})) << c.name;
    ASSERT_TRUE(found.inUse) << c.name;
    EXPECT_EQ(found.inUse->id, c.inUse) << c.name;
  }

  const std::vector<ExchangeRate> fromBase = {rate(7, kBase, kEur, kMar1, "0.8"), rate(8, kBase, kEur, kMar2, "0.9")};
  EXPECT_EQ(ratesForCurrency(fromBase, kBase, kEur, {}).inUse->id, 8);
  EXPECT_FALSE(ratesForCurrency(fromBase, kBase, 9, {}).inUse);
  EXPECT_TRUE(ratesForCurrency(fromBase, kBase, 9, {}).rows.empty());
}

TEST(UnitsOfBase, ShowsBaseUnitsPerUnitOfTheCurrency) {
  const NumberMarks dot;
  const NumberMarks comma{u","_s, u"."_s};
  struct Case {
    ExchangeRate row;
    const NumberMarks& marks;
    QString shown;
  };
  const Case cases[] = {
      {rate(1, kBase, kEur, kMar1, "0.9"), dot, u"1.111111"_s},
      {rate(2, kEur, kBase, kMar1, "1.5"), dot, u"1.5"_s},
      {rate(3, kEur, kBase, kMar1, "2"), dot, u"2"_s},
      {rate(4, kEur, kBase, kMar1, "1.5"), comma, u"1,5"_s},
      {rate(5, kBase, kEur, kMar1, "4"), dot, u"0.25"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(formatRate(unitsOfBase(c.row, kEur), c.marks), c.shown) << c.row.id;
}

TEST(FlippedRateText, InvertsAReadableRateAndLeavesTheRest) {
  const NumberMarks comma{u","_s, u"."_s};
  const NumberMarks dot;
  struct Case {
    QString typed;
    const NumberMarks& marks;
    std::optional<QString> flipped;
  };
  const Case cases[] = {
      {u"1,25"_s, comma, u"0,8"_s}, {u"4"_s, dot, u"0.25"_s},   {u"2*2"_s, dot, u"0.25"_s}, {u"3"_s, dot, u"0.333333"_s},
      {u""_s, dot, std::nullopt},   {u"abc"_s, dot, std::nullopt}, {u"0"_s, dot, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(flippedRateText(c.typed, c.marks), c.flipped) << c.typed.toStdString();
}

TEST(FxOutcomeMessage, WordsEachOutcome) {
  const LoftdeskDateFormat dates;
  const QDate day(2025, 3, 5);
  const QString updated = u"Updated 2 of 4 rate(s) as of "_s + dates.shortDate(day) + u"."_s;
  struct Case {
    FxUpdateOutcome outcome;
    QString words;
  };
  const Case cases[] = {
      {FxUpdated{2, 0, 4, day, {}}, updated},
      {FxUpdated{2, 1, 4, day, {}}, updated + u" Kept 1 rate you entered by hand."_s},
      {FxUpdated{2, 3, 4, day, {}}, updated + u" Kept 3 rates you entered by hand."_s},
      {FxFetchFailed{}, u"Could not reach the exchange-rate service. Try again later."_s},
      {FxNothingToConvert{u"CHF"_s},
       u"Every account is in CHF, so there is nothing to convert yet. Rates are fetched for the currencies your "
       u"accounts use."_s},
      {FxOnlyCustom{}, u"Custom currencies have no download. Enter their rates by hand below."_s},
      {FxNoBase{}, u"Choose a base currency first."_s},
  };
  for (const Case& c : cases) EXPECT_EQ(fxOutcomeMessage(c.outcome, dates), c.words);
}

TEST(LastUpdatedLine, NamesTheNewestDayOfAnyRow) {
  const LoftdeskDateFormat dates;
  EXPECT_EQ(lastUpdatedLine({}, dates), u"Never downloaded"_s);
  const std::vector<ExchangeRate> rows = {rate(1, kEur, kBase, kMar3, "1"), rate(2, kBase, kEur, kMar1, "1")};
  EXPECT_EQ(lastUpdatedLine(rows, dates), u"Last updated "_s + dates.shortDate(kMar3));
}

TEST(CustomCodeText, KeepsUpToFiveLettersUpperCased) {
  const std::pair<QString, QString> cases[] = {
      {u"ab1c"_s, u"ABC"_s}, {u"abcdefg"_s, u"ABCDE"_s}, {u"x-y z"_s, u"XYZ"_s},
      {u"é1"_s, u""_s},      {u""_s, u""_s},            {u"GoLd"_s, u"GOLD"_s},
  };
  for (const auto& [typed, kept] : cases) EXPECT_EQ(customCodeText(typed), kept) << typed.toStdString();
}

}  // namespace
}  // namespace pv
