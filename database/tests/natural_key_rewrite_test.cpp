#include "database/migration/natural_key_rewrite.h"

#include <gtest/gtest.h>

#include "core/decimal.h"
#include "core/natural_key_uid.h"
#include "database/schema/converters.h"
#include "database/stamps/document_uid_key_store.h"
#include "natural_key_rows.h"
#include "database/tests/repair_test_support.h"

namespace pv {
namespace {

using testing::opaqueUid;
using testing::sampleKey;
using testing::storedDay;

// Keys and markers are secrets: assertions on them compare booleans, so a
// failure never prints one.
class NaturalKeyRewriteTest : public testing::NaturalKeyDocument {
 protected:
  void TearDown() override {
    if (db) pv::testing::expectSoundDocument(*db);
  }

  NaturalKeyRewriteTest() {
    db->datesCorrection().record(DatesCorrectionResult::nothingToDo, std::nullopt);
    exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.documentUid', '%1')").arg(doc));
    saveKey(keyA, true);
  }

  void saveKey(const QByteArray& key, bool confirmed) {
    store.saveDocumentUidKey(confirmed, doc, DocumentUidKeyBytes(key)).waitForFinished();
  }
  QString marker(const QByteArray& key) const {
    return naturalKeyMarker(DocumentUidKeyState{doc, DocumentUidKeyBytes(key), true});
  }
  bool markedWith(const QString& setting, const QByteArray& key) { return this->setting(setting) == marker(key); }
  bool tableMarkedWith(const char* table, const QByteArray& key) {
    return markedWith(QStringLiteral("uidkey.rewrittenFor.") + QLatin1String(table), key);
  }
  NaturalKeyRewriteResult rewrite() { return rewriter.rewriteNaturalKeyUids(doc).result(); }
  qint64 pendingCount() { return integer(QStringLiteral("SELECT count(*) FROM pending_changes")); }

