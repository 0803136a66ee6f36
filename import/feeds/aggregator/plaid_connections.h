// What the bank connection settings do with the aggregator's linked banks,
// apart from their widgets: a bank's status chip and whether it may be
// reconnected, the bank accounts no ledger account is matched to, listings
// under a lease that is always released, and disconnecting a bank (drain
// first, then unless forced stop while batches wait, then unlink and end the
// document's links of the bank). UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "app/state/state_fwd.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/feeds/aggregator/plaid_open_lease.h"

namespace pv {

class AppDatabase;
class PlaidInboxDrain;
class PlaidLinkService;

enum class PlaidConnectionChip { connected, needsSignIn, error };

// Error for a key mismatch; then by status: "active" connected,
// "ITEM_LOGIN_REQUIRED" needs sign-in, anything else error.
[[nodiscard]] PlaidConnectionChip plaidConnectionChipForItem(const PlaidInboxItem& item);
// The chip is needsSignIn.
[[nodiscard]] bool plaidReconnectOffered(const PlaidInboxItem& item);
// Offered, and the institution id is known.
[[nodiscard]] bool plaidReconnectEnabled(const PlaidInboxItem& item);

// Each account's name, then " ••" and its mask where it has one, joined by ", ".
[[nodiscard]] QString plaidAccountsLine(const PlaidInboxItem& item);

// Goes up by 1 after every finished sync, disconnect and reconnect; the
// connections lists reload when it changes.
extern const SettableProvider<int> plaidConnectionsRefreshProvider;

// A bank account no ledger account is matched to.
struct PlaidUnmappedAccount {
  QString itemId;
  QString institutionName;
  PlaidInboxAccount account;
  friend bool operator==(const PlaidUnmappedAccount&, const PlaidUnmappedAccount&) = default;
};

// The institution name and " · " where there is one, the account's name,
// then " ••" and the mask where there is one.
[[nodiscard]] QString plaidUnmappedAccountLabel(const PlaidUnmappedAccount& unmapped);

// The items' accounts without an active link to a live ledger account, in
// item and account order.
[[nodiscard]] QFuture<QList<PlaidUnmappedAccount>> plaidUnmappedAccounts(AppDatabase& db, QList<PlaidInboxItem> items);

// The uid salt and its alternates (plaid_import_service.h) of the document;
// fails without a uid.
struct PlaidSalts {
  QString salt;
  QStringList alternates;
};
[[nodiscard]] QFuture<PlaidSalts> plaidSaltsOf(AppDatabase& db);

// Links each chosen bank account (by its index in `accounts`) to the ledger
// account of the uid, in index order.
[[nodiscard]] QFuture<void> linkPlaidAccounts(AppDatabase& db, PlaidSalts salts, QList<PlaidUnmappedAccount> accounts,
                                              std::map<int, QString> chosen);

// The user's items or an item's batches, opened with a lease that is
// released however the listing ends.
[[nodiscard]] QFuture<QList<PlaidInboxItem>> listPlaidItems(const PlaidOpenLeaseResolver& openLease,
                                                            std::shared_ptr<const PlaidInboxSource> source,
                                                            const QString& userId);
[[nodiscard]] QFuture<QList<PlaidInboxBatch>> listPlaidBatches(const PlaidOpenLeaseResolver& openLease,
                                                               std::shared_ptr<const PlaidInboxSource> source,
                                                               const QString& userId, const QString& itemId);

struct PlaidDisconnectParts {
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PlaidInboxDrain> drain;
  std::shared_ptr<const PlaidInboxSource> source;
  PlaidOpenLeaseResolver openLease;
  std::shared_ptr<const PlaidLinkService> links;
};

struct PlaidDisconnectOutcome {
  enum class Kind { unlinked, drainFailed, waiting };
  Kind kind = Kind::unlinked;
  QString drainSentence{};  // drainFailed
  int batches = 0;        // waiting: the item's batches still in the inbox
  int unopenable = 0;     // waiting: of those, the ones this device cannot open
  friend bool operator==(const PlaidDisconnectOutcome&, const PlaidDisconnectOutcome&) = default;
};

// Drains; a failed drain stops with its sentence. Unless forced, lists the
// item's batches and stops while any wait. Then unlinks the item at the back
// end and ends the document's links of it. Failures of the unlink
// (PlaidLinkException) and others fail the future; nothing is unlinked
// before the drain and the listing succeeded.
[[nodiscard]] QFuture<PlaidDisconnectOutcome> plaidDisconnect(PlaidDisconnectParts parts, const QString& userId,
                                                              const QString& itemId, bool force);

}  // namespace pv
