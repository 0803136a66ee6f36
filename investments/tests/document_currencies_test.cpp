#include "investments/document_currencies.h"

#include <gmock/gmock.h>

#include <tuple>

#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/tests/investments_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using investments_testing::currencyRow;
using ::testing::ElementsAre;

ExchangeRate storedRate(qint64 id, qint64 from, qint64 to, int rate, QDate day) {
  ExchangeRate r;
  r.id = id;
  r.fromCurrencyId = from;
  r.toCurrencyId = to;
  r.rate = rate;
  r.date = day;
  return r;
}

const std::vector<Currency> kCurrencies = {currencyRow(5, u"eur "_s, u"\u20AC"_s), currencyRow(2, u"EUR"_s),
                                           currencyRow(9, u"USD"_s, u"US$"_s), currencyRow(3, u" usd"_s, u"$"_s, 3),
                                           currencyRow(4, u"JPY"_s, u"\u00A5"_s, 0)};

TEST(DocumentCurrencies, RowsOfOneCodeShareTheirLowestId) {
  const SameCurrencyIds same = sameCurrencyIdsOf(kCurrencies);
  EXPECT_EQ(same, (SameCurrencyIds{{5, 2}, {9, 3}}));
  EXPECT_EQ(usDollarCurrencyId(kCurrencies), 3);

  struct Case {
    std::optional<qint64> account, defaultId, dollar, security;
    std::optional<qint64> accountExpected, securityExpected;
    bool cross;
  };
  const Case cases[] = {
      {9, 4, 3, 5, 3, 2, true},                        // both made canonical
      {std::nullopt, 4, 3, std::nullopt, 3, 3, false},  // no account currency: the dollar; no own currency
      {std::nullopt, 5, std::nullopt, 4, 2, 4, true},   // no dollar: the default
      {9, 4, 3, 3, 3, 3, false},                        // two rows of one code are one currency
      {std::nullopt, std::nullopt, std::nullopt, 4, std::nullopt, 4, false},  // the account's is unknown
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effectiveAccountCurrencyId(c.account, c.defaultId, c.dollar, same), c.accountExpected);
    EXPECT_EQ(effectiveSecurityCurrencyId(c.account, c.defaultId, c.dollar, same, c.security), c.securityExpected);
    EXPECT_EQ(isCrossCurrency(c.account, c.defaultId, c.dollar, same, c.security), c.cross);
  }
}

TEST(DocumentCurrencies, MoneyStylesFallBackToTheDefaultThenTheDollar) {
  const NumberMarks comma{u","_s, u"."_s};
  const RowMoneyStyles withDefault = rowMoneyStyles(kCurrencies, 4, comma);
  EXPECT_EQ(withDefault.of(5), (MoneyStyle{u"\u20AC"_s, 2, comma}));
  EXPECT_EQ(withDefault.of(std::nullopt), (MoneyStyle{u"\u00A5"_s, 0, comma}));
  EXPECT_EQ(withDefault.of(77), withDefault.fallback);
  EXPECT_EQ(rowMoneyStyles(kCurrencies, std::nullopt, comma).fallback, (MoneyStyle{u"$"_s, 3, comma}));
  EXPECT_EQ(rowMoneyStyles({}, 4, comma).fallback, (MoneyStyle{u"$"_s, 2, comma}));
}

TEST(DocumentCurrencies, LatestRatesKeepTheNewestOfEachDirectionOrTheNewestTypedByHand) {
  const SameCurrencyIds same = sameCurrencyIdsOf(kCurrencies);
  const QDate jan(2026, 1, 1);
  const QDate feb(2026, 2, 1);
  const std::vector<ExchangeRate> rates = {
      storedRate(1, 5, 9, 10, jan),  // euro to dollar, both through other rows
      storedRate(2, 2, 3, 11, feb),  // newer: replaces 10 in its place
      storedRate(3, 3, 2, 12, jan),  // the other direction: kept
      storedRate(4, 2, 5, 99, feb),  // a currency to itself
      storedRate(5, 4, 3, 20, jan),  // typed by hand (its key below), older than the next two
      storedRate(6, 4, 3, 21, feb),  // downloaded: hidden by the typed rate of the pair
      storedRate(7, 3, 4, 22, feb),
      storedRate(8, 4, 9, 23, jan),  // typed on the same day as 5: the first met stays
      storedRate(9, 2, 3, 30, feb),  // same direction, same day as 2: the first met stays
  };
  const ManualRateKeys keys{manualRateKey(4, 3, jan), manualRateKey(4, 9, jan), u"not a key"_s};
  std::vector<std::tuple<int, qint64, bool>> kept;
  for (const FxRate& r : latestFxRates(rates, keys, same)) {
    kept.emplace_back(static_cast<int>(*r.rate.toInt64()), r.fromCurrencyId * 10 + r.toCurrencyId, r.manual);
  }
  EXPECT_THAT(kept, ElementsAre(std::tuple{11, qint64{23}, false}, std::tuple{12, qint64{32}, false},
                                std::tuple{20, qint64{43}, true}));

  // Without the map every row stands for its own ids; without keys nothing is typed.
  kept.clear();
  for (const FxRate& r : latestFxRates(rates, {})) {
    kept.emplace_back(static_cast<int>(*r.rate.toInt64()), r.fromCurrencyId * 10 + r.toCurrencyId, r.manual);
  }
  EXPECT_THAT(kept, ElementsAre(std::tuple{10, qint64{59}, false}, std::tuple{11, qint64{23}, false},
                                std::tuple{12, qint64{32}, false}, std::tuple{99, qint64{25}, false},
                                std::tuple{21, qint64{43}, false}, std::tuple{22, qint64{34}, false},
                                std::tuple{23, qint64{49}, false}));
}

