// Manifests, anchor beacons and anchor key deliveries from the cloud, and
// the names other devices report. A manifest, a beacon and a delivery are
// made from the input's fields, signed, MACed or sealed by this program,
// then one part altered as the input says: verification holds and the
// delivery opens exactly when nothing changed, and neither throws, also for
// keys, signatures and MACs of any size. The rest of the input, read as
// UTF-16, goes through the name and label cleaners: what they give is
// clean (no controls, direction marks or dropped characters; no stray
// spaces), within its length, whole in its surrogate pairs for well-formed
// input, and the same when cleaned again. Byte 0 picks the structure; the
// rest is the input.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

const pv::Sodium& sodium() {
  static const std::shared_ptr<const pv::Sodium> s = pv::loadSodium();
  return *s;
}

// Keys made once from fixed seeds.
const pv::KeyPair& signer() {
  static const pv::KeyPair pair = sodium().signKeyPairFromSeed(pv::SecretBytes::copyOf(QByteArray(32, '\x31')));
  return pair;
}
const pv::KeyPair& recipient() {
  static const pv::KeyPair pair = [] {
    const pv::Sodium counting(std::make_shared<pv::CountingRandom>(), std::make_shared<pv::SodiumPasswordHash>());
    return counting.boxKeyPair();
  }();
  return pair;
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::int64_t small() { return static_cast<std::int8_t>(byte()); }
  QByteArray bytes(std::size_t count) {
    const std::size_t taken = std::min(count, size - std::min(at, size));
    QByteArray out(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(taken));
    at += taken;
    return out;
  }
  QString text() { return QString::fromLatin1(bytes(byte() % 8)); }
  QString rest() {
    const QByteArray all = bytes(size);
    QString out;
    for (qsizetype i = 0; i + 1 < all.size(); i += 2) {
      const auto low = static_cast<std::uint8_t>(all[i]);
      const auto high = static_cast<std::uint8_t>(all[i + 1]);
      out += QChar(static_cast<char16_t>(low | (high << 8)));
    }
    return out;
  }
};

void flip(QByteArray& bytes, std::uint8_t at, std::uint8_t change) {
  if (!bytes.isEmpty()) bytes[at % bytes.size()] = static_cast<char>(bytes[at % bytes.size()] ^ change);
}

void checkManifest(Reader& in) {
  QList<pv::ManifestEntry> entries;
  const int count = 1 + in.byte() % 5;
  for (int i = 0; i < count; ++i) entries.append({QStringLiteral("doc-%1").arg(i) + in.text(), in.small()});
  std::sort(entries.begin(), entries.end(),
            [](const pv::ManifestEntry& a, const pv::ManifestEntry& b) { return a.documentUid < b.documentUid; });
  for (int i = 1; i < entries.size(); ++i) {
    if (!(entries[i - 1].documentUid < entries[i].documentUid)) return;
  }
  QList<pv::RevokedDevice> revoked;
  const int revokedCount = in.byte() % 4;
  for (int i = 0; i < revokedCount; ++i) revoked.append({in.text(), in.text(), in.small()});
  const QString user = in.text();
  const pv::DocumentManifest manifest = pv::signDocumentManifest(sodium(), entries, in.small(), in.byte(), revoked,
                                                                 in.text(), signer().secretKey, user);
  pv::DocumentManifest altered = manifest;
  QString asUser = user;
  QByteArray key = signer().publicKey;
  const std::uint8_t which = in.byte();
  const std::uint8_t at = in.byte();
  const std::uint8_t change = in.byte();
  switch (which % 9) {
    case 0: altered.manifestVersion += static_cast<std::int8_t>(change); break;
    case 1: altered.reAnchorEpoch += static_cast<std::int8_t>(change); break;
    case 2: altered.entries[at % altered.entries.size()].dekVersion ^= change; break;
    case 3: altered.signerDeviceId += in.text(); break;
    case 4: flip(altered.signature, at, change); break;
    case 5: altered.signature = in.bytes(change % 70); break;
    case 6: asUser += in.text(); break;
    case 7: key = in.bytes(change % 40); break;
    default:
      if (!altered.revokedDevices.isEmpty()) {
        altered.revokedDevices[at % altered.revokedDevices.size()].revokedAtManifestVersion ^= change;
      }
      break;
  }
  const bool unchanged = altered == manifest && asUser == user && key == signer().publicKey;
  check(pv::verifyDocumentManifest(sodium(), altered, key, asUser) == unchanged,
        "a manifest verified altered, or failed unaltered", QString::number(which % 9));
}

