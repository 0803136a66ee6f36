#include "database/access/transactions/check_number.h"

#include <QRegularExpression>

#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"

namespace pv {
namespace {

// What SQL's trim() takes off both ends: the ASCII white space that
// QString::trimmed takes off typed text.
const QString kBlanks = QStringLiteral(" \t\n\v\f\r");

}  // namespace

bool isCheckNumber(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(text.trimmed()).hasMatch();
}

bool isCheckNumberUsed(AppDatabase& /*db*/, TransactionContext& tx, qint64 accountId,
                       std::optional<qint64> leaveOutId, const QString& number) {
  Statement select = tx.connection().prepare(
      R"(SELECT 1 FROM "transactions" WHERE "account_id" = ?1 AND "deleted_at" IS NULL )"
      R"(AND trim("number", ?2) = ?3 AND (?4 IS NULL OR "id" <> ?4) LIMIT 1)");
  select.bind(1, accountId).bind(2, kBlanks).bind(3, number.trimmed());
  select.bind(4, leaveOutId.has_value() ? SqlValue(*leaveOutId) : SqlValue(SqlNull{}));
  return select.step();
}

QFuture<bool> isCheckNumberUsed(AppDatabase& db, qint64 accountId, std::optional<qint64> leaveOutId, QString number) {
  return db.transaction<bool>([&db, accountId, leaveOutId, number = std::move(number)](TransactionContext& tx) {
    return isCheckNumberUsed(db, tx, accountId, leaveOutId, number);
  });
}

bool shouldAskDuplicateCheckNumber(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                   std::optional<qint64> leaveOutId, const QString& newNumber,
                                   const QString& previousNumber) {
  const QString number = newNumber.trimmed();
  if (!isCheckNumber(number) || number == previousNumber.trimmed()) return false;
  return isCheckNumberUsed(db, tx, accountId, leaveOutId, number);
}

QFuture<bool> shouldAskDuplicateCheckNumber(AppDatabase& db, qint64 accountId, std::optional<qint64> leaveOutId,
                                            QString newNumber, QString previousNumber) {
  return db.transaction<bool>([&db, accountId, leaveOutId, newNumber = std::move(newNumber),
                               previousNumber = std::move(previousNumber)](TransactionContext& tx) {
    return shouldAskDuplicateCheckNumber(db, tx, accountId, leaveOutId, newNumber, previousNumber);
  });
}

QString nextNumberForAccount(AppDatabase& /*db*/, TransactionContext& tx, qint64 accountId) {
  // The largest as a digit string without leading zeros: the longer is
  // larger, and texts of one length compare as numbers. Reading the numbers
  // as integers would overflow past 19 digits.
  Statement select = tx.connection().prepare(
      R"(SELECT d FROM (SELECT ltrim(n, '0') AS d FROM (SELECT trim("number", ?1) AS n FROM "transactions" )"
      R"(WHERE "account_id" = ?2 AND "deleted_at" IS NULL) WHERE n <> '' AND n NOT GLOB '*[^0-9]*') )"
      R"(ORDER BY length(d) DESC, d DESC LIMIT 1)");
  select.bind(1, kBlanks).bind(2, accountId);
  if (!select.step()) return {};
  const QString largest = select.row().text(0);
  return largest.isEmpty() ? QString() : digitsPlusOne(largest);
}

QFuture<QString> nextNumberForAccount(AppDatabase& db, qint64 accountId) {
  return db.transaction<QString>(
      [&db, accountId](TransactionContext& tx) { return nextNumberForAccount(db, tx, accountId); });
}

QString digitsPlusOne(const QString& digits) {
  QString result = digits;
  qsizetype at = result.size() - 1;
  while (at >= 0 && result[at] == QLatin1Char('9')) result[at--] = QLatin1Char('0');
  if (at < 0) {
    result.prepend(QLatin1Char('1'));
  } else {
    result[at] = QChar(static_cast<char16_t>(result[at].unicode() + 1));
  }
  while (result.size() > 1 && result.startsWith(QLatin1Char('0'))) result.remove(0, 1);
  return result;
}

}  // namespace pv
