#include "ui/schedule/schedule_calendar_actions.h"

#include <QLoggingCategory>

#include <typeinfo>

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

const ComputedProvider<ScheduleDayActions> scheduleDayActionsProvider(
    QStringLiteral("scheduleDayActionsProvider"), [](Ref&) { return idleScheduleDayActions(); });

}  // namespace pv
