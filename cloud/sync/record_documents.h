// The readers of the record documents of synchronised documents and of
// capture partitions: a document's typed fields as the sealed container
// they hold. A field that is missing or of another type (or outside the
// container's range) fails the read with a CloudDocumentShapeError naming
// it; "date" and "accountId" are never read. Pure; any thread.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "cloud/keys/codec/sync_record_types.h"
#include "cloud/store/firestore_values.h"

namespace pv {

struct FirestoreQueryDocument;

// A record of a capture partition, unopened.
struct PartitionRecord {
  SyncRecordContainer container;  // without a server time
  std::optional<QString> writerDeviceId;
  friend bool operator==(const PartitionRecord&, const PartitionRecord&) = default;
};

// The container's server time is the "serverUpdatedAt" timestamp when the
// document holds one, else none.
[[nodiscard]] SyncRecordContainer syncRecordFromFields(const FirestoreFields& fields);
// "writerDeviceId" is text or absent; a null value reads as absent.
[[nodiscard]] PartitionRecord partitionRecordFromFields(const FirestoreFields& fields);

// Every document read, in order. One whose fields do not read is an
// unreadable container that keeps its uid and server time when they read,
// so a damaged record never fails its page.
[[nodiscard]] std::vector<SyncRecordContainer> syncRecordsOf(const std::vector<FirestoreQueryDocument>& documents);
// Every document read, or the first failure: never a part of the list.
[[nodiscard]] std::vector<PartitionRecord> partitionRecordsOf(const std::vector<FirestoreQueryDocument>& documents);

}  // namespace pv
