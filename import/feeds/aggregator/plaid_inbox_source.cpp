#include "import/feeds/aggregator/plaid_inbox_source.h"

#include <nlohmann/json.hpp>

#include "app/state/state_container.h"
#include "cloud/store/firestore_access.h"
#include "core/future_watch.h"
#include "import/feeds/aggregator/plaid_session_status.h"

namespace pv {
namespace {

QObject* application() { return QCoreApplication::instance(); }

const QString kListItems = QStringLiteral("FirestorePlaidInboxSource.listItems");
const QString kListBatches = QStringLiteral("FirestorePlaidInboxSource.listBatches");
const QString kDeleteBatch = QStringLiteral("FirestorePlaidInboxSource.deleteBatch");

QString textField(const FirestoreFields& fields, const char* name) {
  const FirestoreValue* value = fields.find(QString::fromLatin1(name));
  const QString* text = value == nullptr ? nullptr : value->as<QString>();
  return text == nullptr ? QString() : *text;
}

QString documentIdOf(const QString& name) { return name.section(u'/', -1); }

QString itemsParent(const QString& userId) {
  checkPlaidPathSegment("userId", userId);
  return QStringLiteral("plaid_sync/") + userId;
}

QString itemPath(const QString& userId, const QString& itemId) {
  checkPlaidPathSegment("itemId", itemId);
  return itemsParent(userId) + QStringLiteral("/items/") + itemId;
}

// A store failure as the inbox's, the rest as it is.
template <class T>
QFuture<T> asInboxFailure(QFuture<T> future, QString prefix) {
  return continueOn(application(), std::move(future), [prefix](const QFuture<T>& ended) -> QFuture<T> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const RestTransportFailure& store) {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(PlaidInboxException(prefix + store.message())));
      } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(failure);
      }
    }
    return ended;
  });
}

template <class T>
QFuture<T> failedNow() {
  return QtFuture::makeExceptionalFuture<T>(std::current_exception());
}

QStringList idsOf(const OrderedJson& content, const char* name) {
  QStringList ids;
  const auto found = content.find(name);
  if (found == content.end() || !found->is_array()) return ids;
  for (const OrderedJson& each : *found) {
    if (each.is_string() && !each.get<std::string>().empty()) ids.append(QString::fromStdString(each.get<std::string>()));
  }
  return ids;
}

QList<PlaidInboxAccount> accountsOf(const OrderedJson& content) {
  QList<PlaidInboxAccount> accounts;
  const auto found = content.find("accounts");
  if (found == content.end() || !found->is_array()) return accounts;
  const auto text = [](const OrderedJson& entry, const char* name) {
    const auto member = entry.find(name);
    return member != entry.end() && member->is_string() ? QString::fromStdString(member->get<std::string>())
                                                         : QString();
  };
  for (const OrderedJson& entry : *found) {
    if (!entry.is_object()) continue;
    const QString id = text(entry, "accountId");
    if (id.isEmpty()) continue;
    accounts.append(PlaidInboxAccount{id, text(entry, "name"), text(entry, "mask")});
  }
  return accounts;
}

}  // namespace

PlaidInboxSource::~PlaidInboxSource() = default;

PlaidInboxItem plaidInboxItemOf(const QString& userId, const QString& itemId, const FirestoreFields& fields,
                                const PlaidInboxOpenContext& context) {
  PlaidInboxItem item;
  item.itemId = itemId;
  item.institutionName = textField(fields, "institutionName");
  item.institutionId = textField(fields, "institutionId");
  item.status = textField(fields, "status");
  if (item.status.isEmpty()) item.status = QStringLiteral("ERROR");
  const FirestoreValue* mismatch = fields.find(QStringLiteral("keyMismatchAt"));
  item.keyMismatch = mismatch != nullptr && !mismatch->isAbsent();
  const FirestoreValue* sealed = fields.find(QStringLiteral("accountsSealed"));
  if (const auto* envelope = sealed == nullptr ? nullptr : sealed->as<FirestoreFields>()) {
    try {
      item.accounts = accountsOf(plaidContentObject(
          openPlaidEnvelope(*envelope, PlaidEnvelopeKind::accounts, userId, itemId, itemId, context)));
    } catch (const PlaidOpenException&) {
      item.accounts.clear();
    }
  }
  return item;
}

