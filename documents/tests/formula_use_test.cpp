#include <gmock/gmock.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <mutex>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"
#include "database/access/transactions/attachments.h"
#include "documents/backups/backup_service.h"
#include "documents/doctor/doctor_service.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CountingBackups final : public DocumentBackupService {
 public:
  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override {
    const std::lock_guard lock(mutex);
    asked.push_back(reason);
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

class NoFolder final : public AttachmentService {
 public:
  [[nodiscard]] QString directory() const override { return u"/nonexistent/pv-attachments"_s; }
  QFuture<QString> copyIn(const QString&) override { return QtFuture::makeReadyFuture(QString()); }
};

// The plan's one bill: a monthly withdrawal "Rent" of Cash on 2026-01-05
// worked out from [Cash]*2.
std::optional<LegacyPlan> rentPlan(const QString&) {
  LegacyPlan plan;
  plan.accounts = {{1, u"Cash"_s}, {2, u"Card"_s}};
  LegacyPlanBill bill;
  bill.accountId = 1;
  bill.typeCode = 2;
  bill.frequencyCode = 4;
  bill.nextDate = QDate(2026, 1, 5);
  bill.comment = u"Rent"_s;
  bill.expressionText = u"[Cash] * 2"_s;
  bill.amountFormula = u"[Cash]*2"_s;
  plan.bills = {bill};
  return plan;
}

// Cash and Card in dollars; schedule 1, a monthly withdrawal "Rent" of 0
// from Cash anchored on 2026-01-05.
class FormulaUse : public ::testing::Test {
 protected:
  FormulaUse() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
    exec(u"INSERT INTO currencies (id, code, name, symbol) VALUES (1, 'USD', 'US Dollar', '$')"_s);
    exec(u"INSERT INTO accounts (id, name, currency_id, uid) VALUES (1, 'Cash', 1, 'a1'), (2, 'Card', 1, 'a2')"_s);
    exec(
        u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, comment, frequency_code, "
        "anchor_date, next_date, uid) VALUES (1, 1, 1, 2, '0', 'Rent', 4, 1767607200, 2051258400, 'r1')"_s);
  }

  void exec(const QString& sql) { pv::testing::execute(*db, sql); }
  QString text(const QString& sql) {
    return db->run<QString>([sql](Connection& c) {
               Statement s = c.prepare(sql);
               return s.step() ? (s.row().isNull(0) ? u"<null>"_s : s.row().text(0)) : u"<none>"_s;
             })
        .result();
  }
  QString columns() {
    return text(
        u"SELECT amount || '|' || IFNULL(transfer_amount, '-') || '|' || IFNULL(amount_expression, '-') || '|' || "
        "IFNULL(transfer_amount_expression, '-') FROM scheduled_transactions WHERE id = 1"_s);
  }
  std::optional<AuditFinding> findingOf(DoctorService& service, const char* code) {
    for (const AuditFinding& f : service.runAudit().result().findings) {
      if (f.code == QLatin1StringView(code)) return f;
    }
    return std::nullopt;
  }
  AuditFinding offerOn(const FormulaOffer& offer) {
    return AuditFinding{u"schedule.formula_offer"_s, FindingSeverity::inconsistent, u"m"_s, {},
                        std::make_shared<const FormulaOffer>(offer)};
  }

  FakeClock clock{QDateTime::fromSecsSinceEpoch(1767607200, Qt::UTC)};
  QTemporaryDir folder;
  QString path = QDir(folder.path()).filePath(u"doc.pvdb"_s);
  testing::RecordingBackupService openBackups;
  testing::RecordingStashScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(
      path, DatabaseServices{clock, openBackups, scrub, tables.clientDefaults(), tables.computerClock()});
  NoFolder attachments;
  std::shared_ptr<CountingBackups> backups = std::make_shared<CountingBackups>();
  DoctorService doctor{*db, attachments, NumberMarks{}, PreRepairBackup{backups, path, {}},
                       DoctorFinderSources{&rentPlan, nullptr}};
};

TEST_F(FormulaUse, TheKeptExportOffersTheFormulaWhichIsUsedAndUndone) {
  // Without the export the automatic zero amount is still reported.
  exec(u"UPDATE scheduled_transactions SET automatic = 1"_s);
  ASSERT_TRUE(findingOf(doctor, "schedule.zero_amount"));
  EXPECT_FALSE(findingOf(doctor, "schedule.formula_offer"));

  db->setSetting(u"legacy_import_payload_v1"_s, u" {\"bills\": 1}"_s).waitForFinished();
  const std::optional<AuditFinding> offered = findingOf(doctor, "schedule.formula_offer");
  ASSERT_TRUE(offered);
  EXPECT_FALSE(findingOf(doctor, "schedule.zero_amount"));
  EXPECT_EQ(offered->message,
            u"\u201CCash, $0.00, Rent\u201D was imported without its formula. In Brackel its amount is worked out "
            u"from [Cash] * 2, and Loftdesk can now keep that formula and work it out for each due date."_s);
  EXPECT_THAT(backups->takeAsked(), IsEmpty());  // auditing writes nothing

  const std::optional<FormulaUndo> undo = doctor.useFormula(*offered).result();
  ASSERT_TRUE(undo);
  EXPECT_THAT(backups->takeAsked(), ElementsAre(u"pre-repair"_s));
  EXPECT_EQ(columns(), u"0|-|[Cash]*2|-"_s);
  EXPECT_EQ(*undo, (FormulaUndo{1, Decimal(), std::nullopt, std::nullopt, std::nullopt, u"[Cash]*2"_s}));
  EXPECT_FALSE(findingOf(doctor, "schedule.formula_offer"));

  // The schedule has its formula by now: a second use writes nothing.
  EXPECT_EQ(doctor.useFormula(*offered).result(), std::nullopt);

  EXPECT_TRUE(doctor.undoFormula(*undo).result());
  EXPECT_EQ(columns(), u"0|-|-|-"_s);
  EXPECT_THAT(backups->takeAsked(), ElementsAre(u"pre-repair"_s));  // the refused second use; none for the undo
}

