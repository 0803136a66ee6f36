#include "keychain/secret_store.h"

namespace pv {

SecretStore::~SecretStore() = default;

}  // namespace pv
