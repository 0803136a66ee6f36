// The account's documents floor as this device records it, per user uid:
// one family that the cloud screens read under both of their names, so one
// refresh renews every floor line. UI thread only.
#pragma once

#include <QString>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"
#include "cloud/keys/services/document_manifest_service.h"

namespace pv {

// Waits for the manifest service and this device's id, then computes the
// floor for the user.
extern const Family<QString, FutureProvider<DocumentsFloorDisplayState>> documentsFloorProvider;
// The same family.
extern const Family<QString, FutureProvider<DocumentsFloorDisplayState>>& myDocumentsFloorProvider;

// Has the user's floor computed afresh by whatever watches it.
void refreshDocumentsFloor(StateContainer& container, const QString& userUid);

}  // namespace pv
