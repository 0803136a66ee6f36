#include "schedule/schedule_catch_up.h"

#include <QDateTime>
#include <QPromise>

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/first_value.h"
#include "database/engine/lifecycle_gates.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/catch_up_posting.h"
#include "schedule/schedule_holds.h"

namespace pv {
namespace {

using Outcome = ScheduleCatchUpOutcome;

// One run: every step continues on the UI thread once the previous wait has
// finished, and every way out settles the promise exactly once.
class CatchUpRun : public std::enable_shared_from_this<CatchUpRun> {
 public:
  CatchUpRun(ScheduleCatchUpConfig config, qint64 portfolioId)
      : config_(std::move(config)), portfolioId_(portfolioId) {
    promise_.start();
  }

  QFuture<ScheduleCatchUpResult> future() { return promise_.future(); }

  void start() {
    guarded([&] {
      if (!config_.database) return end(Outcome::notSettled);
      AppDatabase& db = *config_.database;
      after(db.gates().waitForOpenSteps(), [this, self = shared_from_this()](const QFuture<bool>& waited) {
        AppDatabase& opened = *config_.database;
        if (!holdsValue(waited) || !waited.result() || opened.isClosed()) return end(Outcome::notSettled);
        if (opened.gates().importStashCleanupPending() || opened.gates().openStepsPending() || !current()) {
          return end(Outcome::notSettled);
        }
        waitForSync();
      });
    });
  }

 private:
  bool current() const { return config_.stillCurrent && config_.stillCurrent(); }
  bool openAndCurrent() const { return !config_.database->isClosed() && current(); }

  void waitForSync() {
    QFuture<bool> settled = config_.settled ? config_.settled() : QtFuture::makeReadyFuture(true);
    after(std::move(settled), [this, self = shared_from_this()](const QFuture<bool>& waited) {
      if (!holdsValue(waited) || !waited.result() || !openAndCurrent()) return end(Outcome::notSettled);
      selectDue();
    });
  }

  void selectDue() {
    now_ = config_.clock ? config_.clock->now() : QDateTime::currentDateTime();
    today_ = now_.toLocalTime().date();
    AppDatabase& db = *config_.database;
    after(firstValue(watchDueScheduledTransactions(db, portfolioId_, today_)),
          [this, self = shared_from_this()](const QFuture<std::vector<ScheduledTransaction>>& due) {
            rethrowFailure(due);
            after(catchUpPostable(*config_.database, due.result(), config_.heldScheduleIds),
                  [this, self](const QFuture<std::vector<ScheduledTransaction>>& postable) {
                    rethrowFailure(postable);
                    occurrences_ = catchUpOccurrences(postable.result(), today_, config_.occurrenceLimit);
                    if (occurrences_.empty()) return end(Outcome::nothingDue);
                    if (static_cast<int>(occurrences_.size()) > kCatchUpWithoutBackup) return backUp();
                    attempt();
                  });
          });
  }

  void backUp() {
    QFuture<bool> taken;
    try {
      taken = config_.snapshot ? config_.snapshot() : QtFuture::makeReadyFuture(false);
    } catch (...) {
      taken = QtFuture::makeReadyFuture(false);
    }
    after(std::move(taken), [this, self = shared_from_this()](const QFuture<bool>& backup) {
      if (!holdsValue(backup) || !backup.result()) return end(Outcome::noBackup);
      if (!openAndCurrent()) return end(Outcome::notSettled);
      attempt();
    });
  }

  void attempt() {
    AppDatabase& db = *config_.database;
    // Closing the document waits for the attempt; released on the worker as
    // the transaction ends, so a close that blocks the UI thread is not held.
    const LifecycleGates::Done done = db.gates().addBackgroundWork();
    QFuture<CatchUpAttempt> posting;
    try {
      posting = db.transaction<CatchUpAttempt>(
          [&db, occurrences = occurrences_, now = now_](TransactionContext& tx) {
            return postCatchUpAttempt(db, tx, occurrences, now);
          },
          [done](const QFuture<CatchUpAttempt>&) { done(); });
    } catch (...) {
      done();
      throw;
    }
    after(std::move(posting), [this, self = shared_from_this(), done](const QFuture<CatchUpAttempt>& posted) {
      done();
      if (const std::exception_ptr failure = failureOf(posted)) return attemptFailed(failure);
      if (!holdsValue(posted)) return endFailed(QStringLiteral("cancelled"));
      const CatchUpAttempt result = posted.result();
      ScheduleCatchUpResult ended;
      ended.outcome = result.booked > 0 ? Outcome::posted : Outcome::nothingDue;
      ended.postedCount = result.booked;
      ended.setAside = setAside_;
      ended.notPosted = result.notPosted;
      settle(std::move(ended));
    });
  }

