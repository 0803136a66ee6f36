// "pennyvane/keychain_keys": "listAccounts" ({"service"}) replies the names
// of the service's keychain items, skipping empty ones and the wrapped keys
// ("fss.wrapped."), each once. Arguments of another shape are the error
// "bad-args"; a keychain that cannot be read is the error "Unexpected
// security result code" with the status as details, never an empty list.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pv {

class MethodChannel;
class SecretStore;

inline constexpr const char* kUnexpectedSecurityResultCode = "Unexpected security result code";
// The status of a keychain that cannot be reached or refused the search.
inline constexpr int kKeychainNotAvailableStatus = -25291;
inline constexpr const char* kWrappedKeyPrefix = "fss.wrapped.";

using SecretStoreMaker = std::function<std::unique_ptr<SecretStore>(const QString& service)>;

// The listed names out of a store's, in their order.
[[nodiscard]] QStringList listedAccounts(const QStringList& names);
// Each call asks a store made for its service (the Secret Service when no
// maker is given).
void installKeychainKeysHandler(MethodChannel& channel, SecretStoreMaker makeStore = {});

}  // namespace pv
