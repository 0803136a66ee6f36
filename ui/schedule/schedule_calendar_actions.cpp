#include "ui/schedule/schedule_calendar_actions.h"

#include <QApplication>
#include <QLoggingCategory>

#include <typeinfo>

#include "app/state/state_container.h"
#include "core/resilience.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_actions.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcCalendarActions, "pv.schedule.calendar")

QFuture<void> doneAtOnce() { return QtFuture::makeReadyFuture(); }

QFuture<void> idle(QPointer<QWidget>, StateContainer&, const ScheduledTransaction&, const std::optional<QString>&) {
  return doneAtOnce();
}

void logFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    qCWarning(lcCalendarActions) << "a day action failed:" << typeid(e).name();
  } catch (...) {
    qCWarning(lcCalendarActions) << "a day action failed";
  }
}

}  // namespace

ScheduleDayActions idleScheduleDayActions() {
  ScheduleDayActions actions;
  actions.postNow = idle;
  actions.enterIntoRegister = idle;
  actions.skipNext = idle;
  actions.edit = [](QPointer<QWidget>, const ScheduledTransaction&) {};
  actions.remove = idle;
  actions.failed = logFailure;
  return actions;
}

ScheduleDayActions scheduleActionsForDays(StateContainer& state) {
  ScheduleDayActions actions;
  actions.postNow = [](QPointer<QWidget> context, StateContainer& s, const ScheduledTransaction& schedule,
                       const std::optional<QString>& payee) {
    return QFuture<void>(postScheduleNow(context, s, schedule, payee));
  };
  actions.enterIntoRegister = [](QPointer<QWidget> context, StateContainer& s, const ScheduledTransaction& schedule,
                                 const std::optional<QString>& payee) {
    return QFuture<void>(enterScheduleIntoRegister(context, s, schedule, payee));
  };
  actions.skipNext = [](QPointer<QWidget> context, StateContainer& s, const ScheduledTransaction& schedule,
                        const std::optional<QString>&) {
    return QFuture<void>(skipScheduleNext(context, s, schedule));
  };
  actions.edit = [&state](QPointer<QWidget> context, const ScheduledTransaction& schedule) {
    (void)editSchedule(context, state, schedule);
  };
  actions.remove = [](QPointer<QWidget> context, StateContainer& s, const ScheduledTransaction& schedule,
                      const std::optional<QString>& payee) { return deleteSchedule(context, s, schedule, payee); };
  // The actions word their own failures; what reaches here is a failed
  // delete, told in the active window's message area.
  actions.failed = [](std::exception_ptr failure) {
    logFailure(failure);
    if (SnackBarHost* host = nearestSnackBarHost(QApplication::activeWindow())) {
      (void)showFailureSnackBarOnce(*host, classifyFault(failure).message());
    }
  };
  return actions;
}

const ComputedProvider<ScheduleDayActions> scheduleDayActionsProvider(
    QStringLiteral("scheduleDayActionsProvider"), [](Ref& ref) { return scheduleActionsForDays(ref.container()); });

}  // namespace pv
