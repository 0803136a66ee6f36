#include "schedule/reminder_due.h"

#include <QCryptographicHash>

#include "core/date_format.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

QString reminderKey(const ScheduledTransaction& schedule) {
  // The day's own fields: a zone that skips midnight does not move the key.
  return QString::number(schedule.id) + u':' + schedule.nextDate.toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral("T00:00:00.000");
}

QString reminderNamespace(const QString& documentPath, qint64 portfolioId) {
  return (documentPath.isEmpty() ? QStringLiteral("default") : documentPath) + QStringLiteral("::") +
         QString::number(portfolioId);
}

std::vector<ScheduledTransaction> dueReminders(const std::vector<ScheduledTransaction>& schedules,
                                               const QDateTime& now, const std::set<QString>& delivered) {
  const QDate today = now.toLocalTime().date();
  std::vector<ScheduledTransaction> due;
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.reminderLeadDays < 1 || !schedule.nextDate.isValid()) continue;
    // Lead days beyond the calendar's range give no valid date: the window
    // has been open since long before today.
    const QDate opens = schedule.nextDate.addDays(-schedule.reminderLeadDays);
    if (opens.isValid() && today < opens) continue;
    if (delivered.contains(reminderKey(schedule))) continue;
    due.push_back(schedule);
  }
  return due;
}

std::set<QString> prunedNotifiedKeys(const std::vector<ScheduledTransaction>& schedules,
                                     const std::set<QString>& keys) {
  std::set<QString> kept;
  for (const ScheduledTransaction& schedule : schedules) {
    QString key = reminderKey(schedule);
    if (keys.contains(key)) kept.insert(std::move(key));
  }
  return kept;
}

int reminderNotificationId(const QString& reminderNamespace, qint64 scheduleId) {
  // Length-prefixed, so that no namespace and id run into another pair.
  const QByteArray space = reminderNamespace.toUtf8();
  QByteArray input = QByteArray::number(space.size()) + ':' + space + ':' + QByteArray::number(scheduleId);
  const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
  const quint32 word = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) |
                       (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
  return int(word & 0x7fffffffU);
}

QString reminderBody(const ScheduledTransaction& schedule, const LoftdeskDateFormat& format) {
  const QString comment = schedule.comment.trimmed();
  const QString date = format.shortDate(schedule.nextDate);
  if (comment.isEmpty()) return QStringLiteral("Due ") + date + u'.';
  return comment + QStringLiteral(" \u2014 due ") + date + u'.';
}

}  // namespace pv
