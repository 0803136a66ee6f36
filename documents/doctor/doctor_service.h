// The document doctor of one open document: reads a snapshot of it, with
// the results of the schedule finders, and audits that; repairs what is
// safely repairable after a backup, in one transaction; marks one-time
// notices seen. The snapshot is made afresh for every run. Called on the UI
// thread; its futures finish on the document's worker thread or the thread
// pool, publishDoctorNotice's on the UI thread from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"
#include "core/money.h"
#include "documents/doctor/document_audit.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {

class AppDatabase;
class AttachmentService;
class DocumentBackupService;
class ScheduleAmountSource;

// A repair refused because no backup of the document could be made before
// it; nothing was written.
class RepairBackupFailedException : public Error {
 public:
  explicit RepairBackupFailedException(const QString& documentPath)
      : Error("RepairBackupFailedException(" + documentPath.toStdString() + ")"), documentPath_(documentPath) {}
  [[nodiscard]] const QString& documentPath() const noexcept { return documentPath_; }

 private:
  QString documentPath_;
};

// Where the backup before a repair goes: the service and the document's
// file (the default document's while no file is open; empty when it could
// not be found). `taken` is told of each backup made.
struct PreRepairBackup {
  std::shared_ptr<DocumentBackupService> service{};
  QString documentPath{};
  std::function<void()> taken{};
};

// The legacy import's answer whether an open document keeps its copy of the
// imported file; the future fails when the reads fail.
using ImportCopyReader = std::function<QFuture<bool>(AppDatabase&)>;

// What the doctor needs of the legacy import and of the synchronisation to
// compare schedules with the kept export and measure the sync queue; the
// finders give empty results without them.
struct DoctorFinderSources {
  LegacyPlanReader legacyPlan{};
  std::shared_ptr<SyncRecordWire> syncWire{};
  // Whether the document still holds a stash that needs its clean-up; asked
  // unless the clean-up is pending.
  ImportCopyReader importCopyIsKept{};
};

// A used formula offer: the schedule's amounts and formulas before, and the
// amount formula written.
struct FormulaUndo {
  qint64 scheduleId = 0;
  Decimal amount{};
  std::optional<Decimal> transferAmount{};
  std::optional<QString> amountExpression{};
  std::optional<QString> transferAmountExpression{};
  QString writtenFormula{};
  friend bool operator==(const FormulaUndo&, const FormulaUndo&) = default;
};

// The formula offers and, with the offered schedules left out, the
// zero-amount schedules.
struct ZeroAndOffers {
  std::vector<FormulaOffer> offers{};
  std::vector<ZeroAmountSchedule> zero{};
};

// A schedule's split lines as the document reads them.
using ScheduleLineReader = std::function<ScheduleLinesRead(const ScheduledTransaction&)>;
// The amount source of a schedule's portfolio; null when none could be made.
using ScheduleAmountSourceLoader = std::function<std::shared_ptr<ScheduleAmountSource>(const ScheduledTransaction&)>;

// The live schedules with split lines that the reader holds, in row order.
[[nodiscard]] std::vector<HeldLineSchedule> findHeldLineSchedules(const std::vector<ScheduledTransaction>& schedules,
                                                                  const ScheduleLineReader& readLines);

// Of the live schedules with a formula, those whose amount does not work out
// on their next date, in row order. Loads one source per portfolio.
[[nodiscard]] std::vector<UnworkableFormula> findUnworkableFormulas(const std::vector<ScheduledTransaction>& schedules,
                                                                    const ScheduleAmountSourceLoader& loadSource);

// The names of the plain files directly inside `folder`; none when it does
// not exist. A folder that cannot be listed throws FileSystemException.
[[nodiscard]] QStringList plainFileNamesIn(const QString& folder);

// The ids of a correction report's integer lists named `lists` (a JSON
// object with a text "at"); none when the text is missing or unreadable, or
// when its "at" equals `seen`.
[[nodiscard]] std::set<qint64> unseenReportIds(const std::optional<QString>& report,
                                               const std::optional<QString>& seen,
                                               std::initializer_list<const char*> lists);
