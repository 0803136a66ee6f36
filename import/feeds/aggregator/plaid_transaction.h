// One transaction of the bank aggregator, as its inbox batches carry it,
// mapped onto a statement transaction. Pure; any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/error.h"
#include "core/json_text.h"
#include "import/statements/transaction_info.h"

namespace pv {

// A cloud function's answer or an inbox document of the wrong shape (a
// member of the wrong type).
class PlaidAnswerError : public Error {
 public:
  using Error::Error;
};

struct PlaidTxn {
  QString transactionId;                       // never empty; also the statement transaction's FITID
  std::optional<QString> pendingTransactionId;  // the pending one this posted one replaces
  QString accountId;                            // empty when absent
  TransactionInfo info;

  friend bool operator==(const PlaidTxn&, const PlaidTxn&) = default;
};

// None without a non-empty text "transaction_id". The amount's sign is
// turned round (the aggregator counts money leaving as positive); the payee
// is the merchant name when there is one, the name otherwise, and the name
// becomes the memo when it differs from the merchant name. The day is the
// local day of "date" (ISO 8601 date or date-time), of `now` when it is
// absent or unreadable. Throws PlaidAnswerError when "name",
// "merchant_name", "date", "account_id" or "check_number" is present and
// not text.
[[nodiscard]] std::optional<PlaidTxn> mapPlaidTransaction(const OrderedJson& object,
                                                          const QDateTime& now = QDateTime::currentDateTime());

}  // namespace pv
