// Where on this computer each cloud document of a user was last created or
// joined: one keychain item "pv_sync.document_locations.<user uid>" holding
// a JSON object from document uid to location. Recording is a
// read-modify-write in the user's queue. Futures finish on the application's
// thread.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cloud/keys/ring/ring_values.h"

namespace pv {

class SecureKeyValueStore;

inline constexpr const char* kDocumentLocationsItem = "pv_sync.document_locations";

struct DocumentLocation {
  QString path;
  DocumentLocationOrigin origin = DocumentLocationOrigin::created;
  std::int64_t lastSeenAtMillis = 0;

  // A missing or unknown "origin" reads as created; throws Error without a
  // string "path" or an integer "lastSeenAtMillis".
  [[nodiscard]] static DocumentLocation fromJson(const nlohmann::ordered_json& json);
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  friend bool operator==(const DocumentLocation&, const DocumentLocation&) = default;
};

// The item's text; throws Error (JsonFormatError for bad JSON) for a text
// that is not an object of locations.
[[nodiscard]] std::map<QString, DocumentLocation> decodeDocumentLocations(const QString& text);

class DocumentLocationStore {
 public:
  explicit DocumentLocationStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] QFuture<std::map<QString, DocumentLocation>> readAll(const QString& userUid) const;
  [[nodiscard]] QFuture<void> recordLocation(const QString& userUid, const QString& documentUid,
                                             std::int64_t atMillis, DocumentLocationOrigin origin,
                                             const QString& path) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