PlaidInboxBatch plaidInboxBatchOf(const QString& userId, const QString& itemId, const QString& batchId,
                                  const FirestoreFields& fields, const PlaidInboxOpenContext& context) {
  PlaidInboxBatch batch;
  batch.batchId = batchId;
  if (const FirestoreValue* created = fields.find(QStringLiteral("createdAt"))) batch.createdAt = plaidDateTimeOf(*created);
  OrderedJson content;
  try {
    content = plaidContentObject(openPlaidEnvelope(fields, PlaidEnvelopeKind::batch, userId, itemId, batchId, context));
  } catch (const PlaidOpenException& failure) {
    batch.state = failure.reason() == PlaidOpenFailure::unformatted ? PlaidBatchState::legacy
                                                                    : PlaidBatchState::unopenable;
    return batch;
  }
  readPlaidBatchContent(content, batch);
  return batch;
}

void readPlaidBatchContent(const OrderedJson& content, PlaidInboxBatch& batch) {
  if (const auto txns = content.find("txns"); txns != content.end() && txns->is_array()) {
    for (const OrderedJson& entry : *txns) {
      std::optional<PlaidTxn> txn = entry.is_object() ? mapPlaidTransaction(entry) : std::nullopt;
      if (txn) {
        batch.txns.append(*std::move(txn));
      } else {
        ++batch.unusable;
      }
    }
  }
  batch.removed = idsOf(content, "removed");
  for (const QString& id : idsOf(content, "modifiedIds")) batch.modifiedIds.insert(id);
}

QFuture<QList<PlaidInboxItem>> FirestorePlaidInboxSource::listItems(const QString& userId,
                                                                    const PlaidInboxOpenContext& context) const {
  QFuture<std::vector<FirestoreQueryDocument>> read;
  try {
    read = ops_.query(kListItems, QStringLiteral("items"), itemsParent(userId));
  } catch (...) {
    return failedNow<QList<PlaidInboxItem>>();
  }
  return thenOn(application(), asInboxFailure(read, QStringLiteral("listing items: ")),
                [userId, context](const std::vector<FirestoreQueryDocument>& documents) {
                  QList<PlaidInboxItem> items;
                  for (const FirestoreQueryDocument& document : documents)
                    items.append(plaidInboxItemOf(userId, documentIdOf(document.name), document.fields, context));
                  return items;
                });
}

QFuture<QList<PlaidInboxBatch>> FirestorePlaidInboxSource::listBatches(const QString& userId, const QString& itemId,
                                                                       const PlaidInboxOpenContext& context) const {
  QFuture<std::vector<FirestoreQueryDocument>> read;
  try {
    RestQuery query;
    query.orderBy = {FirestoreOrderBy{QStringLiteral("createdAt"), false}};
    read = ops_.query(kListBatches, QStringLiteral("batches"), itemPath(userId, itemId), query);
  } catch (...) {
    return failedNow<QList<PlaidInboxBatch>>();
  }
  return thenOn(application(), asInboxFailure(read, QStringLiteral("listing batches: ")),
                [userId, itemId, context](const std::vector<FirestoreQueryDocument>& documents) {
                  QList<PlaidInboxBatch> batches;
                  for (const FirestoreQueryDocument& document : documents) {
                    batches.append(
                        plaidInboxBatchOf(userId, itemId, documentIdOf(document.name), document.fields, context));
                  }
                  return batches;
                });
}

QFuture<void> FirestorePlaidInboxSource::deleteBatch(const QString& userId, const QString& itemId,
                                                     const QString& batchId) const {
  QFuture<void> commit;
  try {
    checkPlaidPathSegment("batchId", batchId);
    commit = ops_.commit(kDeleteBatch, {FirestoreWrite::remove(itemPath(userId, itemId) + QStringLiteral("/batches/") + batchId)});
  } catch (...) {
    return failedNow<void>();
  }
  return asInboxFailure(commit, QStringLiteral("deleting a batch: "));
}

const ComputedProvider<std::shared_ptr<const PlaidInboxSource>> plaidInboxSourceProvider(
    QStringLiteral("plaidInboxSourceProvider"), [](Ref& ref) -> std::shared_ptr<const PlaidInboxSource> {
      return std::make_shared<const FirestorePlaidInboxSource>(
          RestOps(firestoreRestClientFor(ref.watch(firestoreAccessProvider), restIdTokenProviderFor(ref.container()))));
    });

}  // namespace pv
