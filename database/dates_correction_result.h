// The outcome of one run of the dates correction at open, and what the
// correction keeps for the life of an open document. A shared run's future
// finishes where the run's own does (the document's worker).
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace pv {

enum class DatesCorrectionResult : std::uint8_t {
  nothingToDo,     // every examined value is canonical, nothing to settle
  corrected,       // a backup was taken and the correcting transaction committed
  noBackupMethod,  // values need correcting but no backup action was supplied
  noBackup,        // the backup action answered false; nothing changed
  closed,          // the database closed before or during the decision
  failed,          // an error was raised; nothing of the correction remains
};

// Only these two let the natural-key survivors, the natural-key uid rewrite
// and the push of natural-key tables go ahead.
[[nodiscard]] constexpr bool isCleanDatesCorrection(DatesCorrectionResult result) noexcept {
  return result == DatesCorrectionResult::nothingToDo || result == DatesCorrectionResult::corrected;
}

// Takes a backup before the dates correction rewrites anything: true when a
// backup now exists. Runs on the document's worker thread and may block;
// calls on the database from inside it run at once.
using DatesBackupAction = std::function<bool()>;

// The dates correction's state in one open document: the last result, the
// backup action and the run in progress. Any thread.
class DatesCorrectionState {
 public:
  // The result and failure text of the last run of this open; none before
  // the first.
  [[nodiscard]] std::optional<DatesCorrectionResult> lastResult() const;
  [[nodiscard]] std::optional<QString> lastFailure() const;
  void record(DatesCorrectionResult result, std::optional<QString> failure);
  // The backup action the document manager attaches; the correction calls it
  // on the worker before it changes anything. None by default.
  void setBackupAction(DatesBackupAction action);
  [[nodiscard]] DatesBackupAction backupAction() const;
  // The run still going, or the one `start` begins.
  [[nodiscard]] QFuture<DatesCorrectionResult> share(const std::function<QFuture<DatesCorrectionResult>()>& start);

 private:
  mutable std::mutex mutex_;
  std::optional<DatesCorrectionResult> last_;
  std::optional<QString> lastFailure_;
  DatesBackupAction backup_;
  std::mutex runMutex_;  // apart from mutex_: a run started on the worker records inline
  std::optional<QFuture<DatesCorrectionResult>> run_;
};

}  // namespace pv
