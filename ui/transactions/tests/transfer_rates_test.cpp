#include "ui/transactions/transfer_rates.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/text/app_localizations_en.h"
#include "database/tables/currencies_table.h"
#include "database/tables/transactions_table.h"
#include "investments/money_styles.h"
#include "ui/transactions/split_editor.h"
#include "ui/transactions/transaction_dialog.h"

namespace pv {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

const NumberMarks kDot{};
const NumberMarks kComma{QStringLiteral(","), QStringLiteral(".")};

Currency currency(qint64 id, const char* code) {
  Currency row;
  row.id = id;
  row.code = QString::fromLatin1(code);
  row.decimalPlaces = 2;
  return row;
}

FxRate rate(qint64 from, qint64 to, const char* value, bool manual = false) {
  return FxRate{from, to, dec(value), QDate(2024, 1, 1), manual};
}

TEST(FormatRate, RoundsHalfUpToSixPlacesAndDropsTrailingZeros) {
  struct Case {
    const char* rate;
    NumberMarks marks;
    const char* shown;
  };
  const Case cases[] = {
      {"1.1", kDot, "1.1"},           {"1.10000", kDot, "1.1"},       {"2", kDot, "2"},
      {"1.0000004", kDot, "1"},       {"1.2345675", kDot, "1.234568"}, {"0.0000005", kDot, "0.000001"},
      {"1234.5", kComma, "1234,5"},   {"0.9090909091", kDot, "0.909091"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatRate(dec(c.rate), c.marks), QString::fromLatin1(c.shown)) << c.rate;
  }
}

TEST(TransferCurrency, AnAccountWithoutACurrencyCountsAsTheLowestDollarRow) {
  CurrencyStyleSource source;
  source.accountCurrencyIds = {{1, 2}, {2, std::nullopt}};
  EXPECT_EQ(transferCurrencyIdOf(&source, 1, 7), 2);
  EXPECT_EQ(transferCurrencyIdOf(&source, 2, 7), 7);
  EXPECT_EQ(transferCurrencyIdOf(&source, 2, std::nullopt), std::nullopt) << "no dollar row";
  EXPECT_EQ(transferCurrencyIdOf(&source, 9, 7), std::nullopt) << "an account the source does not know";
  EXPECT_EQ(transferCurrencyIdOf(nullptr, 1, 7), std::nullopt) << "no source yet";
}

TEST(TableRate, DirectRatesWinThenTheBaseThenNothing) {
  // 1 EUR, 2 USD, 3 GBP (the base), 4 a second EUR row.
  const std::vector<Currency> currencies = {currency(1, "EUR"), currency(2, "USD"), currency(3, "GBP"),
                                            currency(4, " eur ")};
  struct Case {
    const char* name;
    std::vector<FxRate> rates;
    qint64 from;
    qint64 to;
    std::optional<qint64> base;
    FxRateSource source;
    const char* rate;
  };
  const Case cases[] = {
      {"direct", {rate(1, 2, "1.1")}, 1, 2, 3, FxRateSource::direct, "1.1"},
      {"through the base", {rate(1, 3, "0.85"), rate(3, 2, "1.25")}, 1, 2, 3, FxRateSource::viaBase, "1.0625"},
      {"no base given", {rate(1, 3, "0.85"), rate(3, 2, "1.25")}, 1, 2, std::nullopt, FxRateSource::fallback, "1"},
      {"nothing stored", {rate(3, 2, "1.25")}, 1, 2, 3, FxRateSource::fallback, "1"},
      {"a rate of the second row of a code", {rate(4, 2, "1.2")}, 1, 2, 3, FxRateSource::direct, "1.2"},
      {"the second row as the source", {rate(1, 2, "1.3")}, 4, 2, 3, FxRateSource::direct, "1.3"},
      {"typed beats downloaded on one pair", {rate(1, 2, "1.1"), rate(4, 2, "1.4", true)}, 1, 2, 3,
       FxRateSource::direct, "1.4"},
  };
  for (const Case& c : cases) {
    const FxLookup found = tableRate(c.from, c.to, c.rates, c.base, currencies);
    EXPECT_EQ(found.source, c.source) << c.name;
    EXPECT_EQ(found.rate, dec(c.rate)) << c.name;
  }
}

TEST(TransferAmounts, TheFilledAmountAndTheImpliedRateAreExact) {
  const FxLookup tenth{dec("1.1"), FxRateSource::direct};
  EXPECT_EQ(convertedTransferAmount(dec("100"), tenth, 2), dec("110"));
  EXPECT_EQ(convertedTransferAmount(dec("0.05"), FxLookup{dec("0.5"), FxRateSource::direct}, 2), dec("0.03"))
      << "0.025 rounds half up";
  EXPECT_EQ(convertedTransferAmount(dec("0.05"), FxLookup{dec("0.5"), FxRateSource::direct}, 0), dec("0"));
  EXPECT_EQ(convertedTransferAmount(dec("123.45"), FxLookup{dec("151.2345"), FxRateSource::viaBase}, 0),
            dec("18670")) << "18669.899 to yen";
  EXPECT_EQ(convertedTransferAmount(dec("100"), FxLookup{dec("1"), FxRateSource::fallback}, 2), std::nullopt)
      << "nothing is converted at 1";
  EXPECT_EQ(convertedTransferAmount(dec("0"), tenth, 2), std::nullopt);

  EXPECT_EQ(impliedRate(dec("100"), dec("120")), dec("1.2"));
  EXPECT_EQ(impliedRate(dec("8"), dec("1")), dec("0.125")) << "exact where the quotient ends";
  EXPECT_EQ(impliedRate(dec("3"), dec("1")), dec("0.3333333333")) << "else ten places";
  EXPECT_EQ(impliedRate(dec("3"), dec("2")), dec("0.6666666666"));
  EXPECT_EQ(impliedRate(dec("0"), dec("2")), std::nullopt);
  EXPECT_EQ(impliedRate(dec("2"), dec("0")), std::nullopt);
}

TEST(OneCurrencyTransfer, AnUnchangedStoredTransferKeepsItsReceivedAmount) {
  Transaction stored;
  stored.accountId = 1;
  stored.amount = dec("-20");
  stored.transferAccountId = 2;
  stored.transferAmount = dec("19.5");
  struct Case {
    const char* name;
    const Transaction* row;
    std::optional<Decimal> amount;
    qint64 source;
    std::optional<qint64> dest;
    const char* shown;
  };
  Transaction noReceived = stored;
  noReceived.transferAmount.reset();
  const Case cases[] = {
      {"unchanged", &stored, dec("20"), 1, 2, "19.5"},
      {"another amount", &stored, dec("21"), 1, 2, "21.00"},
      {"another destination", &stored, dec("20"), 1, 3, "21.00"},
      {"another source", &stored, dec("20"), 3, 2, "21.00"},
      {"unreadable amount", &stored, std::nullopt, 1, 2, "21.00"},
      {"stored without a received amount", &noReceived, dec("20"), 1, 2, "21.00"},
      {"a new transaction", nullptr, dec("20"), 1, 2, "21.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oneCurrencyTransferText(c.row, c.amount, c.source, c.dest, QStringLiteral("21.00"), kDot),
              QString::fromLatin1(c.shown))
        << c.name;
  }
}

TEST(TransferRefill, TheRulesOfWhenTheReceivedAmountIsWrittenAgain) {
  struct Case {
    const char* name;
    TransferRefillFacts facts;
    std::optional<QString> text;
  };
  auto facts = [](bool transfer, bool one, bool cross, bool autoFilled, const char* text) {
    TransferRefillFacts f;
    f.transfer = transfer;
    f.oneCurrency = one;
    f.crossCurrency = cross;
    f.autoFilled = autoFilled;
    f.transferText = QString::fromLatin1(text);
    f.oneCurrencyText = QStringLiteral("one");
    f.amountCopy = QStringLiteral("copy");
    f.convertedText = QStringLiteral("converted");
    return f;
  };
  TransferRefillFacts noRate = facts(true, false, true, true, "110.00");
  noRate.convertedText.clear();
  const Case cases[] = {
      {"not a transfer", facts(false, true, false, true, ""), std::nullopt},
      {"one currency, typed", facts(true, true, false, false, "7"), QStringLiteral("one")},
      {"one currency, written", facts(true, true, false, true, "7"), QStringLiteral("one")},
      {"cross, typed", facts(true, false, true, false, "120"), std::nullopt},
      {"cross, typed blank", facts(true, false, true, false, "  "), QStringLiteral("converted")},
      {"cross, written", facts(true, false, true, true, "110.00"), QStringLiteral("converted")},
      {"cross, no rate", noRate, QString()},
      {"no destination, written", facts(true, false, false, true, "5"), QStringLiteral("copy")},
      {"no destination, blank and not written", facts(true, false, false, false, ""), std::nullopt},
      {"no destination, typed", facts(true, false, false, false, "5"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(refilledTransferText(c.facts), c.text) << c.name;
}

TEST(ExchangeRateLine, TypedAmountsImplyTheRateElseTheStoredOneIsShown) {
  const AppLocalizationsEn en;
  RateLineFacts facts;
  facts.fromCode = QStringLiteral("EUR");
  facts.toCode = QStringLiteral("USD");
  facts.amount = dec("100");
  facts.received = dec("110");
  facts.stored = FxLookup{dec("1.1"), FxRateSource::direct};
  facts.baseCode = QStringLiteral("GBP");
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("1 EUR = 1.1 USD"));

  facts.typed = true;
  facts.received = dec("120");
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("1 EUR = 1.2 USD"));
  facts.amount = dec("0");
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("1 EUR = 1.1 USD")) << "no amount: the stored rate";

  facts.typed = false;
  facts.stored = FxLookup{dec("1.0625"), FxRateSource::viaBase};
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("1 EUR = 1.0625 USD, worked out through GBP"));
  facts.baseCode.reset();
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("1 EUR = 1.0625 USD")) << "a base not in the list";

  facts.stored = FxLookup{dec("1"), FxRateSource::fallback};
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("No exchange rate is stored for this pair."));
  facts.marks = kComma;
  facts.typed = true;
  facts.amount = dec("3");
  facts.received = dec("1");
  EXPECT_EQ(exchangeRateLineText(facts, en), QStringLiteral("1 EUR = 0,333333 USD"));
}

