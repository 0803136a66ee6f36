#include "cloud/keys/transports/spk_grant_wire.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "cloud/keys/transports/document_fields.h"

namespace pv {
namespace {

namespace df = document_fields;
using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }
std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

Json grantJson(const SpkGrantAddress& address, const QString& granteeUid, const QString& captureDeviceId,
               const SpkGrant& grant, const std::optional<QString>& deviceName) {
  Json body = Json::object();
  body["ownerUid"] = utf8(address.ownerUid);
  body["documentUid"] = utf8(address.documentUid);
  body["partitionId"] = utf8(address.partitionId);
  body["granteeUid"] = utf8(granteeUid);
  body["captureDeviceId"] = utf8(captureDeviceId);
  body["v"] = grant.v;
  body["grantId"] = utf8(grant.grantId);
  body["granteeDevicePubKey"] = b64(grant.granteeDevicePubKey);
  body["sealedSpk"] = b64(grant.sealedSpk);
  body["grantType"] = utf8(grant.grantType == SpkGrantType::owner ? QStringLiteral("owner")
                                                                  : QStringLiteral("capturer"));
  body["spkVersion"] = grant.spkVersion;
  if (deviceName) body["deviceName"] = utf8(*deviceName);
  if (grant.approvalMac) body["approvalMac"] = b64(*grant.approvalMac);
  if (grant.anchorKeyVersion) body["anchorKeyVersion"] = *grant.anchorKeyVersion;
  return body;
}

QByteArray text(const Json& json) { return QByteArray::fromStdString(json.dump()); }

[[noreturn]] void shape(const QString& name, const char* rule) {
  throw CloudDocumentShapeError((name + QStringLiteral(": ") + QString::fromLatin1(rule)).toStdString());
}

// A number, truncated toward zero; none for anything else and for a real
// outside 64 bits.
std::optional<std::int64_t> truncatedNumber(const FirestoreValue& value) {
  if (const qint64* integer = value.as<qint64>()) return *integer;
  if (const double* real = value.as<double>()) {
    const double whole = std::trunc(*real);
    if (std::isfinite(whole) && whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
      return static_cast<std::int64_t>(whole);
  }
  return std::nullopt;
}

std::int64_t requiredNumber(const FirestoreFields& fields, const QString& name) {
  const std::optional<std::int64_t> value = truncatedNumber(df::required(fields, name));
  if (!value) shape(name, "must be a number");
  return *value;
}

// Absent and null alike are none.
const FirestoreValue* present(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = fields.find(name);
  if (value == nullptr || value->isAbsent()) return nullptr;
  return value;
}

std::optional<std::int64_t> optionalNumber(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = present(fields, name);
  if (value == nullptr) return std::nullopt;
  const std::optional<std::int64_t> number = truncatedNumber(*value);
  if (!number) shape(name, "must be a number");
  return number;
}

std::optional<QString> optionalText(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = present(fields, name);
  if (value == nullptr) return std::nullopt;
  const QString* textValue = value->as<QString>();
  if (textValue == nullptr) shape(name, "must be text");
  return *textValue;
}

}  // namespace

QByteArray spkGrantCreateBody(const SpkGrantAddress& address, const QString& granteeUid,
                              const QString& captureDeviceId, const SpkGrant& grant,
                              const std::optional<QString>& deviceName) {
  return text(grantJson(address, granteeUid, captureDeviceId, grant, deviceName));
}

QByteArray spkGrantRevokeBody(const SpkGrantAddress& address, const QList<SpkGrantReissueEntry>& reissued,
                              const std::set<QString>& revokeAccountUids,
                              const std::set<SpkGrantDeviceRef>& revokeDevices) {
  Json body = Json::object();
  body["ownerUid"] = utf8(address.ownerUid);
  body["documentUid"] = utf8(address.documentUid);
  body["partitionId"] = utf8(address.partitionId);
  Json accounts = Json::array();
  for (const QString& uid : revokeAccountUids) accounts.push_back(utf8(uid));
  body["revokeAccountUids"] = std::move(accounts);
  Json devices = Json::array();
  for (const SpkGrantDeviceRef& device : revokeDevices) {
    Json ref = Json::object();
    ref["granteeUid"] = utf8(device.granteeUid);
    ref["captureDeviceId"] = utf8(device.captureDeviceId);
    devices.push_back(std::move(ref));
  }
  body["revokeDevices"] = std::move(devices);
  Json grants = Json::array();
  for (const SpkGrantReissueEntry& entry : reissued)
    grants.push_back(grantJson(address, entry.granteeUid, entry.captureDeviceId, entry.grant, entry.deviceName));
  body["reissuedGrants"] = std::move(grants);
  return text(body);
}

SpkGrantEntry spkGrantEntryFromFields(const QString& granteeUid, const QString& captureDeviceId,
                                      const FirestoreFields& fields) {
  SpkGrantEntry entry{granteeUid, captureDeviceId, {}, optionalText(fields, QStringLiteral("email")),
                      optionalText(fields, QStringLiteral("deviceName"))};
  SpkGrant& grant = entry.grant;
  grant.v = df::integer(fields, QStringLiteral("v"));
  grant.grantId = df::text(fields, QStringLiteral("grantId"));
  grant.granteeDevicePubKey = df::base64(fields, QStringLiteral("granteeDevicePubKey"));
  grant.sealedSpk = df::base64(fields, QStringLiteral("sealedSpk"));
  const QString type = df::text(fields, QStringLiteral("grantType"));
  if (type == QStringLiteral("owner")) {
    grant.grantType = SpkGrantType::owner;
  } else if (type == QStringLiteral("capturer")) {
    grant.grantType = SpkGrantType::capturer;
  } else {
    shape(QStringLiteral("grantType"), "must be \"owner\" or \"capturer\"");
  }
  grant.spkVersion = df::integer(fields, QStringLiteral("spkVersion"));
  grant.createdAtMillis = requiredNumber(fields, QStringLiteral("createdAtMillis"));
  grant.revokedAtMillis = optionalNumber(fields, QStringLiteral("revokedAtMillis"));
  if (const FirestoreValue* mac = present(fields, QStringLiteral("approvalMac")))
    grant.approvalMac = df::base64Of(*mac, QStringLiteral("approvalMac"));
  grant.anchorKeyVersion = optionalNumber(fields, QStringLiteral("anchorKeyVersion"));
  return entry;
}

}  // namespace pv
