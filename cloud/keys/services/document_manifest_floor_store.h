// The manifest floor per signed-in user: the highest document manifest this
// device has accepted, as the keychain item "pv_sync.manifest_floor.<user>"
// holding compact JSON {"manifestVersion", "entries" [{"documentUid",
// "dekVersion"}], "seeded", "reAnchorEpoch"}. A floor only moves forward: a
// manifest that would lower its version, drop one of its documents or lower
// a document's DEK version, or change its re-anchor epoch without an anchor
// beacon vouching for it, is an alarm and writes nothing. A stored floor
// that does not decode is logged and read as none. Raises and seeds are
// read-modify-writes in the user's queue; keychain failures propagate.
// Futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/manifest/document_manifest.h"

namespace pv {

class SecureKeyValueStore;

inline constexpr const char* kManifestFloorItem = "pv_sync.manifest_floor";

struct ManifestFloor {
  std::int64_t manifestVersion = 0;
  QList<ManifestEntry> entries;
  bool seeded = false;  // the version came from a number the user typed, not a verified manifest
  std::int64_t reAnchorEpoch = 0;
  friend bool operator==(const ManifestFloor&, const ManifestFloor&) = default;
};

// An anchor beacon vouches for a re-anchored manifest.
struct BeaconCorroboration {
  friend bool operator==(const BeaconCorroboration&, const BeaconCorroboration&) = default;
};

struct ManifestFloorOk {
  ManifestFloor floor;
};
struct ManifestFloorAlarmed {
  std::int64_t floorVersion = 0;
  std::int64_t manifestVersion = 0;
};
using ManifestFloorResult = std::variant<ManifestFloorOk, ManifestFloorAlarmed>;

// The stored form. Decoding throws Error for a text that is not an object
// of that shape; a missing "seeded" is false and a missing "reAnchorEpoch" 0.
[[nodiscard]] QString encodeManifestFloor(const ManifestFloor& floor);
[[nodiscard]] ManifestFloor decodeManifestFloor(const QString& text);

// Whether `manifest` may replace `floor` (none: anything may).
[[nodiscard]] bool floorAccepts(const std::optional<ManifestFloor>& floor, const DocumentManifest& manifest,
                                bool corroborated);

class DocumentManifestFloorStore {
 public:
  explicit DocumentManifestFloorStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] QFuture<std::optional<ManifestFloor>> read(const QString& userUid) const;
  [[nodiscard]] QFuture<ManifestFloorResult> raise(
      const QString& userUid, const DocumentManifest& manifest,
      const std::optional<BeaconCorroboration>& corroboration = std::nullopt) const;
  // Never lowers a floor: writes `version`, seeded, over no floor or a lower one.
  [[nodiscard]] QFuture<void> seedVersion(const QString& userUid, std::int64_t version) const;
  // Repair: a seeded floor of `version` (0 when negative) and no entries,
  // the stored re-anchor epoch kept; and putting back a floor read before.
  [[nodiscard]] QFuture<void> reset(const QString& userUid, std::int64_t version) const;
  [[nodiscard]] QFuture<void> restore(const QString& userUid, const ManifestFloor& floor) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
