#include "market/fx_auto_update.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <set>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/engine/state_error.h"
#include "database/schema/converters.h"
#include "market/fx_log.h"

namespace pv {

QFuture<bool> fxUpdateDue(AppDatabase& db, const FxUpdatePlan& plan, const QDateTime& now,
                          std::function<bool(const QString& code)> isBackingOff) {
  const QDate today = now.toLocalTime().date();
  const qint64 base = plan.base.id;
  std::vector<std::pair<QString, qint64>> asked;
  for (const Currency& row : plan.currencies) asked.emplace_back(row.code.trimmed().toUpper(), row.id);
  return db.run<bool>([&db, today, base, asked = std::move(asked),
                       isBackingOff = std::move(isBackingOff)](Connection& connection) {
    // The newest day of each currency's rates with the base, either way.
    std::map<qint64, QDate> newest;
    // The pairs and days only: mapping every row to its record costs more
    // than the read in a document of many rates.
    Statement select = connection.prepare(QStringLiteral(
        R"(SELECT "from_currency_id", "to_currency_id", "date" FROM "exchange_rates" WHERE "deleted_at" IS NULL)"));
    while (select.step()) {
      const ResultRow row = select.row();
      const qint64 from = row.integer(0);
      const qint64 to = row.integer(1);
      qint64 other = 0;
      if (from == base) {
        other = to;
      } else if (to == base) {
        other = from;
      } else {
        continue;
      }
      const QDate rateDay = CalendarDayConverter::fromSql(row.integer(2), db.computerClock());
      QDate& day = newest[other];
      if (!day.isValid() || rateDay > day) day = rateDay;
    }
    for (const auto& [code, id] : asked) {
      if (isBackingOff && isBackingOff(code)) continue;
      const auto found = newest.find(id);
      if (found == newest.end() || found->second < today) return true;
    }
    return false;
  });
}

QFuture<bool> fxAutoUpdateEnabled(AppDatabase& db) {
  return db.transaction<bool>([&db](TransactionContext& tx) {
    const std::optional<QString> stored = db.getSetting(tx, QString(settingKeys::kFxAutoUpdate));
    return stored != QStringLiteral("false");
  });
}

QFuture<void> setFxAutoUpdateEnabled(AppDatabase& db, bool enabled) {
  return db.setSetting(QString(settingKeys::kFxAutoUpdate), enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace {

QString codeKey(const QString& code) { return code.trimmed().toUpper(); }

template <class T>
void rethrowFailure(const QFuture<T>& future) {
  if (const std::exception_ptr failure = failureOf(future)) std::rethrow_exception(failure);
  if (!holdsValue(future)) throw std::runtime_error("the exchange-rate update was cancelled");
}

template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

}  // namespace

FxAutoUpdater::FxAutoUpdater(std::shared_ptr<AppDatabase> db, FxFetcher fetcher, std::shared_ptr<Clock> clock,
                             FxAutoUpdateTiming timing)
    : db_(std::move(db)),
      fetcher_(std::move(fetcher)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      timing_(timing) {}

FxAutoUpdater::~FxAutoUpdater() = default;

void FxAutoUpdater::start() {
  if (disposed_ || periodicTimer_) return;
  trigger();
  armPeriodic();
}

void FxAutoUpdater::armPeriodic() {
  periodicTimer_ = clock_->startTimer(timing_.checkEvery, [this] {
    armPeriodic();
    trigger();
  });
}

void FxAutoUpdater::trigger() {
  if (disposed_) return;
  debounceTimer_ = clock_->startTimer(timing_.debounce, [this] { run(); });
}

void FxAutoUpdater::run() {
  if (disposed_) return;
  if (running_) {
    runAgain_ = true;
    return;
  }
  running_ = true;
  QFuture<std::optional<FxUpdateOutcome>> decided;
  try {
    decided = runIfDue();
  } catch (...) {
    decided = QtFuture::makeExceptionalFuture<std::optional<FxUpdateOutcome>>(std::current_exception());
  }
  const std::weak_ptr<int> alive = alive_;
  whenFinished(decided, [this, alive](const QFuture<std::optional<FxUpdateOutcome>>& ended) {
    if (alive.expired()) return;
    if (const std::exception_ptr failure = failureOf(ended)) {
      qCWarning(lcFx).noquote() << "[Q-1372] automatic exchange-rate update failed: " + errorText(failure);
    }
    running_ = false;
    if (runAgain_ && !disposed_) {
      runAgain_ = false;
      trigger();
    }
  });
}

QFuture<std::optional<FxUpdateOutcome>> FxAutoUpdater::runIfDue() {
  using Decided = std::optional<FxUpdateOutcome>;
  // A closed database stops the run before anything is read.
  if (disposed_ || db_->isClosed()) return ready(Decided());
  const std::weak_ptr<int> alive = alive_;
  std::shared_ptr<AppDatabase> db = db_;
  return continueOn(fxAutoUpdateEnabled(*db), [this, alive, db](const QFuture<bool>& enabled) {
    rethrowFailure(enabled);
    if (alive.expired() || disposed_ || !enabled.result()) return ready(Decided());
    return continueOn(planFxUpdate(*db), [this, alive, db](const QFuture<std::optional<FxUpdatePlan>>& planned) {
      rethrowFailure(planned);
      const std::optional<FxUpdatePlan> plan = planned.result();
      if (alive.expired() || disposed_ || !plan || plan->currencies.empty()) return ready(Decided());
      const QDateTime now = clock_->now();
      // The worker reads a copy of the codes backing off now.
      std::set<QString> resting;
      for (const auto& entry : backOff_) {
        if (backingOff(entry.first, now)) resting.insert(entry.first);
      }
      const QFuture<bool> due =
          fxUpdateDue(*db, *plan, now, [resting](const QString& code) { return resting.contains(code); });
      return continueOn(due, [this, alive](const QFuture<bool>& isDue) {
        rethrowFailure(isDue);
        if (alive.expired() || disposed_ || !isDue.result()) return ready(Decided());
        return continueOn(download(), [](const QFuture<FxUpdateOutcome>& downloaded) {
          rethrowFailure(downloaded);
          return Decided(downloaded.result());
        });
      });
    });
  });
}

QFuture<FxUpdateOutcome> FxAutoUpdater::runNow() {
  backOff_.clear();
  return download();
}

void FxAutoUpdater::dispose() {
  disposed_ = true;
  debounceTimer_.reset();
  periodicTimer_.reset();
  // A download in flight holds its own handle; the updater lets go of the
  // document so that it can close.
  db_.reset();
}

QFuture<FxUpdateOutcome> FxAutoUpdater::download() {
  if (inFlight_) return *inFlight_;
  if (!db_) return QtFuture::makeExceptionalFuture<FxUpdateOutcome>(std::make_exception_ptr(DatabaseClosedError()));
  const std::uint64_t number = ++downloads_;
  const std::weak_ptr<int> alive = alive_;
  // Forgotten just before its outcome is handed on, so that whoever asks
  // again from there starts a new download.
  inFlight_ = continueOn(downloadOnce(), [this, alive, number](const QFuture<FxUpdateOutcome>& ended) {
    if (!alive.expired() && downloads_ == number) inFlight_.reset();
    rethrowFailure(ended);
    return ended.result();
  });
  return *inFlight_;
}

QFuture<FxUpdateOutcome> FxAutoUpdater::downloadOnce() {
  const std::weak_ptr<int> alive = alive_;
  // The database stays alive until the download has ended, even when the
  // updater goes first.
  std::shared_ptr<AppDatabase> db = db_;
  FxFetcher fetcher = fetcher_;
  return continueOn(planFxUpdate(*db), [this, alive, db, fetcher](
                                           const QFuture<std::optional<FxUpdatePlan>>& planned) {
    rethrowFailure(planned);
    const std::optional<FxUpdatePlan> plan = planned.result();
    return continueOn(updateExchangeRates(*db, fetcher), [this, alive, db, plan](const QFuture<FxUpdateOutcome>& ended) {
      rethrowFailure(ended);
      const FxUpdateOutcome outcome = ended.result();
      if (std::holds_alternative<FxFetchFailed>(outcome)) {
        // No back-off: the next trigger may ask again.
        qCWarning(lcFx).noquote()
            << QStringLiteral("[Q-1372] exchange-rate update: the rate services did not answer; retried later");
      } else if (const auto* updated = std::get_if<FxUpdated>(&outcome); updated != nullptr && plan) {
        if (!alive.expired()) noteAnswers(*plan, *updated);
      }
      return outcome;
    });
  });
}

void FxAutoUpdater::noteAnswers(const FxUpdatePlan& plan, const FxUpdated& outcome) {
  const QDateTime now = clock_->now();
  constexpr int kTop = static_cast<int>(std::size(kFxBackOffLadder)) - 1;
  for (const Currency& currency : plan.currencies) {
    const QString code = codeKey(currency.code);
    if (outcome.answered.contains(code)) {
      backOff_.erase(code);
      continue;
    }
    const auto found = backOff_.find(code);
    const int level = found == backOff_.end() ? 0 : std::min(found->second.level + 1, kTop);
    const QDateTime until = now.addSecs(kFxBackOffLadder[level].count());
    backOff_.insert_or_assign(code, FxBackOff{level, until});
    qCInfo(lcFx).noquote() << "[Q-1380] the rate services did not answer " + code + "; not asked again before " +
                                  until.toLocalTime().toString(Qt::ISODate);
  }
}

bool FxAutoUpdater::backingOff(const QString& code, const QDateTime& now) const {
  const auto found = backOff_.find(code);
  return found != backOff_.end() && found->second.until > now;
}

}  // namespace pv
