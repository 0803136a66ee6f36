#include "reports/conversion/base_converter.h"

#include <gmock/gmock.h>

#include "database/tables/accounts_table.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr qint64 kUsd = 1;
constexpr qint64 kEur = 2;
constexpr qint64 kX = 3;
constexpr qint64 kUsdCopy = 4;  // a second row coded "USD"
constexpr qint64 kGbp = 5;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

Account account(qint64 id, std::optional<qint64> currencyId) {
  Account a;
  a.id = id;
  a.currencyId = currencyId;
  return a;
}

FxRate rate(qint64 from, qint64 to, const char* value) { return FxRate{from, to, dec(value), QDate(2026, 1, 1)}; }

const std::vector<Account> kAccounts = {account(10, kEur), account(11, kX), account(12, std::nullopt),
                                        account(13, kUsdCopy), account(14, kGbp)};
const std::vector<FxRate> kRates = {rate(kUsd, kEur, "0.8"), rate(kUsd, kX, "3"), rate(kGbp, kUsd, "0")};
const SameCurrencyIds kSame = {{kUsdCopy, kUsd}};

TEST(BaseConverter, ConvertsExactlyAtTheDirectOrCutReciprocalRate) {
  BaseConverter converter = BaseConverter::forAccounts(kAccounts, kUsd, kUsd, kRates, kSame);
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
  EXPECT_EQ(converter.toBaseFromCurrency(dec("8"), kUsdCopy), dec("8"));
  EXPECT_EQ(converter.toBaseFromCurrency(dec("8"), std::nullopt), dec("8"));
}

TEST(BaseConverter, AZeroOrMissingRateConvertsAtOneAndIsRecordedOnceInTheOrderMet) {
  const std::vector<Account> accounts = {account(20, kGbp), account(21, 9), account(22, kGbp)};
  BaseConverter converter = BaseConverter::forAccounts(accounts, kUsd, std::nullopt, kRates, kSame);
  EXPECT_EQ(converter.toBase(dec("5"), 20), dec("5"));  // stored GBP -> USD rate of zero
  EXPECT_EQ(converter.toBase(dec("6"), 21), dec("6"));  // no rate at all
  EXPECT_EQ(converter.toBase(dec("7"), 22), dec("7"));
  EXPECT_EQ(converter.toBaseFromCurrency(dec("1"), kGbp), dec("1"));
  EXPECT_THAT(converter.fallbackCurrencies(), ElementsAre(kGbp, 9));
}

TEST(BaseConverter, WhatCannotBePlacedIsLeftAsItIsAndNotRecorded) {
  // Without a base currency nothing converts.
  BaseConverter noBase = BaseConverter::forAccounts(kAccounts, std::nullopt, kUsd, kRates, kSame);
  for (const Account& a : kAccounts) EXPECT_EQ(noBase.toBase(dec("100"), a.id), dec("100"));
  EXPECT_EQ(noBase.toBaseFromCurrency(dec("3"), kEur), dec("3"));
  EXPECT_THAT(noBase.fallbackCurrencies(), IsEmpty());

  BaseConverter converter = BaseConverter::forAccounts(kAccounts, kUsdCopy, std::nullopt, kRates, kSame);
  EXPECT_EQ(converter.currencyOfAccount(99), std::nullopt);
  EXPECT_EQ(converter.toBase(dec("100"), 99), dec("100"));  // an account it does not hold
  EXPECT_EQ(converter.currencyOfAccount(12), std::nullopt);
  EXPECT_EQ(converter.toBase(dec("100"), 12), dec("100"));  // no currency and none assumed
  EXPECT_EQ(converter.toBaseFromCurrency(dec("100"), std::nullopt), dec("100"));
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
  // The base given as its duplicate row still finds the rates stored on the canonical one.
  EXPECT_EQ(converter.currencyOfAccount(13), kUsd);
  EXPECT_EQ(converter.toBase(dec("100"), 10), dec("125"));
}

TEST(BaseConverter, RatesBetweenRowsOfOneCodeAreNeverUsed) {
  // A stale rate between the two dollar rows, and one onto the duplicate
  // that canonicalRates folds onto the base.
  const std::vector<FxRate> rates = {rate(kUsdCopy, kUsd, "2"), rate(kUsdCopy, kEur, "0.5")};
  BaseConverter converter = BaseConverter::forAccounts(kAccounts, kUsd, kUsd, rates, kSame);
  EXPECT_EQ(converter.toBase(dec("10"), 13), dec("10"));
  EXPECT_EQ(converter.toBase(dec("10"), 10), dec("20"));
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
}

}  // namespace
}  // namespace pv
