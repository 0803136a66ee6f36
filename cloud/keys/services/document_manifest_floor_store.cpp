#include "cloud/keys/services/document_manifest_floor_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/stores/user_queue.h"
#include "core/future_watch.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcFloor, "pv.cloud.keys.manifest_floor")

using Store = std::shared_ptr<const SecureKeyValueStore>;

QObject* app() { return QCoreApplication::instance(); }

QString floorItem(const QString& userUid) { return QString::fromLatin1(kManifestFloorItem) + u'.' + userUid; }

Error shapeError(const char* what) { return Error(std::string("manifest floor: ") + what); }

std::int64_t integerAt(const OrderedJson& object, const char* key) {
  const auto found = object.find(key);
  const bool fits = found != object.end() && found->is_number_integer() &&
                    !(found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX);
  if (!fits) {
    throw shapeError((std::string("\"") + key + "\" must be an integer").c_str());
  }
  return found->get<std::int64_t>();
}

// Decoding failures are logged and read as no floor; keychain failures pass.
QFuture<std::optional<ManifestFloor>> readFloor(const Store& store, const QString& userUid) {
  return thenOn(app(), store->read(floorItem(userUid)), [userUid](const std::optional<QString>& stored) {
    if (!stored) return std::optional<ManifestFloor>();
    try {
      return std::optional<ManifestFloor>(decodeManifestFloor(*stored));
    } catch (const std::exception& error) {
      qCWarning(lcFloor).noquote() << QStringLiteral("DocumentManifestFloorStore: floor record for ") + userUid +
                                          QStringLiteral(" failed to decode (") + QString::fromUtf8(error.what()) +
                                          QStringLiteral(") — treating as no floor recorded, not crashing.");
      return std::optional<ManifestFloor>();
    }
  });
}

QFuture<void> writeFloor(const Store& store, const QString& userUid, const ManifestFloor& floor) {
  return store->write(floorItem(userUid), encodeManifestFloor(floor));
}

}  // namespace

QString encodeManifestFloor(const ManifestFloor& floor) {
  OrderedJson entries = OrderedJson::array();
  for (const ManifestEntry& entry : floor.entries) {
    entries.push_back(OrderedJson{{"documentUid", entry.documentUid.toStdString()}, {"dekVersion", entry.dekVersion}});
  }
  const OrderedJson value{{"manifestVersion", floor.manifestVersion},
                          {"entries", std::move(entries)},
                          {"seeded", floor.seeded},
                          {"reAnchorEpoch", floor.reAnchorEpoch}};
  return QString::fromStdString(value.dump());
}

ManifestFloor decodeManifestFloor(const QString& text) {
  const OrderedJson value = parseJsonWithin(text.toStdString());
  if (!value.is_object()) throw shapeError("not a JSON object");
  ManifestFloor floor;
  floor.manifestVersion = integerAt(value, "manifestVersion");
  const auto entries = value.find("entries");
  if (entries == value.end() || !entries->is_array()) throw shapeError("\"entries\" must be an array");
  for (const OrderedJson& entry : *entries) {
    if (!entry.is_object()) throw shapeError("an entry must be an object");
    const auto uid = entry.find("documentUid");
    if (uid == entry.end() || !uid->is_string()) throw shapeError("\"documentUid\" must be a text");
    floor.entries.append(
        ManifestEntry{QString::fromStdString(uid->get<std::string>()), integerAt(entry, "dekVersion")});
  }
  if (const auto seeded = value.find("seeded"); seeded != value.end()) {
    if (!seeded->is_boolean()) throw shapeError("\"seeded\" must be a boolean");
    floor.seeded = seeded->get<bool>();
  }
  if (value.contains("reAnchorEpoch")) floor.reAnchorEpoch = integerAt(value, "reAnchorEpoch");
  return floor;
}

bool floorAccepts(const std::optional<ManifestFloor>& floor, const DocumentManifest& manifest, bool corroborated) {
  if (!floor) return true;
  if (manifest.reAnchorEpoch < floor->reAnchorEpoch) return false;
  if (manifest.reAnchorEpoch > floor->reAnchorEpoch) return corroborated;
  if (manifest.manifestVersion < floor->manifestVersion) return false;
  return std::all_of(floor->entries.begin(), floor->entries.end(), [&](const ManifestEntry& held) {
    return std::any_of(manifest.entries.begin(), manifest.entries.end(), [&](const ManifestEntry& offered) {
      return offered.documentUid == held.documentUid && offered.dekVersion >= held.dekVersion;
    });
  });
}

DocumentManifestFloorStore::DocumentManifestFloorStore(std::shared_ptr<const SecureKeyValueStore> store)
    : store_(std::move(store)) {}

QFuture<std::optional<ManifestFloor>> DocumentManifestFloorStore::read(const QString& userUid) const {
  return readFloor(store_, userUid);
}

QFuture<ManifestFloorResult> DocumentManifestFloorStore::raise(
    const QString& userUid, const DocumentManifest& manifest,
    const std::optional<BeaconCorroboration>& corroboration) const {
  const Store store = store_;
  const bool corroborated = corroboration.has_value();
  return inUserQueue<ManifestFloorResult>(userUid, [store, userUid, manifest, corroborated] {
    return thenOn(app(), readFloor(store, userUid),
                  [store, userUid, manifest, corroborated](const std::optional<ManifestFloor>& floor) {
                    if (!floorAccepts(floor, manifest, corroborated)) {
                      return QtFuture::makeReadyFuture<ManifestFloorResult>(
                          ManifestFloorAlarmed{floor->manifestVersion, manifest.manifestVersion});
                    }
                    ManifestFloor raised{manifest.manifestVersion, manifest.entries, false, manifest.reAnchorEpoch};
                    return thenOn(app(), writeFloor(store, userUid, raised),
                                  [raised]() -> ManifestFloorResult { return ManifestFloorOk{raised}; });
                  });
  });
}

QFuture<void> DocumentManifestFloorStore::seedVersion(const QString& userUid, std::int64_t version) const {
  const Store store = store_;
  return inUserQueue<void>(userUid, [store, userUid, version] {
    return thenOn(app(), readFloor(store, userUid),
                  [store, userUid, version](const std::optional<ManifestFloor>& floor) {
                    if (floor && floor->manifestVersion >= version) return QtFuture::makeReadyFuture();
                    const ManifestFloor seeded{version, floor ? floor->entries : QList<ManifestEntry>(), true,
                                               floor ? floor->reAnchorEpoch : 0};
                    return writeFloor(store, userUid, seeded);
                  });
  });
}

QFuture<void> DocumentManifestFloorStore::reset(const QString& userUid, std::int64_t version) const {
  const Store store = store_;
  return inUserQueue<void>(userUid, [store, userUid, version] {
    return thenOn(app(), readFloor(store, userUid), [store, userUid, version](const std::optional<ManifestFloor>& floor) {
      const ManifestFloor reset{std::max<std::int64_t>(version, 0), {}, true, floor ? floor->reAnchorEpoch : 0};
      return writeFloor(store, userUid, reset);
    });
  });
}

QFuture<void> DocumentManifestFloorStore::restore(const QString& userUid, const ManifestFloor& floor) const {
  const Store store = store_;
  return inUserQueue<void>(userUid, [store, userUid, floor] { return writeFloor(store, userUid, floor); });
}

}  // namespace pv
