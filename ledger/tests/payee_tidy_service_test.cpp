#include <gmock/gmock.h>

#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"
#include "ledger/payees/payee_tidy_service.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;

constexpr auto kUndoKey = "payee_tidy_undo_v1";

// Payees 1 and 2 are bank spellings of one shop, 3 has a doubled space, 4 is
// inactive and 5 deleted. Three live categories, two of them namesakes, and
// a deleted namesake with the highest id. Transactions 1..4 are live, 5 uses
// the deleted payee and 6 is deleted; schedule and learning rule 1 are live,
// 2 deleted, all on payee 2. Plain and keyed documents.
class PayeeTidyService_ : public ::testing::TestWithParam<bool> {
 protected:
  PayeeTidyService_() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
    exec(u"INSERT INTO accounts (id, name, uid) VALUES (1, 'Cash', 'a1')"_s);
    exec(u"INSERT INTO categories (id, name, budget_limit, uid, updated_at, deleted_at) VALUES "
         "(1, 'Food', '0', 'c1', 1, NULL), (2, 'Coffee', '0', 'c2', 1, NULL), (3, 'Coffee', '0', 'c3', 1, NULL), "
         "(4, 'Coffee', '0', 'c4', 1, 5)"_s);
    exec(u"INSERT INTO payees (id, name, is_active, default_category_id, uid, updated_at, deleted_at) VALUES "
         "(1, 'STARBUCKS #1234', 1, 1, 'y1', 1, NULL), (2, 'POS DEBIT STARBUCKS #5678', 1, NULL, 'y2', 1, NULL), "
         "(3, 'Corner  Shop', 1, NULL, 'y3', 1, NULL), (4, 'STARBUCKS #4444', 0, NULL, 'y4', 1, NULL), "
         "(5, 'STARBUCKS #9999', 1, NULL, 'y5', 1, 7)"_s);
    exec(u"INSERT INTO transactions (id, account_id, date, type, amount, payee_id, comment, uid, updated_at, "
         "deleted_at) VALUES (1, 1, 0, 0, '1', 1, '', 't1', 1, NULL), (2, 1, 0, 0, '1', 1, '', 't2', 1, NULL), "
         "(3, 1, 0, 0, '1', 2, 'latte', 't3', 1, NULL), (4, 1, 0, 0, '1', 3, 'milk', 't4', 1, NULL), "
         "(5, 1, 0, 0, '1', 5, '', 't5', 1, NULL), (6, 1, 0, 0, '1', 2, 'old', 't6', 1, 9)"_s);
    exec(u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, frequency_code, "
         "anchor_date, next_date, uid, updated_at, deleted_at) VALUES "
         "(1, 1, 1, 2, '0', 2, 4, 0, 0, 's1', 1, NULL), (2, 1, 1, 2, '0', 2, 4, 0, 0, 's2', 1, 9)"_s);
    exec(u"INSERT INTO category_learning_rules (id, payee_id, normalized_description, category_id, uid, "
         "updated_at, deleted_at) VALUES (1, 2, 'x', 1, 'l1', 1, NULL), (2, 2, 'y', 1, 'l2', 1, 9)"_s);
    setRules(u"{\"ImportRules\": [{\"SearchString\": \"starbucks\", \"Payee\": \"Starbucks\", "
             "\"Category\": \"Coffee\"}]}"_s);
  }
  ~PayeeTidyService_() override { testing::expectSoundDocument(*db); }

  std::unique_ptr<AppDatabase> open() {
    const QString path = QDir(folder.path()).filePath(u"doc.pvdb"_s);
    const DatabaseServices services{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()};
    return GetParam() ? AppDatabase::forEncryptedFile(path, QByteArray(32, 'k'), services)
                      : AppDatabase::forFile(path, services);
  }

  void exec(const QString& sql) { testing::execute(*db, sql); }
  void setRules(const QString& payload) { db->setSetting(u"legacy_import_payload_v1"_s, payload).waitForFinished(); }
  std::optional<QString> record() { return db->getSetting(QString::fromLatin1(kUndoKey)).result(); }

  // Every row the tidy may touch, stamps included.
  QStringList rows() {
    QStringList all;
    for (const char* sql :
         {"SELECT 'p', id, name, is_active, default_category_id, updated_at FROM payees ORDER BY id",
          "SELECT 't', id, payee_id, comment, updated_at FROM transactions ORDER BY id",
          "SELECT 's', id, payee_id, updated_at FROM scheduled_transactions ORDER BY id",
          "SELECT 'l', id, payee_id, updated_at FROM category_learning_rules ORDER BY id",
          "SELECT 'k', key, value FROM settings WHERE key = 'payee_tidy_undo_v1'"}) {
      all << testing::describedRows(*db, QString::fromLatin1(sql));
    }
    return all;
  }
  // The same without the stamps.
  QStringList references() {
    QStringList all;
    for (const char* sql : {"SELECT id, name, is_active, default_category_id FROM payees ORDER BY id",
                            "SELECT id, payee_id, comment FROM transactions ORDER BY id",
                            "SELECT id, payee_id FROM scheduled_transactions ORDER BY id",
                            "SELECT id, payee_id FROM category_learning_rules ORDER BY id"}) {
      all << testing::describedRows(*db, QString::fromLatin1(sql));
    }
    return all;
  }
  QString cell(const char* sql) { return testing::textOf(*db, QString::fromLatin1(sql)).value_or(u"<null>"_s); }

  // Fails the nth update of any tidied table through triggers, counting
  // from zero again; the counts of a failed run roll back with it.
  void failNthUpdate(int n) {
    exec(u"CREATE TABLE IF NOT EXISTS tidy_hits (n INTEGER); DELETE FROM tidy_hits;"_s);
    for (const char* table : {"payees", "transactions", "scheduled_transactions", "category_learning_rules"}) {
      exec(u"DROP TRIGGER IF EXISTS fail_%1; DROP TRIGGER IF EXISTS count_%1;"_s.arg(QLatin1String(table)));
      exec(u"CREATE TRIGGER fail_%1 BEFORE UPDATE ON %1 WHEN (SELECT COUNT(*) FROM tidy_hits) = %2 - 1 "
           "BEGIN SELECT RAISE(ABORT, 'failed on purpose'); END; "
           "CREATE TRIGGER count_%1 AFTER UPDATE ON %1 BEGIN INSERT INTO tidy_hits VALUES (1); END;"_s
               .arg(QLatin1String(table))
               .arg(n));
    }
  }
  qint64 hits() { return testing::integerOf(*db, u"SELECT COUNT(*) FROM tidy_hits"_s); }

  template <class T>
  static std::exception_ptr failureOf(QFuture<T> future) {
    try {
      future.waitForFinished();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  static std::optional<PayeeTidyUndoProblem> undoProblemOf(const std::exception_ptr& failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const PayeeTidyUndoError& error) {
      return error.problem();
    } catch (...) {
    }
    return std::nullopt;
  }

  FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC)};
  QTemporaryDir folder;
  testing::RecordingBackupService backups;
  testing::RecordingStashScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> db = open();
  DocumentPayeeTidyService service{*db};
};

