#include "import/statements/statement_values.h"

#include <QString>
#include <limits>

#include "core/whole_number.h"

namespace pv {

std::optional<QDate> strictCalendarDate(int year, int month, int day) {
  const QDate date(year, month, day);
  if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day) return std::nullopt;
  return date;
}

QList<QStringView> statementDateParts(QStringView text) {
  QList<QStringView> parts;
  const QStringView trimmed = text.trimmed();
  qsizetype start = 0;
  const auto take = [&](qsizetype end) {
    const QStringView part = trimmed.mid(start, end - start).trimmed();
    if (!part.isEmpty()) parts.append(part);
    start = end + 1;
  };
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar c = trimmed[i];
    if (c == u'/' || c == u'-' || c == u'.' || c == u'\'' || c.isSpace()) take(i);
  }
  take(trimmed.size());
  return parts;
}

namespace {

std::optional<int> asInt(qint64 value) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

int widenedYear(int year) {
  if (year >= 0 && year < 30) return 2000 + year;
  if (year >= 30 && year < 100) return 1900 + year;
  return year;
}

}  // namespace

std::optional<QDate> parseStatementDate(QStringView text, QifDateFormat format) {
  const QList<QStringView> parts = statementDateParts(text);
  if (parts.size() < 3) return std::nullopt;
  int numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::optional<qint64> n = strictWholeNumber(parts[i]);
    if (!n) return std::nullopt;
    const std::optional<int> narrow = asInt(*n);
    if (!narrow) return std::nullopt;  // no calendar holds it
    numbers[i] = *narrow;
  }
  if (parts[0].size() == 4) format = QifDateFormat::yearMonthDay;
  int year = 0;
  int month = 0;
  int day = 0;
  switch (format) {
    case QifDateFormat::monthDayYear:
      month = numbers[0], day = numbers[1], year = numbers[2];
      break;
    case QifDateFormat::dayMonthYear:
      day = numbers[0], month = numbers[1], year = numbers[2];
      break;
    case QifDateFormat::yearMonthDay:
      year = numbers[0], month = numbers[1], day = numbers[2];
      break;
  }
  return strictCalendarDate(widenedYear(year), month, day);
}

std::optional<Decimal> parseStatementAmount(QStringView text, QifDecimalSeparator separator) {
  QString plain = text.trimmed().toString();
  plain.remove(u' ');
  if (plain.isEmpty()) return std::nullopt;
  if (separator == QifDecimalSeparator::period) {
    plain.remove(u',');
  } else {
    plain.remove(u'.');
    plain.replace(u',', u'.');
  }
  return Decimal::parse(QStringView(plain));
}

}  // namespace pv
