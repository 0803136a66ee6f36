// The stored forms of the column kinds that need more than a cast: exact
// decimals as their plain text, calendar days as the seconds of 10:00 UTC,
// moments as whole Unix seconds. Stateless; callable from any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

#include "core/error.h"

namespace pv {

class ComputerClock;
class Decimal;

// A stored decimal text that is not a decimal. Names the text.
class DecimalFormatError : public Error {
 public:
  explicit DecimalFormatError(const QString& text);
  [[nodiscard]] const QString& text() const noexcept { return text_; }

 private:
  QString text_;
};

struct DecimalConverter {
  // Plain text: no exponent, no trailing fractional zeros (12.50 is 12.5).
  [[nodiscard]] static QString toSql(const Decimal& value);
  // Exact. Throws DecimalFormatError for text outside the decimal grammar
  // ([+-]digits[.digits][e[+-]digits], at least one digit), the empty text too.
  [[nodiscard]] static Decimal fromSql(QStringView text);
  [[nodiscard]] static Decimal fromSql(std::string_view utf8);
};

struct CalendarDayConverter {
  // The Unix seconds of 10:00 UTC on the day's year, month and day: the form
  // every calendar-day column stores and the form queries compare with.
  [[nodiscard]] static qint64 bound(QDate day);
  [[nodiscard]] static qint64 toSql(QDate day) { return bound(day); }
  // The calendar day the stored seconds stand for: the UTC date of a 10:00
  // UTC value; older stored forms (midnights, moments) as the core reads them
  // under the computer's local-time rules.
  [[nodiscard]] static QDate fromSql(qint64 stored, const ComputerClock& clock);
  // The day's in-memory moment, its local midnight, in milliseconds since
  // the epoch (the JSON form of a calendar-day field).
  [[nodiscard]] static qint64 midnightMillis(QDate day, const ComputerClock& clock);
};

// Whole Unix seconds of a moment: its milliseconds divided by 1000, toward
// zero (12:00:00.999 is 12:00:00; 1.5 s before the epoch is -1).
[[nodiscard]] qint64 storedSecondsOfMoment(const QDateTime& moment);
// The local moment at that second.
[[nodiscard]] QDateTime momentOfStoredSeconds(qint64 seconds);
// The same on `clock`'s wall clock (see ComputerClock::momentAt), which reads
// rows without asking the C library for the zone each time.
[[nodiscard]] QDateTime momentOfStoredSeconds(qint64 seconds, const ComputerClock& clock);

}  // namespace pv
