#include "ui/documents/doctor/doctor_dialog.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "database/access/transactions/attachments.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"
#include "documents/backups/backup_service.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/doctor_state.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;

// Gives a backup unless refused; while held, the backup waits for release.
class GatedBackups final : public DocumentBackupService {
 public:
  std::optional<QString> snapshotFile(const QString& path, const QString&) override {
    std::unique_lock lock(mutex_);
    ++started_;
    released_.wait(lock, [this] { return !held_; });
    if (refuse_) return std::nullopt;
    return path + u".backup"_s;
  }
  std::optional<QString> snapshotFile(const QString& path, const QString& reason, const SerializeRunner&) override {
    return snapshotFile(path, reason);
  }
  bool hasSnapshotToday(const QString&) override { return false; }
  void copyDocumentUnit(const QString&, const QString&, bool) override {}

  void hold() {
    const std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  void refuse() {
    const std::lock_guard lock(mutex_);
    refuse_ = true;
  }
  int started() {
    const std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool refuse_ = false;
  int started_ = 0;
};

class Folder final : public AttachmentService {
 public:
  QString folder;
  [[nodiscard]] QString directory() const override { return folder; }
  QFuture<QString> copyIn(const QString&) override { return QtFuture::makeReadyFuture(QString()); }
};

bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A document with account 1 and withdrawal 10, its schedule-free ledger
// sound; the doctor of the container uses the gated backups.
class DoctorDialogTest : public ::testing::Test {
 protected:
  DoctorDialogTest() {
    attachments.folder = QDir(folder.path()).filePath(u"attachments"_s);
    exec(u"PRAGMA foreign_keys = OFF"_s);
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
    exec(u"INSERT INTO currencies (id, code, name, symbol) VALUES (1, 'USD', 'US Dollar', '$')"_s);
    exec(u"INSERT INTO accounts (id, name, currency_id, uid) VALUES (1, 'Cash', 1, 'a1')"_s);
    exec(u"INSERT INTO transactions (id, account_id, date, type, amount, uid) VALUES (10, 1, 1767607200, 2, '5', 't')"_s);
  }
  ~DoctorDialogTest() override { backups->release(); }

  void exec(const QString& sql) { pv::testing::execute(*db, sql); }

  void orphanSplit() { exec(u"INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (1, 99, '5')"_s); }

  std::unique_ptr<DoctorDialog> open() {
    auto dialog = std::make_unique<DoctorDialog>(container);
    dialog->show();
    return dialog;
  }

  static bool auditShown(const DoctorDialog& dialog) {
    return dialog.findChild<QWidget*>(u"doctorProgress"_s) == nullptr && dialog.shown().has_value() &&
           !dialog.busy();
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
  std::shared_ptr<GatedBackups> backups = std::make_shared<GatedBackups>();
  std::shared_ptr<DoctorService> doctor =
      std::make_shared<DoctorService>(*db, attachments, NumberMarks{}, PreRepairBackup{backups, path, {}});
  StateContainer container{{Override::of(doctorServiceProvider, ComputedProvider<std::shared_ptr<DoctorService>>(
                                                                    u"doctor"_s, [d = doctor](Ref&) { return d; }))}};
};

TEST_F(DoctorDialogTest, AHealthyDocumentShowsTheProgressThenTheHealthyText) {
  container.set(doctorNoticeCountProvider, 5);
  const auto dialog = open();
  EXPECT_EQ(dialog->windowTitle(), u"Check Document"_s);
  EXPECT_NE(dialog->findChild<QWidget*>(u"doctorProgress"_s), nullptr);
  EXPECT_FALSE(dialog->findChild<QPushButton*>(u"doctorRepairAllSafe"_s)->isVisibleTo(dialog.get()));
  EXPECT_TRUE(dialog->findChild<QPushButton*>(u"doctorClose"_s)->isEnabled());

  ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QLabel*>(u"doctorHealthyText"_s) != nullptr; }));
  EXPECT_EQ(dialog->findChild<QLabel*>(u"doctorHealthyText"_s)->text(),
            u"No issues found \u2014 this document looks healthy."_s);
  EXPECT_FALSE(dialog->findChild<QPushButton*>(u"doctorRepairAllSafe"_s)->isVisibleTo(dialog.get()));
  EXPECT_EQ(container.read(doctorNoticeCountProvider), 0);
  testsupport::saveScreenshot(*dialog, u"doctor_dialog_healthy"_s);
}

