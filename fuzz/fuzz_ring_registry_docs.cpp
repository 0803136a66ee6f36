// Ring documents, document manifests and anchor beacons as the cloud store
// gives them: the input, a JSON object of typed values, read as a
// document's fields. Decoding fails only with CloudDocumentShapeError; a
// ring document that decodes reads the same again and is split as a
// record, one that does not is split as an undecodable device with its
// revoke flag; a document the removal accepts names its id and holds only
// ring fields. A manifest or beacon that decodes writes a map that reads
// back equal, its floor seed in uid order. The whole input is the JSON
// text; fuzz_support.h's header bytes are not used, but the first byte also
// picks the document id ("d" + the byte, or the document's own deviceId).
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <variant>

#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

template <class Decode>
bool decodes(Decode&& decode) {
  try {
    decode();
    return true;
  } catch (const pv::CloudDocumentShapeError&) {
    return false;
  }
}

void checkRing(const pv::FirestoreFields& fields, const QString& id, const QString& shown) {
  std::optional<pv::DeviceEnrollmentRecord> record;
  const bool decoded = decodes([&] { record = pv::decodeRingDocument(fields); });
  const auto split = pv::splitRingDocument(id, fields);
  check(decoded == std::holds_alternative<pv::DeviceEnrollmentRecord>(split), "the split disagrees with decoding",
        shown);
  if (record) {
    check(pv::decodeRingDocument(fields) == *record, "a ring document that reads differently again", shown);
  } else {
    const auto& undecodable = std::get<pv::UndecodableRingDevice>(split);
    check(undecodable.deviceId == id, "an undecodable device under another id", shown);
    check(undecodable.acceptsRevoke == pv::ringDocAcceptsRevoke(id, fields), "a revoke flag not the rule's", shown);
  }
  if (pv::ringDocAcceptsRevoke(id, fields)) {
    const pv::FirestoreValue* deviceId = fields.find(QStringLiteral("deviceId"));
    check(deviceId != nullptr && deviceId->as<QString>() != nullptr && *deviceId->as<QString>() == id,
          "an accepted document of another id", shown);
    check(fields.size() <= 10, "an accepted document with more than the ring's fields", shown);
  }
}

void checkManifest(const pv::FirestoreFields& fields, const QString& shown) {
  pv::DocumentManifest manifest;
  if (!decodes([&] { manifest = pv::documentManifestFromMap(fields); })) return;
  check(pv::documentManifestFromMap(pv::documentManifestToMap(manifest)) == manifest,
        "a manifest that does not read back", shown);
}

void checkBeacon(const pv::FirestoreFields& fields, const QString& shown) {
  pv::AnchorBeacon beacon;
  if (!decodes([&] { beacon = pv::anchorBeaconFromMap(fields); })) return;
  const auto& entries = beacon.floorSeed.entries;
  check(std::is_sorted(entries.begin(), entries.end(),
                       [](const auto& a, const auto& b) { return a.documentUid < b.documentUid; }),
        "a floor seed out of uid order", shown);
  check(pv::anchorBeaconFromMap(pv::anchorBeaconToMap(beacon)) == beacon, "a beacon that does not read back", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    const pv::OrderedJson json = pv::parseOrderedJson(std::string_view(bytes.constData(), size));
    if (json.is_discarded()) return;
    const pv::FirestoreFields fields = pv::decodeFields(json);
    const pv::FirestoreValue* own = fields.find(QStringLiteral("deviceId"));
    const bool useOwn = size > 0 && data[0] % 2 == 0 && own != nullptr && own->as<QString>() != nullptr;
    const QString id = useOwn ? *own->as<QString>() : QStringLiteral("d%1").arg(size > 0 ? data[0] : 0);
    checkRing(fields, id, shown);
    checkManifest(fields, shown);
    checkBeacon(fields, shown);
  });
  return 0;
}
