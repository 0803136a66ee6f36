// The encryption's values of the app-wide state graph. Declarations only;
// include the kinds' and types' headers where watched. loadedSodium's future
// finishes on the application's thread.
#pragma once

#include <QFuture>

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class DocumentEncryptionService;
class Sodium;

// The crypto library (libsodium with the platform's random source and the
// real Argon2id), loaded once on first read; tests bind cheap parameters.
extern const FutureProvider<std::shared_ptr<const Sodium>> sodiumProvider;
// The one service, over the files of this computer.
extern const ComputedProvider<std::shared_ptr<const DocumentEncryptionService>> documentEncryptionServiceProvider;
// Whether the open document's file (the default document's while no file is
// open) has a key-slot sidecar; read again whenever the session changes.
extern const FutureProvider<bool> currentDocumentIsEncryptedProvider;

// sodiumProvider's library once it is loaded; fails with the load's error.
[[nodiscard]] QFuture<std::shared_ptr<const Sodium>> loadedSodium(StateContainer& container);

}  // namespace pv
