// The checks of the automatic exchange-rate updater: whether a download is
// due, the switch that turns automatic updates off, and the back-off ladder
// of currencies the rate services did not answer. Futures finish on the
// document's database worker.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>

namespace pv {

class AppDatabase;
struct FxUpdatePlan;

// How long a currency left unanswered makes no run due, by its level.
inline constexpr std::chrono::seconds kFxBackOffLadder[] = {std::chrono::seconds(3600), std::chrono::seconds(21600),
                                                           std::chrono::seconds(86400)};

// True when some currency of the plan that is not backing off has no rate
// with the base in either direction dated today (the local day of `now`) or
// later. Reads the live rate rows once; asks nothing of the network.
[[nodiscard]] QFuture<bool> fxUpdateDue(AppDatabase& db, const FxUpdatePlan& plan, const QDateTime& now,
                                        std::function<bool(const QString& code)> isBackingOff);

// The stored switch: off only for the text "false".
[[nodiscard]] QFuture<bool> fxAutoUpdateEnabled(AppDatabase& db);
// Writes "true" or "false".
[[nodiscard]] QFuture<void> setFxAutoUpdateEnabled(AppDatabase& db, bool enabled);

}  // namespace pv