TEST_F(DoctorDialogTest, SectionsComeBySeverityAndOnlyWhenTheyHaveFindings) {
  orphanSplit();                                                             // corrupt
  exec(u"UPDATE transactions SET transfer_state = 1"_s);                    // inconsistent, repairable
  exec(u"INSERT OR REPLACE INTO settings (key, value) VALUES ('doctor.lastDowngrade', '44')"_s);  // hygiene
  auto dialog = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog); }));
  std::vector<QString> headings;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->objectName().startsWith("doctorSection_"_L1)) headings.push_back(label->text());
  }
  EXPECT_THAT(headings, ElementsAre(u"Corrupt data"_s, u"Needs your review"_s, u"Hygiene"_s));
  std::vector<QString> codes;
  for (QLabel* code : dialog->findChildren<QLabel*>(u"findingCode"_s)) codes.push_back(code->text());
  EXPECT_THAT(codes, ElementsAre(u"orphan.splits"_s, u"transfer.shape.strayFields"_s, u"doctor.lastDowngrade"_s));
  EXPECT_EQ(dialog->findChildren<QPushButton*>(u"findingRepair"_s).size(), 2U);
  EXPECT_TRUE(dialog->findChild<QPushButton*>(u"doctorRepairAllSafe"_s)->isVisibleTo(dialog.get()));
  EXPECT_EQ(container.read(doctorNoticeCountProvider), 3);
  testsupport::saveScreenshot(*dialog, u"doctor_dialog_findings"_s);

  exec(u"DELETE FROM transaction_splits"_s);
  exec(u"UPDATE transactions SET transfer_state = NULL"_s);
  dialog = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog); }));
  headings.clear();
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->objectName().startsWith("doctorSection_"_L1)) headings.push_back(label->text());
  }
  EXPECT_THAT(headings, ElementsAre(u"Hygiene"_s));
  EXPECT_FALSE(dialog->findChild<QPushButton*>(u"doctorRepairAllSafe"_s)->isVisibleTo(dialog.get()));
}

TEST_F(DoctorDialogTest, EveryControlStaysDisabledFromTheRepairUntilTheNewReportShows) {
  orphanSplit();
  const auto dialog = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog); }));
  backups->hold();
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"findingRepair"_s), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return backups->started() == 1; }));
  const auto allDisabled = [&] {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->isVisibleTo(dialog.get()) && button->isEnabled()) return false;
    }
    return true;
  };
  QCoreApplication::processEvents();
  EXPECT_TRUE(allDisabled());
  testsupport::saveScreenshot(*dialog, u"doctor_dialog_busy"_s);
  backups->release();
  bool stayedDisabled = true;
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::processEvents();
    if (dialog->findChild<QLabel*>(u"doctorHealthyText"_s) != nullptr && !dialog->busy()) return true;
    stayedDisabled = stayedDisabled && allDisabled();
    return false;
  }));
  EXPECT_TRUE(stayedDisabled);
  EXPECT_TRUE(dialog->findChild<QPushButton*>(u"doctorClose"_s)->isEnabled());
  EXPECT_FALSE(dialog->findChild<QPushButton*>(u"doctorRepairAllSafe"_s)->isVisibleTo(dialog.get()));
  pv::testing::expectSoundDocument(*db);
}

// The repair ran when no backup could be made, and the dialog never said so.
TEST_F(DoctorDialogTest, ARepairWithoutItsBackupStopsAndTheFailureLineSaysWhy) {
  orphanSplit();
  const auto dialog = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog); }));
  backups->refuse();
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"doctorRepairAllSafe"_s), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
  EXPECT_EQ(dialog->findChild<QLabel*>(u"doctorActionFailure"_s)->text(),
            u"No backup of this document could be made, so nothing was repaired. Check that the disk has room and "
            u"try again."_s);
  EXPECT_EQ(dialog->findChildren<QPushButton*>(u"findingRepair"_s).size(), 1U);
  EXPECT_EQ(pv::testing::integerOf(*db, u"SELECT COUNT(*) FROM transaction_splits"_s), 1);
  testsupport::saveScreenshot(*dialog, u"doctor_dialog_no_backup"_s);
}

TEST_F(DoctorDialogTest, OneTimeNoticesStayInTheDialogThatShowedThemOnly) {
  orphanSplit();
  exec(uR"(INSERT OR REPLACE INTO settings (key, value) VALUES ('split_sign_correction_report_v1', '{"at": "a", "corrected": [3]}'))"_s);
  const auto dialog = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog); }));
  // Both count until the notice is marked seen; then the orphan split is left.
  ASSERT_TRUE(waitUntil([&] { return container.read(doctorNoticeCountProvider) == 1; }));
  EXPECT_EQ(pv::testing::textOf(*db, u"SELECT value FROM settings WHERE key = 'split_sign_correction_seen_v1'"_s),
            u"a"_s);

  QTest::mouseClick(dialog->findChild<QPushButton*>(u"findingRepair"_s), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog) && dialog->shown()->findings.size() == 1; }));
  EXPECT_EQ(dialog->shown()->findings[0].code, u"split.signs_corrected"_s);
  EXPECT_EQ(container.read(doctorNoticeCountProvider), 0);

  const auto again = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*again); }));
  EXPECT_TRUE(again->shown()->isClean());
}

