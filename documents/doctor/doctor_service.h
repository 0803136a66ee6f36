// The document doctor of one open document: reads a snapshot of it, with
// the results of the schedule finders, and audits that. Reads only; the
// snapshot is made afresh for every run.
#pragma once

#include <QFuture>

#include <functional>
#include <memory>
#include <vector>

#include "core/money.h"
#include "documents/doctor/document_audit.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {

class AppDatabase;
class AttachmentService;
class ScheduleAmountSource;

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

class DoctorService {
 public:
  // The database and the attachments must outlive the service.
  DoctorService(AppDatabase& db, const AttachmentService& attachments, NumberMarks marks);

  // The snapshot, then its audit at the current local time. A failing read
  // or folder listing fails the future with its error.
  [[nodiscard]] QFuture<AuditReport> runAudit();
  [[nodiscard]] QFuture<DocumentSnapshot> buildSnapshot();

  [[nodiscard]] QFuture<std::vector<HeldLineSchedule>> heldLineSchedules();
  [[nodiscard]] QFuture<std::vector<UnworkableFormula>> unworkableFormulas();

  [[nodiscard]] const NumberMarks& marks() const noexcept { return marks_; }

 private:
  AppDatabase* db_;
  const AttachmentService* attachments_;
  NumberMarks marks_;
};

}  // namespace pv
