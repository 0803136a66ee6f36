// The code a capture device shows to ask for approval:
//   "pennyvane-cap-v1:" <grantee uid> ":" <Base64 of the 32-byte box key>
//   "pennyvane-cap-v2:" <grantee uid> ":" <Base64 of the UTF-8 name> ":" <Base64 of the key>
// Pure; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pv {

struct CapturerDeviceCode {
  QString granteeUid;
  QByteArray devicePubKey;  // 32 bytes
  std::optional<QString> suggestedName;

  // Pasted or scanned text, trimmed first; none for anything that is not a
  // whole code (no separator, an empty uid, bad Base64 or UTF-8, a key of
  // another length).
  [[nodiscard]] static std::optional<CapturerDeviceCode> tryDecode(const QString& text);

  friend bool operator==(const CapturerDeviceCode&, const CapturerDeviceCode&) = default;
};

}  // namespace pv
