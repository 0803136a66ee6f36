#include "cloud/keys/transports/transport_selection.h"

#include "database/engine/state_error.h"

namespace pv {

void nativeDefaultFor(const QString& ownerName) {
  throw StateError((ownerName + QStringLiteral(" has no default on the REST arm (Windows, Linux): pass the "
                                               "provider's transport (the native Firestore client does not "
                                               "exist there)."))
                       .toStdString());
}

}  // namespace pv