TEST_F(DoctorDialogTest, AFailedAuditShowsTheClassifiedMessage) {
  QFile blocker(attachments.folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  const auto dialog = open();
  ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QWidget*>(u"doctorAuditFailure"_s) != nullptr; }));
  QStringList texts;
  for (QLabel* label : dialog->findChild<QWidget*>(u"doctorAuditFailure"_s)->findChildren<QLabel*>()) {
    texts << label->text();
  }
  EXPECT_TRUE(texts.contains(u"The app couldn't access that location. Check permissions and try again."_s)) << texts.join('|'_L1).toStdString();
  EXPECT_TRUE(dialog->findChild<QPushButton*>(u"doctorClose"_s)->isEnabled());
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// One bill: a monthly withdrawal "Rent" of Cash on 2026-01-05 worked out
// from [Cash]*2.
std::optional<LegacyPlan> rentPlan(const QString&) {
  LegacyPlan plan;
  plan.accounts = {{1, u"Cash"_s}};
  LegacyPlanBill bill;
  bill.accountId = 1;
  bill.typeCode = 2;
  bill.frequencyCode = 4;
  bill.nextDate = QDate(2026, 1, 5);
  bill.comment = u"Rent"_s;
  bill.amountFormula = u"[Cash]*2"_s;
  plan.bills = {bill};
  return plan;
}

TEST_F(DoctorDialogTest, UseTheFormulaThenUndoItAndNoUseWithoutABackup) {
  exec(
      u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, comment, frequency_code, "
      "anchor_date, next_date, uid) VALUES (1, 1, 1, 2, '0', 'Rent', 4, 1767607200, 2051258400, 'r1')"_s);
  exec(u"INSERT INTO settings (key, value) VALUES ('legacy_import_payload_v1', '{}')"_s);
  auto withExport = std::make_shared<DoctorService>(*db, attachments, NumberMarks{}, PreRepairBackup{backups, path, {}},
                                                    DoctorFinderSources{&rentPlan, nullptr});
  StateContainer formulas{{Override::of(doctorServiceProvider, ComputedProvider<std::shared_ptr<DoctorService>>(
                                                                   u"doctor"_s, [d = withExport](Ref&) { return d; }))}};
  const auto expression = [&] {
    return pv::testing::integerOf(*db, u"SELECT amount_expression IS NOT NULL FROM scheduled_transactions"_s);
  };
  DoctorDialog dialog(formulas);
  dialog.show();
  ASSERT_TRUE(waitUntil([&] { return auditShown(dialog); }));
  ASSERT_EQ(dialog.findChildren<QPushButton*>(u"findingUseFormula"_s).size(), 1U);
  EXPECT_TRUE(dialog.findChildren<QPushButton*>(u"findingRepair"_s).isEmpty());
  EXPECT_FALSE(dialog.findChild<QWidget*>(u"doctorUndoRow"_s)->isVisibleTo(&dialog));

  QTest::mouseClick(dialog.findChildren<QPushButton*>(u"findingUseFormula"_s).front(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy() && dialog.undoRecord().has_value(); }));
  EXPECT_EQ(expression(), 1);
  EXPECT_TRUE(dialog.findChild<QWidget*>(u"doctorUndoRow"_s)->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.findChild<QLabel*>(u"doctorUndoText"_s)->text(), u"The schedule now uses its formula."_s);
  EXPECT_TRUE(dialog.findChildren<QPushButton*>(u"findingUseFormula"_s).isEmpty());
  testsupport::saveScreenshot(dialog, u"doctor_dialog_formula_used"_s);

  QTest::mouseClick(dialog.findChild<QPushButton*>(u"doctorUndo"_s), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy() && !dialog.undoRecord().has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return dialog.findChildren<QPushButton*>(u"findingUseFormula"_s).size() == 1U; }));
  EXPECT_EQ(expression(), 0);
  EXPECT_FALSE(dialog.findChild<QWidget*>(u"doctorUndoRow"_s)->isVisibleTo(&dialog));

  // The formula was written when no backup could be made.
  backups->refuse();
  QTest::mouseClick(dialog.findChildren<QPushButton*>(u"findingUseFormula"_s).front(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
  EXPECT_FALSE(dialog.findChild<QLabel*>(u"doctorActionFailure"_s)->text().isEmpty());
  EXPECT_FALSE(dialog.undoRecord().has_value());
  EXPECT_EQ(expression(), 0);
}

TEST_F(DoctorDialogTest, ADatesFindingIsMarkedSeenOnceShown) {
  exec(uR"(INSERT INTO settings (key, value) VALUES ('dates.correction', '{"notTold":0,"shownChanged":2,"at":"T1"}'))"_s);
  {
    const auto dialog = open();
    ASSERT_TRUE(waitUntil([&] { return auditShown(*dialog) && container.read(doctorNoticeCountProvider) == 0; }));
    std::vector<QString> codes;
    for (QLabel* code : dialog->findChildren<QLabel*>(u"findingCode"_s)) codes.push_back(code->text());
    EXPECT_THAT(codes, ElementsAre(u"dates.corrected"_s));
  }
  EXPECT_EQ(db->getSetting(u"dates.reportSeen"_s).result(), u"T1|0|2|0"_s);
  const auto again = open();
  ASSERT_TRUE(waitUntil([&] { return auditShown(*again); }));
  EXPECT_NE(again->findChild<QLabel*>(u"doctorHealthyText"_s), nullptr);
}

}  // namespace
}  // namespace pv
