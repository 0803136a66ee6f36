#include "ui/documents/backups/backup_texts.h"

#include <QDateTime>

#include <cmath>

#include "core/money.h"
#include "app/preferences/date_format_preference.h"
#include "app/text/app_localizations.h"

namespace pv {

QString formatBackupRelative(const AppLocalizations& words, const LoftdeskDateFormat& format,
                             const QDateTime& taken, const QDateTime& now) {
  const qint64 minutes = taken.secsTo(now) / 60;
  if (minutes < 1) return QStringLiteral("just now");
  if (minutes < 60) return words.commonAgoMinutes(static_cast<int>(minutes));
  const qint64 hours = minutes / 60;
  if (hours < 24) return words.commonAgoHours(static_cast<int>(hours));
  const qint64 days = hours / 24;
  if (days == 1) return QStringLiteral("yesterday");
  if (days > 6) return format.named(taken.toLocalTime().date());
  return words.commonAgoDays(static_cast<int>(days));
}

QString formatBackupAbsolute(const LoftdeskDateFormat& format, const QDateTime& taken) {
  const QDateTime local = taken.toLocalTime();
  const int hour = local.time().hour();
  const int twelve = hour % 12 == 0 ? 12 : hour % 12;
  return format.named(local.date()) + QStringLiteral("  ") + QString::number(twelve) + QLatin1Char(':') +
         QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0')) +
         (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString formatBackupSize(qint64 bytes, const NumberMarks& marks) {
  constexpr qint64 kKilo = 1024;
  constexpr qint64 kMega = 1024 * 1024;
  if (bytes < kKilo) return QString::number(bytes) + QLatin1Char('B');
  if (bytes < kMega) {
    return QString::number(static_cast<qint64>(std::llround(static_cast<double>(bytes) / kKilo))) +
           QStringLiteral(" KB");
  }
  const QString megabytes = QString::number(static_cast<double>(bytes) / kMega, 'f', 1);
  return withDecimalMark(megabytes, marks) + QStringLiteral(" MB");
}

}  // namespace pv
