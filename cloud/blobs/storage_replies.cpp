#include "cloud/blobs/storage_replies.h"

#include <nlohmann/json.hpp>

#include <string>

namespace pv {
namespace {

using Json = nlohmann::json;

constexpr qsizetype kMessageLimit = 200;

StorageFailure malformed(const char* what) {
  return {QString::fromLatin1(StorageFailure::kMalformedReply), 0, QString::fromLatin1(what)};
}

Json parsedObject(const QByteArray& body) {
  Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw malformed("the reply is not a JSON object");
  return json;
}

QString textOf(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

}  // namespace

StorageFailure storageFailureOf(int status, const QByteArray& body) {
  QString message;
  const Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (json.is_object() && json.contains("error") && json["error"].is_object()) {
    const Json& error = json["error"];
    if (error.contains("message") && error["message"].is_string()) {
      message = textOf(error["message"]).left(kMessageLimit);
      // One line of plain text: control characters become spaces.
      for (QChar& c : message) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
      }
    }
  }
  const char* code = StorageFailure::kUnknown;
  if (status == 404) {
    code = StorageFailure::kObjectNotFound;
  } else if (status == 401) {
    code = StorageFailure::kUnauthenticated;
  } else if (status == 403) {
    code = StorageFailure::kUnauthorized;
  } else if (status == 429) {
    code = StorageFailure::kQuotaExceeded;
  } else if (status >= 500 && status <= 599) {
    code = StorageFailure::kServerError;
  }
  return {QString::fromLatin1(code), status, message};
}

StorageObjectMetadata readStorageMetadata(const QByteArray& body) {
  const Json json = parsedObject(body);
  if (!json.contains("name") || !json["name"].is_string()) throw malformed("the metadata has no name");
  if (!json.contains("timeCreated") || !json["timeCreated"].is_string()) {
    throw malformed("the metadata has no creation time");
  }
  StorageObjectMetadata metadata;
  metadata.name = textOf(json["name"]);
  metadata.timeCreated = QDateTime::fromString(textOf(json["timeCreated"]), Qt::ISODateWithMs);
  if (!metadata.timeCreated.isValid() || metadata.timeCreated.timeSpec() == Qt::LocalTime) {
    throw malformed("the creation time is not an RFC 3339 time");
  }
  metadata.timeCreated = metadata.timeCreated.toUTC();
  if (json.contains("size")) {
    // The size comes as a decimal text.
    bool ok = false;
    if (json["size"].is_string()) metadata.size = textOf(json["size"]).toLongLong(&ok);
    if (!ok || metadata.size < 0) throw malformed("the size is not a whole number");
  }
  return metadata;
}

StorageListPage readStorageListPage(const QByteArray& body) {
  const Json json = parsedObject(body);
  StorageListPage page;
  if (json.contains("prefixes")) {
    if (!json["prefixes"].is_array()) throw malformed("the prefixes are not a list");
    for (const Json& prefix : json["prefixes"]) {
      if (!prefix.is_string()) throw malformed("a prefix is not a text");
      page.prefixes.append(textOf(prefix));
    }
  }
  if (json.contains("items")) {
    if (!json["items"].is_array()) throw malformed("the items are not a list");
    for (const Json& item : json["items"]) {
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
        throw malformed("an item has no name");
      }
      page.items.append(textOf(item["name"]));
    }
  }
  if (json.contains("nextPageToken")) {
    if (!json["nextPageToken"].is_string()) throw malformed("the page token is not a text");
    page.nextPageToken = textOf(json["nextPageToken"]);
  }
  return page;
}

}  // namespace pv
