#include "split/cloud/firestore_split_publish_backend.h"

#include <vector>

namespace pv {

QFuture<void> FirestoreSplitPublishBackend::setMerge(const QString& path, const FirestoreFields& fields) const {
  return ops_.commit(QStringLiteral("FirestoreSplitPublishBackend.setMerge"), {FirestoreWrite::update(path, fields)});
}

QFuture<void> FirestoreSplitPublishBackend::commitMergeBatch(const InsertionOrderedMap<FirestoreFields>& writes) const {
  std::vector<FirestoreWrite> batch;
  batch.reserve(writes.size());
  for (const auto& [path, fields] : writes) batch.push_back(FirestoreWrite::update(path, fields));
  return ops_.commit(QStringLiteral("FirestoreSplitPublishBackend.commitMergeBatch"), batch);
}

}  // namespace pv
