#include "cloud/keys/stores/document_location_store.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/stores/user_queue.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

namespace {

using Json = nlohmann::ordered_json;
using Locations = std::map<QString, DocumentLocation>;

QObject* app() { return QCoreApplication::instance(); }

QString item(const QString& userUid) { return QString::fromLatin1(kDocumentLocationsItem) + QLatin1Char('.') + userUid; }

Error shapeError() { return Error("keychain: the stored document locations are not an object of locations"); }

QFuture<Locations> readLocations(const std::shared_ptr<const SecureKeyValueStore>& store, const QString& userUid) {
  return thenOn(app(), store->read(item(userUid)), [](const std::optional<QString>& stored) {
    return stored.has_value() && !stored->isEmpty() ? decodeDocumentLocations(*stored) : Locations();
  });
}

}  // namespace

DocumentLocation DocumentLocation::fromJson(const Json& json) {
  if (!json.is_object()) throw shapeError();
  const auto path = json.find("path");
  const auto seen = json.find("lastSeenAtMillis");
  if (path == json.end() || !path->is_string() || seen == json.end() || !seen->is_number_integer() ||
      (seen->is_number_unsigned() && seen->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
    throw shapeError();
  }
  DocumentLocation location;
  location.path = QString::fromStdString(path->get<std::string>());
  location.lastSeenAtMillis = seen->get<std::int64_t>();
  const auto origin = json.find("origin");
  if (origin != json.end() && origin->is_string() && origin->get<std::string>() == "joined") {
    location.origin = DocumentLocationOrigin::joined;
  }
  return location;
}

Json DocumentLocation::toJson() const {
  return Json{{"path", path.toStdString()},
              {"origin", origin == DocumentLocationOrigin::joined ? "joined" : "created"},
              {"lastSeenAtMillis", lastSeenAtMillis}};
}

std::map<QString, DocumentLocation> decodeDocumentLocations(const QString& text) {
  const Json object = parseJsonWithin(text.toStdString());
  if (!object.is_object()) throw shapeError();
  Locations locations;
  for (const auto& [documentUid, value] : object.items()) {
    locations[QString::fromStdString(documentUid)] = DocumentLocation::fromJson(value);
  }
  return locations;
}

DocumentLocationStore::DocumentLocationStore(std::shared_ptr<const SecureKeyValueStore> store)
    : store_(std::move(store)) {}

QFuture<std::map<QString, DocumentLocation>> DocumentLocationStore::readAll(const QString& userUid) const {
  return readLocations(store_, userUid);
}

QFuture<void> DocumentLocationStore::recordLocation(const QString& userUid, const QString& documentUid,
                                                    std::int64_t atMillis, DocumentLocationOrigin origin,
                                                    const QString& path) const {
  const std::shared_ptr<const SecureKeyValueStore> store = store_;
  return inUserQueue<void>(userUid, [=] {
    return thenOn(app(), readLocations(store, userUid), [=](Locations locations) {
      locations[documentUid] = DocumentLocation{path, origin, atMillis};
      Json out = Json::object();
      for (const auto& [uid, location] : locations) out[uid.toStdString()] = location.toJson();
      return store->write(item(userUid), QString::fromStdString(out.dump()));
    });
  });
}

}  // namespace pv
