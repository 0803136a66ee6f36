#include "split/records/split_moment_text.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace pv {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day) {
  year -= month <= 2 ? 1 : 0;
  const qint64 era = (year >= 0 ? year : year - 399) / 400;
  const qint64 yearOfEra = year - era * 400;
  const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct Civil {
  qint64 year;
  int month;
  int day;
};

Civil civilFromDays(qint64 days) {
  days += 719468;
  const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
  const qint64 dayOfEra = days - era * 146097;
  const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const qint64 mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

QString padded(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

}  // namespace

QString splitMomentText(SplitMoment moment) {
  const qint64 micros = moment.micros();
  const qint64 days = floorDiv(micros, kMicrosPerDay);
  const qint64 ofDay = micros - days * kMicrosPerDay;
  const Civil civil = civilFromDays(days);
  QString year;
  if (civil.year >= 0 && civil.year <= 9999) {
    year = padded(civil.year, 4);
  } else {
    year = (civil.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(civil.year < 0 ? -civil.year : civil.year, 6);
  }
  const qint64 seconds = ofDay / kMicrosPerSecond;
  const qint64 fraction = ofDay % kMicrosPerSecond;
  QString text = year + u'-' + padded(civil.month, 2) + u'-' + padded(civil.day, 2) + u'T' + padded(seconds / 3600, 2) +
                 u':' + padded(seconds / 60 % 60, 2) + u':' + padded(seconds % 60, 2) + u'.' + padded(fraction / 1000, 3);
  if (fraction % 1000 != 0) text += padded(fraction % 1000, 3);
  return text + u'Z';
}

std::optional<SplitMoment> parseSplitMoment(const QString& text) {
  static const QRegularExpression form(QStringLiteral(
      R"(^([+-]\d{6}|\d{4})(-?)(\d{2})\2(\d{2}))"
      R"((?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
      R"(\s?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const qint64 year = match.captured(1).toLongLong();
  const int month = match.captured(3).toInt();
  const int day = match.captured(4).toInt();
  const int hour = match.captured(5).toInt();
  const int minute = match.captured(6).toInt();
  const int second = match.captured(7).toInt();
  // Cut to six digits; shorter fractions are tenths, hundredths...
  const QString digits = (match.captured(8) + QStringLiteral("000000")).left(6);
  const qint64 fraction = digits.toLongLong();
  if (text.startsWith(u"-000000")) return std::nullopt;  // ISO has no minus zero year
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const qint64 lastDay = daysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
                         daysFromCivil(year, month, 1);
  if (day > lastDay) return std::nullopt;
  const qint64 days = daysFromCivil(year, month, day);
  if (days > SplitMoment::kMaxMicros / kMicrosPerDay + 1 || days < -(SplitMoment::kMaxMicros / kMicrosPerDay) - 1) {
    return std::nullopt;
  }
  const qint64 wall = days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + fraction;
  qint64 offsetSeconds = 0;
  if (!match.captured(10).isEmpty()) {
    const int offsetHours = match.captured(11).toInt();
    const int offsetMinutes = match.captured(12).toInt();
    if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
    offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (match.captured(10) == u"-" ? -1 : 1);
  } else if (match.captured(9).isEmpty()) {
    // No zone: the wall clock of this computer's zone on that day.
    const QDate date(static_cast<int>(year), month, day);
    const QDateTime local(date, QTime(hour, minute, second), Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    offsetSeconds = local.offsetFromUtc();
  }
  const qint64 micros = wall - offsetSeconds * kMicrosPerSecond;
  if (!SplitMoment::holds(micros)) return std::nullopt;
  return SplitMoment(micros);
}

}  // namespace pv