void checkBeacon(Reader& in) {
  pv::AnchorBeaconFloorSeed seed{in.small(), {}};
  const int count = 1 + in.byte() % 5;
  for (int i = 0; i < count; ++i) seed.entries.append({in.small(), QStringLiteral("doc-%1").arg(i)});
  const pv::SecretBytes key = pv::SecretBytes::copyOf(in.bytes(32).leftJustified(32, '\0'));
  const std::int64_t counter = in.byte();
  const std::int64_t epoch = in.byte();
  const std::int64_t keyVersion = in.byte();
  const pv::AnchorBeacon beacon =
      pv::mintAnchorBeaconMac(sodium(), counter, epoch, seed, key, keyVersion, in.bytes(32));
  pv::AnchorBeacon altered = beacon;
  QByteArray verifyKey = QByteArray(reinterpret_cast<const char*>(key.data()), 32);
  const std::uint8_t which = in.byte();
  const std::uint8_t at = in.byte();
  const std::uint8_t change = in.byte();
  switch (which % 9) {
    case 0: altered.counter += static_cast<std::int8_t>(change); break;
    case 1: altered.epoch += static_cast<std::int8_t>(change); break;
    case 2: altered.keyVersion += static_cast<std::int8_t>(change); break;
    case 3: altered.floorSeed.entries[at % altered.floorSeed.entries.size()].dekVersion ^= change; break;
    case 4: altered.floorSeed.manifestVersion ^= change; break;
    case 5: flip(altered.mac, at, change); break;
    case 6: altered.mac = in.bytes(change % 40); break;
    case 7: flip(altered.revokedDevicesDigest, at, change); break;
    default: verifyKey = in.bytes(change % 40); break;
  }
  const bool unchanged = altered == beacon && verifyKey == QByteArray(reinterpret_cast<const char*>(key.data()), 32);
  check(pv::verifyAnchorBeaconMac(sodium(), altered, pv::SecretBytes::copyOf(verifyKey)) == unchanged,
        "a beacon verified altered, or failed unaltered", QString::number(which % 9));
}

void checkDelivery(Reader& in) {
  const QByteArray anchorKey = in.bytes(in.byte() % 40);
  const QString user = in.text();
  const std::int64_t version = in.byte();
  QByteArray sealed = sodium().sealBox(anchorKey, recipient().publicKey);
  const bool boxed = (in.byte() & 1) == 0;
  if (!boxed) sealed = in.bytes(in.byte());  // bytes that no box sealed
  const pv::AnchorKeyProvenanceAttestation attestation{
      sodium().signDetached(pv::buildAnchorKeyProvenanceMessage(user, version, sealed), signer().secretKey)};
  pv::AnchorKeyProvenanceAttestation asSigned = attestation;
  QByteArray opening = sealed;
  QByteArray boxKey = recipient().publicKey;
  QByteArray approverKey = signer().publicKey;
  QString asUser = user;
  std::int64_t asVersion = version;
  const std::uint8_t which = in.byte();
  const std::uint8_t at = in.byte();
  const std::uint8_t change = in.byte();
  switch (which % 7) {
    case 0: flip(opening, at, change); break;
    case 1: flip(asSigned.signature, at, change); break;
    case 2: boxKey = in.bytes(change % 40); break;
    case 3: approverKey = in.bytes(change % 40); break;
    case 4: asUser += in.text(); break;
    case 5: asVersion += static_cast<std::int8_t>(change); break;
    default: break;
  }
  const bool unchanged = opening == sealed && asSigned.signature == attestation.signature &&
                         boxKey == recipient().publicKey && approverKey == signer().publicKey && asUser == user &&
                         asVersion == version;
  const pv::AnchorKeyDeliveryResult result = pv::openAnchorKeyDelivery(
      sodium(), asUser, asSigned, boxKey, recipient().secretKey, asVersion, opening, approverKey);
  if (const auto* delivered = std::get_if<pv::AnchorKeyDelivered>(&result)) {
    check(unchanged, "an altered delivery opened", QString::number(which % 7));
    check(delivered->anchorKey.size() == 32 && delivered->anchorKey.equals(anchorKey), "another key was delivered");
  } else {
    const QString reason = std::get<pv::AnchorKeyDeliveryQuarantined>(result).reason;
    check(!reason.isEmpty(), "a quarantine without a reason");
    check(!unchanged || !boxed || anchorKey.size() != 32, "a delivery of 32 bytes did not open", reason);
  }
}

