// The REST set write of one record document: the record's stored fields,
// "serverUpdatedAt" filled by the store with the request's time, and the
// scope's "date" and "accountId" only when set.
#pragma once

#include <QString>

#include "cloud/keys/codec/record_to_write.h"
#include "cloud/store/firestore_writes.h"

namespace pv {

// `documentPath` is the synchronised document's path
// ("sync_docs/<user>/documents/<document>"); the write goes to its
// "records/<recordUid>".
[[nodiscard]] FirestoreWrite syncRecordRestWrite(const QString& documentPath, const RecordToWrite& record);

}  // namespace pv