// Reads plain decimals; anything else is unreadable.
std::optional<Decimal> plainRead(const QString& text) { return Decimal::parse(QStringView(text).trimmed()); }

TEST(SplitLines, TheRemainingAmountCountsUnreadableLinesAsNothing) {
  const std::vector<SplitLineText> lines = {{QStringLiteral("Food"), QStringLiteral("60"), std::nullopt, QString()},
                                            {QString(), QStringLiteral("-5"), 2, QString()},
                                            {QString(), QStringLiteral("1..2"), std::nullopt, QString()},
                                            {QString(), QString(), std::nullopt, QString()}};
  EXPECT_EQ(splitRemaining(dec("100"), lines, plainRead), dec("45"));
  EXPECT_EQ(splitRemaining(dec("55"), lines, plainRead), dec("0"));
  EXPECT_EQ(splitRemaining(dec("0"), {}, plainRead), dec("0"));
}

TEST(SplitLines, UnchangedMeansTheSameLinesPositionByPosition) {
  const std::vector<HydratedSplitLine> stored = {{QStringLiteral("Food"), dec("10"), std::nullopt, QStringLiteral("a")},
                                                 {QString(), dec("-2.5"), 2, QString()}};
  const std::vector<SplitLineText> same = {{QStringLiteral(" Food "), QStringLiteral("10.00"), std::nullopt,
                                            QStringLiteral("a")},
                                           {QString(), QStringLiteral("-2.50"), 2, QString()}};
  struct Case {
    const char* name;
    std::function<void(std::vector<SplitLineText>&)> change;
    bool unchanged;
  };
  const Case cases[] = {
      {"retyped the same", [](auto&) {}, true},
      {"another category", [](auto& l) { l[0].cat = QStringLiteral("Rent"); }, false},
      {"another amount", [](auto& l) { l[0].amount = QStringLiteral("11"); }, false},
      {"an unreadable amount", [](auto& l) { l[0].amount = QStringLiteral("x"); }, false},
      {"another transfer account", [](auto& l) { l[1].transferAccountId = 3; }, false},
      {"a category line made a transfer", [](auto& l) { l[0].transferAccountId = 2; }, false},
      {"another comment", [](auto& l) { l[0].comment.clear(); }, false},
      {"a line less", [](auto& l) { l.pop_back(); }, false},
      {"a line more", [](auto& l) { l.push_back({}); }, false},
      {"the lines swapped", [](auto& l) { std::swap(l[0], l[1]); }, false},
  };
  for (const Case& c : cases) {
    std::vector<SplitLineText> lines = same;
    c.change(lines);
    EXPECT_EQ(splitsUnchanged(lines, stored, plainRead), c.unchanged) << c.name;
  }
}

}  // namespace
}  // namespace pv