bool clean(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x061c || u == 0x200e || u == 0x200f ||
        (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
      return false;
  }
  return text == text.simplified();
}

void checkNames(const QString& text) {
  const bool wellFormed = QStringView(text).isValidUtf16();
  const QString cleaned = pv::_cleanName(text);
  check(clean(cleaned), "a cleaned name that is not clean", text);
  check(pv::_cleanName(cleaned) == cleaned, "cleaning a name twice changes it", text);

  if (const std::optional<QString> name = pv::ringDeviceNameFromInput(text)) {
    check(!name->isEmpty() && name->size() <= 64 && clean(*name), "a device name out of its limits", text);
    check(!wellFormed || QStringView(*name).isValidUtf16(), "a device name split a pair", text);
    check(pv::ringDeviceNameFromInput(*name) == name, "a device name changes when made again", text);
  }
  if (const std::optional<QString> reported = pv::ringDeviceReportedName(text)) {
    check(!reported->isEmpty() && reported->size() <= 40 && clean(*reported), "a reported name out of its limits",
          text);
    check(!wellFormed || QStringView(*reported).isValidUtf16(), "a reported name split a pair", text);
    check(pv::ringDeviceReportedName(*reported) == reported, "a reported name changes when reported again", text);
  }
  const std::optional<QString> typing = pv::filterCaptureDeviceLabelTyping(text);
  const std::optional<QString> stored = pv::cleanCaptureDeviceLabel(text);
  check(typing.has_value() == wellFormed && stored.has_value() == wellFormed, "a label kept a lone surrogate", text);
  if (stored) {
    check(typing->size() <= 40 && QStringView(*typing).isValidUtf16(), "a typed label out of its limits", text);
    check(stored->size() <= 40 && QStringView(*stored).isValidUtf16() && *stored == stored->simplified(),
          "a stored label out of its limits", text);
    check(pv::cleanCaptureDeviceLabel(*stored) == stored, "a stored label changes when cleaned again", text);
    check(pv::captureDeviceLabelCompareKey(*stored) == pv::captureDeviceLabelCompareKey(QLatin1Char(' ') + *stored),
          "labels that differ in spaces have other keys", text);
  }
  (void)pv::ringDeviceTitle(text, text, text);
  (void)pv::ringDeviceSubtitle(pv::RingAppKind::slipboxWeb, text, cleaned, text);
  (void)pv::ringDeviceKindFor(text, text);
  (void)pv::signedInAsText(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    Reader in{data, size};
    switch (in.byte() % 4) {
      case 0: checkManifest(in); break;
      case 1: checkBeacon(in); break;
      case 2: checkDelivery(in); break;
      default: checkNames(in.rest()); break;
    }
  });
  return 0;
}
