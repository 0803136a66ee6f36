#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <mutex>

#include "database/access/transactions/attachments.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/state_error.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"
#include "documents/backups/backup_service.h"
#include "documents/doctor/doctor_service.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records each backup asked for; gives none while `refuse` is set.
class FakeBackups final : public DocumentBackupService {
 public:
  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override {
    const std::lock_guard lock(mutex);
    asked.push_back(reason + u' ' + path);
    if (refuse) return std::nullopt;
    return path + u".backup"_s;
  }
  std::optional<QString> snapshotFile(const QString& path, const QString& reason, const SerializeRunner&) override {
    return snapshotFile(path, reason);
  }
  bool hasSnapshotToday(const QString&) override { return false; }
  void copyDocumentUnit(const QString&, const QString&, bool) override {}

  std::vector<QString> takeAsked() {
    const std::lock_guard lock(mutex);
    return std::exchange(asked, {});
  }

  std::mutex mutex;
  std::vector<QString> asked;
  bool refuse = false;
};

class Folder final : public AttachmentService {
 public:
  QString folder = u"/nonexistent/pv-attachments"_s;
  [[nodiscard]] QString directory() const override { return folder; }
  QFuture<QString> copyIn(const QString&) override { return QtFuture::makeReadyFuture(QString()); }
};

// A plain document: account 1 in dollars, category 1, payee 1, tag 1,
// withdrawal 10 of 5 with all of them, and schedule 1 paying payee 1 next
// in 2035.
// Foreign keys are off so that tests can leave rows pointing nowhere.
class DoctorRepairs : public ::testing::Test {
 protected:
  DoctorRepairs() {
    exec(u"PRAGMA foreign_keys = OFF"_s);
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
    exec(u"INSERT INTO currencies (id, code, name, symbol) VALUES (1, 'USD', 'US Dollar', '$')"_s);
    exec(u"INSERT INTO accounts (id, name, currency_id, uid) VALUES (1, 'Cash', 1, 'a1'), (2, 'Card', 1, 'a2')"_s);
    exec(u"INSERT INTO categories (id, name, uid) VALUES (1, 'Food', 'c1')"_s);
    exec(u"INSERT INTO payees (id, name, uid) VALUES (1, 'Shop', 'y1')"_s);
    exec(u"INSERT INTO tags (id, name, uid) VALUES (1, 'Trip', 'g1')"_s);
    exec(
        u"INSERT INTO transactions (id, account_id, date, type, amount, payee_id, category_id, uid, updated_at) "
        "VALUES (10, 1, 1767607200, 2, '5', 1, 1, 't10', 1000)"_s);
    exec(
        u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, category_id, "
        "frequency_code, anchor_date, next_date, uid) VALUES (1, 1, 1, 2, '5', 1, 1, 0, 0, 2051258400, 'r1')"_s);
  }

  void TearDown() override { pv::testing::expectSoundDocument(*db); }

  void exec(const QString& sql) { pv::testing::execute(*db, sql); }
  qint64 count(const QString& sql) { return pv::testing::integerOf(*db, sql); }

  std::vector<QString> codes() {
    std::vector<QString> out;
    for (const AuditFinding& f : doctor.runAudit().result().findings) out.push_back(f.code);
    return out;
  }

  std::optional<AuditFinding> findingOf(const QString& code) {
    for (const AuditFinding& f : doctor.runAudit().result().findings) {
      if (f.code == code) return f;
    }
    return std::nullopt;
  }

  FakeClock clock{QDateTime::fromSecsSinceEpoch(1767607200, Qt::UTC)};
  QTemporaryDir folder;
  QString path = QDir(folder.path()).filePath(u"doc.pvdb"_s);
  testing::RecordingBackupService openBackups;
  testing::RecordingStashScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(
      path, DatabaseServices{clock, openBackups, scrub, tables.clientDefaults(), tables.computerClock()});
  Folder attachments;
  std::shared_ptr<FakeBackups> backups = std::make_shared<FakeBackups>();
  DoctorService doctor{*db, attachments, NumberMarks{}, PreRepairBackup{backups, path, {}}};
};