TEST(DocumentCurrencies, ATypedRateOfAnyDateHidesTheDownloadsOfItsPairInBothDirections) {
  const QDate first(2026, 3, 1);
  const QDate second(2026, 3, 2);
  const QDate third(2026, 3, 3);
  struct Case {
    const char* what;
    std::vector<ExchangeRate> rows;
    ManualRateKeys keys;
    std::vector<std::tuple<qint64, qint64, bool>> expected;  // from, to, typed
  };
  const Case cases[] = {
      {"typed on the 1st beats a download on the 3rd",
       {storedRate(1, 1, 2, 1, third), storedRate(2, 2, 1, 1, first)},
       {manualRateKey(2, 1, first)},
       {{2, 1, true}}},
      {"two downloads stay, each in its direction",
       {storedRate(1, 1, 2, 1, third), storedRate(2, 2, 1, 1, second)},
       {},
       {{1, 2, false}, {2, 1, false}}},
      {"the later of two typed rates wins, in its stored direction",
       {storedRate(1, 2, 1, 1, first), storedRate(2, 1, 2, 1, second)},
       {manualRateKey(2, 1, first), manualRateKey(1, 2, second)},
       {{1, 2, true}}},
      {"a key of another day marks nothing",
       {storedRate(1, 1, 2, 1, third)},
       {manualRateKey(1, 2, second)},
       {{1, 2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::tuple<qint64, qint64, bool>> kept;
    for (const FxRate& r : latestFxRates(c.rows, c.keys)) kept.emplace_back(r.fromCurrencyId, r.toCurrencyId, r.manual);
    EXPECT_EQ(kept, c.expected);
  }
}

TEST(DocumentCurrencies, CanonicalRatesKeepOneRatePerPairHandTypedFirstThenLatest) {
  const SameCurrencyIds same = sameCurrencyIdsOf(kCurrencies);
  const QDate jan(2026, 1, 1);
  const QDate feb(2026, 2, 1);
  const std::vector<FxRate> rates = {
      {5, 9, Decimal(10), feb, false},  // euro to dollar, both through other rows
      {2, 3, Decimal(11), jan, true},   // typed by hand: beats the later download
      {2, 5, Decimal(99), feb, false},  // a currency to itself
      {3, 2, Decimal(12), jan, false},  // the other direction is a pair of its own
      {9, 2, Decimal(13), feb, false},  // later: replaces 12 in place
      {4, 3, Decimal(20), jan, false},
      {4, 3, Decimal(21), jan, false},  // same kind, same day: the first met stays
  };
  std::vector<std::pair<int, qint64>> kept;
  for (const FxRate& r : canonicalRates(rates, same)) {
    kept.emplace_back(static_cast<int>(*r.rate.toInt64()), r.fromCurrencyId * 10 + r.toCurrencyId);
  }
  EXPECT_THAT(kept, ElementsAre(std::pair{11, qint64{23}}, std::pair{13, qint64{32}}, std::pair{20, qint64{43}}));

  // Without rows of one code the list is used as it stands, self-rates included.
  const std::vector<FxRate> asGiven = canonicalRates(rates, {});
  ASSERT_EQ(asGiven.size(), rates.size());
  EXPECT_EQ(asGiven[2].fromCurrencyId, 2);
  EXPECT_EQ(asGiven[2].toCurrencyId, 5);
}

}  // namespace
}  // namespace pv
