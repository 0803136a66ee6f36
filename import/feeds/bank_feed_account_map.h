// The links of feed accounts to ledger accounts: the document setting
// "bankfeed.simplefin.accountMap", a JSON object from the bridge's account
// id to the ledger account id. The futures finish on the document's
// database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <optional>

namespace pv {

class AppDatabase;

using BankFeedAccountMap = std::map<QString, qint64>;

// Empty for none. Text that is not JSON throws BankFeedFormatError with
// the JSON reader's words; JSON that is not an object of whole numbers
// throws BankFeedAccountMapError.
[[nodiscard]] BankFeedAccountMap parseBankFeedAccountMap(const std::optional<QString>& text);
[[nodiscard]] QString bankFeedAccountMapText(const BankFeedAccountMap& map);

[[nodiscard]] QFuture<BankFeedAccountMap> loadBankFeedAccountMap(AppDatabase& db);
// Replaces the stored map as a whole.
[[nodiscard]] QFuture<void> saveBankFeedAccountMap(AppDatabase& db, const BankFeedAccountMap& map);

}  // namespace pv
