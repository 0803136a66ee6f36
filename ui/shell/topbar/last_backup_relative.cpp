#include "ui/shell/topbar/last_backup_relative.h"

#include <QDateTime>

#include "core/clock.h"
#include "app/preferences/date_format_preference.h"
#include "app/text/app_localizations.h"

namespace pv {

QString lastBackupRelative(const AppLocalizations& words, const LoftdeskDateFormat& format, const QDateTime& moment,
                           const Clock& clock) {
  const qint64 micros = moment.msecsTo(clock.now()) * 1000;
  const qint64 minutes = micros / 60'000'000;
  const qint64 hours = micros / 3'600'000'000;
  const qint64 days = micros / 86'400'000'000;
  if (minutes < 1) return QStringLiteral("just now");
  if (minutes < 60) return words.commonAgoMinutes(static_cast<int>(minutes));
  if (hours < 24) return words.commonAgoHours(static_cast<int>(hours));
  if (days == 1) return QStringLiteral("yesterday");
  if (days > 6) return format.shortDate(moment.toLocalTime().date());
  return words.commonAgoDays(static_cast<int>(days));
}

}  // namespace pv
