// Whether a device holds the open document protected by a password, kept as
// one synchronised `document_protections` row per device under a uid derived
// from the device identifier, so every copy of the document names the same
// record. Futures run on the document's worker.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <vector>

#include "database/tables/document_protections_table.h"

namespace pv {

class AppDatabase;

// The uid of a device's protection row.
[[nodiscard]] QString documentProtectionUid(const QString& deviceId);

// Records that `deviceId` protects the document: inserts its row, or revives
// one that is deleted or not protected, with an edit stamp. True when it
// wrote; false, writing nothing, when the protection was already live. One
// transaction; a failure rolls it back and reaches the future.
[[nodiscard]] QFuture<bool> setDocumentProtected(AppDatabase& db, const QString& deviceId);

// The live protections (not deleted, protected), in the table's natural order.
[[nodiscard]] QFuture<std::vector<DocumentProtection>> liveDocumentProtections(AppDatabase& db);

}  // namespace pv