  void attemptFailed(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const CatchUpPaymentFailed& payment) {
      setAside_.push_back(ScheduleSetAside{payment.failure()});
      const qint64 dropped = payment.scheduleId();
      std::erase_if(occurrences_, [dropped](const CatchUpOccurrence& o) { return o.scheduleId == dropped; });
      if (occurrences_.empty()) return endFailed(payment.failure());
      attempt();
    } catch (...) {
      endFailed(failureTypeName(std::current_exception()));
    }
  }

  // Runs `step` with the finished future on the UI thread; anything it
  // throws ends the run as failed.
  template <class T, class Step>
  void after(QFuture<T> future, Step step) {
    whenFinished(std::move(future), [this, self = shared_from_this(), step = std::move(step)](const QFuture<T>& done) mutable {
      guarded([&] { step(done); });
    });
  }

  template <class Body>
  void guarded(Body body) {
    try {
      body();
    } catch (...) {
      endFailed(failureTypeName(std::current_exception()));
    }
  }

  template <class T>
  static void rethrowFailure(const QFuture<T>& future) {
    if (const std::exception_ptr failure = failureOf(future)) std::rethrow_exception(failure);
    if (!holdsValue(future)) throw std::runtime_error("cancelled");
  }

  void end(Outcome outcome) {
    ScheduleCatchUpResult result;
    result.outcome = outcome;
    settle(std::move(result));
  }

  void endFailed(QString failure) {
    ScheduleCatchUpResult result;
    result.outcome = Outcome::failed;
    result.failure = std::move(failure);
    result.setAside = setAside_;
    settle(std::move(result));
  }

  void settle(ScheduleCatchUpResult result) {
    if (settled_) return;
    settled_ = true;
    promise_.addResult(std::move(result));
    promise_.finish();
  }

  ScheduleCatchUpConfig config_;
  qint64 portfolioId_;
  QPromise<ScheduleCatchUpResult> promise_;
  bool settled_ = false;
  QDateTime now_;
  QDate today_;
  std::vector<CatchUpOccurrence> occurrences_;
  std::vector<ScheduleSetAside> setAside_;
};

}  // namespace

QString scheduleCatchUpOutcomeName(ScheduleCatchUpOutcome outcome) {
  switch (outcome) {
    case Outcome::nothingDue:
      return QStringLiteral("nothingDue");
    case Outcome::posted:
      return QStringLiteral("posted");
    case Outcome::noBackup:
      return QStringLiteral("noBackup");
    case Outcome::failed:
      return QStringLiteral("failed");
    case Outcome::notSettled:
      return QStringLiteral("notSettled");
  }
  return QStringLiteral("failed");
}

ScheduleCatchUp::~ScheduleCatchUp() = default;

QFuture<ScheduleCatchUpResult> ScheduleCatchUpRunner::run(const ScheduleCatchUpConfig& config, qint64 portfolioId) {
  auto run = std::make_shared<CatchUpRun>(config, portfolioId);
  QFuture<ScheduleCatchUpResult> result = run->future();
  run->start();
  return result;
}

QFuture<std::vector<qint64>> ScheduleCatchUpRunner::heldScheduleIds(AppDatabase& db,
                                                                    const std::vector<ScheduledTransaction>& schedules) {
  return thenOn(QCoreApplication::instance(),
                pv::heldScheduleIds(db, schedules, [&db] { return markedScheduleIds(db); }),
                [](const std::set<qint64>& held) { return std::vector<qint64>(held.begin(), held.end()); });
}

QFuture<std::vector<ScheduledTransaction>> catchUpPostable(AppDatabase& db, std::vector<ScheduledTransaction> due,
                                                           HeldScheduleIds heldIds) {
  std::erase_if(due, [](const ScheduledTransaction& schedule) { return !schedule.automatic; });
  if (due.empty()) return QtFuture::makeReadyFuture(std::vector<ScheduledTransaction>{});
  QFuture<std::vector<ScheduledTransaction>> byLedger = db.transaction<std::vector<ScheduledTransaction>>(
      [&db, automatic = std::move(due)](TransactionContext& tx) { return postableByLedger(db, tx, automatic); });
  return thenOn(QCoreApplication::instance(), std::move(byLedger),
                [heldIds = std::move(heldIds)](const std::vector<ScheduledTransaction>& remaining)
                    -> QFuture<std::vector<ScheduledTransaction>> {
                  if (remaining.empty() || !heldIds) return QtFuture::makeReadyFuture(remaining);
                  return thenOn(QCoreApplication::instance(), heldIds(remaining),
                                [remaining](const std::vector<qint64>& held) {
                                  const std::set<qint64> heldSet(held.begin(), held.end());
                                  std::vector<ScheduledTransaction> kept;
                                  for (const ScheduledTransaction& schedule : remaining) {
                                    if (!heldSet.contains(schedule.id)) kept.push_back(schedule);
                                  }
                                  return kept;
                                });
                });
}

}  // namespace pv
