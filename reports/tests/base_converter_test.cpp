#include "reports/conversion/base_converter.h"

#include <gmock/gmock.h>

#include "core/tests/test_values.h"
#include "database/tables/accounts_table.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using reports_testing::accountIn;
using testing::dec;

constexpr qint64 kConverterUsd = 1;
constexpr qint64 kConverterEur = 2;
constexpr qint64 kConverterX = 3;
constexpr qint64 kConverterUsdCopy = 4;  // a second row coded "USD"
constexpr qint64 kConverterGbp = 5;

FxRate converterRate(qint64 from, qint64 to, const char* value) {
  return FxRate{from, to, dec(value), QDate(2026, 1, 1)};
}

const std::vector<Account> kConverterAccounts = {accountIn(10, kConverterEur), accountIn(11, kConverterX),
                                                 accountIn(12, std::nullopt), accountIn(13, kConverterUsdCopy),
                                                 accountIn(14, kConverterGbp)};
const std::vector<FxRate> kConverterRates = {converterRate(kConverterUsd, kConverterEur, "0.8"),
                                             converterRate(kConverterUsd, kConverterX, "3"),
                                             converterRate(kConverterGbp, kConverterUsd, "0")};
const SameCurrencyIds kConverterSame = {{kConverterUsdCopy, kConverterUsd}};

TEST(BaseConverter, ConvertsExactlyAtTheDirectOrCutReciprocalRate) {
  BaseConverter converter =
      BaseConverter::forAccounts(kConverterAccounts, kConverterUsd, kConverterUsd, kConverterRates, kConverterSame);
  struct Case {
    qint64 account;
    const char* amount;
    const char* expected;
  };
  const Case cases[] = {
      {10, "100", "125"},           // only base -> EUR 0.8 stored
      {11, "1", "0.3333333333"},    // base -> X 3: cut after ten places
      {11, "-3", "-0.9999999999"},  // the cut rate, never rounded back up
      {12, "7.25", "7.25"},         // no currency: the assumed one is the base
      {13, "42", "42"},             // a second row of the base's code is the base
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    const Decimal converted = converter.toBase(dec(c.amount), c.account);
    EXPECT_EQ(converted, dec(c.expected));
    EXPECT_EQ(converted.toString(), QString::fromUtf8(c.expected));
  }
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
  EXPECT_EQ(converter.toBaseFromCurrency(dec("8"), kConverterUsdCopy), dec("8"));
  EXPECT_EQ(converter.toBaseFromCurrency(dec("8"), std::nullopt), dec("8"));
}

TEST(BaseConverter, AZeroOrMissingRateConvertsAtOneAndIsRecordedOnceInTheOrderMet) {
  const std::vector<Account> accounts = {accountIn(20, kConverterGbp), accountIn(21, 9), accountIn(22, kConverterGbp)};
  BaseConverter converter =
      BaseConverter::forAccounts(accounts, kConverterUsd, std::nullopt, kConverterRates, kConverterSame);
  EXPECT_EQ(converter.toBase(dec("5"), 20), dec("5"));  // stored GBP -> USD rate of zero
  EXPECT_EQ(converter.toBase(dec("6"), 21), dec("6"));  // no rate at all
  EXPECT_EQ(converter.toBase(dec("7"), 22), dec("7"));
  EXPECT_EQ(converter.toBaseFromCurrency(dec("1"), kConverterGbp), dec("1"));
  EXPECT_THAT(converter.fallbackCurrencies(), ElementsAre(kConverterGbp, 9));
}

TEST(BaseConverter, WhatCannotBePlacedIsLeftAsItIsAndNotRecorded) {
  // Without a base currency nothing converts.
  BaseConverter noBase =
      BaseConverter::forAccounts(kConverterAccounts, std::nullopt, kConverterUsd, kConverterRates, kConverterSame);
  for (const Account& a : kConverterAccounts) EXPECT_EQ(noBase.toBase(dec("100"), a.id), dec("100"));
  EXPECT_EQ(noBase.toBaseFromCurrency(dec("3"), kConverterEur), dec("3"));
  EXPECT_THAT(noBase.fallbackCurrencies(), IsEmpty());

  BaseConverter converter =
      BaseConverter::forAccounts(kConverterAccounts, kConverterUsdCopy, std::nullopt, kConverterRates, kConverterSame);
  EXPECT_EQ(converter.currencyOfAccount(99), std::nullopt);
  EXPECT_EQ(converter.toBase(dec("100"), 99), dec("100"));  // an account it does not hold
  EXPECT_EQ(converter.currencyOfAccount(12), std::nullopt);
  EXPECT_EQ(converter.toBase(dec("100"), 12), dec("100"));  // no currency and none assumed
  EXPECT_EQ(converter.toBaseFromCurrency(dec("100"), std::nullopt), dec("100"));
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
  // The base given as its duplicate row still finds the rates stored on the canonical one.
  EXPECT_EQ(converter.currencyOfAccount(13), kConverterUsd);
  EXPECT_EQ(converter.toBase(dec("100"), 10), dec("125"));
}

TEST(BaseConverter, RatesBetweenRowsOfOneCodeAreNeverUsed) {
  // A stale rate between the two dollar rows, and one onto the duplicate
  // that canonicalRates folds onto the base.
  const std::vector<FxRate> rates = {converterRate(kConverterUsdCopy, kConverterUsd, "2"),
                                     converterRate(kConverterUsdCopy, kConverterEur, "0.5")};
  BaseConverter converter =
      BaseConverter::forAccounts(kConverterAccounts, kConverterUsd, kConverterUsd, rates, kConverterSame);
  EXPECT_EQ(converter.toBase(dec("10"), 13), dec("10"));
  EXPECT_EQ(converter.toBase(dec("10"), 10), dec("20"));
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
}

}  // namespace
}  // namespace pv