  DocumentUidKeyStore store{*db};
  NaturalKeyRewrite rewriter{*db};
  const QString doc = QStringLiteral("d0c0000000000000000000000000000a");
  const QByteArray keyA = sampleKey();
  const QByteArray keyB = QByteArray(32, '\x01');
  const QDate march7{2024, 3, 7};
};

TEST_F(NaturalKeyRewriteTest, GivesEveryRowItsNaturalKeyUidSilentlyAndMarksTheTables) {
  price({1, 1, storedDay(2024, 3, 7), opaqueUid(11), std::nullopt});
  budget({1, 1, storedDay(2024, 3, 15), std::nullopt, 500});
  rate({1, 1, storedDay(2024, 3, 7), opaqueUid(13), 500});
  reconciliation({.id = 1,
                  .parent = 1,
                  .day = storedDay(2024, 3, 7),
                  .uid = opaqueUid(14),
                  .updatedAt = 500,
                  .balance = "1250.50"});
  EXPECT_TRUE(rewriter.naturalKeyRewriteDue(doc).result());
  EXPECT_FALSE(rewriter.naturalKeyTableReleased(QStringLiteral("investment_prices")).result());
  (void)takeNotices();

  const NaturalKeyRewriteResult result = rewrite();
  EXPECT_TRUE(result.marker == marker(keyA));
  EXPECT_EQ(result.rewritten, 4);
  EXPECT_EQ(result.missingParents, 0);
  EXPECT_EQ(result.collisions, 0);

  EXPECT_TRUE(uidOf("investment_prices", 1) == priceUid(keyA, march7, opaqueUid(0x101)));
  EXPECT_TRUE(uidOf("budget_limit_history", 1) == budgetMonthUid(keyA, opaqueUid(0x201), QDate(2024, 3, 1)));
  EXPECT_TRUE(uidOf("exchange_rates", 1) == rateUid(keyA, march7, QStringLiteral("USD"), QStringLiteral("EUR")));
  EXPECT_TRUE(uidOf("reconciliations", 1) ==
              reconciliationUid(keyA, opaqueUid(0x301), march7, *Decimal::parse("1250.5")));
  // A row that never had a stamp gets 1; the others keep theirs.
  EXPECT_EQ(integer(QStringLiteral("SELECT updated_at FROM investment_prices WHERE id = 1")), 1);
  EXPECT_EQ(integer(QStringLiteral("SELECT updated_at FROM exchange_rates WHERE id = 1")), 500);
  // A first rewrite queues nothing, and the ledger tables hear of no edit.
  EXPECT_EQ(pendingCount(), 0);
  EXPECT_EQ(takeNotices(), std::set<QString>{QStringLiteral("settings")});

  EXPECT_TRUE(markedWith(QStringLiteral("uidkey.rewrittenFor"), keyA));
  for (const char* table : {"investment_prices", "budget_limit_history", "exchange_rates", "reconciliations"}) {
    SCOPED_TRACE(table);
    EXPECT_TRUE(tableMarkedWith(table, keyA));
    EXPECT_TRUE(rewriter.naturalKeyTableReleased(QString::fromLatin1(table)).result());
  }
  EXPECT_FALSE(rewriter.naturalKeyRewriteDue(doc).result());

  // Done once, a second run finds every uid in place.
  EXPECT_EQ(rewrite().rewritten, 0);
}

TEST_F(NaturalKeyRewriteTest, DoesNothingWithoutACleanCorrectionOrAKey) {
  struct Case {
    const char* name;
    std::optional<DatesCorrectionResult> dates;
    QString documentUid;
  };
  const Case cases[] = {
      {"no correction yet", std::nullopt, doc},
      {"failed correction", DatesCorrectionResult::failed, doc},
      {"no backup", DatesCorrectionResult::noBackup, doc},
      {"key of another document", DatesCorrectionResult::corrected, QStringLiteral("other")},
  };
  price({1, 1, storedDay(2024, 3, 7), opaqueUid(11), std::nullopt});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh open has no correction outcome yet.
    db->close().waitForFinished();
    db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
    if (c.dates.has_value()) db->datesCorrection().record(*c.dates, std::nullopt);
    NaturalKeyRewrite rewrite(*db);
    EXPECT_FALSE(rewrite.rewriteNaturalKeyUids(c.documentUid).result().marker.has_value());
    EXPECT_EQ(uidOf("investment_prices", 1), opaqueUid(11));
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM investment_prices WHERE updated_at IS NULL")), 1);
    EXPECT_FALSE(setting(QStringLiteral("uidkey.rewrittenFor")).has_value());
    EXPECT_FALSE(rewrite.naturalKeyTableReleased(QStringLiteral("investment_prices")).result());
  }
}

TEST_F(NaturalKeyRewriteTest, ARowWithoutAnOpaqueParentUidHoldsBackItsTableOnly) {
  price({1, 2, storedDay(2024, 3, 7), opaqueUid(11), 10});      // investment uid in upper case
  price({2, 2, storedDay(2024, 3, 8), opaqueUid(12), 10, 20});  // deleted: skipped, not counted
  price({3, 1, storedDay(2024, 3, 7), opaqueUid(13), 10});
  rate({1, 1, storedDay(2024, 3, 7), opaqueUid(21), 10});
  const NaturalKeyRewriteResult result = rewrite();
  EXPECT_TRUE(result.marker == marker(keyA));
  EXPECT_EQ(result.missingParents, 1);
  EXPECT_EQ(uidOf("investment_prices", 1), opaqueUid(11));
  EXPECT_TRUE(uidOf("investment_prices", 3) == priceUid(keyA, march7, opaqueUid(0x101)));
  EXPECT_FALSE(setting(QStringLiteral("uidkey.rewrittenFor.investment_prices")).has_value());
  EXPECT_FALSE(setting(QStringLiteral("uidkey.rewrittenFor")).has_value());
  EXPECT_TRUE(tableMarkedWith("exchange_rates", keyA));
  EXPECT_TRUE(tableMarkedWith("budget_limit_history", keyA));
  EXPECT_TRUE(rewriter.naturalKeyRewriteDue(doc).result());
}

TEST_F(NaturalKeyRewriteTest, TheLowestLiveIdOfAKeyTakesTheUidAndDuplicatesHoldBackTheMarkers) {
  price({4, 1, storedDay(2024, 3, 7), opaqueUid(4), 10});
  price({9, 1, storedDay(2024, 3, 7), opaqueUid(9), 10});
  // A deleted reconciliation whose uid a live one takes is passed over quietly.
  reconciliation(
      {.id = 1, .parent = 1, .day = storedDay(2024, 3, 7), .uid = opaqueUid(31), .updatedAt = 10, .deletedAt = 20});
  reconciliation({.id = 2, .parent = 1, .day = storedDay(2024, 3, 7), .uid = opaqueUid(32), .updatedAt = 10});

  NaturalKeyRewriteResult result = rewrite();
  EXPECT_EQ(result.collisions, 1);
  EXPECT_TRUE(uidOf("investment_prices", 4) == priceUid(keyA, march7, opaqueUid(0x101)));
  EXPECT_EQ(uidOf("investment_prices", 9), opaqueUid(9));
  EXPECT_TRUE(uidOf("reconciliations", 2) == reconciliationUid(keyA, opaqueUid(0x301), march7, *Decimal::parse("100")));
  EXPECT_EQ(uidOf("reconciliations", 1), opaqueUid(31));
  EXPECT_TRUE(tableMarkedWith("reconciliations", keyA));
  EXPECT_FALSE(setting(QStringLiteral("uidkey.rewrittenFor.investment_prices")).has_value());
  EXPECT_FALSE(setting(QStringLiteral("uidkey.rewrittenFor")).has_value());

  exec(QStringLiteral("DELETE FROM investment_prices WHERE id = 9"));
  result = rewrite();
  EXPECT_EQ(result.collisions, 0);
  EXPECT_TRUE(markedWith(QStringLiteral("uidkey.rewrittenFor"), keyA));
  EXPECT_TRUE(tableMarkedWith("investment_prices", keyA));
}

TEST_F(NaturalKeyRewriteTest, AKeyChangeOnAPushedTableQueuesTheOldUidsDeletionAndTheNewUid) {
  rate({1, 1, storedDay(2024, 3, 7), opaqueUid(1), 700});
  rate({2, 1, storedDay(2024, 3, 8), opaqueUid(2), std::nullopt});
  rate({4, 1, storedDay(2024, 3, 10), opaqueUid(4), 700, 800});
  price({1, 1, storedDay(2024, 3, 7), opaqueUid(5), 700});
  ASSERT_EQ(rewrite().rewritten, 4);
  EXPECT_EQ(pendingCount(), 0);
  const QString rate1A = *uidOf("exchange_rates", 1);
  const QString rate2A = *uidOf("exchange_rates", 2);

  // The rates have been pushed since; the prices have not. A rate without a
  // uid arrives, another device's key wins, and the new uid of rate 1 is
  // already queued.
  rate({3, 1, storedDay(2024, 3, 9), std::nullopt, 700});
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.cursor.exchange_rates', '900')"));
  const QString rate1B = rateUid(keyB, march7, QStringLiteral("USD"), QStringLiteral("EUR"));
  exec(QStringLiteral("INSERT INTO pending_changes VALUES ('%1', 'ExchangeRate', 42, 0)").arg(rate1B));
  saveKey(keyB, true);
  EXPECT_FALSE(rewriter.naturalKeyTableReleased(QStringLiteral("exchange_rates")).result());
  const qint64 now = storedSecondsOfMoment(f.clock.now());
  (void)takeNotices();

  EXPECT_EQ(rewrite().rewritten, 5);
  EXPECT_TRUE(takeNotices().contains(QStringLiteral("pending_changes")));
  const QString rate2B = *uidOf("exchange_rates", 2);
  struct Entry {
    QString uid;
    qint64 updatedAt;
    qint64 deleted;
  };
  const Entry expected[] = {{rate1A, now, 1}, {rate1B, 42, 0}, {rate2A, now, 1}, {rate2B, 1, 0}};
  EXPECT_EQ(pendingCount(), static_cast<qint64>(std::size(expected)));
  for (const Entry& e : expected) {
    SCOPED_TRACE(e.updatedAt);
    EXPECT_EQ(integer(QStringLiteral("SELECT updated_at FROM pending_changes WHERE record_uid = '%1' AND "
                                     "record_type = 'ExchangeRate' AND deleted_at = %2")
                          .arg(e.uid)
                          .arg(e.deleted)),
              e.updatedAt);
  }
  EXPECT_TRUE(tableMarkedWith("exchange_rates", keyB));
  EXPECT_TRUE(rewriter.naturalKeyTableReleased(QStringLiteral("exchange_rates")).result());
}

TEST_F(NaturalKeyRewriteTest, AFailureRollsTheWholeRewriteBack) {
  price({1, 1, storedDay(2024, 3, 7), opaqueUid(11), std::nullopt});
  reconciliation(
      {.id = 1, .parent = 1, .day = storedDay(2024, 3, 7), .uid = opaqueUid(14), .updatedAt = 5, .balance = "twelve"});
  (void)takeNotices();
  EXPECT_THROW((void)rewrite(), DecimalFormatError);
  EXPECT_EQ(uidOf("investment_prices", 1), opaqueUid(11));
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM investment_prices WHERE updated_at IS NULL")), 1);
  EXPECT_FALSE(setting(QStringLiteral("uidkey.rewrittenFor.investment_prices")).has_value());
  EXPECT_TRUE(takeNotices().empty());
}

TEST_F(NaturalKeyRewriteTest, AnUnconfirmedKeyMakesTheRewriteDueButReleasesNothing) {
  (void)rewrite();
  EXPECT_FALSE(rewriter.naturalKeyRewriteDue(doc).result());
  saveKey(keyB, false);
  EXPECT_TRUE(rewriter.naturalKeyRewriteDue(doc).result());
  (void)rewrite();
  EXPECT_FALSE(rewriter.naturalKeyRewriteDue(doc).result());
  EXPECT_FALSE(rewriter.naturalKeyTableReleased(QStringLiteral("exchange_rates")).result());
  store.setDocumentUidKeyConfirmed(true, doc).waitForFinished();
  EXPECT_TRUE(rewriter.naturalKeyTableReleased(QStringLiteral("exchange_rates")).result());

  // Clearing the key unreleases every table; no key, nothing is due.
  store.clearDocumentUidKey().waitForFinished();
  EXPECT_FALSE(rewriter.naturalKeyTableReleased(QStringLiteral("exchange_rates")).result());
  EXPECT_FALSE(rewriter.naturalKeyRewriteDue(doc).result());
}

TEST_F(NaturalKeyRewriteTest, UidsForInsertNeedTheCurrentKeyAndAnOpaqueParent) {
  const Decimal balance = *Decimal::parse("-3.00");
  struct Expected {
    std::optional<QString> price, budget, reconciliation, rate;
  };
  const auto ask = [&](qint64 parent, qint64 toCurrency) {
    return Expected{rewriter.priceUidForInsert(parent, march7).result(),
                    rewriter.budgetMonthUidForInsert(parent, march7).result(),
                    rewriter.reconciliationUidForInsert(parent, march7, balance).result(),
                    rewriter.rateUidForInsert(parent, toCurrency, march7).result()};
  };
  Expected got = ask(1, 2);
  EXPECT_TRUE(got.price == priceUid(keyA, march7, opaqueUid(0x101)));
  EXPECT_TRUE(got.budget == budgetMonthUid(keyA, opaqueUid(0x201), march7));
  EXPECT_TRUE(got.reconciliation == reconciliationUid(keyA, opaqueUid(0x301), march7, balance));
  EXPECT_TRUE(got.rate == rateUid(keyA, march7, QStringLiteral("USD"), QStringLiteral("EUR")));

  // Parent 2: an investment with a non-opaque uid, and no such category,
  // account or to-currency.
  got = ask(2, 7);
  EXPECT_FALSE(got.price.has_value());
  EXPECT_FALSE(got.budget.has_value());
  EXPECT_FALSE(got.reconciliation.has_value());
  EXPECT_FALSE(got.rate.has_value());

  // Nothing is made before a clean dates correction.
  db->datesCorrection().record(DatesCorrectionResult::failed, std::nullopt);
  got = ask(1, 2);
  EXPECT_FALSE(got.price.has_value());
  EXPECT_FALSE(got.budget.has_value());
  EXPECT_FALSE(got.reconciliation.has_value());
  EXPECT_FALSE(got.rate.has_value());
  db->datesCorrection().record(DatesCorrectionResult::corrected, std::nullopt);

  // Without a current synchronised document there is no key.
  exec(QStringLiteral("DELETE FROM settings WHERE key = 'sync.documentUid'"));
  got = ask(1, 2);
  EXPECT_FALSE(got.price.has_value());
  EXPECT_FALSE(got.budget.has_value());
  EXPECT_FALSE(got.reconciliation.has_value());
  EXPECT_FALSE(got.rate.has_value());
  EXPECT_FALSE(rewriter.naturalKeyTableReleased(QStringLiteral("investment_prices")).result());
}

}  // namespace
}  // namespace pv
