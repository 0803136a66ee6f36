// Where updates come from: the update host, the expected release key the
// host program must carry, and the two embedded Ed25519 update keys, all
// build settings.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/state/state_fwd.h"
#include "core/error.h"

namespace pv {

// A key text that is not 64 hexadecimal digits.
class UpdateKeyFormatError : public Error {
 public:
  using Error::Error;
};

// 32 bytes from 64 hexadecimal digits (either case), most significant digit
// first; throws UpdateKeyFormatError otherwise.
[[nodiscard]] QByteArray updatePublicKeyFromHex(const QString& text);

struct UpdateBuildSettings {
  QString host;              // a host name only
  QString primaryKeyHex;     // empty when the build carries none
  QString standbyKeyHex;
  QString expectedKey;       // Base64 of the release key the host program carries

  [[nodiscard]] static UpdateBuildSettings ofBuild();
  friend bool operator==(const UpdateBuildSettings&, const UpdateBuildSettings&) = default;
};

class UpdateFeedSelection {
 public:
  // Decodes both embedded keys; throws UpdateKeyFormatError for a malformed
  // one.
  [[nodiscard]] static UpdateFeedSelection select(const UpdateBuildSettings& settings);

  [[nodiscard]] const QString& host() const noexcept { return host_; }
  // The primary key, then the standby key; a new list each time.
  [[nodiscard]] QList<QByteArray> embeddedUpdatePublicKeys() const { return {primary_, standby_}; }
  [[nodiscard]] QList<QByteArray> publicKeys() const { return embeddedUpdatePublicKeys(); }

 private:
  QString host_;
  QByteArray primary_;
  QByteArray standby_;
};

// https://{host}/loftdesk/stable/linux/appcast.xml; throws as select() does.
[[nodiscard]] QString sparkleFeedUrl(const UpdateBuildSettings& settings);

// The build's own settings.
extern const ComputedProvider<UpdateBuildSettings> updateBuildSettingsProvider;

}  // namespace pv
