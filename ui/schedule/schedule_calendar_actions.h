// What the calendar's day list does with one schedule: post its next
// occurrence now, enter it into the register, skip it, edit and delete it.
// A state value, so that the application plugs in the schedule actions and
// tests their doubles. The futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

struct ScheduledTransaction;

struct ScheduleDayActions {
  // The widget the action starts from (null once it has gone), the state,
  // the schedule and its payee's name (none without one).
  using Action = std::function<QFuture<void>(QPointer<QWidget>, StateContainer&, const ScheduledTransaction&,
                                             const std::optional<QString>&)>;

  Action postNow;
  Action enterIntoRegister;
  Action skipNext;
  std::function<void(QPointer<QWidget>, const ScheduledTransaction&)> edit;
  Action remove;
  // A failure of postNow, enterIntoRegister or skipNext, after the row that
  // ran it is free again.
  std::function<void(std::exception_ptr)> failed;
};

// Every action does nothing and finishes at once; a failure is logged by
// its type only.
[[nodiscard]] ScheduleDayActions idleScheduleDayActions();
// The schedule actions themselves (the default); a failure that reaches
// `failed` is also shown in the active window's message area.
[[nodiscard]] ScheduleDayActions scheduleActionsForDays(StateContainer& state);

extern const ComputedProvider<ScheduleDayActions> scheduleDayActionsProvider;

}  // namespace pv
