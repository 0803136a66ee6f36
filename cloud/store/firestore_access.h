// How the application reaches the cloud document store: always over its
// REST interface (there is no native client on this platform). Start-up
// puts the build's origin and project in place; until then the access
// names the public origin and no project, and with nobody able to sign in
// every call ends unauthenticated before anything is sent.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"
#include "cloud/store/firestore_rest_client.h"

namespace pv {

class Clock;

// The store's public REST origin.
inline constexpr const char* kDocumentStoreOrigin = "https://firestore.googleapis.com";

using FirestoreAccess = RestFirestoreAccess;

extern const ComputedProvider<FirestoreAccess> firestoreAccessProvider;

// A new client for the access with the token getter (and the clock of its
// time limits; none: a system clock of its own).
[[nodiscard]] FirestoreRestClient firestoreRestClientFor(const FirestoreAccess& access, IdTokenGetter token,
                                                         std::shared_ptr<Clock> clock = nullptr);

// The token getter REST clients are built with: each call asks the sign-in
// service that authServiceProvider gives at that moment for freshIdToken;
// none once the container has gone.
[[nodiscard]] IdTokenGetter restIdTokenProviderFor(StateContainer& reader);

}  // namespace pv
