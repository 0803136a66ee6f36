#include "database/schema/converters.h"

#include "core/calendar_day.h"
#include "core/decimal.h"
#include "core/local_day.h"

namespace pv {
namespace {

// Stored texts reach messages; keep a damaged one from flooding them.
constexpr qsizetype kShownTextLength = 64;

QString clippedText(const QString& text) {
  if (text.size() <= kShownTextLength) return text;
  return text.left(kShownTextLength) + QStringLiteral("…");
}

}  // namespace

DecimalFormatError::DecimalFormatError(const QString& text)
    : Error("not a decimal: \"" + clippedText(text).toStdString() + "\""), text_(text) {}

QString DecimalConverter::toSql(const Decimal& value) { return value.toString(); }

Decimal DecimalConverter::fromSql(QStringView text) {
  std::optional<Decimal> value = Decimal::parse(text);
  if (!value) throw DecimalFormatError(text.toString());
  return *std::move(value);
}

Decimal DecimalConverter::fromSql(std::string_view utf8) {
  std::optional<Decimal> value = Decimal::parse(utf8);
  if (!value) throw DecimalFormatError(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  return *std::move(value);
}

qint64 CalendarDayConverter::bound(QDate day) {
  if (!day.isValid()) throw ArgumentError("day", "must be a valid date");
  return storedSecondsOfCalendarDay(day);
}

QDate CalendarDayConverter::fromSql(qint64 stored, const ComputerClock& clock) {
  return calendarDayOfStoredSeconds(stored, clock);
}

qint64 CalendarDayConverter::midnightMillis(QDate day, const ComputerClock& clock) {
  return clock.midnightSeconds(day) * 1000;
}

qint64 storedSecondsOfMoment(const QDateTime& moment) {
  // Integer division truncates toward zero, as the stored form requires.
  return moment.toMSecsSinceEpoch() / 1000;
}

QDateTime momentOfStoredSeconds(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

QDateTime momentOfStoredSeconds(qint64 seconds, const ComputerClock& clock) { return clock.momentAt(seconds); }

}  // namespace pv
