// Where other screens open the schedule form: on an existing schedule, on a
// prefill, or on a register transaction read by its id. Each shows the
// form window-modal over `over` and finishes, on the UI thread, when it has
// closed (at once when it cannot open). UI thread only.
#pragma once

#include <QFuture>
#include <QtGlobal>

class QWidget;

namespace pv {

class StateContainer;
struct ScheduleFormConfig;
struct ScheduledTransaction;

[[nodiscard]] QFuture<void> openScheduleForm(StateContainer& state, QWidget* over, const ScheduleFormConfig& config);

// Edits the schedule.
[[nodiscard]] QFuture<void> openScheduleFormFor(StateContainer& state, QWidget* over,
                                                const ScheduledTransaction& schedule);

// A new schedule like the transaction (its names, lines and tags), starting
// on the first monthly day after today. Nothing opens when the transaction
// is gone or no document is open; a failed read shows in the failure bar.
[[nodiscard]] QFuture<void> openScheduleFormFromTransaction(StateContainer& state, QWidget* over,
                                                            qint64 transactionId);

}  // namespace pv