TEST_F(DoctorRepairs, EachWiredCodeRepairsWhatItsAuditFoundAfterABackup) {
  struct DoctorRepairsCase {
    const char* code;
    std::vector<const char*> damage;
  };
  const DoctorRepairsCase cases[] = {
      {"orphan.splits", {"INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (1, 99, '5')"}},
      {"orphan.tagLinks", {"INSERT INTO transaction_tags (id, transaction_id, tag_id) VALUES (1, 10, 9)"}},
      {"orphan.attachments.row",
       {"INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path) VALUES (1, 99, 'a', 'a')"}},
      {"dangling.category.transactions", {"UPDATE transactions SET category_id = 9"}},
      {"dangling.category.splits",
       {"INSERT INTO transaction_splits (id, transaction_id, category_id, amount) VALUES (2, 10, 9, '5')"}},
      {"dangling.category.scheduled", {"UPDATE scheduled_transactions SET category_id = 9"}},
      {"dangling.payee.transactions", {"UPDATE transactions SET payee_id = 9"}},
      {"dangling.payee.scheduled", {"UPDATE scheduled_transactions SET payee_id = 9"}},
      {"transfer.shape.strayFields", {"UPDATE transactions SET transfer_amount = '5', transfer_state = 1"}},
      {"split.onTransfer",
       {"UPDATE transactions SET type = 3, transfer_account_id = 2",
        "INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (3, 10, '5')"}},
      {"currency.garbled", {"INSERT INTO currencies (id, code, name) VALUES (2, 'eu', ' Euro (EUR) ')"}},
  };
  for (const DoctorRepairsCase& c : cases) {
    SCOPED_TRACE(c.code);
    for (const char* sql : c.damage) exec(QString::fromLatin1(sql));
    const std::optional<AuditFinding> finding = findingOf(QString::fromLatin1(c.code));
    ASSERT_TRUE(finding.has_value());
    ASSERT_TRUE(DoctorService::isSafelyRepairable(*finding));
    doctor.repairOne(*finding).waitForFinished();
    EXPECT_THAT(backups->takeAsked(), ElementsAre(u"pre-repair "_s + path));
    EXPECT_THAT(codes(), ::testing::Not(::testing::Contains(QString::fromLatin1(c.code))));
    pv::testing::expectSoundDocument(*db);
  }
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM currencies WHERE id = 2 AND code = 'EUR'"_s), 1);
}

TEST_F(DoctorRepairs, OneFailingFindingRollsBackTheWholePassAndTheBackupStays) {
  exec(u"INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (1, 99, '5')"_s);
  exec(u"UPDATE transactions SET payee_id = 9"_s);
  AuditReport report = doctor.runAudit().result();
  ASSERT_EQ(report.findings.size(), 2U);
  // The second finding names a code no repair is wired for.
  report.findings[1].code = u"dangling.payee.elsewhere"_s;
  EXPECT_THROW(doctor.repairAllSafe(report).waitForFinished(), StateError);
  EXPECT_EQ(backups->takeAsked().size(), 1U);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transaction_splits"_s), 1);
  EXPECT_EQ(count(u"SELECT payee_id FROM transactions WHERE id = 10"_s), 9);

  report.findings.pop_back();
  doctor.repairAllSafe(report).waitForFinished();
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transaction_splits"_s), 0);
  exec(u"UPDATE transactions SET payee_id = 1"_s);
}

// A repair went ahead when its backup could not be made.
TEST_F(DoctorRepairs, NoBackupNoRepair) {
  exec(u"INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (1, 99, '5')"_s);
  const AuditFinding orphans = *findingOf(u"orphan.splits"_s);
  backups->refuse = true;
  EXPECT_THROW(doctor.repairOne(orphans).waitForFinished(), RepairBackupFailedException);
  EXPECT_THROW(doctor.repairAllSafe(AuditReport{{orphans}}).waitForFinished(), RepairBackupFailedException);
  DoctorService pathless{*db, attachments, NumberMarks{}, PreRepairBackup{backups, QString(), {}}};
  EXPECT_THROW(pathless.repairOne(orphans).waitForFinished(), RepairBackupFailedException);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transaction_splits"_s), 1);

  backups->refuse = false;
  doctor.repairOne(orphans).waitForFinished();
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transaction_splits"_s), 0);
}

