#include "import/feeds/aggregator/plaid_transaction.h"

#include <QLocale>

#include <nlohmann/json.hpp>

namespace pv {
namespace {

// The member's text; empty when absent or null.
QString textMember(const OrderedJson& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return {};
  if (!found->is_string()) throw PlaidAnswerError(std::string("a transaction's \"") + name + "\" is not text");
  return QString::fromStdString(found->get<std::string>());
}

Decimal amountOf(const OrderedJson& object) {
  const auto found = object.find("amount");
  if (found == object.end()) return {};
  std::optional<Decimal> read;
  if (found->is_number_integer() || found->is_number_unsigned()) {
    read = Decimal::parse(std::string_view(dumpJson(*found)));
  } else if (found->is_number_float()) {
    // The shortest text that reads back as the number: 12.5, not its binary value.
    read = Decimal::parse(QString::number(found->get<double>(), 'f', QLocale::FloatingPointShortest));
  } else if (found->is_string()) {
    read = Decimal::parse(QString::fromStdString(found->get<std::string>()).trimmed());
  }
  return read ? *read : Decimal();
}

QDate dayOf(const QString& text, const QDateTime& now) {
  if (!text.isEmpty()) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid()) return date;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid()) return moment.toLocalTime().date();
  }
  return now.toLocalTime().date();
}

}  // namespace

std::optional<PlaidTxn> mapPlaidTransaction(const OrderedJson& object, const QDateTime& now) {
  if (!object.is_object()) return std::nullopt;
  const auto id = object.find("transaction_id");
  if (id == object.end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
  const QString name = textMember(object, "name");
  const QString merchant = textMember(object, "merchant_name");
  const QString date = textMember(object, "date");
  const QString accountId = textMember(object, "account_id");
  const QString checkNumber = textMember(object, "check_number");

  PlaidTxn txn;
  txn.transactionId = QString::fromStdString(id->get<std::string>());
  if (const auto pending = object.find("pending_transaction_id");
      pending != object.end() && pending->is_string() && !pending->get<std::string>().empty()) {
    txn.pendingTransactionId = QString::fromStdString(pending->get<std::string>());
  }
  txn.accountId = accountId;
  txn.info.date = dayOf(date, now);
  txn.info.payee = merchant.isEmpty() ? name : merchant;
  txn.info.memo = !merchant.isEmpty() && name != merchant ? name : QString();
  txn.info.checkNumber = checkNumber;
  txn.info.amount = -amountOf(object);
  txn.info.fitId = txn.transactionId;
  return txn;
}

}  // namespace pv