TEST_F(FormulaUse, ATransferGetsATransferAmountOfZeroAndAnEditedFormulaIsNotUndone) {
  exec(u"UPDATE scheduled_transactions SET type = 3, transfer_account_id = 2, transfer_amount = '7'"_s);
  const std::optional<FormulaUndo> undo =
      doctor.useFormula(offerOn({1, u"x"_s, u"12.5"_s, u"[Card]/2"_s, {}})).result();
  ASSERT_TRUE(undo);
  EXPECT_EQ(columns(), u"0|0|12.5|[Card]/2"_s);
  EXPECT_EQ(undo->transferAmount, Decimal(7));

  exec(u"UPDATE scheduled_transactions SET amount_expression = '[Card]/3'"_s);
  EXPECT_FALSE(doctor.undoFormula(*undo).result());
  EXPECT_EQ(columns(), u"0|0|[Card]/3|[Card]/2"_s);
}

// The use waits for the import stash's clean-up on a thread of its own: the
// clean-up's last step, on the only thread of the global pool, still runs.
TEST_F(FormulaUse, TheUseAwaitsTheStashCleanUpOffTheGlobalPool) {
  db->gates().armImportStashCleanup();
  db->gates().importStashCleanupStarted();
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  QFuture<std::optional<FormulaUndo>> used = doctor.useFormula(offerOn({1, u"x"_s, u"[Cash]*2"_s, std::nullopt, {}}));
  pool.start([this] { db->gates().importStashCleanupFinished(); });
  // Bounded so that a deadlock fails here; restoring the threads frees it.
  const bool done = pool.waitForDone(60'000);
  pool.setMaxThreadCount(threads);
  EXPECT_TRUE(used.result());
  EXPECT_TRUE(done);
  EXPECT_EQ(columns(), u"0|-|[Cash]*2|-"_s);
}

TEST_F(FormulaUse, NothingIsWrittenWithoutAnOfferABackupOrALiveSchedule) {
  const AuditFinding offer = offerOn({1, u"x"_s, u"[Cash]*2"_s, std::nullopt, {}});
  EXPECT_EQ(doctor.useFormula(AuditFinding{u"schedule.zero_amount"_s}).result(), std::nullopt);

  backups->refuse = true;
  EXPECT_THROW((void)doctor.useFormula(offer).result(), RepairBackupFailedException);
  DoctorService pathless{*db, attachments, NumberMarks{}, PreRepairBackup{backups, QString(), {}}};
  EXPECT_THROW((void)pathless.useFormula(offer).result(), RepairBackupFailedException);
  EXPECT_EQ(columns(), u"0|-|-|-"_s);

  backups->refuse = false;
  EXPECT_EQ(doctor.useFormula(offerOn({42, u"x"_s, u"1"_s, std::nullopt, {}})).result(), std::nullopt);
  exec(u"UPDATE scheduled_transactions SET deleted_at = 1"_s);
  EXPECT_EQ(doctor.useFormula(offer).result(), std::nullopt);
  EXPECT_FALSE(doctor.undoFormula(FormulaUndo{1, Decimal(), {}, {}, {}, u"[Cash]*2"_s}).result());
  EXPECT_EQ(columns(), u"0|-|-|-"_s);
}

TEST_F(FormulaUse, AnExportThatCannotBeReadGivesNoFindingsAndNoError) {
  db->setSetting(u"legacy_import_payload_v1"_s, u"{garbled"_s).waitForFinished();
  exec(u"UPDATE scheduled_transactions SET automatic = 1"_s);
  const LegacyPlanReader failing = [](const QString&) -> std::optional<LegacyPlan> { throw std::runtime_error("x"); };
  DoctorService broken{*db, attachments, NumberMarks{}, PreRepairBackup{backups, path, {}},
                       DoctorFinderSources{failing, nullptr}};
  EXPECT_THROW((void)broken.readInWorker(u"{}"_s).result(), std::runtime_error);
  EXPECT_THAT(broken.misimportedSchedules().result(), IsEmpty());
  EXPECT_THAT(broken.splitBillSchedules().result(), IsEmpty());
  const ZeroAndOffers found = broken.zeroAndOffers().result();
  EXPECT_THAT(found.offers, IsEmpty());
  EXPECT_EQ(found.zero.size(), 1U);  // the automatic zero amount, without a formula
  EXPECT_TRUE(findingOf(broken, "schedule.zero_amount"));
}

}  // namespace
}  // namespace pv