// A repair waits for the import stash's clean-up on a thread of its own: the
// clean-up's last step, on the only thread of the global pool, still runs.
TEST_F(DoctorRepairs, ARepairAwaitsTheStashCleanUpOffTheGlobalPool) {
  exec(u"INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (1, 99, '5')"_s);
  const AuditFinding orphans = *findingOf(u"orphan.splits"_s);
  db->gates().armImportStashCleanup();
  db->gates().importStashCleanupStarted();
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  QFuture<void> repaired = doctor.repairOne(orphans);
  pool.start([this] { db->gates().importStashCleanupFinished(); });
  // Bounded so that a deadlock fails here; restoring the threads frees it.
  const bool done = pool.waitForDone(60'000);
  pool.setMaxThreadCount(threads);
  repaired.waitForFinished();
  EXPECT_TRUE(done);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transaction_splits"_s), 0);
}

TEST_F(DoctorRepairs, WhatIsNotSafelyRepairableTakesNoBackupAndStaleIdsAreSkipped) {
  const AuditFinding notice{u"split.signs_corrected"_s, FindingSeverity::hygiene, u"n"_s, {}, {}};
  const AuditFinding manual{u"transfer.portfolio"_s, FindingSeverity::inconsistent, u"m"_s, {}, {}};
  doctor.repairOne(notice).waitForFinished();
  doctor.repairAllSafe(AuditReport{{notice, manual}}).waitForFinished();
  EXPECT_THAT(backups->takeAsked(), IsEmpty());

  const AuditFinding stale{u"orphan.splits"_s, FindingSeverity::corrupt, u"s"_s, DeleteRows{{41, 42}}, {}};
  doctor.repairOne(stale).waitForFinished();
  EXPECT_EQ(backups->takeAsked().size(), 1U);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions"_s), 1);
}

TEST_F(DoctorRepairs, AClosedDatabaseIsLeftAlone) {
  const AuditFinding stale{u"orphan.splits"_s, FindingSeverity::corrupt, u"s"_s, DeleteRows{{1}}, {}};
  db->close().waitForFinished();
  doctor.repairOne(stale).waitForFinished();
  EXPECT_THAT(backups->takeAsked(), IsEmpty());
}

TEST_F(DoctorRepairs, OneTimeNoticesAreMarkedSeenByTheirReportsAt) {
  struct DoctorRepairsCase {
    const char* report;
    const char* seen;
    const char* code;
    std::function<QFuture<void>(DoctorService&)> mark;
  };
  const DoctorRepairsCase cases[] = {
      {"split_sign_correction_report_v1", "split_sign_correction_seen_v1", "split.signs_corrected",
       [](DoctorService& d) { return d.markSplitSignsSeen(); }},
      {"data_source_correction_report_v1", "data_source_correction_seen_v1", "securities.sources_corrected",
       [](DoctorService& d) { return d.markSourcesSeen(); }},
  };
  for (const DoctorRepairsCase& c : cases) {
    SCOPED_TRACE(c.code);
    const QString report = QString::fromLatin1(c.report);
    const QString seen = QString::fromLatin1(c.seen);
    c.mark(doctor).waitForFinished();  // no report: nothing written
    EXPECT_EQ(db->getSetting(seen).result(), std::nullopt);

    db->setSetting(report, uR"({"corrected": [4, 5], "inTrashIds": [6]})"_s).waitForFinished();
    c.mark(doctor).waitForFinished();
    EXPECT_EQ(db->getSetting(seen).result(), std::nullopt);
    EXPECT_THAT(codes(), ElementsAre(QString::fromLatin1(c.code)));  // keeps appearing without an "at"

    db->setSetting(report, uR"({"at": "2026-01-05T10:00:00Z", "corrected": [4]})"_s).waitForFinished();
    c.mark(doctor).waitForFinished();
    EXPECT_EQ(db->getSetting(seen).result(), u"2026-01-05T10:00:00Z"_s);
    EXPECT_THAT(codes(), IsEmpty());
    db->clearSetting(report).waitForFinished();
  }
  db->setSetting(u"data_source_correction_report_v1"_s, uR"({"at": "x", "corrected": [1], "inTrashIds": [2]})"_s)
      .waitForFinished();
  EXPECT_EQ(doctor.buildSnapshot().result().unseenCorrectedSourceIds, (std::set<qint64>{1, 2}));
}

TEST_F(DoctorRepairs, TheNoticeCountCountsEveryFindingAndAFailedAuditPassesNothing) {
  exec(u"INSERT OR REPLACE INTO settings (key, value) VALUES ('doctor.lastDowngrade', '44')"_s);
  exec(u"UPDATE transactions SET payee_id = 9"_s);
  auto doctorShared = std::shared_ptr<DoctorService>(&doctor, [](DoctorService*) {});
  std::vector<int> published;
  QFuture<void> done = publishDoctorNotice(doctorShared, [&](int n) { published.push_back(n); });
  while (!done.isFinished()) QCoreApplication::processEvents();
  EXPECT_THAT(published, ElementsAre(2));

  // A plain file where the attachments folder should be cannot be listed.
  QFile blocker(QDir(folder.path()).filePath(u"attachments"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  attachments.folder = blocker.fileName();
  done = publishDoctorNotice(doctorShared, [&](int n) { published.push_back(n); });
  while (!done.isFinished()) QCoreApplication::processEvents();
  EXPECT_THAT(published, ElementsAre(2));
  exec(u"UPDATE transactions SET payee_id = 1"_s);
}

}  // namespace
}  // namespace pv
