#include "cloud/keys/ring/ring_values.h"

#include <array>
#include <string>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/canonical_json.h"
#include "cloud/keys/codec/sync_record_types.h"
#include "cloud/keys/enrollment/device_fingerprint.h"

namespace pv {
namespace {

struct AppKindTexts {
  RingAppKind kind;
  const char16_t* wire;
  const char16_t* label;
  const char16_t* name;
};

constexpr std::array<AppKindTexts, 4> kAppKinds{{
    {RingAppKind::loftdeskDesktop, u"loftdesk-desktop", u"Loftdesk (desktop)", u"loftdeskDesktop"},
    {RingAppKind::loftdeskMobile, u"loftdesk-mobile", u"Loftdesk (mobile)", u"loftdeskMobile"},
    {RingAppKind::slipboxMobile, u"slipbox-mobile", u"Slipbox (mobile)", u"slipboxMobile"},
    {RingAppKind::slipboxWeb, u"slipbox-web", u"Slipbox (web)", u"slipboxWeb"},
}};

const AppKindTexts& textsOf(RingAppKind kind) {
  for (const AppKindTexts& texts : kAppKinds) {
    if (texts.kind == kind) return texts;
  }
  return kAppKinds[0];
}

// The type's name, ".", and the value's name at the enumerator's index.
template <class Enum, std::size_t N>
QString printed(const char16_t* type, const std::array<const char16_t*, N>& names, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return QString::fromUtf16(type) + QLatin1Char('.') +
         (index < N ? QString::fromUtf16(names[index]) : QString::number(index));
}

}  // namespace

QStringView ringAppKindWireText(RingAppKind kind) { return textsOf(kind).wire; }

QStringView ringAppKindLabel(RingAppKind kind) { return textsOf(kind).label; }

std::optional<RingAppKind> ringAppKindFromWire(const std::optional<QString>& wire) {
  if (!wire) return std::nullopt;
  for (const AppKindTexts& texts : kAppKinds) {
    if (*wire == QStringView(texts.wire)) return texts.kind;
  }
  return std::nullopt;
}

QString toText(RingAppKind value) { return QStringLiteral("RingAppKind.") + QString::fromUtf16(textsOf(value).name); }

QString toText(SelfEnrollResult value) {
  return printed(u"SelfEnrollResult", std::array{u"registered", u"alreadyEnrolled", u"identityMismatch"}, value);
}

QString toText(RotationAttestationRejection value) {
  return printed(u"RotationAttestationRejection", std::array{u"wrongAccount", u"signerNotTrusted", u"badSignature"},
                 value);
}

QString toText(AccountPrivkeyDeliveryMode value) {
  return printed(u"AccountPrivkeyDeliveryMode", std::array{u"enrollment", u"reclaim"}, value);
}

QString toText(DeviceTrustOutcome value) {
  return printed(u"DeviceTrustOutcome",
                 std::array{u"checkedHere", u"genesisSigner", u"checkedViaGenesisSigner", u"selfSetUp", u"unexplained"},
                 value);
}

QString toText(DocumentLocationOrigin value) {
  return printed(u"DocumentLocationOrigin", std::array{u"created", u"joined"}, value);
}

QString toText(FingerprintContext value) {
  return printed(u"FingerprintContext", std::array{u"twoKeyEnrollment", u"escrow", u"capturer"}, value);
}

QString toText(KeyVersionAvailability value) {
  return printed(u"KeyVersionAvailability", std::array{u"held", u"needsVersionFetch"}, value);
}

QString toText(SpkGrantType value) { return printed(u"SpkGrantType", std::array{u"owner", u"capturer"}, value); }

size_t qHash(const SpkEscrowGrantee& grantee, size_t seed) noexcept {
  return qHashMulti(seed, grantee.granteeUid, grantee.granteeDevicePubKey, grantee.label);
}

QString toText(const SpkEscrowGrantee& grantee) {
  std::string label;
  appendJsonString(label, grantee.label.toStdString());
  return QStringLiteral("SpkEscrowGrantee(") + grantee.granteeUid + QStringLiteral(", ") +
         QString::fromLatin1(grantee.granteeDevicePubKey.toBase64()) + QStringLiteral(", ") +
         QString::fromStdString(label) + QLatin1Char(')');
}

}  // namespace pv
