// The writes of publishing a split, over the cloud document store's REST
// client: each write merges its fields into the document (a masked update
// of every leaf field given, so fields and map entries it does not name
// stay), and a batch is one commit that applies all its writes or none.
// A refused write fails with the store's RestTransportFailure. UI thread,
// as the client; its futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include "cloud/store/firestore_values.h"
#include "cloud/store/rest_ops.h"
#include "split/model/insertion_ordered_map.h"

namespace pv {

class FirestoreSplitPublishBackend {
 public:
  explicit FirestoreSplitPublishBackend(FirestoreRestClient client) : ops_(std::move(client)) {}

  [[nodiscard]] QFuture<void> setMerge(const QString& path, const FirestoreFields& fields) const;
  // Document path to fields, written in that order.
  [[nodiscard]] QFuture<void> commitMergeBatch(const InsertionOrderedMap<FirestoreFields>& writes) const;

 private:
  RestOps ops_;
};

}  // namespace pv
