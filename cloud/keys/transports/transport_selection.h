// How the key services get their cloud transports. This platform has no
// native client of the cloud document store, so every selection builds the
// REST twin over the client that firestoreRestClientFor gives for the access;
// services take their transports explicitly and have no defaults.
#pragma once

#include <QString>

#include <memory>
#include <utility>

#include "cloud/store/firestore_access.h"

namespace pv {

// The REST twin that `build` makes over a client for the access.
template <class Transport, class Build>
[[nodiscard]] std::shared_ptr<Transport> restTransportFor(const FirestoreAccess& access, IdTokenGetter token,
                                                          Build build) {
  return build(firestoreRestClientFor(access, std::move(token)));
}

// What an owner that wants a native default gets on this platform: a
// StateError "<owner> has no default on the REST arm (Windows, Linux): pass
// the provider's transport (the native Firestore client does not exist
// there).".
[[noreturn]] void nativeDefaultFor(const QString& ownerName);

}  // namespace pv
