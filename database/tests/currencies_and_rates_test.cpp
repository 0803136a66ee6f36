#include <gtest/gtest.h>

#include "core/natural_key_uid.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/money/base_currency_choice.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/schema/converters.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "keyed_document.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using Problem = CustomCurrencyProblem;

// EUR twice (ids 7 and 3), USD as 4 and a custom PTS as 9.
class Currencies : public testing::KeyedDocument {
 protected:
  Currencies() {
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places, uid, updated_at) VALUES "
         "(7, 'EUR', 'Euro', '€', 2, 'c7', 1), (3, 'EUR', 'Euro', '€', 2, 'c3', 1), "
         "(4, 'USD', 'US Dollar', '$', 2, 'c4', 1), (9, 'PTS', 'Points', 'P', 0, 'c9', 1)");
  }

  QString currencyText(qint64 id) {
    return text("SELECT code || '|' || name || '|' || symbol || '|' || decimal_places FROM currencies WHERE id = ?",
                {id})
        .value_or(QStringLiteral("none"));
  }

  template <class Call>
  static std::optional<Problem> refusal(Call call, QString* message = nullptr) {
    try {
      call();
    } catch (const CustomCurrencyException& e) {
      if (message != nullptr) *message = QString::fromUtf8(e.what());
      return e.problem();
    }
    return std::nullopt;
  }
};

TEST_F(Currencies, LookUpsTakeTheLowestIdOfACode) {
  EXPECT_EQ(lowestCurrencyIdWithCode(*db, QStringLiteral(" eur ")).result(), 3);
  EXPECT_EQ(usdCurrencyId(*db).result(), 4);
  EXPECT_EQ(lowestCurrencyIdWithCode(*db, QStringLiteral("GBP")).result(), std::nullopt);
  EXPECT_EQ(firstCurrency(*db).result()->id, 3);

  EXPECT_EQ(findOrCreateCurrency(*db, QStringLiteral(" eur ")).result(), 3);
  const qint64 added = findOrCreateCurrency(*db, QStringLiteral("jpy")).result();
  EXPECT_EQ(currencyText(added), QStringLiteral("JPY|Yen|¥|0"));
  EXPECT_EQ(findOrCreateCurrency(*db, QStringLiteral("JPY")).result(), added);
  try {
    findOrCreateCurrency(*db, QStringLiteral(" xyz")).waitForFinished();
    ADD_FAILURE() << "created";
  } catch (const ArgumentValueError& e) {
    EXPECT_EQ(e.field(), "code");
    EXPECT_EQ(e.rule(), "not a known currency");
    EXPECT_EQ(e.value(), " xyz");
  }
  EXPECT_EQ(count("SELECT count(*) FROM currencies"), 5);
}

