#include "app/state/state_container.h"
#include "documents/doctor/doctor_service.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <map>

#include "core/outside_errors.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/transactions/attachments.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/statement.h"
#include "database/tests/database_doubles.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "documents/doctor/doctor_state.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

ScheduledTransaction portfolioSchedule(qint64 id, qint64 portfolioId) {
  ScheduledTransaction s;
  s.id = id;
  s.portfolioId = portfolioId;
  s.nextDate = QDate(2026, 1, 5);
  return s;
}

TEST(DoctorFinders, HeldLinesAreLiveSchedulesWithChildrenThatReadWithAnIssue) {
  std::vector<ScheduledTransaction> rows;
  auto add = [&](std::optional<QString> children, bool deleted = false) {
    ScheduledTransaction s = portfolioSchedule(static_cast<qint64>(rows.size()) + 1, 1);
    s.children = std::move(children);
    if (deleted) s.deletedAt = StoredMoment(1);
    rows.push_back(s);
  };
  add(u"formula"_s);        // 1: held
  add(u"fine"_s);           // 2: reads without issue
  add(std::nullopt);        // 3: no children
  add(QString());           // 4: empty children, never read
  add(u"formula"_s, true);  // 5: deleted
  add(u"malformed"_s);      // 6: held
  std::vector<qint64> read;
  const auto held = findHeldLineSchedules(rows, [&](const ScheduledTransaction& s) {
    read.push_back(s.id);
    ScheduleLinesRead result;
    if (*s.children == "formula"_L1) {
      result.issue = ScheduleLinesIssue::formula;
      result.formulaTexts = {u"=A"_s};
    } else if (*s.children == "malformed"_L1) {
      result.issue = ScheduleLinesIssue::malformed;
    }
    return result;
  });
  EXPECT_THAT(read, ElementsAre(1, 2, 6));
  EXPECT_THAT(held, ElementsAre(HeldLineSchedule{1, ScheduleLinesIssue::formula, {u"=A"_s}},
                                HeldLineSchedule{6, ScheduleLinesIssue::malformed, {}}));
}

// Works out every schedule to its fault, or to an amount when it has none.
class FaultSource final : public ScheduleAmountSource {
 public:
  std::map<qint64, AmountExpressionFault> faults;
  std::vector<std::pair<qint64, QDate>> asked;
  ScheduleWorkedOut workedOut(const ScheduledTransaction& s, QDate day) override {
    asked.emplace_back(s.id, day);
    const auto fault = faults.find(s.id);
    if (fault == faults.end()) return ScheduleWorkedOut{.amount = Decimal(5), .fromFormula = true};
    return ScheduleWorkedOut{.fromFormula = true, .fault = fault->second, .faultDetail = u"Savings"_s};
  }
};

TEST(DoctorFinders, UnworkableFormulasLoadOneSourcePerPortfolio) {
  std::vector<ScheduledTransaction> rows;
  auto add = [&](qint64 portfolio, std::optional<QString> amount, std::optional<QString> transfer = std::nullopt) {
    ScheduledTransaction s = portfolioSchedule(static_cast<qint64>(rows.size()) + 1, portfolio);
    s.amountExpression = std::move(amount);
    s.transferAmountExpression = std::move(transfer);
    rows.push_back(s);
  };
  add(1, u"Balance(\"Savings\")"_s);        // 1: fails
  add(1, u"2*3"_s);                         // 2: works out
  add(1, std::nullopt);                     // 3: no formula
  add(1, QString(), u"Interest(\"X\")"_s);  // 4: only the transfer side, fails
  add(2, u"1"_s);                           // 5: its portfolio has no source
  add(1, u"1"_s);                           // 6: deleted
  rows.back().deletedAt = StoredMoment(1);

  auto source = std::make_shared<FaultSource>();
  source->faults = {{1, AmountExpressionFault::unknownAccount},
                    {4, AmountExpressionFault::otherCurrency},
                    {6, AmountExpressionFault::badDate}};
  std::vector<qint64> loads;
  const auto unworkable = findUnworkableFormulas(rows, [&](const ScheduledTransaction& s) {
    loads.push_back(s.portfolioId);
    return s.portfolioId == 1 ? std::shared_ptr<ScheduleAmountSource>(source) : nullptr;
  });
  EXPECT_THAT(loads, ElementsAre(1, 2));
  EXPECT_THAT(source->asked,
              ElementsAre(std::pair{qint64{1}, QDate(2026, 1, 5)}, std::pair{qint64{2}, QDate(2026, 1, 5)},
                          std::pair{qint64{4}, QDate(2026, 1, 5)}));
  EXPECT_THAT(unworkable, ElementsAre(UnworkableFormula{1, AmountExpressionFault::unknownAccount, u"Savings"_s},
                                      UnworkableFormula{4, AmountExpressionFault::otherCurrency, u"Savings"_s},
                                      UnworkableFormula{5, AmountExpressionFault::notCalculable, std::nullopt}));
}