const PayeeTidyGroup& groupOf(const PayeeTidyPlan& plan, qint64 payeeId) {
  for (const PayeeTidyGroup& group : plan.groups) {
    for (const qint64 id : group.payeeIds) {
      if (id == payeeId) return group;
    }
  }
  throw std::logic_error("no group");
}

TEST_P(PayeeTidyService_, PlansFromLiveActivePayeesAndAppliesMergesRenamesAndMovesThenUndoesAll) {
  const QStringList before = references();
  const PayeeTidyPlan plan = service.plan().result();
  EXPECT_EQ(plan.stats, (PayeeTidyStats{3, 2}));  // 4 inactive, 5 deleted: not offered
  const PayeeTidyGroup& shop = groupOf(plan, 1);
  ASSERT_EQ(shop.reason, PayeeTidyReason::rule);
  EXPECT_EQ(shop.name(), u"Starbucks"_s);
  EXPECT_THAT(shop.payeeIds, ElementsAre(1, 2));
  ASSERT_EQ(shop.keepPayeeId, 1);
  EXPECT_EQ(plan.changes.size(), 4U);  // 1, 2, 3 move or take the old name; 4 takes "Corner  Shop"

  EXPECT_EQ(service.apply(plan).result(), (PayeeTidyOutcome{3, 2, 4}));
  // The kept payee takes the highest live namesake category; payee 2 is only
  // made inactive; live schedule and rule follow, deleted ones stay.
  EXPECT_EQ(references(),
            QStringList({u"1|'Starbucks'|1|3"_s, u"2|'POS DEBIT STARBUCKS #5678'|0|NULL"_s, u"3|'Corner Shop'|1|NULL"_s,
                         u"4|'STARBUCKS #4444'|0|NULL"_s, u"5|'STARBUCKS #9999'|1|NULL"_s,
                         u"1|1|'STARBUCKS #1234'"_s, u"2|1|'STARBUCKS #1234'"_s,
                         u"3|1|'latte | POS DEBIT STARBUCKS #5678'"_s, u"4|3|'milk | Corner  Shop'"_s,
                         u"5|5|''"_s, u"6|2|'old'"_s, u"1|1"_s, u"2|2"_s, u"1|1"_s, u"2|2"_s}));
  EXPECT_EQ(record(),
            QString::fromUtf8(
                R"({"v":1,"at":"2026-03-04T05:06:07.089Z","payeesBefore":3,"payeesAfter":2,)"
                R"("payees":[[1,"STARBUCKS #1234",true,1],[2,"POS DEBIT STARBUCKS #5678",true,null],)"
                R"([3,"Corner  Shop",true,null]],)"
                R"("tx":[[1,1,"",1,"STARBUCKS #1234"],[2,1,"",1,"STARBUCKS #1234"],)"
                R"([3,2,"latte",1,"latte | POS DEBIT STARBUCKS #5678"],[4,3,"milk",3,"milk | Corner  Shop"]],)"
                R"("sched":[[1,2,1]],"learn":[[1,2,1]]})"));
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payees WHERE updated_at > 1"), u"3"_s);
  const std::optional<PayeeTidyLog> log = service.lastTidy().result();
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, (PayeeTidyLog{clock.now().toLocalTime(), 3, 2}));

  EXPECT_EQ(service.undoLast().result(), 4);
  EXPECT_EQ(references(), before);
  EXPECT_EQ(record(), std::nullopt);
  EXPECT_EQ(service.lastTidy().result(), std::nullopt);
  EXPECT_EQ(undoProblemOf(failureOf(service.undoLast())), PayeeTidyUndoProblem::nothingToUndo);
}