TEST_F(Currencies, CustomCodesAreCheckedInOrderWithTheirWords) {
  const std::set<QString> taken{QStringLiteral("PTS")};
  const struct {
    const char* code;
    std::optional<Problem> problem;
    const char* words;
  } cases[] = {
      {"P1", Problem::shape, "Use 2 to 5 capital letters."},
      {"ABCDEF", Problem::shape, "Use 2 to 5 capital letters."},
      {"pts", Problem::shape, "Use 2 to 5 capital letters."},
      {"AB\n", Problem::shape, "Use 2 to 5 capital letters."},
      {"ÄBC", Problem::shape, "Use 2 to 5 capital letters."},
      {"EUR", Problem::standard, "EUR is a standard currency. Choose it from the currency list instead."},
      {"XAU", Problem::iso, "XAU is an ISO currency code. Choose another code."},
      {"PTS", Problem::taken, "This document already has a currency PTS."},
      {"MILES", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const QString code = QString::fromUtf8(c.code);
    EXPECT_EQ(customCurrencyCodeProblemKind(code, taken), c.problem);
    if (c.problem) {
      EXPECT_EQ(customCurrencyProblemWords(*c.problem, code), QString::fromUtf8(c.words));
    }
  }
  EXPECT_EQ(customCurrencyProblemWords(Problem::nameRequired, QStringLiteral("AB")), QStringLiteral("Enter a name."));
  EXPECT_EQ(toString(Problem::nameRequired), QStringLiteral("CustomCurrencyProblem.nameRequired"));
  EXPECT_TRUE(isCustomCurrencyCode(QStringLiteral("MILES")));
  EXPECT_FALSE(isCustomCurrencyCode(QStringLiteral("usd")));
  EXPECT_FALSE(isCustomCurrencyCode(QStringLiteral("XAU")));
}

TEST_F(Currencies, ACustomCurrencyIsNormalisedOrRefusedWithNothingWritten) {
  const qint64 id = createCustomCurrency(*db, QStringLiteral(" abc "), 3, QStringLiteral(" Air miles "),
                                         QStringLiteral(" ✈ "))
                        .result();
  EXPECT_EQ(currencyText(id), QStringLiteral("ABC|Air miles|✈|3"));

  QString message;
  EXPECT_EQ(refusal([&] { createCustomCurrency(*db, QStringLiteral("P1"), 2, QStringLiteral("x"), {}).waitForFinished(); },
                    &message),
            Problem::shape);
  EXPECT_EQ(message, QStringLiteral("Use 2 to 5 capital letters."));
  EXPECT_EQ(refusal([&] { createCustomCurrency(*db, QStringLiteral("eur"), 2, QStringLiteral("x"), {}).waitForFinished(); }),
            Problem::standard);
  EXPECT_EQ(refusal([&] { createCustomCurrency(*db, QStringLiteral("pts"), 2, QStringLiteral("x"), {}).waitForFinished(); },
                    &message),
            Problem::taken);
  EXPECT_EQ(message, QStringLiteral("This document already has a currency PTS."));
  EXPECT_EQ(refusal([&] { createCustomCurrency(*db, QStringLiteral("P1"), 2, QStringLiteral("  "), {}).waitForFinished(); }),
            Problem::shape)
      << "the code is checked before the name";
  EXPECT_EQ(refusal([&] { createCustomCurrency(*db, QStringLiteral("QQ"), 2, QStringLiteral(" "), {}).waitForFinished(); },
                    &message),
            Problem::nameRequired);
  EXPECT_EQ(message, QStringLiteral("Enter a name."));
  for (const int places : {-1, 5}) {
    try {
      createCustomCurrency(*db, QStringLiteral("QQ"), places, QStringLiteral("Q"), {}).waitForFinished();
      ADD_FAILURE() << places;
    } catch (const ArgumentValueError& e) {
      EXPECT_EQ(e.field(), "decimalPlaces");
      EXPECT_EQ(e.rule(), "must be 0 to 4");
      EXPECT_EQ(e.value(), std::to_string(places));
    }
  }
  EXPECT_EQ(count("SELECT count(*) FROM currencies"), 5);
}

TEST_F(Currencies, TheBaseCurrencyIsTheStoredIdOrTheFirst) {
  EXPECT_EQ(baseCurrencyRow(*db).result()->id, 3);
  for (const auto& [stored, base] : {std::pair{"4", 4}, std::pair{"99", 3}, std::pair{"four", 3}, std::pair{"", 3}}) {
    db->setSetting(QStringLiteral("document.defaultCurrencyId"), QString::fromLatin1(stored)).waitForFinished();
    EXPECT_EQ(baseCurrencyRow(*db).result()->id, base) << stored;
  }
  exec("DELETE FROM currencies");
  EXPECT_EQ(baseCurrencyRow(*db).result(), std::nullopt);
}

TEST_F(Currencies, ChoosingStampsAndQueuesTheFixedRecord) {
  const auto queued = [this] {
    return text("SELECT record_type || '|' || updated_at || '|' || deleted_at FROM pending_changes WHERE "
                "record_uid = 'd4ebf478d00bdeb1b7c349b8e680de8f'");
  };
  EXPECT_EQ(explicitBaseCurrencyStamp(*db).result(), std::nullopt);
  chooseBaseCurrency(*db, 4).waitForFinished();
  EXPECT_EQ(db->getSetting(QStringLiteral("document.defaultCurrencyId")).result(), QStringLiteral("4"));
  EXPECT_EQ(explicitBaseCurrencyStamp(*db).result(), 1000);
  EXPECT_EQ(queued(), QStringLiteral("BaseCurrency|1000|0"));

  chooseBaseCurrency(*db, 9).waitForFinished();
  EXPECT_EQ(explicitBaseCurrencyStamp(*db).result(), 1001) << "within the same second: one past the first";
  EXPECT_EQ(queued(), QStringLiteral("BaseCurrency|1001|0"));
  EXPECT_EQ(count("SELECT count(*) FROM pending_changes"), 1);

  for (const char* stored : {"0", "-4", "soon"}) {
    db->setSetting(QStringLiteral("document.defaultCurrencyChosenAt"), QString::fromLatin1(stored)).waitForFinished();
    EXPECT_EQ(explicitBaseCurrencyStamp(*db).result(), std::nullopt) << stored;
  }
}

TEST_F(Currencies, AdoptingStoresTheChoiceWithoutAnEchoAndTellsTheListeners) {
  testsupport::ensureApplication();
  notifyBaseCurrencyChanged(*db);  // nobody asked yet: nothing to tell
  int told = 0;
  {
    const BaseCurrencySubscription subscription = baseCurrencyChanges(*db).subscribe([&told] { ++told; });
    const qint64 id = addCurrencyRow(*db, QStringLiteral("ZZZ"), 1, QStringLiteral("  "), QStringLiteral("z")).result();
    EXPECT_EQ(currencyText(id), QStringLiteral("ZZZ|ZZZ|z|1")) << "a blank name becomes the code";
    adoptBaseCurrency(*db, id, 5000).waitForFinished();
    EXPECT_EQ(told, 0) << "told through the event loop";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(baseCurrencyRow(*db).result()->id, id);
    EXPECT_EQ(explicitBaseCurrencyStamp(*db).result(), 5000);
    EXPECT_EQ(count("SELECT count(*) FROM pending_changes"), 0);
    chooseBaseCurrency(*db, 4).waitForFinished();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, 1) << "the user's own choice tells nobody";
    EXPECT_EQ(explicitBaseCurrencyStamp(*db).result(), 5001);
    notifyBaseCurrencyChanged(*db);
  }
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(told, 1) << "a dropped subscription hears nothing more";
}

