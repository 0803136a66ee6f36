// Change capture of a synchronised document: every row of a syncable table
// stamped after its table's sync cursor is queued in `pending_changes`, and
// the cursor moves past it. Scans run when a syncable table is written, at
// start and on demand before a push; the rows the pull itself wrote are held
// out by echo marks. `requeueAll` queues every row again.
//
// Created, started and stopped on the application's thread; the scans run on
// the document's worker, one transaction a table, streaming their rows. A
// scan launched by a write or by start that fails rolls its table back (the
// cursor stays, the next notification scans again) and is reported to the
// crash reporter, which forwards only with the user's consent.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>

namespace pv {

class AppDatabase;
class Clock;
class CrashReporter;

class PendingChangesTracker {
 public:
  // `db` and `clock` (today's date for the price window) must outlive the
  // tracker; scans already launched hold neither. No reporter: launched
  // failures go unreported.
  PendingChangesTracker(AppDatabase& db, const Clock& clock, std::shared_ptr<CrashReporter> crashReporter = nullptr);
  ~PendingChangesTracker();
  PendingChangesTracker(const PendingChangesTracker&) = delete;
  PendingChangesTracker& operator=(const PendingChangesTracker&) = delete;

  // Listens to the document's writes and launches a scan of every syncable
  // table; a second start does nothing.
  void start();
  // Stops listening; once it returns no notification launches a scan.
  QFuture<void> stop();
  [[nodiscard]] bool started() const noexcept;

  // Scans every syncable table; a failure reaches the future.
  [[nodiscard]] QFuture<void> scanNow();
  // Sets every syncable table's cursor to 0, then scans everything.
  [[nodiscard]] QFuture<void> requeueAll();

  // The pull wrote `recordUid` of `table` at `stampSecs`: the scan that
  // meets the row at that stamp does not queue it. Replaces an earlier mark.
  void recordEchoMark(const QString& recordUid, const QString& table, qint64 stampSecs);
  [[nodiscard]] bool hasEchoMark(const QString& recordUid, qint64 stampSecs) const;
  // Drops the marks no scan can meet any more: those at or below their
  // table's cursor.
  [[nodiscard]] QFuture<void> dropEchoMarksAtOrBelowCursor();

  struct Shared;

 private:
  static void launch(const std::shared_ptr<Shared>& shared, const QStringList& tables);

  std::shared_ptr<Shared> shared_;
};

// The stored day (10:00 UTC) 400 calendar days before today's local date:
// live prices dated earlier are not queued.
[[nodiscard]] qint64 priceWindowFloorSecs(const Clock& clock);

}  // namespace pv
