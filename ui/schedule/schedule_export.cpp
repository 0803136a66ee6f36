#include "ui/schedule/schedule_export.h"

#include "core/decimal.h"
#include "core/enums.h"
#include "core/money.h"
#include "core/schedule.h"
#include "database/schema/schedule_children.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

QString nameOrUnknown(const std::map<qint64, QString>& names, std::optional<qint64> id, const QString& unknown) {
  if (!id) return unknown;
  const auto found = names.find(*id);
  return found == names.end() ? unknown : found->second;
}

QString transactionText(const ScheduledTransaction& schedule, const std::map<qint64, QString>& accountNames) {
  const QString account = nameOrUnknown(accountNames, schedule.accountId, QStringLiteral("?"));
  switch (fromCode<TransactionType>(static_cast<int>(schedule.type))) {
    case TransactionType::deposit:
      return QStringLiteral("Deposit to %1").arg(account);
    case TransactionType::transfer:
      return QStringLiteral("Transfer from %1 to %2")
          .arg(account, nameOrUnknown(accountNames, schedule.transferAccountId, QStringLiteral("?")));
    case TransactionType::withdrawal:
      break;
  }
  return QStringLiteral("Withdrawal from %1").arg(account);
}

bool holdsLines(const ScheduledTransaction& schedule) {
  const std::optional<WireChildren> children = decodeScheduleChildren(schedule.children);
  return children && children->s && !children->s->empty();
}

}  // namespace

ReportGrid scheduleGrid(const std::vector<ScheduledTransaction>& schedules,
                        const std::map<qint64, QString>& accountNames,
                        const std::map<qint64, QString>& categoryNames, const ScheduleDateWriter& date,
                        const ScheduleAmountWriter& money, const std::map<qint64, QString>& payeeNames,
                        const std::function<int(qint64 accountId)>& placesOf) {
  ReportGrid grid;
  grid.headers = {QStringLiteral("Next Date"), QStringLiteral("Frequency"), QStringLiteral("Transaction"),
                  QStringLiteral("Payee"),     QStringLiteral("Category"),  QStringLiteral("Auto"),
                  QStringLiteral("Amount"),    QStringLiteral("Comment")};
  grid.numeric = {false, false, false, false, false, false, true, false};
  grid.rows.reserve(schedules.size());
  for (const ScheduledTransaction& schedule : schedules) {
    const bool withdrawal = fromCode<TransactionType>(static_cast<int>(schedule.type)) == TransactionType::withdrawal;
    const Decimal size = schedule.amount.abs();
    grid.rows.push_back(
        {date(schedule.nextDate),
         frequencyLabel(fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode))),
         transactionText(schedule, accountNames), nameOrUnknown(payeeNames, schedule.payeeId, QString()),
         holdsLines(schedule) ? QStringLiteral("Split") : nameOrUnknown(categoryNames, schedule.categoryId, QString()),
         schedule.automatic ? QStringLiteral("Yes") : QStringLiteral("No"),
         money(withdrawal ? -size : size, placesOf(schedule.accountId)), schedule.comment});
  }
  return grid;
}

ScheduleDateWriter isoScheduleDates() {
  return [](const QDate& day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
  };
}

ScheduleAmountWriter plainScheduleAmounts() {
  return [](const Decimal& amount, int places) { return amount.toFixed(places); };
}

ScheduleAmountWriter readableScheduleAmounts(const NumberMarks& marks) {
  return [marks](const Decimal& amount, int places) { return formatAmount(amount, places, marks, QString()); };
}

ReportGrid withCellBreaksBlanked(ReportGrid grid) {
  const auto blank = [](QStringList& cells) {
    for (QString& cell : cells) {
      for (QChar& c : cell) {
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
      }
    }
  };
  blank(grid.headers);
  for (QStringList& row : grid.rows) blank(row);
  if (grid.totals) blank(*grid.totals);
  return grid;
}

}  // namespace pv
