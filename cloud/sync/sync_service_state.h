// The sync service of the app-wide state graph. Declarations only; include
// the service's header where watched.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

class SyncService;

struct SyncServiceArguments {
  SecretBytes dekBytes{};
  std::uint32_t dekVersion = 0;
  QString documentUid{};
  QString userUid{};
};

using SyncServiceFactory = std::function<std::unique_ptr<SyncService>(SyncServiceArguments)>;

// Builds the open document's sync service; none while no database is open.
// Every service it builds shares one REST record transport, whose tokens
// come from the sign-in service at each call and whose writer id is this
// device's id in the keychain, made on first use.
extern const ComputedProvider<SyncServiceFactory> syncServiceFactoryProvider;

}  // namespace pv