class ExchangeRates : public Currencies {
 protected:
  void rateRow(qint64 id, const char* dayText, const char* rate, std::optional<qint64> deletedAt = std::nullopt,
               qint64 from = 4, qint64 to = 3) {
    exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at, "
                        "deleted_at) VALUES (?, ?, ?, ?, ?, ?, 5, ?)"),
         {id, from, to, CalendarDayConverter::bound(day(dayText)), QString::fromLatin1(rate),
          QStringLiteral("r%1").arg(id), nullable(deletedAt)});
  }
  QString rateText(qint64 id) {
    return text("SELECT rate || '|' || uid || '|' || updated_at || '|' || ifnull(deleted_at, '-') FROM exchange_rates "
                "WHERE id = ?",
                {id})
        .value_or(QStringLiteral("none"));
  }
  static ExchangeRatesCompanion rate(const char* dayText, const char* value) {
    return ExchangeRatesCompanion::insert(4, 3, day(dayText), dec(value));
  }
};

TEST_F(ExchangeRates, AnUpsertWritesOnTheRowOfItsPairAndDay) {
  rateRow(1, "2025-04-07", "0.9", 50);
  rateRow(2, "2025-04-07", "0.91", 40);
  upsertExchangeRate(*db, rate("2025-04-07", "0.95")).waitForFinished();
  EXPECT_EQ(rateText(2), QStringLiteral("0.95|r2|1000|-")) << "of the deleted rows, the highest id is revived";
  EXPECT_EQ(rateText(1), QStringLiteral("0.9|r1|5|50"));

  rateRow(3, "2025-04-07", "0.8");
  upsertExchangeRate(*db, rate("2025-04-07", "0.96")).waitForFinished();
  EXPECT_EQ(rateText(3), QStringLiteral("0.96|r3|1000|-")) << "live rows first, the highest id of them";
  EXPECT_EQ(rateText(2), QStringLiteral("0.95|r2|1000|-"));

  rateRow(4, "2025-04-08", "1.1", std::nullopt, 3, 4);
  upsertExchangeRate(*db, rate("2025-04-08", "0.9")).waitForFinished();
  EXPECT_EQ(count("SELECT count(*) FROM exchange_rates"), 5) << "the other direction is another pair";

  deleteExchangeRate(*db, 5).waitForFinished();
  deleteExchangeRate(*db, 1).waitForFinished();
  EXPECT_EQ(text("SELECT updated_at || '|' || deleted_at FROM exchange_rates WHERE id = 5"),
            QStringLiteral("1000|1001"));
  EXPECT_EQ(rateText(1), QStringLiteral("0.9|r1|5|50")) << "an already deleted rate keeps its moment";

  for (const ExchangeRatesCompanion& missing :
       {ExchangeRatesCompanion{.toCurrencyId = 3, .date = day("2025-04-07")},
        ExchangeRatesCompanion{.fromCurrencyId = 4, .date = day("2025-04-07")},
        ExchangeRatesCompanion{.fromCurrencyId = 4, .toCurrencyId = 3}}) {
    EXPECT_THROW(upsertExchangeRate(*db, missing).waitForFinished(), ArgumentError);
  }
}

