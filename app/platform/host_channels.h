// The host program's channels, by name, as the application's clients reach
// them. The host makes them before start-up and keeps them for the life of
// the process.
#pragma once

#include <QHash>
#include <QString>

#include "app/state/state_fwd.h"

namespace pv {

class MethodChannel;

inline constexpr const char* kDocumentsChannel = "pennyvane/documents";
inline constexpr const char* kDictationChannel = "pennyvane/dictation";
inline constexpr const char* kSecretClipboardChannel = "pennyvane/secret_clipboard";
inline constexpr const char* kKeychainKeysChannel = "pennyvane/keychain_keys";
inline constexpr const char* kRegionChannel = "pennyvane/region";

// The application's ends of the host's channels; holds no channel itself.
class HostChannels {
 public:
  // Under the channel's own name, replacing one of that name.
  void add(MethodChannel& channel);
  // None when the host has no such channel.
  [[nodiscard]] MethodChannel* find(const QString& name) const;

  friend bool operator==(const HostChannels&, const HostChannels&) = default;

 private:
  QHash<QString, MethodChannel*> byName_;
};

// Empty unless start-up was given the host's channels.
extern const ComputedProvider<HostChannels> hostChannelsProvider;

}  // namespace pv
