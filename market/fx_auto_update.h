// The automatic exchange-rate updater and its checks: whether a download is
// due, the switch that turns automatic updates off, and the back-off of
// currencies the rate services did not answer. The free functions' futures
// finish on the document's database worker; the updater lives on the UI
// thread, and its futures finish there, from its event loop.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "market/fx_fetch.h"
#include "market/fx_update.h"

namespace pv {

class AppDatabase;
class Clock;
class Timer;

// How long a currency left unanswered makes no run due, by its level.
inline constexpr std::chrono::seconds kFxBackOffLadder[] = {std::chrono::seconds(3600), std::chrono::seconds(21600),
                                                           std::chrono::seconds(86400)};

// True when some currency of the plan that is not backing off has no rate
// with the base in either direction dated today (the local day of `now`) or
// later. Reads the live rate rows once; asks nothing of the network.
// `isBackingOff` runs on the worker: hand it a copy of what it reads.
[[nodiscard]] QFuture<bool> fxUpdateDue(AppDatabase& db, const FxUpdatePlan& plan, const QDateTime& now,
                                        std::function<bool(const QString& code)> isBackingOff);

// The stored switch: off only for the text "false".
[[nodiscard]] QFuture<bool> fxAutoUpdateEnabled(AppDatabase& db);
// Writes "true" or "false".
[[nodiscard]] QFuture<void> setFxAutoUpdateEnabled(AppDatabase& db, bool enabled);

// How often the updater checks, and how long it waits after a trigger.
struct FxAutoUpdateTiming {
  std::chrono::milliseconds checkEvery{std::chrono::seconds(3600)};
  std::chrono::milliseconds debounce{std::chrono::seconds(3)};

  friend bool operator==(const FxAutoUpdateTiming&, const FxAutoUpdateTiming&) = default;
};

// A currency left unanswered: its level on the ladder and the moment (UTC)
// before which it makes no run due.
struct FxBackOff {
  int level = 0;
  QDateTime until;

  friend bool operator==(const FxBackOff&, const FxBackOff&) = default;
};

// Keeps one document's rates current: a run is considered `debounce` after
// the last trigger (start, every `checkEvery`, and whatever the owner
// triggers for); runs are strictly one after another, a trigger during one
// making exactly one more. A run downloads only when the switch is on and a
// currency not backing off lacks today's rate. runNow and a run share one
// download. An error of an automatic run is logged ("[Q-1372]") and the
// updater goes on. UI thread only.
class FxAutoUpdater {
 public:
  // Nothing runs until start(). Every timer and "now" come from `clock`
  // (a system clock of its own when null).
  FxAutoUpdater(std::shared_ptr<AppDatabase> db, FxFetcher fetcher, std::shared_ptr<Clock> clock = nullptr,
                FxAutoUpdateTiming timing = {});
  ~FxAutoUpdater();
  FxAutoUpdater(const FxAutoUpdater&) = delete;
  FxAutoUpdater& operator=(const FxAutoUpdater&) = delete;

  // Triggers once and starts the periodic check, unless it already runs.
  void start();
  // (Re)starts the debounce; nothing once disposed.
  void trigger();
  // The outcome of a download when one was due; none when disposed, the
  // database is closed, the switch is off, there is nothing to ask for or
  // nothing is due. Fails with a failure of the reads or the download.
  [[nodiscard]] QFuture<std::optional<FxUpdateOutcome>> runIfDue();
  // Forgets every back-off and downloads at once, joining a download in
  // flight; ignores the switch and the due test. Fails as the download does.
  [[nodiscard]] QFuture<FxUpdateOutcome> runNow();
  // No further runs start and both timers stop; a download in flight runs
  // to its end and its outcome still reaches whoever awaits it.
  void dispose();

  [[nodiscard]] bool isDisposed() const noexcept { return disposed_; }
  // An automatic run is deciding or downloading.
  [[nodiscard]] bool isRunning() const noexcept { return running_; }
  // Upper-case code to its back-off; in memory only.
  [[nodiscard]] const std::map<QString, FxBackOff>& backOff() const noexcept { return backOff_; }

 private:
  void run();
  void armPeriodic();
  [[nodiscard]] QFuture<FxUpdateOutcome> download();
  [[nodiscard]] QFuture<FxUpdateOutcome> downloadOnce();
  void noteAnswers(const FxUpdatePlan& plan, const FxUpdated& outcome);
  [[nodiscard]] bool backingOff(const QString& code, const QDateTime& now) const;

  std::shared_ptr<AppDatabase> db_;
  FxFetcher fetcher_;
  std::shared_ptr<Clock> clock_;
  FxAutoUpdateTiming timing_;
  std::unique_ptr<Timer> debounceTimer_;
  std::unique_ptr<Timer> periodicTimer_;
  bool running_ = false;
  bool runAgain_ = false;
  bool disposed_ = false;
  std::optional<QFuture<FxUpdateOutcome>> inFlight_;
  std::uint64_t downloads_ = 0;  // the number of the download kept in flight
  std::map<QString, FxBackOff> backOff_;
  // Continuations check it: a result arriving after the updater went is
  // still handed on, but nothing of the updater is touched.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pv
