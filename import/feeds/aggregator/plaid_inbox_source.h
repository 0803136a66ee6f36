// The bank aggregator's inbox in the cloud document store, under
// "plaid_sync/<uid>/items/<item>" (one linked bank, its accounts sealed)
// and ".../batches/<batch>" (one sealed batch of transaction changes). It
// lists items and batches, opening their envelopes with a lease's context
// that the caller opened and releases, and deletes applied batches. It
// writes nothing else and keeps nothing between calls. UI thread.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

#include "app/state/state_fwd.h"
#include "cloud/store/rest_ops.h"
#include "core/error.h"
#include "import/feeds/aggregator/plaid_envelope.h"
#include "import/feeds/aggregator/plaid_transaction.h"

namespace pv {

struct PlaidInboxAccount {
  QString accountId;
  QString name;
  QString mask;
  friend bool operator==(const PlaidInboxAccount&, const PlaidInboxAccount&) = default;
};

struct PlaidInboxItem {
  QString itemId;
  QString institutionName;
  QString institutionId;
  QString status;  // "ERROR" when the document has none
  QList<PlaidInboxAccount> accounts;  // empty when the sealed list does not open
  bool keyMismatch = false;
};

enum class PlaidBatchState { opened, legacy, unopenable };

struct PlaidInboxBatch {
  QString batchId;
  PlaidBatchState state = PlaidBatchState::opened;
  std::optional<QDateTime> createdAt;
  QList<PlaidTxn> txns;
  QStringList removed;
  std::set<QString> modifiedIds;
  int unusable = 0;  // "txns" entries that are no object or have no transaction id
};

// "PlaidInboxException: <message>".
class PlaidInboxException : public Error {
 public:
  explicit PlaidInboxException(QString message)
      : Error((QStringLiteral("PlaidInboxException: ") + message).toStdString()), message_(std::move(message)) {}
  [[nodiscard]] const QString& message() const noexcept { return message_; }

 private:
  QString message_;
};

class PlaidInboxSource {
 public:
  virtual ~PlaidInboxSource();
  // In the store's order.
  [[nodiscard]] virtual QFuture<QList<PlaidInboxItem>> listItems(const QString& userId,
                                                                 const PlaidInboxOpenContext& context) const = 0;
  // Oldest "createdAt" first.
  [[nodiscard]] virtual QFuture<QList<PlaidInboxBatch>> listBatches(const QString& userId, const QString& itemId,
                                                                    const PlaidInboxOpenContext& context) const = 0;
  [[nodiscard]] virtual QFuture<void> deleteBatch(const QString& userId, const QString& itemId,
                                                  const QString& batchId) const = 0;
};

// Store failures become PlaidInboxException ("listing items: ", "listing
// batches: ", "deleting a batch: " and the store's message); an id that is
// not one path segment is ArgumentError, a transaction member of the wrong
// type PlaidAnswerError.
class FirestorePlaidInboxSource final : public PlaidInboxSource {
 public:
  explicit FirestorePlaidInboxSource(RestOps ops) : ops_(std::move(ops)) {}

  [[nodiscard]] QFuture<QList<PlaidInboxItem>> listItems(const QString& userId,
                                                         const PlaidInboxOpenContext& context) const override;
  [[nodiscard]] QFuture<QList<PlaidInboxBatch>> listBatches(const QString& userId, const QString& itemId,
                                                            const PlaidInboxOpenContext& context) const override;
  [[nodiscard]] QFuture<void> deleteBatch(const QString& userId, const QString& itemId,
                                          const QString& batchId) const override;

 private:
  RestOps ops_;
};

// The item of one document (its id, its fields), its accounts opened with
// the context.
[[nodiscard]] PlaidInboxItem plaidInboxItemOf(const QString& userId, const QString& itemId,
                                              const FirestoreFields& fields, const PlaidInboxOpenContext& context);
// The batch of one document. Throws PlaidAnswerError as mapPlaidTransaction.
[[nodiscard]] PlaidInboxBatch plaidInboxBatchOf(const QString& userId, const QString& itemId, const QString& batchId,
                                                const FirestoreFields& fields, const PlaidInboxOpenContext& context);

// An opened batch's content into `batch`: its transactions (an entry that is
// no object or has no id counts as unusable), withdrawn and modified ids.
// Throws PlaidAnswerError as mapPlaidTransaction.
void readPlaidBatchContent(const OrderedJson& content, PlaidInboxBatch& batch);

// Over the document store of firestoreAccessProvider.
extern const ComputedProvider<std::shared_ptr<const PlaidInboxSource>> plaidInboxSourceProvider;

}  // namespace pv
