// The catch-up of scheduled occurrences that have fallen due: what a run is
// handed and gives, the seam the shell reaches it through, and the runner.
// A run waits for the document's open steps and first sync pull, takes a
// backup before a large catch-up, and posts each due occurrence of the
// automatic schedules in one database transaction per attempt; a schedule
// whose posting fails is set aside and the others are posted afresh. Runs
// are started on the UI thread and their futures finish there.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pv {

class AppDatabase;
class Clock;
enum class AmountExpressionFault;
struct ScheduledTransaction;

enum class ScheduleCatchUpOutcome { nothingDue, posted, noBackup, failed, notSettled };

// "nothingDue", "posted", "noBackup", "failed" or "notSettled".
[[nodiscard]] QString scheduleCatchUpOutcomeName(ScheduleCatchUpOutcome outcome);

// A schedule left out of the postings after posting it failed: the failure's
// type name.
struct ScheduleSetAside {
  QString failure;
  friend bool operator==(const ScheduleSetAside&, const ScheduleSetAside&) = default;
};

enum class ScheduleNotPostedReason { comesToZero, cannotWorkOut };

// An occurrence that was due and not posted; the fault and its detail only
// for cannotWorkOut.
struct ScheduleNotPosted {
  qint64 scheduleId = 0;
  QDate date;
  ScheduleNotPostedReason reason = ScheduleNotPostedReason::comesToZero;
  std::optional<AmountExpressionFault> fault{};
  std::optional<QString> faultDetail{};
  friend bool operator==(const ScheduleNotPosted&, const ScheduleNotPosted&) = default;
};

struct ScheduleCatchUpResult {
  ScheduleCatchUpOutcome outcome = ScheduleCatchUpOutcome::nothingDue;
  int postedCount = 0;
  std::optional<QString> failure{};  // the type name of what ended the run
  std::vector<ScheduleSetAside> setAside{};
  std::vector<ScheduleNotPosted> notPosted{};
};

// The ids among the schedules that are on hold.
using HeldScheduleIds = std::function<QFuture<std::vector<qint64>>(const std::vector<ScheduledTransaction>&)>;

// What one run is handed. The actions are called on the UI thread.
struct ScheduleCatchUpConfig {
  std::shared_ptr<AppDatabase> database;
  // Takes a "pre-catch-up" backup; true when one was written.
  std::function<QFuture<bool>()> snapshot;
  // False once the run must not post any more (another document is open).
  std::function<bool()> stillCurrent;
  int occurrenceLimit = 5000;  // occurrences worked out per schedule at most
  HeldScheduleIds heldScheduleIds;
  // Whether the document's data is settled enough to post: for a synced
  // document, whether its first pull of this open finished.
  std::function<QFuture<bool>()> settled;
  std::shared_ptr<Clock> clock;
};

// More due occurrences than this need a backup first.
inline constexpr int kCatchUpWithoutBackup = 25;

class ScheduleCatchUp {
 public:
  virtual ~ScheduleCatchUp();
  // Posts the portfolio's due occurrences that may be posted automatically.
  // Never fails: an error becomes a failed result.
  [[nodiscard]] virtual QFuture<ScheduleCatchUpResult> run(const ScheduleCatchUpConfig& config,
                                                           qint64 portfolioId) = 0;
  // The ids among `schedules` that are on hold, remembering new holds;
  // fails when the holds cannot be decided.
  [[nodiscard]] virtual QFuture<std::vector<qint64>> heldScheduleIds(
      AppDatabase& db, const std::vector<ScheduledTransaction>& schedules) = 0;
};

// The catch-up of the application: holds decided with the document doctor.
class ScheduleCatchUpRunner final : public ScheduleCatchUp {
 public:
  [[nodiscard]] QFuture<ScheduleCatchUpResult> run(const ScheduleCatchUpConfig& config, qint64 portfolioId) override;
  [[nodiscard]] QFuture<std::vector<qint64>> heldScheduleIds(
      AppDatabase& db, const std::vector<ScheduledTransaction>& schedules) override;
};

// Of the due schedules, in order, those the catch-up may post: automatic,
// on live accounts, booking something, with postable split lines, and not
// held (`heldIds` is asked only when any remain). `db` must outlive it.
[[nodiscard]] QFuture<std::vector<ScheduledTransaction>> catchUpPostable(AppDatabase& db,
                                                                         std::vector<ScheduledTransaction> due,
                                                                         HeldScheduleIds heldIds);

}  // namespace pv
