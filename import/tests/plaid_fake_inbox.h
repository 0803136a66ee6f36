// An inbox held in memory with one linked bank ("item-1"), and counted
// leases without a key, for the drain and the connection operations.
#pragma once

#include <QCoreApplication>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

#include "core/future_watch.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/feeds/aggregator/plaid_open_lease.h"

namespace pv::testsupport {

inline PlaidInboxBatch openedBatch(const QString& id, qint64 createdSecs, QList<PlaidTxn> txns, QStringList removed = {},
                       std::set<QString> modified = {}) {
  PlaidInboxBatch batch;
  batch.batchId = id;
  batch.createdAt = QDateTime::fromSecsSinceEpoch(createdSecs, Qt::UTC);
  batch.txns = std::move(txns);
  batch.removed = std::move(removed);
  batch.modifiedIds = std::move(modified);
  return batch;
}

inline PlaidInboxBatch batchInState(const QString& id, PlaidBatchState state) {
  PlaidInboxBatch batch;
  batch.batchId = id;
  batch.state = state;
  return batch;
}

// One linked bank ("item-1") whose batches are held here; a delete drops
// the batch. Each operation can be made to fail as the store would.
struct FakeInbox final : PlaidInboxSource {
  QFuture<QList<PlaidInboxItem>> listItems(const QString&, const PlaidInboxOpenContext&) const override {
    if (failItems) return failed<QList<PlaidInboxItem>>(QStringLiteral("listing items: down"));
    QList<PlaidInboxItem> items;
    for (const auto& [id, batches] : batchesByItem) {
      if (const auto given = itemsById.find(id); given != itemsById.end()) {
        items.append(given->second);
        continue;
      }
      PlaidInboxItem item;
      item.itemId = id;
      item.institutionName = QStringLiteral("First Bank");
      item.status = QStringLiteral("active");
      if (const auto listed = accountsByItem.find(id); listed != accountsByItem.end()) item.accounts = listed->second;
      items.append(item);
    }
    return QtFuture::makeReadyFuture(items);
  }
  QFuture<QList<PlaidInboxBatch>> listBatches(const QString&, const QString& itemId,
                                              const PlaidInboxOpenContext&) const override {
    if (failBatches) return failed<QList<PlaidInboxBatch>>(QStringLiteral("listing batches: down"));
    return QtFuture::makeReadyFuture(batchesByItem.at(itemId));
  }
  QFuture<void> deleteBatch(const QString&, const QString& itemId, const QString& batchId) const override {
    if (failDelete) return failed<void>(QStringLiteral("deleting a batch: down"));
    QList<PlaidInboxBatch>& batches = batchesByItem.at(itemId);
    batches.removeIf([&](const PlaidInboxBatch& batch) { return batch.batchId == batchId; });
    return QtFuture::makeReadyFuture();
  }
  [[nodiscard]] QStringList waiting(const QString& itemId = QStringLiteral("item-1")) const {
    QStringList ids;
    for (const PlaidInboxBatch& batch : batchesByItem.at(itemId)) ids.append(batch.batchId);
    return ids;
  }

  template <class T>
  static QFuture<T> failed(const QString& message) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(PlaidInboxException(message)));
  }

  std::map<QString, QList<PlaidInboxAccount>> accountsByItem;
  std::map<QString, PlaidInboxItem> itemsById;  // listed as they are
  mutable std::map<QString, QList<PlaidInboxBatch>> batchesByItem{{QStringLiteral("item-1"), {}}};
  bool failItems = false;
  bool failBatches = false;
  bool failDelete = false;
};

// Leases without a key (the fake inbox needs none), counted; an opening
// can fail or wait for `gate`.
// A chain still running after its test (a list the page asked for) counts
// nothing into a fixture that has gone.
struct Leases {
  PlaidOpenLeaseResolver resolver() {
    return [this, alive = std::weak_ptr<const void>(alive_)](const QString& uid) -> QFuture<PlaidOpenLease> {
      if (alive.expired() || fail) return QtFuture::makeExceptionalFuture<PlaidOpenLease>(std::make_exception_ptr(std::runtime_error("locked")));
      ++opened;
      PlaidOpenLease lease{PlaidInboxOpenContext{uid, nullptr, nullptr}, [this, alive] {
                             if (!alive.expired()) ++released;
                           }};
      if (!gate) return QtFuture::makeReadyFuture(lease);
      return thenOn(QCoreApplication::instance(), gate->future(), [lease] { return lease; });
    };
  }
  bool fail = false;
  int opened = 0;
  int released = 0;
  std::shared_ptr<QPromise<void>> gate;

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace pv::testsupport
