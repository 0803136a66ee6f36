#include "ui/register/page/register_schedule_entry.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

#include "app/state/app_state.h"
#include "app/state/amount_function_state.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/database.h"
#include "app/text/app_localizations.h"
#include "documents/register/register_inline_edit.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/transactions/schedule_entry_parts.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv {

namespace {

void showFailure(QWidget* context, const QString& words) {
  SnackBarHost* host = context != nullptr ? nearestSnackBarHost(context) : nullptr;
  if (host != nullptr) (void)showFailureSnackBarOnce(*host, words);
}

template <class T>
QFuture<T> ready(T value) {
  QPromise<T> promise;
  promise.start();
  promise.addResult(std::move(value));
  promise.finish();
  return promise.future();
}

}  // namespace

QString scheduleNotWorkedOutWords(const ScheduleWorkedOut& worked) {
  QString words = QStringLiteral("This schedule's amount can't be worked out");
  const QString about = worked.faultDetail.value_or(QString());
  switch (worked.fault.value_or(AmountExpressionFault::notCalculable)) {
    case AmountExpressionFault::notCalculable:
      break;
    case AmountExpressionFault::ambiguous:
      words += QStringLiteral(": a number in its formula can be read more than one way");
      break;
    case AmountExpressionFault::unknownAccount:
      words += QStringLiteral(": its formula names an account that does not exist");
      break;
    case AmountExpressionFault::ambiguousAccountName:
      words += QStringLiteral(": its formula names an account that several accounts are called");
      break;
    case AmountExpressionFault::otherCurrency:
      words += QStringLiteral(": its formula names an account in another currency");
      break;
    case AmountExpressionFault::badDate:
      words += QStringLiteral(": its formula has a date that can't be read");
      break;
  }
  if (!about.isEmpty()) words += QStringLiteral(" (") + about + u')';
  return words + u'.';
}

QFuture<std::optional<ScheduleEntered>> enterScheduleIntoRegister(QWidget* context, StateContainer& state,
                                                                 const ScheduledTransaction& schedule,
                                                                 const std::optional<QString>& payeeName) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return ready(std::optional<ScheduleEntered>());
  const ScheduleWorkedOut worked =
      scheduleAmountOn(schedule, schedule.nextDate, state.read(scheduleAmountSourceProvider).get());
  if (!worked.amount.has_value()) {
    showFailure(context, scheduleNotWorkedOutWords(worked));
    return ready(std::optional<ScheduleEntered>());
  }
  QPointer<QWidget> shown(context);
  StateContainer* container = &state;
  const QString payee = payeeName.value_or(QString());
  QObject* owner = context != nullptr ? static_cast<QObject*>(context) : QCoreApplication::instance();
  return continueOn(owner, readScheduleEntryParts(*db, schedule),
                    [shown, container, schedule, payee, worked](
                        const QFuture<ScheduleEntryParts>& done) -> QFuture<std::optional<ScheduleEntered>> {
                      if (const std::exception_ptr failure = failureOf(done)) {
                        showFailure(shown.data(), classifyFault(failure).message());
                        return ready(std::optional<ScheduleEntered>());
                      }
                      if (!holdsValue(done) || shown.isNull()) return ready(std::optional<ScheduleEntered>());
                      ScheduleEntryParts parts = done.result();
                      if (parts.issue.has_value()) {
                        showFailure(shown.data(), scheduleLinesHeldWords(*l10nOf(shown.data()), *parts.issue));
                        return ready(std::optional<ScheduleEntered>());
                      }
                      return showEnterScheduledDialog(*container, shown.data(), parts.categoryName, payee, schedule,
                                                      std::move(parts.lines), std::move(parts.tagIds), worked);
                    });
}

QFuture<int> skipScheduleOccurrences(QWidget* context, StateContainer& state, const std::vector<ScheduleSkip>& skips) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr || skips.empty()) return ready(0);
  std::vector<ScheduleSkipRequest> requests;
  requests.reserve(skips.size());
  for (const ScheduleSkip& skip : skips) requests.push_back({skip.schedule.nextDate, skip.schedule.id, skip.steps});
  QPointer<QWidget> shown(context);
  QObject* owner = context != nullptr ? static_cast<QObject*>(context) : QCoreApplication::instance();
  return continueOn(owner, skipScheduledOccurrences(*db, std::move(requests)), [shown](const QFuture<int>& done) {
    if (const std::exception_ptr failure = failureOf(done)) {
      showFailure(shown.data(), classifyFault(failure).message());
      return 0;
    }
    return holdsValue(done) ? done.result() : 0;
  });
}

}  // namespace pv
