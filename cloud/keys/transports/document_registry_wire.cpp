#include "cloud/keys/transports/document_registry_wire.h"

#include <algorithm>

#include "cloud/keys/transports/document_fields.h"

namespace pv {
namespace {

namespace df = document_fields;

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

[[noreturn]] void shape(const QString& name, const char* rule) {
  throw CloudDocumentShapeError((name + QStringLiteral(": ") + QString::fromLatin1(rule)).toStdString());
}

const FirestoreList& listOf(const FirestoreFields& map, const QString& name) {
  const FirestoreList* list = df::required(map, name).as<FirestoreList>();
  if (list == nullptr) shape(name, "must be a list");
  return *list;
}

const FirestoreFields& mapOf(const FirestoreValue& value, const QString& name) {
  const FirestoreFields* map = value.as<FirestoreFields>();
  if (map == nullptr) shape(name, "must be a map");
  return *map;
}

}  // namespace

FirestoreFields documentManifestToMap(const DocumentManifest& manifest) {
  FirestoreList entries;
  entries.reserve(static_cast<std::size_t>(manifest.entries.size()));
  for (const ManifestEntry& entry : manifest.entries) {
    entries.emplace_back(FirestoreFields{{QStringLiteral("documentUid"), entry.documentUid},
                                         {QStringLiteral("dekVersion"), entry.dekVersion}});
  }
  FirestoreList revoked;
  revoked.reserve(static_cast<std::size_t>(manifest.revokedDevices.size()));
  for (const RevokedDevice& device : manifest.revokedDevices) {
    revoked.emplace_back(FirestoreFields{{QStringLiteral("deviceId"), device.deviceId},
                                         {QStringLiteral("signKeyFingerprint"), device.signKeyFingerprint},
                                         {QStringLiteral("revokedAtManifestVersion"),
                                          device.revokedAtManifestVersion}});
  }
  return FirestoreFields{{QStringLiteral("manifestVersion"), manifest.manifestVersion},
                         {QStringLiteral("reAnchorEpoch"), manifest.reAnchorEpoch},
                         {QStringLiteral("entries"), std::move(entries)},
                         {QStringLiteral("signerDeviceId"), manifest.signerDeviceId},
                         {QStringLiteral("sig"), b64(manifest.signature)},
                         {QStringLiteral("revokedDevices"), std::move(revoked)}};
}

DocumentManifest documentManifestFromMap(const FirestoreFields& map) {
  DocumentManifest manifest;
  manifest.manifestVersion = df::integer(map, QStringLiteral("manifestVersion"));
  manifest.reAnchorEpoch = df::integer(map, QStringLiteral("reAnchorEpoch"));
  for (const FirestoreValue& value : listOf(map, QStringLiteral("entries"))) {
    const FirestoreFields& entry = mapOf(value, QStringLiteral("entries[]"));
    manifest.entries.append(
        {df::text(entry, QStringLiteral("documentUid")), df::integer(entry, QStringLiteral("dekVersion"))});
  }
  manifest.signerDeviceId = df::text(map, QStringLiteral("signerDeviceId"));
  manifest.signature = df::base64(map, QStringLiteral("sig"));
  for (const FirestoreValue& value : listOf(map, QStringLiteral("revokedDevices"))) {
    const FirestoreFields& device = mapOf(value, QStringLiteral("revokedDevices[]"));
    manifest.revokedDevices.append({df::text(device, QStringLiteral("deviceId")),
                                    df::text(device, QStringLiteral("signKeyFingerprint")),
                                    df::integer(device, QStringLiteral("revokedAtManifestVersion"))});
  }
  return manifest;
}

FirestoreFields anchorBeaconToMap(const AnchorBeacon& beacon) {
  FirestoreFields deks;
  for (const AnchorBeaconFloorEntry& entry : beacon.floorSeed.entries) deks.set(entry.documentUid, entry.dekVersion);
  return FirestoreFields{
      {QStringLiteral("epoch"), beacon.epoch},
      {QStringLiteral("keyVersion"), beacon.keyVersion},
      {QStringLiteral("counter"), beacon.counter},
      {QStringLiteral("floorSeed"),
       FirestoreFields{{QStringLiteral("manifestVersion"), beacon.floorSeed.manifestVersion},
                       {QStringLiteral("deks"), std::move(deks)}}},
      {QStringLiteral("mac"), b64(beacon.mac)},
      {QStringLiteral("revokedDigest"), b64(beacon.revokedDevicesDigest)},
  };
}

AnchorBeacon anchorBeaconFromMap(const FirestoreFields& map) {
  AnchorBeacon beacon;
  beacon.epoch = df::integer(map, QStringLiteral("epoch"));
  beacon.keyVersion = df::integer(map, QStringLiteral("keyVersion"));
  beacon.counter = df::integer(map, QStringLiteral("counter"));
  const FirestoreFields& seed = mapOf(df::required(map, QStringLiteral("floorSeed")), QStringLiteral("floorSeed"));
  beacon.floorSeed.manifestVersion = df::integer(seed, QStringLiteral("manifestVersion"));
  const FirestoreFields& deks = mapOf(df::required(seed, QStringLiteral("deks")), QStringLiteral("deks"));
  for (const FirestoreField& dek : deks) {
    const std::optional<std::int64_t> version = df::integralOf(dek.value);
    if (!version) shape(QStringLiteral("deks"), "must map to integers");
    beacon.floorSeed.entries.append({*version, dek.name});
  }
  std::sort(beacon.floorSeed.entries.begin(), beacon.floorSeed.entries.end(),
            [](const AnchorBeaconFloorEntry& a, const AnchorBeaconFloorEntry& b) {
              return QString::compare(a.documentUid, b.documentUid, Qt::CaseSensitive) < 0;
            });
  beacon.mac = df::base64(map, QStringLiteral("mac"));
  beacon.revokedDevicesDigest = df::base64(map, QStringLiteral("revokedDigest"));
  return beacon;
}

}  // namespace pv
