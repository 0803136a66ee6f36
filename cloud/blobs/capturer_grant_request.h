// The grant request a capture device approval or revoke keeps in its
// pending-rotation marker, and submits once the new key version is escrowed.
// Its object, keys in this order, each only where it applies:
//   "approveGranteeUid", "approveCaptureDeviceId", "approveGrant" (grant),
//   "approveDeviceName", "revokeUid", "revokeDeviceId",
//   "revokeServedDocs" [ref], "additionalRevokeDevices" [ref],
//   "offeredAgain" [ref], "reissuedGrants" [{"granteeUid",
//   "captureDeviceId", "grant", "deviceName"?}] (always written)
// where ref is {"granteeUid", "captureDeviceId"} and grant is
//   {"v", "grantId", "granteeDevicePubKey" (Base64), "sealedSpk" (Base64),
//    "grantType" ("owner" | "capturer"), "spkVersion", "createdAtMillis",
//    "revokedAtMillis"?, "approvalMac"? (Base64), "anchorKeyVersion"?}.
// The marker is a keychain item other programs of the user can write, so
// the reader checks every field. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "cloud/keys/transports/spk_grant_transport.h"
#include "core/error.h"
#include "core/json_text.h"

namespace pv {

// A request or grant object of the wrong shape. The text names the key and
// the rule, never the value.
class CapturerGrantRequestFormatError : public Error {
 public:
  using Error::Error;
};

struct CapturerGrantRequest {
  std::optional<QString> approveGranteeUid;
  std::optional<QString> approveCaptureDeviceId;
  std::optional<SpkGrant> approveGrant;
  std::optional<QString> approveDeviceName;
  std::optional<QString> revokeUid;
  std::optional<QString> revokeDeviceId;  // none: every device of the account
  std::optional<QList<SpkGrantDeviceRef>> revokeServedDocs;
  QList<SpkGrantDeviceRef> additionalRevokeDevices;
  QList<SpkGrantDeviceRef> offeredAgain;
  QList<SpkGrantReissueEntry> reissuedGrants;
};

[[nodiscard]] OrderedJson spkGrantToJson(const SpkGrant& grant);
// Throws CapturerGrantRequestFormatError.
[[nodiscard]] SpkGrant spkGrantFromJson(const OrderedJson& value);

// The two empty lists are left out.
[[nodiscard]] OrderedJson capturerGrantRequestJson(const CapturerGrantRequest& request);
// Throws CapturerGrantRequestFormatError.
[[nodiscard]] CapturerGrantRequest readCapturerGrantRequest(const OrderedJson& value);

// A text member, or none when it is absent or not text. Never throws.
[[nodiscard]] std::optional<QString> grantRequestText(const OrderedJson& request, const char* key);

}  // namespace pv