TEST_P(PayeeTidyService_, RuleCategoryIsSetOnlyWhenItNamesALiveCategoryOtherThanTheCurrentOne) {
  struct PayeeTidyServiceCase {
    const char* category;
    const char* currentDefault;
    const char* expected;
  };
  for (const PayeeTidyServiceCase& c :
       {PayeeTidyServiceCase{"Coffee", "NULL", "3"}, PayeeTidyServiceCase{"Tea", "1", "1"},
        PayeeTidyServiceCase{"Food", "1", "1"}, PayeeTidyServiceCase{"", "NULL", "<null>"}}) {
    SCOPED_TRACE(c.category);
    exec(u"UPDATE payees SET name = 'Starbucks', default_category_id = %1 WHERE id = 1"_s.arg(
        QLatin1String(c.currentDefault)));
    exec(u"UPDATE payees SET is_active = 0 WHERE id IN (2, 3)"_s);
    exec(u"UPDATE transactions SET comment = 'STARBUCKS #1234' WHERE id IN (1, 2)"_s);
    setRules(u"{\"ImportRules\": [{\"SearchString\": \"starbucks\", \"Payee\": \"Starbucks\", \"Category\": \"%1\"}]}"_s
                 .arg(QLatin1String(c.category)));
    (void)service.apply(service.plan().result()).result();
    EXPECT_EQ(cell("SELECT default_category_id FROM payees WHERE id = 1"), QLatin1String(c.expected));
  }
}

TEST_P(PayeeTidyService_, NothingToDoWritesNothingAndKeepsTheEarlierRecord) {
  exec(u"UPDATE payees SET is_active = 0 WHERE id IN (1, 2)"_s);
  exec(u"UPDATE transactions SET payee_id = NULL WHERE id = 4"_s);
  db->setSetting(QString::fromLatin1(kUndoKey), u"earlier"_s).waitForFinished();
  const QStringList before = rows();
  const PayeeTidyPlan plan = service.plan().result();
  // "Corner  Shop" with no use keeps its doubled space.
  EXPECT_EQ(service.apply(plan).result(), (PayeeTidyOutcome{1, 1, 0}));
  EXPECT_EQ(rows(), before);
}