// The text member "at" of a report; none for a missing text, one that is not
// a JSON object or one without it.
[[nodiscard]] std::optional<QString> reportAt(const std::optional<QString>& report);

// Held by a shared pointer, each task it runs on the pool keeps it, and with
// it what its owner's deleter keeps (the database, the attachments), until
// the task ends: a document closed while an audit runs is read to the end.
class DoctorService : public std::enable_shared_from_this<DoctorService> {
 public:
  // The database and the attachments must outlive the service.
  DoctorService(AppDatabase& db, const AttachmentService& attachments, NumberMarks marks,
                PreRepairBackup backup = {}, DoctorFinderSources sources = {});

  // The snapshot, then its audit at the current local time. A failing read
  // or folder listing fails the future with its error.
  [[nodiscard]] QFuture<AuditReport> runAudit();
  [[nodiscard]] QFuture<DocumentSnapshot> buildSnapshot();

  [[nodiscard]] QFuture<std::vector<HeldLineSchedule>> heldLineSchedules();
  [[nodiscard]] QFuture<std::vector<UnworkableFormula>> unworkableFormulas();

  // The comparisons with the kept legacy export. A missing, unreadable or
  // failing export gives empty results, never an error; the export is read
  // again, off the UI thread, by each of them.
  [[nodiscard]] QFuture<std::vector<MisimportedSchedule>> misimportedSchedules();
  [[nodiscard]] QFuture<std::vector<SplitBillSchedule>> splitBillSchedules();
  [[nodiscard]] QFuture<ZeroAndOffers> zeroAndOffers();
  // The legacy bills of `payload`, read in a one-shot worker over a copy;
  // the reader's failure fails the future.
  [[nodiscard]] QFuture<std::vector<OriginalSchedule>> readInWorker(const QString& payload) const;

  // Writes the finding's formula into its schedule after a "pre-repair"
  // backup, in one transaction; none when the finding carries no offer, the
  // database closed, or the schedule is gone, deleted or has a formula by
  // now. Fails with RepairBackupFailedException, writing nothing, when no
  // backup came back.
  [[nodiscard]] QFuture<std::optional<FormulaUndo>> useFormula(const AuditFinding& finding);
  // Puts the amounts and formulas back, in one transaction, when the
  // schedule is live and still holds the written formula: then true.
  [[nodiscard]] QFuture<bool> undoFormula(const FormulaUndo& undo);

  // Carries a repair action, or is "currency.garbled" (repaired by its code).
  [[nodiscard]] static bool isSafelyRepairable(const AuditFinding& finding);

  // The backup first, then the finding's repair in one transaction; ready at
  // once for a finding that is not safely repairable. Nothing is written,
  // and the future completes, when the database closed meanwhile. Fails with
  // RepairBackupFailedException, writing nothing, when no backup came back;
  // a failing write rolls the repair back and fails the future.
  [[nodiscard]] QFuture<void> repairOne(const AuditFinding& finding);
  // The same for every safely repairable finding of the report, in report
  // order after one backup and in one transaction: all or none are written.
  // No backup is taken when none is repairable.
  [[nodiscard]] QFuture<void> repairAllSafe(const AuditReport& report);

  // The report's "at" into its seen setting; nothing when the report is
  // missing or has no "at".
  [[nodiscard]] QFuture<void> markSplitSignsSeen();
  [[nodiscard]] QFuture<void> markSourcesSeen();
  // The current dates report's key as seen.
  [[nodiscard]] QFuture<void> markDatesSeen();

  [[nodiscard]] const NumberMarks& marks() const noexcept { return marks_; }

 private:
  [[nodiscard]] QFuture<void> repairAfterBackup(std::vector<AuditFinding> findings);

  AppDatabase* db_;
  const AttachmentService* attachments_;
  NumberMarks marks_;
  PreRepairBackup backup_;
  DoctorFinderSources sources_;
};

// Audits and passes the number of findings, one-time notices included, to
// `publish` on the UI thread; a failure passes nothing. Never fails; call
// it on the UI thread.
QFuture<void> publishDoctorNotice(std::shared_ptr<DoctorService> doctor, std::function<void(int)> publish);

}  // namespace pv
