#include "import/statements/internal/ofx_statements.h"

#include <QDateTime>
#include <QTimeZone>

#include "core/calendar_day.h"
#include "core/decimal.h"
#include "core/whole_number.h"
#include "import/statements/statement_values.h"

namespace pv::ofx {

QString decodeEntities(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  return out;
}

QString buildMemo(QStringView memo, QStringView refNum) {
  QString joined;
  for (const QStringView part : {memo.trimmed(), refNum.trimmed()}) {
    if (part.isEmpty()) continue;
    if (!joined.isEmpty()) joined += u' ';
    joined += part;
  }
  QString out;
  out.reserve(joined.size());
  bool inSpace = false;
  for (const QChar c : joined) {
    if (c.isSpace()) {
      if (!inSpace) out += u' ';
      inSpace = true;
    } else {
      out += c;
      inSpace = false;
    }
  }
  return out;
}

std::optional<QDate> parseOfxDate(QStringView text) {
  if (text.size() < 8) return std::nullopt;
  const std::optional<qint64> year = strictWholeNumber(text.mid(0, 4));
  const std::optional<qint64> month = strictWholeNumber(text.mid(4, 2));
  const std::optional<qint64> day = strictWholeNumber(text.mid(6, 2));
  if (!year || !month || !day) return std::nullopt;
  // Four and two characters always fit an int; the stored form rolls over.
  const qint64 stored =
      storedSecondsOfCalendarDay(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
  const QDate date = QDateTime::fromSecsSinceEpoch(stored, QTimeZone::utc()).date();
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<Decimal> parseOfxAmount(QStringView text) {
  // A comma may be the decimal mark; with both marks the last one is, and
  // the other groups thousands, as the statement readers read them.
  return parseStatementAmount(text, text.lastIndexOf(u',') > text.lastIndexOf(u'.') ? QifDecimalSeparator::comma
                                                                                   : QifDecimalSeparator::period);
}

bool isInvestmentTransaction(QStringView tag) {
  static constexpr const char16_t* kTags[] = {
      u"BUYDEBT",  u"BUYMF",      u"BUYOPT",  u"BUYOTHER", u"BUYSTOCK", u"CLOSUREOPT",     u"INCOME",
      u"INVEXPENSE", u"JRNLFUND", u"JRNLSEC", u"MARGININTEREST", u"REINVEST", u"RETOFCAP", u"SELLDEBT",
      u"SELLMF",   u"SELLOPT",    u"SELLOTHER", u"SELLSTOCK", u"SPLIT",   u"TRANSFER",       u"INVBANKTRAN"};
  for (const char16_t* each : kTags) {
    if (tag == QStringView(each)) return true;
  }
  return false;
}

QString investmentNotImported(const QString& accountId, int count) {
  QString warning = QStringLiteral("An investment statement");
  if (!accountId.isEmpty()) warning += QStringLiteral(" (account ") + accountId + u')';
  warning += QStringLiteral(": %1 investment transaction%2 not imported (only bank and credit card statements are)")
                 .arg(count)
                 .arg(count == 1 ? QStringLiteral(" was") : QStringLiteral("s were"));
  return warning;
}

QString endsBeforeStatementCloses() {
  return QStringLiteral(
      "the file ends before its statement closes: it was cut short, and any transactions after the cut are missing");
}

namespace {

// Why one transaction does not read, or nothing when it does.
QString faultOf(const TransactionTexts& texts, std::optional<QDate>& date, std::optional<Decimal>& amount) {
  if (texts.date.isEmpty()) return QStringLiteral("no date (DTPOSTED or DTAVAIL)");
  if (texts.amount.isEmpty()) return QStringLiteral("no amount (TRNAMT)");
  date = parseOfxDate(texts.date);
  if (!date) return QStringLiteral("the date (%1) is not a date").arg(QLatin1String(texts.dateElement));
  amount = parseOfxAmount(texts.amount);
  if (!amount) return QStringLiteral("the amount (TRNAMT) is not a plain number");
  return {};
}

}  // namespace

void StatementCollector::startStatement() {
  statements_.append(std::move(current_));
  current_ = OfxStatement{};
  position_ = 0;
}

void StatementCollector::addTransaction(const TransactionTexts& texts) {
  ++position_;
  std::optional<QDate> date;
  std::optional<Decimal> amount;
  const QString fault = faultOf(texts, date, amount);
  if (fault.isEmpty()) {
    TransactionInfo info;
    info.date = *date;
    info.payee = texts.name;
    info.checkNumber = texts.checkNumber;
    info.memo = texts.memo;
    info.amount = *amount;
    info.fitId = texts.fitId;
    current_.transactions.append(std::move(info));
    return;
  }
  if (!onWarning_) return;
  QString warning = QStringLiteral("Statement ") + QString::number(statements_.size() + 1);
  if (!current_.accountId.isEmpty()) warning += QStringLiteral(" (account ") + current_.accountId + u')';
  warning += QStringLiteral(", transaction ") + QString::number(position_) + QStringLiteral(": ") + fault;
  onWarning_(warning);
}

QList<OfxStatement> StatementCollector::finish() {
  statements_.append(std::move(current_));
  current_ = OfxStatement{};
  position_ = 0;
  return std::move(statements_);
}

}  // namespace pv::ofx
