// The value types and enumerations that the device-trust services report:
// the app kind a ring device runs with its wire text, the results of
// self-enrolment and of the trust walk, how a document's location was
// recorded, the grantee kinds of partition-key grants and the grantee of a
// partition-key escrow. Every enumeration prints as its type name, "." and
// the value. Values; any thread.
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

namespace pv {

enum class AccountPrivkeyDeliveryMode;
enum class FingerprintContext;
enum class KeyVersionAvailability;
enum class RotationAttestationRejection;

enum class RingAppKind { loftdeskDesktop, loftdeskMobile, slipboxMobile, slipboxWeb };

// "loftdesk-desktop", "loftdesk-mobile", "slipbox-mobile", "slipbox-web".
[[nodiscard]] QStringView ringAppKindWireText(RingAppKind kind);
// "Loftdesk (desktop)", "Loftdesk (mobile)", "Slipbox (mobile)", "Slipbox (web)".
[[nodiscard]] QStringView ringAppKindLabel(RingAppKind kind);
// The kind whose wire text equals the value exactly (case included); none
// for any other text and for a missing value.
[[nodiscard]] std::optional<RingAppKind> ringAppKindFromWire(const std::optional<QString>& wire);

enum class SelfEnrollResult { registered, alreadyEnrolled, identityMismatch };
enum class DeviceTrustOutcome { checkedHere, genesisSigner, checkedViaGenesisSigner, selfSetUp, unexplained };
enum class DocumentLocationOrigin { created, joined };
enum class SpkGrantType { owner, capturer };

// "SelfEnrollResult.registered" and the like.
[[nodiscard]] QString toText(RingAppKind value);
[[nodiscard]] QString toText(SelfEnrollResult value);
[[nodiscard]] QString toText(DeviceTrustOutcome value);
[[nodiscard]] QString toText(DocumentLocationOrigin value);
[[nodiscard]] QString toText(FingerprintContext value);
[[nodiscard]] QString toText(KeyVersionAvailability value);
[[nodiscard]] QString toText(SpkGrantType value);
[[nodiscard]] QString toText(RotationAttestationRejection value);
[[nodiscard]] QString toText(AccountPrivkeyDeliveryMode value);

// One grantee of a partition-key escrow; its key compares and hashes by its
// bytes.
struct SpkEscrowGrantee {
  QString granteeUid;
  QByteArray granteeDevicePubKey;
  QString label;
  friend bool operator==(const SpkEscrowGrantee&, const SpkEscrowGrantee&) = default;
};

[[nodiscard]] size_t qHash(const SpkEscrowGrantee& grantee, size_t seed = 0) noexcept;
// "SpkEscrowGrantee(" uid ", " Base64 of the key ", " the label as a JSON
// string ")".
[[nodiscard]] QString toText(const SpkEscrowGrantee& grantee);

}  // namespace pv
