#include "database/access/schedules/schedule_labels.h"

#include "database/tables/scheduled_transactions_table.h"

namespace pv {

ScheduleFormulaWords::~ScheduleFormulaWords() = default;

QString scheduleLabel(const ScheduledTransaction& schedule, const std::optional<QString>& accountName,
                      const std::optional<QString>& payeeName) {
  if (payeeName) {
    const QString payee = payeeName->trimmed();
    if (!payee.isEmpty()) return payee;
  }
  const QString comment = schedule.comment.trimmed();
  if (!comment.isEmpty()) return comment;
  return accountName.value_or(QString());
}

QString scheduleFormulaReason(const ScheduleFormulaWords& words, std::optional<AmountExpressionFault> fault,
                              const std::optional<QString>& detail) {
  const QString about = detail.value_or(QString());
  if (fault) {
    switch (*fault) {
      case AmountExpressionFault::unknownAccount:
        return words.unknownAccount(about);
      case AmountExpressionFault::ambiguousAccountName:
        return words.ambiguousAccount(about);
      case AmountExpressionFault::otherCurrency:
        return words.otherCurrency(about);
      case AmountExpressionFault::badDate:
        return words.badDate(about);
      case AmountExpressionFault::notCalculable:
      case AmountExpressionFault::ambiguous:
        break;
    }
  }
  return QStringLiteral("something it needs is missing or wrong");
}

}  // namespace pv
