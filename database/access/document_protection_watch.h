// Whether another device protects the open document with a password: a watch
// over the live rows of document_protections.
#pragma once

#include <QString>

#include "database/engine/watch.h"

namespace pv {

class AppDatabase;

// True while at least one protection is live (not deleted, protected) for a
// device other than `deviceId`; the current answer first, then a fresh one
// after every committed write to document_protections, local or pulled.
[[nodiscard]] Watch<bool> watchProtectedOnAnotherDevice(AppDatabase& database, const QString& deviceId);

}  // namespace pv
