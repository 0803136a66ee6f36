// The replies of the cloud object storage's REST interface (version 0): an
// object's metadata, one page of a prefix-and-delimiter listing, and the
// error body with the code the transports rely on ("object-not-found").
// Pure functions over untrusted bytes; they never read past what they were
// given and never throw anything but StorageFailure.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/error.h"

namespace pv {

// A failure that storage named, or a reply it could not have meant.
class StorageFailure : public Error {
 public:
  static constexpr const char* kObjectNotFound = "object-not-found";
  static constexpr const char* kUnauthenticated = "unauthenticated";
  static constexpr const char* kUnauthorized = "unauthorized";
  static constexpr const char* kQuotaExceeded = "quota-exceeded";
  static constexpr const char* kServerError = "server-error";
  static constexpr const char* kUnknown = "unknown";
  static constexpr const char* kMalformedReply = "malformed-reply";

  StorageFailure(QString code, int status, const QString& message)
      : Error("storage/" + code.toStdString() + (status > 0 ? " (HTTP " + std::to_string(status) + ")" : "") +
              (message.isEmpty() ? std::string() : ": " + message.toStdString())),
        code_(std::move(code)), status_(status) {}

  [[nodiscard]] const QString& code() const noexcept { return code_; }
  [[nodiscard]] int status() const noexcept { return status_; }
  [[nodiscard]] bool objectNotFound() const noexcept { return code_ == QLatin1String(kObjectNotFound); }

 private:
  QString code_;
  int status_;
};

struct StorageObjectMetadata {
  QString name;
  QDateTime timeCreated;  // UTC
  qint64 size = 0;
};

struct StorageListPage {
  // Folders directly under the prefix, each ending in "/".
  QStringList prefixes;
  // Objects directly under the prefix, by full name.
  QStringList items;
  // Empty on the last page.
  QString nextPageToken;
};

// The failure of a reply with a status other than 2xx: 404 is
// "object-not-found" whatever the body; the body's message (plain text,
// cut to 200 characters) is kept when it has one.
[[nodiscard]] StorageFailure storageFailureOf(int status, const QByteArray& body);
// Throws StorageFailure (malformed-reply) for a body that is not an object
// with a "name" text and an RFC 3339 "timeCreated".
[[nodiscard]] StorageObjectMetadata readStorageMetadata(const QByteArray& body);
// Throws StorageFailure (malformed-reply) for a body that is not an object
// whose "prefixes" (texts), "items" (objects with a "name" text) and
// "nextPageToken" (text) are of those kinds where present.
[[nodiscard]] StorageListPage readStorageListPage(const QByteArray& body);

}  // namespace pv
