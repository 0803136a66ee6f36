// The catch-up of scheduled occurrences that have fallen due, as the shell
// reaches it: what it is handed, what it gives, and the runner behind a
// state value. The runner itself belongs to the scheduled transactions;
// until it is wired the value gives a runner that finds nothing due. The
// runner's futures may finish on any thread; the stand-in's are ready.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"

namespace pv {

class AppDatabase;
class Clock;
enum class AmountExpressionFault;
struct ScheduledTransaction;

enum class ScheduleCatchUpOutcome { nothingDue, posted, noBackup, failed, notSettled };

// "nothingDue", "posted", "noBackup", "failed" or "notSettled".
[[nodiscard]] QString scheduleCatchUpOutcomeName(ScheduleCatchUpOutcome outcome);

// A schedule left out of the postings after posting it failed.
struct ScheduleSetAside {
  QString failure;
};

enum class ScheduleNotPostedReason { comesToZero, cannotWorkOut };

// An occurrence that was due and not posted; the fault and its detail only
// for cannotWorkOut.
struct ScheduleNotPosted {
  qint64 scheduleId = 0;
  QDate date;
  ScheduleNotPostedReason reason = ScheduleNotPostedReason::comesToZero;
  std::optional<AmountExpressionFault> fault{};
  std::optional<QString> detail{};
};

struct ScheduleCatchUpResult {
  ScheduleCatchUpOutcome outcome = ScheduleCatchUpOutcome::nothingDue;
  int posted = 0;
  std::optional<QString> failure{};
  std::vector<ScheduleSetAside> setAside{};
  std::vector<ScheduleNotPosted> notPosted{};
};

// What one run is handed. The actions are called on the UI thread.
struct ScheduleCatchUpConfig {
  std::shared_ptr<AppDatabase> database;
  // Takes a backup before a large catch-up; true when one was taken.
  std::function<QFuture<bool>()> snapshot;
  // False once the run must not post any more (another document is open).
  std::function<bool()> stillCurrent;
  int occurrenceLimit = 5000;  // occurrences worked out per schedule at most
  // The ids among the schedules that are on hold.
  std::function<QFuture<std::vector<qint64>>(const std::vector<ScheduledTransaction>&)> heldScheduleIds;
  // Whether the document's data is settled enough to post.
  std::function<QFuture<bool>()> settled;
  std::shared_ptr<Clock> clock;
};

class ScheduleCatchUp {
 public:
  virtual ~ScheduleCatchUp();
  // Posts the portfolio's due occurrences that may be posted automatically.
  // Never fails: an error becomes a failed result.
  [[nodiscard]] virtual QFuture<ScheduleCatchUpResult> run(const ScheduleCatchUpConfig& config,
                                                           qint64 portfolioId) = 0;
  // The ids among `schedules` that are on hold; fails when the holds cannot
  // be read.
  [[nodiscard]] virtual QFuture<std::vector<qint64>> heldScheduleIds(
      AppDatabase& db, const std::vector<ScheduledTransaction>& schedules) = 0;
};

// Finds nothing due and holds nothing.
class NothingDueCatchUp final : public ScheduleCatchUp {
 public:
  [[nodiscard]] QFuture<ScheduleCatchUpResult> run(const ScheduleCatchUpConfig& config, qint64 portfolioId) override;
  [[nodiscard]] QFuture<std::vector<qint64>> heldScheduleIds(
      AppDatabase& db, const std::vector<ScheduledTransaction>& schedules) override;
};

extern const ComputedProvider<std::shared_ptr<ScheduleCatchUp>> scheduleCatchUpProvider;

}  // namespace pv
