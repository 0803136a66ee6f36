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

namespace {

constexpr qsizetype kQuotedLength = 40;

// The first `limit` UTF-16 units, one fewer where a pair would split.
QString cut(const QString& text, qsizetype limit) {
  qsizetype at = limit;
  if (at > 0 && text[at - 1].isHighSurrogate()) --at;
  return text.left(at);
}

}  // namespace

QString quotedCell(QStringView cell) {
  if (cell.size() <= kQuotedLength) return u'"' + cell.toString() + u'"';
  qsizetype at = kQuotedLength;
  if (cell[at - 1].isHighSurrogate()) --at;
  return u'"' + cell.left(at).toString() + QStringLiteral("\u2026\"");
}

QStringList cutToFormLimits(QList<TransactionInfo>& infos) {
  QStringList notes;
  for (qsizetype i = 0; i < infos.size(); ++i) {
    TransactionInfo& info = infos[i];
    QStringList fields;
    QString quoted;
    const auto fit = [&](QString& text, qsizetype limit, const char* what) {
      if (text.size() <= limit) return;
      if (quoted.isEmpty()) quoted = quotedCell(text);
      text = cut(text, limit);
      fields.append(QStringLiteral("the %1 to %2 characters").arg(QLatin1String(what)).arg(limit));
    };
    fit(info.payee, kStatementNameLimit, "payee");
    fit(info.category, kStatementNameLimit, "category");
    fit(info.checkNumber, kStatementNumberLimit, "number");
    fit(info.memo, kStatementMemoLimit, "memo");
    for (SplitItemInfo& split : info.splits) {
      fit(split.category, kStatementNameLimit, "split category");
      fit(split.memo, kStatementMemoLimit, "split memo");
    }
    if (fields.isEmpty()) continue;
    fields.removeDuplicates();
    notes.append(QStringLiteral("transaction %1 (%2): cut %3").arg(i + 1).arg(quoted, fields.join(QStringLiteral(", "))));
  }
  return notes;
}

}  // namespace pv
