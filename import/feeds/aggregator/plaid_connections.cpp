#include "import/feeds/aggregator/plaid_connections.h"

#include <QCoreApplication>

#include <set>
#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/access/transactions/bank_feed_links.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "import/feeds/aggregator/plaid_import_service.h"
#include "import/feeds/aggregator/plaid_inbox_drain.h"
#include "import/feeds/aggregator/plaid_link_service.h"

namespace pv {
namespace {

QObject* application() { return QCoreApplication::instance(); }

const QString kMaskMark = QStringLiteral(" \u2022\u2022");

QString accountName(const PlaidInboxAccount& account) {
  return account.mask.isEmpty() ? account.name : account.name + kMaskMark + account.mask;
}

// The (item, feed account) pairs linked to a live ledger account.
std::set<std::pair<QString, QString>> matchedPairs(AppDatabase& db, TransactionContext& tx) {
  std::set<QString> liveUids;
  Statement select = tx.connection().prepare("SELECT uid FROM accounts WHERE deleted_at IS NULL AND uid IS NOT NULL");
  while (select.step()) liveUids.insert(select.row().text(0));
  std::set<std::pair<QString, QString>> pairs;
  for (const BankFeedLink& link : activeBankFeedLinks(db, tx)) {
    if (liveUids.contains(link.accountUid)) pairs.emplace(link.plaidItemId, link.plaidAccountId);
  }
  return pairs;
}

// `list` with the lease open; the lease is released however it ends.
template <class T, class List>
QFuture<T> underLease(const PlaidOpenLeaseResolver& openLease, const QString& userId, List list) {
  QFuture<PlaidOpenLease> opening;
  try {
    opening = openLease(userId);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
  return thenOn(application(), opening, [list = std::move(list)](const PlaidOpenLease& lease) {
    QFuture<T> listing;
    try {
      listing = list(lease.context);
    } catch (...) {
      lease.release();
      return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
    return continueOn(application(), listing, [lease](const QFuture<T>& ended) {
      lease.release();
      return ended;
    });
  });
}

}  // namespace

PlaidConnectionChip plaidConnectionChipForItem(const PlaidInboxItem& item) {
  if (item.keyMismatch) return PlaidConnectionChip::error;
  if (item.status == QStringLiteral("active")) return PlaidConnectionChip::connected;
  if (item.status == QStringLiteral("ITEM_LOGIN_REQUIRED")) return PlaidConnectionChip::needsSignIn;
  return PlaidConnectionChip::error;
}

bool plaidReconnectOffered(const PlaidInboxItem& item) {
  return plaidConnectionChipForItem(item) == PlaidConnectionChip::needsSignIn;
}

bool plaidReconnectEnabled(const PlaidInboxItem& item) {
  return plaidReconnectOffered(item) && !item.institutionId.isEmpty();
}

QString plaidAccountsLine(const PlaidInboxItem& item) {
  QStringList names;
  for (const PlaidInboxAccount& account : item.accounts) names.append(accountName(account));
  return names.join(QStringLiteral(", "));
}

const SettableProvider<int> plaidConnectionsRefreshProvider(QStringLiteral("plaidConnectionsRefreshProvider"), 0);

QString plaidUnmappedAccountLabel(const PlaidUnmappedAccount& unmapped) {
  const QString bank = unmapped.institutionName.isEmpty() ? QString() : unmapped.institutionName + QStringLiteral(" · ");
  return bank + accountName(unmapped.account);
}

QFuture<QList<PlaidUnmappedAccount>> plaidUnmappedAccounts(AppDatabase& db, QList<PlaidInboxItem> items) {
  return settledOn(application(), db.transaction<QList<PlaidUnmappedAccount>>(
                                      [&db, items = std::move(items)](TransactionContext& tx) {
                                        const auto matched = matchedPairs(db, tx);
                                        QList<PlaidUnmappedAccount> unmapped;
                                        for (const PlaidInboxItem& item : items) {
                                          for (const PlaidInboxAccount& account : item.accounts) {
                                            if (matched.contains({item.itemId, account.accountId})) continue;
                                            unmapped.append({item.itemId, item.institutionName, account});
                                          }
                                        }
                                        return unmapped;
                                      }));
}

QFuture<PlaidSalts> plaidSaltsOf(AppDatabase& db) {
  return settledOn(application(), db.transaction<PlaidSalts>([&db](TransactionContext& tx) {
    return PlaidSalts{plaidUidSalt(db, tx), plaidAlternateUidSalts(db, tx)};
  }));
}

QFuture<void> linkPlaidAccounts(AppDatabase& db, PlaidSalts salts, QList<PlaidUnmappedAccount> accounts,
                                std::map<int, QString> chosen) {
  return settledOn(application(), db.transaction<void>([&db, salts = std::move(salts), accounts = std::move(accounts),
                                                        chosen = std::move(chosen)](TransactionContext& tx) {
    for (const auto& [index, ledgerUid] : chosen) {
      const PlaidUnmappedAccount& unmapped = accounts.at(index);
      (void)setBankFeedLink(db, tx, ledgerUid, salts.alternates, unmapped.account.accountId, unmapped.itemId,
                            salts.salt);
    }
  }));
}

QFuture<QList<PlaidInboxItem>> listPlaidItems(const PlaidOpenLeaseResolver& openLease,
                                              std::shared_ptr<const PlaidInboxSource> source, const QString& userId) {
  return underLease<QList<PlaidInboxItem>>(
      openLease, userId,
      [source = std::move(source), userId](const PlaidInboxOpenContext& context) { return source->listItems(userId, context); });
}

QFuture<QList<PlaidInboxBatch>> listPlaidBatches(const PlaidOpenLeaseResolver& openLease,
                                                 std::shared_ptr<const PlaidInboxSource> source, const QString& userId,
                                                 const QString& itemId) {
  return underLease<QList<PlaidInboxBatch>>(
      openLease, userId, [source = std::move(source), userId, itemId](const PlaidInboxOpenContext& context) {
        return source->listBatches(userId, itemId, context);
      });
}

QFuture<PlaidDisconnectOutcome> plaidDisconnect(PlaidDisconnectParts parts, const QString& userId,
                                                const QString& itemId, bool force) {
  auto shared = std::make_shared<const PlaidDisconnectParts>(std::move(parts));
  const auto unlink = [shared, itemId]() -> QFuture<PlaidDisconnectOutcome> {
    return thenOn(application(), shared->links->unlink(itemId), [shared, itemId] {
      return thenOn(application(), endBankFeedLinksForItem(*shared->db, itemId),
                    [](qint64) { return PlaidDisconnectOutcome{}; });
    });
  };
  return thenOn(application(), shared->drain->drain(userId),
                [shared, userId, itemId, force, unlink](const PlaidDrainReport& drained) -> QFuture<PlaidDisconnectOutcome> {
                  if (drained.failure) {
                    return QtFuture::makeReadyFuture(PlaidDisconnectOutcome{
                        .kind = PlaidDisconnectOutcome::Kind::drainFailed, .drainSentence = plaidDrainSummary(drained)});
                  }
                  if (force) return unlink();
                  return thenOn(application(), listPlaidBatches(shared->openLease, shared->source, userId, itemId),
                                [unlink](const QList<PlaidInboxBatch>& batches) -> QFuture<PlaidDisconnectOutcome> {
                                  if (batches.isEmpty()) return unlink();
                                  PlaidDisconnectOutcome waiting{.kind = PlaidDisconnectOutcome::Kind::waiting,
                                                                 .batches = static_cast<int>(batches.size())};
                                  for (const PlaidInboxBatch& batch : batches) {
                                    if (batch.state == PlaidBatchState::unopenable) ++waiting.unopenable;
                                  }
                                  return QtFuture::makeReadyFuture(waiting);
                                });
                });
}

}  // namespace pv
