#include "import/statements/statement_format.h"

#include <QList>

#include "core/whole_number.h"
#include "import/statements/statement_values.h"

namespace pv {

BankFeedFormat detectBankFeedFormat(QStringView fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const QString extension = fileName.mid(dot + 1).toString().toLower();
  if (extension == u"qif") return BankFeedFormat::qif;
  if (extension == u"ofx" || extension == u"qfx" || extension == u"ofc") return BankFeedFormat::ofx;
  if (extension == u"csv") return BankFeedFormat::csv;
  return BankFeedFormat::unknown;
}

std::optional<QifDateFormat> detectDateFormat(const StatementSamples& samples) {
  while (std::optional<QString> sample = samples()) {
    const QList<QStringView> parts = statementDateParts(*sample);
    if (parts.size() < 3 || parts[0].size() == 4) continue;
    const std::optional<qint64> first = strictWholeNumber(parts[0]);
    const std::optional<qint64> second = strictWholeNumber(parts[1]);
    if (!first || !second) continue;
    if (*first > 12 && *second <= 12) return QifDateFormat::dayMonthYear;
    if (*second > 12 && *first <= 12) return QifDateFormat::monthDayYear;
  }
  return std::nullopt;
}

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<QifDecimalSeparator> detectDecimalSeparator(const StatementSamples& samples) {
  while (std::optional<QString> sample = samples()) {
    const QStringView text = QStringView(*sample).trimmed();
    const qsizetype n = text.size();
    if (n < 3 || !isAsciiDigit(text[n - 1]) || !isAsciiDigit(text[n - 2])) continue;
    if (text[n - 3] == u',') return QifDecimalSeparator::comma;
    if (text[n - 3] == u'.') return QifDecimalSeparator::period;
  }
  return std::nullopt;
}

}  // namespace pv