TEST_F(ExchangeRates, ANewRateTakesTheNaturalKeyOfItsCodesAndDay) {
  giveUidKey();
  upsertExchangeRate(*db, rate("2025-04-07", "0.9")).waitForFinished();
  EXPECT_EQ(text("SELECT uid FROM exchange_rates"),
            rateUid(uidKey, QDate(2025, 4, 7), QStringLiteral("USD"), QStringLiteral("EUR")));
  // Two calls at once: the second finds the first's row.
  QFuture<void> first = upsertExchangeRate(*db, rate("2025-04-09", "1"));
  QFuture<void> second = upsertExchangeRate(*db, rate("2025-04-09", "2"));
  first.waitForFinished();
  second.waitForFinished();
  EXPECT_EQ(count("SELECT count(*) FROM exchange_rates"), 2);
}

TEST_F(ExchangeRates, ManualRatesAreTheLiveRowsWhoseKeyIsListed) {
  rateRow(1, "2025-04-07", "0.9");
  rateRow(2, "2025-04-08", "0.9");
  rateRow(3, "2025-04-07", "0.9", 8, 3, 4);
  EXPECT_TRUE(manualRateRowIds(*db).result().empty());
  db->setSetting(QStringLiteral("fx.manualRateKeys"), QStringLiteral(R"(["4:3:2025-04-07", "4:3:2025-4-8", "3:4:2025-04-07"])"))
      .waitForFinished();
  EXPECT_EQ(manualRateRowIds(*db).result(), (std::set<qint64>{1}));
  // An entry that is not a text makes the set malformed: it holds none.
  db->setSetting(QStringLiteral("fx.manualRateKeys"), QStringLiteral(R"(["4:3:2025-04-07", 3])")).waitForFinished();
  EXPECT_TRUE(manualRateRowIds(*db).result().empty());
}

TEST_F(Currencies, TheWatchListsCurrenciesByCode) {
  testsupport::ensureApplication();
  testing::Recording<std::vector<Currency>> seen;
  const WatchSubscription subscription = watchCurrencies(*db).subscribe(seen.handlers());
  testing::settleWatches(*db);
  (void)findOrCreateCurrency(*db, QStringLiteral("AUD")).result();
  testing::settleWatches(*db);
  ASSERT_EQ(seen.values.size(), 2U);
  QStringList codes;
  for (const Currency& c : seen.values[1]) codes << c.code;
  EXPECT_EQ(codes, (QStringList{"AUD", "EUR", "EUR", "PTS", "USD"}));
}

}  // namespace
}  // namespace pv
