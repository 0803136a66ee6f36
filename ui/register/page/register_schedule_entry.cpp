#include "ui/register/page/register_schedule_entry.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

#include "app/state/app_state.h"
#include "app/state/amount_function_state.h"
#include "core/enums.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "ui/foundation/design/snack_bar.h"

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

QFuture<std::optional<EnteredOccurrence>> enterScheduleIntoRegister(QWidget* context, StateContainer& state,
                                                                  const ScheduledTransaction& schedule,
                                                                  const std::optional<QString>& payeeName) {
  (void)payeeName;  // the enter dialog shows it; entering without one needs no name
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return ready(std::optional<EnteredOccurrence>());
  const QDate day = schedule.nextDate;
  const ScheduleWorkedOut worked = scheduleAmountOn(schedule, day, state.read(scheduleAmountSourceProvider).get());
  if (!worked.amount.has_value()) {
    showFailure(context, scheduleNotWorkedOutWords(worked));
    return ready(std::optional<EnteredOccurrence>());
  }
  const Decimal amount = *worked.amount;
  const std::optional<Decimal> transferAmount = worked.transferAmount;
  const ScheduledTransaction entered = schedule;
  OccurrenceBooking booking = [db, entered, day, amount, transferAmount](
                                  TransactionContext& tx, const std::optional<QString>& uid) -> std::optional<qint64> {
    const ScheduleLinesRead lines = readScheduleLines(*db, tx, entered);
    const bool sameCurrency = entered.transferAccountId.has_value() &&
                              accountsShareCurrency(*db, tx, entered.accountId, *entered.transferAccountId);
    const qint64 id = addTransaction(
        *db, tx,
        NewTransaction{.accountId = entered.accountId,
                       .date = day,
                       .type = fromCode<TransactionType>(static_cast<int>(entered.type)),
                       .amount = amount,
                       .payeeId = entered.payeeId,
                       .categoryId = entered.categoryId,
                       .number = entered.number,
                       .comment = entered.comment,
                       .state = TransactionState::uncleared,
                       .transferAccountId = entered.transferAccountId,
                       .transferAmount = sameCurrency ? std::optional<Decimal>(amount.abs()) : transferAmount},
        uid);
    if (!lines.lines.empty()) replaceSplits(*db, tx, id, lines.lines);
    if (!lines.tagIds.empty()) replaceTransactionTags(*db, tx, id, lines.tagIds);
    return id;
  };
  QPointer<QWidget> shown(context);
  QObject* owner = context != nullptr ? static_cast<QObject*>(context) : QCoreApplication::instance();
  return continueOn(owner, enterScheduledOccurrence(*db, schedule.id, day, std::move(booking)),
                    [shown](const QFuture<std::optional<EnteredOccurrence>>& done) -> std::optional<EnteredOccurrence> {
                      if (const std::exception_ptr failure = failureOf(done)) {
                        showFailure(shown.data(), classifyFault(failure).message());
                        return std::nullopt;
                      }
                      if (!holdsValue(done) || !done.result().has_value()) return std::nullopt;
                      return done.result();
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
