// A direct live bank feed: turns a one-time setup token into a long-lived
// access URL, and fetches the accounts with their recent transactions given
// that URL. A provider keeps no state; the connection keeps the credential.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/error.h"
#include "import/statements/transaction_info.h"

namespace pv {

// Input or an answer that is not in the expected form. Its text is the
// sentence shown to the user, and never holds a credential.
class BankFeedFormatError : public Error {
 public:
  explicit BankFeedFormatError(const QString& message) : Error(message.toStdString()), message_(message) {}
  [[nodiscard]] const QString& message() const noexcept { return message_; }

 private:
  QString message_;
};

struct BankFeedAccount {
  QString id;           // the bridge's id; empty when the answer had none
  QString name;
  QString institution;  // the connection's organisation; empty when unknown
  QList<TransactionInfo> transactions;

  friend bool operator==(const BankFeedAccount&, const BankFeedAccount&) = default;
};

struct BankFeedFetchResult {
  QList<BankFeedAccount> accounts;
  QStringList errors;  // the bridge's own error list

  friend bool operator==(const BankFeedFetchResult&, const BankFeedFetchResult&) = default;
};

class BankFeedProvider {
 public:
  virtual ~BankFeedProvider() = default;
  BankFeedProvider() = default;
  BankFeedProvider(const BankFeedProvider&) = delete;
  BankFeedProvider& operator=(const BankFeedProvider&) = delete;

  [[nodiscard]] virtual QString id() const = 0;
  // The access URL for the token. Fails with BankFeedFormatError or a Fault.
  [[nodiscard]] virtual QFuture<QString> claim(const QString& setupToken) const = 0;
  // Fails with BankFeedFormatError or a Fault.
  [[nodiscard]] virtual QFuture<BankFeedFetchResult> fetchTransactions(const QString& accessUrl) const = 0;
};

}  // namespace pv