class FolderAttachments final : public AttachmentService {
 public:
  QString folder;
  [[nodiscard]] QString directory() const override { return folder; }
  QFuture<QString> copyIn(const QString&) override { return QtFuture::makeReadyFuture(QString()); }
};

class DoctorServiceRead : public ::testing::Test {
 protected:
  DoctorServiceRead() { attachments.folder = QDir(folder.path()).filePath(u"attachments"_s); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }

  void touch(const QString& relative) {
    const QString path = QDir(attachments.folder).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  FakeClock clock{QDateTime::fromSecsSinceEpoch(1767607200, Qt::UTC)};
  QTemporaryDir folder;
  testing::RecordingBackupService backups;
  testing::RecordingStashScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> db =
      AppDatabase::forFile(QDir(folder.path()).filePath(u"doc.pvdb"_s),
                           DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
  FolderAttachments attachments;
  DoctorService doctor{*db, attachments, NumberMarks{}};
};

TEST_F(DoctorServiceRead, TheSnapshotHoldsTrashedRowsLiveRatesFilesAndSettings) {
  exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
  exec(
      u"INSERT INTO accounts (id, name, uid, deleted_at) VALUES (1, 'Cash', 'a1', NULL), "
      "(2, 'Old', 'a2', 1000)"_s);
  exec(u"INSERT INTO currencies (id, code, name) VALUES (30, 'AAA', 'A'), (31, 'BBB', 'B')"_s);
  exec(
      u"INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, deleted_at) "
      "VALUES (1, 30, 31, 0, '2', NULL), (2, 30, 31, 86400, '3', 1000)"_s);
  exec(
      u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, frequency_code, "
      "anchor_date, next_date, children, amount_expression, deleted_at) VALUES "
      "(1, 1, 1, 0, '1', 0, 0, 1767607200, 'not lines', NULL, NULL), "
      "(2, 1, 1, 0, '1', 0, 0, 1767607200, NULL, 'Balance(\"Nowhere\")', NULL), "
      "(3, 1, 1, 0, '1', 0, 0, 1767607200, 'not lines', 'Balance(\"Nowhere\")', 1000)"_s);
  exec(
      u"INSERT OR REPLACE INTO settings (key, value) VALUES ('document.defaultCurrencyId', '31'), "
      "('doctor.lastDowngrade', 'v45-beta')"_s);
  touch(u"b.pdf"_s);
  touch(u"a.pdf"_s);
  touch(u".synced/blob/c.pdf"_s);

  const DocumentSnapshot s = doctor.buildSnapshot().result();
  std::vector<qint64> accountIds;
  for (const Account& a : s.accounts) accountIds.push_back(a.id);
  EXPECT_THAT(accountIds, ElementsAre(1, 2));
  ASSERT_EQ(s.exchangeRates.size(), 1U);
  EXPECT_EQ(s.exchangeRates[0].id, 1);
  EXPECT_EQ(s.schedules.size(), 3U);
  EXPECT_THAT(s.attachmentFileNames, ElementsAre(u"a.pdf"_s, u"b.pdf"_s));
  EXPECT_THAT(s.heldLines, ElementsAre(HeldLineSchedule{1, ScheduleLinesIssue::malformed, {}}));
  EXPECT_THAT(s.unworkableFormulas,
              ElementsAre(UnworkableFormula{2, AmountExpressionFault::unknownAccount, u"Nowhere"_s}));
  EXPECT_EQ(s.defaultCurrencyId, 31);
  EXPECT_EQ(s.lastDowngrade, 45);

  exec(u"UPDATE settings SET value = '31x' WHERE key = 'document.defaultCurrencyId'"_s);
  EXPECT_EQ(doctor.buildSnapshot().result().defaultCurrencyId, std::nullopt);
}

TEST_F(DoctorServiceRead, AsksWhetherTheImportCopyIsKeptUnlessItsCleanUpIsPending) {
  std::atomic<int> asked{0};
  DoctorFinderSources sources;
  sources.importCopyIsKept = [&asked](AppDatabase&) {
    ++asked;
    return QtFuture::makeReadyFuture(true);
  };
  DoctorService reading(*db, attachments, NumberMarks{}, {}, sources);
  EXPECT_FALSE(doctor.buildSnapshot().result().importCopyKept);
  EXPECT_TRUE(reading.buildSnapshot().result().importCopyKept);
  EXPECT_EQ(asked, 1);
  db->gates().armImportStashCleanup();
  db->gates().importStashCleanupStarted();
  EXPECT_FALSE(reading.buildSnapshot().result().importCopyKept);
  EXPECT_EQ(asked, 1);
  db->gates().importStashCleanupFinished();
}

TEST_F(DoctorServiceRead, NoAttachmentsFolderListsNothingAndAnUnlistableOneFailsTheAudit) {
  EXPECT_THAT(doctor.buildSnapshot().result().attachmentFileNames, IsEmpty());
  EXPECT_TRUE(doctor.runAudit().result().isClean());

  // A plain file where the folder should be cannot be listed.
  QFile blocker(attachments.folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(doctor.runAudit().waitForFinished(), FileSystemException);
}

TEST_F(DoctorServiceRead, AFailingReadFailsTheAudit) {
  exec(u"DROP TABLE transaction_tags"_s);
  EXPECT_THROW(doctor.runAudit().waitForFinished(), DatabaseError);
}

const SettableProvider<AppDatabase*> testDatabase(u"testDatabase"_s, nullptr);
const SettableProvider<NumberMarks> testMarks(u"testMarks"_s, NumberMarks{});

TEST_F(DoctorServiceRead, TheStateValueFollowsTheDatabaseAndTheNumberMarks) {
  auto files = std::make_shared<DocumentAttachments>(QDir(folder.path()).filePath(u"doc.pvdb"_s),
                                                     std::make_shared<AttachmentCopyChains>(), clock);
  StateContainer container(
      {Override::of(databaseProvider,
                    ComputedProvider<AppDatabase*>(u"db"_s, [](Ref& ref) { return ref.watch(testDatabase); })),
       Override::of(numberMarksProvider,
                    ComputedProvider<NumberMarks>(u"marks"_s, [](Ref& ref) { return ref.watch(testMarks); })),
       Override::of(attachmentServiceProvider, ComputedProvider<std::shared_ptr<DocumentAttachments>>(
                                                   u"files"_s, [files](Ref&) { return files; }))});
  EXPECT_EQ(container.read(doctorServiceProvider), nullptr);

  container.set(testDatabase, db.get());
  const std::shared_ptr<DoctorService> first = container.read(doctorServiceProvider);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->marks(), NumberMarks{});

  const NumberMarks comma{u","_s, u"."_s};
  container.set(testMarks, comma);
  const std::shared_ptr<DoctorService> second = container.read(doctorServiceProvider);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->marks(), comma);
  EXPECT_TRUE(second->runAudit().result().isClean());
}

TEST_F(DoctorServiceRead, AnAuditUnderWayWhenTheDocumentClosesReadsItsDatabaseToTheEnd) {
  std::shared_ptr<AppDatabase> document =
      AppDatabase::forFile(QDir(folder.path()).filePath(u"closing.pvdb"_s),
                           DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
  auto files = std::make_shared<DocumentAttachments>(QDir(folder.path()).filePath(u"closing.pvdb"_s),
                                                     std::make_shared<AttachmentCopyChains>(), clock);
  QFuture<AuditReport> audit;
  {
    StateContainer container(
        {Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(u"marks"_s, [](Ref&) { return NumberMarks{}; })),
         Override::of(attachmentServiceProvider, ComputedProvider<std::shared_ptr<DocumentAttachments>>(
                                                     u"files"_s, [files](Ref&) { return files; }))});
    container.controller(documentManagerProvider).setSession(DocumentSession{document, u"closing.pvdb"_s});
    audit = container.read(doctorServiceProvider)->runAudit();
    // The document closes, and the state graph goes, while the audit reads.
    document.reset();
  }
  audit.waitForFinished();
  EXPECT_TRUE(audit.result().isClean());
}

}  // namespace
}  // namespace pv
