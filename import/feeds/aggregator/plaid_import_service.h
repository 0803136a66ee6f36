// Applies the bank aggregator's transaction changes to the open ledger: the
// new ones of one ledger account go through the statement import's writer
// with the aggregator id as their Plaid id and a uid derived from the
// document's uid salt; a posted transaction takes over its pending row;
// changed ones update their rows unless the user cleared, reconciled or
// edited them; a transaction sent again after a withdrawal revives its row;
// withdrawals soft-delete rows that are not cleared or reconciled. Each
// change is one stamped write of its own, so what was written before a
// failure stays. Widget-free; called on the application's thread, where its
// futures finish.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

#include "import/feeds/aggregator/plaid_transaction.h"

namespace pv {

class AppDatabase;
class BankFeedImportService;
class TransactionContext;

// The counts of one or more applications and withdrawals.
struct PlaidApplyReport {
  int added = 0;
  int skipped = 0;  // superseded, repeated, present or unchanged, and the writer's duplicates
  int matched = 0;  // stored rows the writer matched and marked imported
  int restated = 0;
  int modified = 0;
  int removed = 0;
  int keptConfirmed = 0;
  int keptEdited = 0;
  int revived = 0;
  QStringList warnings{};

  // Field by field; this report's warnings first.
  [[nodiscard]] PlaidApplyReport plus(const PlaidApplyReport& other) const;
  friend bool operator==(const PlaidApplyReport&, const PlaidApplyReport&) = default;
};

struct PlaidRemovalCounts {
  int keptConfirmed = 0;
  int removed = 0;
  friend bool operator==(const PlaidRemovalCounts&, const PlaidRemovalCounts&) = default;
};

// The aggregator ids that one drain changed, restated, revived or queued;
// shared by all its applications.
using PlaidSeenIds = std::set<QString>;

inline constexpr const char* kPlaidRemovedPrefix = "removed:";
inline constexpr const char* kPlaidNoUidSalt = "plaidUidSalt: the document has no uid";

// "sync.documentUid" when not empty, else "document.uid" when not empty;
// StateError kPlaidNoUidSalt otherwise.
[[nodiscard]] QString plaidUidSalt(AppDatabase& db, TransactionContext& tx);
// "document.uid" when not empty and not the salt; else nothing.
[[nodiscard]] QStringList plaidAlternateUidSalts(AppDatabase& db, TransactionContext& tx);

// The row uid of a new aggregator transaction under `salt`.
[[nodiscard]] QString plaidRowUid(const QString& salt, const QString& id);

class PlaidImportService {
 public:
  // Both must outlive the service.
  PlaidImportService(AppDatabase& db, BankFeedImportService& writer) : db_(&db), writer_(&writer) {}

  // One ledger account's transactions of one batch, in batch order. A
  // failure of the ledger or of the writer fails the future; the changes
  // made before it stay. `seen` is added to as the changes go.
  [[nodiscard]] QFuture<PlaidApplyReport> apply(qint64 accountId, QList<PlaidTxn> txns,
                                                std::optional<QDateTime> batchCreatedAt,
                                                std::set<QString> modifiedIds, QString salt,
                                                QStringList alternateSalts, std::shared_ptr<PlaidSeenIds> seen);

  // Per id, the one live row carrying it: left when cleared or reconciled,
  // else soft-deleted with its Plaid id turned into "removed:" and the id.
  // Two live rows with one id fail the call; removals before it stay.
  [[nodiscard]] QFuture<PlaidRemovalCounts> applyRemovals(QStringList ids);

  // The ids that any row, live or deleted, carries as its Plaid id, as they
  // are or after "removed:". Reads nothing for no ids.
  [[nodiscard]] QFuture<std::set<QString>> knownPlaidIds(QStringList ids);

 private:
  AppDatabase* db_;
  BankFeedImportService* writer_;
};

}  // namespace pv