TEST_P(PayeeTidyService_, ApplyWorksFromTheRowsAsTheyAreNowAndCountsTheRowsWritten) {
  const PayeeTidyPlan plan = service.plan().result();
  ASSERT_EQ(plan.changes.size(), 4U);
  // Edited (or synced) after the preview: the memo grows from the new text.
  exec(u"UPDATE transactions SET comment = 'flat white' WHERE id = 3"_s);
  // Purged after the preview: skipped and not counted.
  exec(u"DELETE FROM transactions WHERE id = 2"_s);
  // Already moved by hand with the old name noted: nothing left to write.
  exec(u"UPDATE transactions SET comment = 'milk | Corner  Shop' WHERE id = 4"_s);
  EXPECT_EQ(service.apply(plan).result(), (PayeeTidyOutcome{3, 2, 2}));
  EXPECT_EQ(cell("SELECT comment FROM transactions WHERE id = 3"), u"flat white | POS DEBIT STARBUCKS #5678"_s);
  const nlohmann::json tx = parseJsonOrThrow(record()->toStdString()).at("tx");
  EXPECT_EQ(dumpJson(tx),
            R"([[1,1,"",1,"STARBUCKS #1234"],[3,2,"flat white",1,"flat white | POS DEBIT STARBUCKS #5678"]])");
  EXPECT_EQ(cell("SELECT name FROM payees WHERE id = 3"), u"Corner Shop"_s);
}

TEST_P(PayeeTidyService_, AFailureAtAnyWriteLeavesEveryRowAndTheEarlierRecordAsTheyWere) {
  db->setSetting(QString::fromLatin1(kUndoKey), u"earlier"_s).waitForFinished();
  const PayeeTidyPlan plan = service.plan().result();
  exec(u"CREATE TRIGGER fail_record BEFORE INSERT ON settings WHEN NEW.key = 'payee_tidy_undo_v1' "
       "BEGIN SELECT RAISE(ABORT, 'failed on purpose'); END"_s);
  QStringList before = rows();
  EXPECT_TRUE(failureOf(service.apply(plan)));
  EXPECT_EQ(rows(), before);
  exec(u"DROP TRIGGER fail_record"_s);

  int failures = 0;
  for (int n = 1;; ++n) {
    failNthUpdate(n);
    before = rows();
    if (!failureOf(service.apply(plan))) break;
    ++failures;
    ASSERT_EQ(rows(), before) << n;
  }
  // 3 payees, 4 transactions, 1 schedule, 1 rule: every one failed once.
  EXPECT_GE(failures, 9);
  EXPECT_EQ(failures, hits());
  EXPECT_NE(record(), u"earlier"_s);

  const QStringList applied = references();
  const std::optional<QString> kept = record();
  int undoFailures = 0;
  for (int n = 1;; ++n) {
    failNthUpdate(n);
    before = rows();
    if (!failureOf(service.undoLast())) break;
    ++undoFailures;
    ASSERT_EQ(rows(), before) << n;
    ASSERT_EQ(record(), kept);
  }
  EXPECT_GE(undoFailures, 9);
  EXPECT_EQ(undoFailures, hits());
  EXPECT_NE(references(), applied);
}

TEST_P(PayeeTidyService_, UndoLeavesWhatTheUserChangedSinceAndRestoresTheRest) {
  (void)service.apply(service.plan().result()).result();
  exec(u"UPDATE transactions SET comment = 'edited' WHERE id = 1"_s);        // payee goes back only
  exec(u"UPDATE transactions SET payee_id = 3, comment = 'mine' WHERE id = 2"_s);  // left alone
  exec(u"UPDATE transactions SET payee_id = 3 WHERE id = 3"_s);              // memo goes back only
  exec(u"DELETE FROM transactions WHERE id = 4"_s);                          // gone
  exec(u"UPDATE payees SET name = 'Coffee Place' WHERE id = 1"_s);
  exec(u"UPDATE scheduled_transactions SET payee_id = 3 WHERE id = 1"_s);
  EXPECT_EQ(service.undoLast().result(), 2);
  EXPECT_EQ(testing::describedRows(*db, u"SELECT id, payee_id, comment FROM transactions WHERE id <= 3"_s),
            QStringList({u"1|1|'edited'"_s, u"2|3|'mine'"_s, u"3|3|'latte'"_s}));
  EXPECT_EQ(cell("SELECT name || '|' || default_category_id FROM payees WHERE id = 1"), u"STARBUCKS #1234|1"_s);
  EXPECT_EQ(cell("SELECT is_active FROM payees WHERE id = 2"), u"1"_s);
  EXPECT_EQ(cell("SELECT payee_id FROM scheduled_transactions WHERE id = 1"), u"3"_s);
  EXPECT_EQ(cell("SELECT payee_id FROM category_learning_rules WHERE id = 1"), u"2"_s);
}

TEST_P(PayeeTidyService_, UndoAfterAHiddenPayeeWasPurgedChangesNothingAndKeepsTheRecord) {
  (void)service.apply(service.plan().result()).result();
  exec(u"DELETE FROM transactions WHERE payee_id = 2; DELETE FROM scheduled_transactions WHERE payee_id = 2; "
       "DELETE FROM category_learning_rules WHERE payee_id = 2; DELETE FROM payees WHERE id = 2"_s);
  const QStringList before = rows();
  const std::exception_ptr failure = failureOf(service.undoLast());
  EXPECT_EQ(undoProblemOf(failure), PayeeTidyUndoProblem::payeeDeleted);
  try {
    std::rethrow_exception(failure);
  } catch (const PayeeTidyUndoError& error) {
    EXPECT_EQ(error.message(), u"A payee the tidy hid was permanently deleted since, so the tidy can no longer be "
                               "undone exactly. Nothing was changed."_s);
  }
  EXPECT_EQ(rows(), before);
}

TEST_P(PayeeTidyService_, AMalformedRecordFailsUndoWithItsDecodingErrorAndGivesNoLastTidy) {
  (void)service.apply(service.plan().result()).result();
  const QString good = *record();
  for (const QString& bad :
       {u"{not json"_s, u"[]"_s, good.sliced(0, good.size() - 1),
        QString(good).replace(u"\"payees\":[[1,\"STARBUCKS #1234\""_s, u"\"payees\":[[1,5"_s),
        QString(good).replace(u"\"tx\":[[1,1,\"\""_s, u"\"tx\":[[1,1,false"_s),
        QString(good).replace(u"\"learn\":[[1,2,1]]"_s, u"\"learn\":{}"_s)}) {
    SCOPED_TRACE(bad.toStdString());
    ASSERT_NE(bad, good);
    db->setSetting(QString::fromLatin1(kUndoKey), bad).waitForFinished();
    const QStringList before = rows();
    const std::exception_ptr failure = failureOf(service.undoLast());
    ASSERT_TRUE(failure);
    EXPECT_EQ(undoProblemOf(failure), std::nullopt);
    try {
      std::rethrow_exception(failure);
    } catch (const nlohmann::json::exception&) {
    } catch (...) {
      ADD_FAILURE() << "not a decoding error";
    }
    EXPECT_EQ(rows(), before);
  }
  for (const QString& bad : {u"{not json"_s, QString(good).replace(u"2026-03-04T"_s, u"2026-13-04T"_s),
                             QString(good).replace(u"\"payeesAfter\":2"_s, u"\"payeesAfter\":\"2\""_s),
                             QString(good).replace(u"\"tx\":[[1,1,\"\",1,\"STARBUCKS #1234\"],"_s, u"\"tx\":{},\"x\":["_s)}) {
    SCOPED_TRACE(bad.toStdString());
    db->setSetting(QString::fromLatin1(kUndoKey), bad).waitForFinished();
    EXPECT_EQ(service.lastTidy().result(), std::nullopt);
  }
}

TEST_P(PayeeTidyService_, AMalformedLegacyPayloadOnlyMeansNoRules) {
  db->clearSetting(u"legacy_import_payload_v1"_s).waitForFinished();
  const PayeeTidyPlan withoutRules = service.plan().result();
  for (const QString& payload : {u"{not json"_s, u"[1]"_s, u"{\"ImportRules\": 3}"_s}) {
    setRules(payload);
    const PayeeTidyPlan plan = service.plan().result();
    EXPECT_EQ(plan.groups, withoutRules.groups);
    EXPECT_EQ(plan.changes, withoutRules.changes);
  }
  EXPECT_NE(groupOf(withoutRules, 1).reason, PayeeTidyReason::rule);
}

INSTANTIATE_TEST_SUITE_P(PlainAndKeyed, PayeeTidyService_, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "keyed" : "plain"; });

}  // namespace
}  // namespace pv
