#include "cloud/blobs/capturer_grant_request.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace pv {
namespace {

std::string utf8(const QString& text) { return text.toStdString(); }
std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

[[noreturn]] void malformed(const std::string& key, const char* rule) {
  throw CapturerGrantRequestFormatError(key + ": " + rule);
}

const OrderedJson* member(const OrderedJson& object, const char* key) {
  const auto at = object.find(key);
  return at == object.end() ? nullptr : &*at;
}

const OrderedJson& required(const OrderedJson& object, const char* key) {
  const OrderedJson* value = member(object, key);
  if (value == nullptr) malformed(key, "is missing");
  return *value;
}

QString text(const OrderedJson& value, const char* key) {
  if (!value.is_string()) malformed(key, "must be text");
  const std::string& bytes = value.get_ref<const std::string&>();
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::int64_t integer(const OrderedJson& value, const char* key) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    malformed(key, "must be an integer");
  if (!value.is_number_integer()) malformed(key, "must be an integer");
  return value.get<std::int64_t>();
}

QByteArray base64(const OrderedJson& value, const char* key) {
  if (!value.is_string()) malformed(key, "must be Base64 text");
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.get_ref<const std::string&>()),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) malformed(key, "must be Base64 text");
  return std::move(decoded.decoded);
}

std::optional<QString> optionalText(const OrderedJson& object, const char* key) {
  const OrderedJson* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  return text(*value, key);
}

const OrderedJson& object(const OrderedJson& value, const char* what) {
  if (!value.is_object()) malformed(what, "must be an object");
  return value;
}

const OrderedJson& array(const OrderedJson& value, const char* key) {
  if (!value.is_array()) malformed(key, "must be a list");
  return value;
}

OrderedJson refsJson(const QList<SpkGrantDeviceRef>& refs) {
  OrderedJson list = OrderedJson::array();
  for (const SpkGrantDeviceRef& ref : refs) {
    list.push_back(OrderedJson{{"granteeUid", utf8(ref.granteeUid)}, {"captureDeviceId", utf8(ref.captureDeviceId)}});
  }
  return list;
}

QList<SpkGrantDeviceRef> refsOf(const OrderedJson& value, const char* key) {
  QList<SpkGrantDeviceRef> refs;
  for (const OrderedJson& ref : array(value, key)) {
    object(ref, key);
    refs.append(
        {text(required(ref, "granteeUid"), "granteeUid"), text(required(ref, "captureDeviceId"), "captureDeviceId")});
  }
  return refs;
}

QList<SpkGrantDeviceRef> optionalRefs(const OrderedJson& request, const char* key) {
  const OrderedJson* value = member(request, key);
  return value == nullptr ? QList<SpkGrantDeviceRef>{} : refsOf(*value, key);
}

}  // namespace

OrderedJson spkGrantToJson(const SpkGrant& grant) {
  OrderedJson json = OrderedJson::object();
  json["v"] = grant.v;
  json["grantId"] = utf8(grant.grantId);
  json["granteeDevicePubKey"] = b64(grant.granteeDevicePubKey);
  json["sealedSpk"] = b64(grant.sealedSpk);
  json["grantType"] = grant.grantType == SpkGrantType::owner ? "owner" : "capturer";
  json["spkVersion"] = grant.spkVersion;
  json["createdAtMillis"] = grant.createdAtMillis;
  if (grant.revokedAtMillis) json["revokedAtMillis"] = *grant.revokedAtMillis;
  if (grant.approvalMac) json["approvalMac"] = b64(*grant.approvalMac);
  if (grant.anchorKeyVersion) json["anchorKeyVersion"] = *grant.anchorKeyVersion;
  return json;
}

SpkGrant spkGrantFromJson(const OrderedJson& value) {
  object(value, "grant");
  SpkGrant grant;
  grant.v = integer(required(value, "v"), "v");
  grant.grantId = text(required(value, "grantId"), "grantId");
  grant.granteeDevicePubKey = base64(required(value, "granteeDevicePubKey"), "granteeDevicePubKey");
  grant.sealedSpk = base64(required(value, "sealedSpk"), "sealedSpk");
  const QString type = text(required(value, "grantType"), "grantType");
  if (type == QLatin1String("owner")) {
    grant.grantType = SpkGrantType::owner;
  } else if (type == QLatin1String("capturer")) {
    grant.grantType = SpkGrantType::capturer;
  } else {
    malformed("grantType", R"(must be "owner" or "capturer")");
  }
  grant.spkVersion = integer(required(value, "spkVersion"), "spkVersion");
  grant.createdAtMillis = integer(required(value, "createdAtMillis"), "createdAtMillis");
  if (const OrderedJson* revoked = member(value, "revokedAtMillis")) {
    grant.revokedAtMillis = integer(*revoked, "revokedAtMillis");
  }
  if (const OrderedJson* mac = member(value, "approvalMac")) grant.approvalMac = base64(*mac, "approvalMac");
  if (const OrderedJson* version = member(value, "anchorKeyVersion")) {
    grant.anchorKeyVersion = integer(*version, "anchorKeyVersion");
  }
  return grant;
}

OrderedJson capturerGrantRequestJson(const CapturerGrantRequest& request) {
  OrderedJson json = OrderedJson::object();
  if (request.approveGranteeUid) json["approveGranteeUid"] = utf8(*request.approveGranteeUid);
  if (request.approveCaptureDeviceId) json["approveCaptureDeviceId"] = utf8(*request.approveCaptureDeviceId);
  if (request.approveGrant) json["approveGrant"] = spkGrantToJson(*request.approveGrant);
  if (request.approveDeviceName) json["approveDeviceName"] = utf8(*request.approveDeviceName);
  if (request.revokeUid) json["revokeUid"] = utf8(*request.revokeUid);
  if (request.revokeDeviceId) json["revokeDeviceId"] = utf8(*request.revokeDeviceId);
  if (request.revokeServedDocs) json["revokeServedDocs"] = refsJson(*request.revokeServedDocs);
  if (!request.additionalRevokeDevices.isEmpty()) {
    json["additionalRevokeDevices"] = refsJson(request.additionalRevokeDevices);
  }
  if (!request.offeredAgain.isEmpty()) json["offeredAgain"] = refsJson(request.offeredAgain);
  OrderedJson reissued = OrderedJson::array();
  for (const SpkGrantReissueEntry& entry : request.reissuedGrants) {
    OrderedJson item{{"granteeUid", utf8(entry.granteeUid)},
                     {"captureDeviceId", utf8(entry.captureDeviceId)},
                     {"grant", spkGrantToJson(entry.grant)}};
    if (entry.deviceName) item["deviceName"] = utf8(*entry.deviceName);
    reissued.push_back(std::move(item));
  }
  json["reissuedGrants"] = std::move(reissued);
  return json;
}

CapturerGrantRequest readCapturerGrantRequest(const OrderedJson& value) {
  object(value, "request");
  CapturerGrantRequest request;
  request.approveGranteeUid = optionalText(value, "approveGranteeUid");
  request.approveCaptureDeviceId = optionalText(value, "approveCaptureDeviceId");
  if (const OrderedJson* grant = member(value, "approveGrant")) request.approveGrant = spkGrantFromJson(*grant);
  request.approveDeviceName = optionalText(value, "approveDeviceName");
  if (request.approveGrant && (!request.approveGranteeUid || !request.approveCaptureDeviceId)) {
    malformed("approveGrant", "needs the approved device's grantee uid and capture device id");
  }
  request.revokeUid = optionalText(value, "revokeUid");
  request.revokeDeviceId = optionalText(value, "revokeDeviceId");
  if (const OrderedJson* served = member(value, "revokeServedDocs")) {
    request.revokeServedDocs = refsOf(*served, "revokeServedDocs");
  }
  request.additionalRevokeDevices = optionalRefs(value, "additionalRevokeDevices");
  request.offeredAgain = optionalRefs(value, "offeredAgain");
  if (const OrderedJson* reissued = member(value, "reissuedGrants")) {
    for (const OrderedJson& item : array(*reissued, "reissuedGrants")) {
      object(item, "reissuedGrants");
      request.reissuedGrants.append({text(required(item, "granteeUid"), "granteeUid"),
                                     text(required(item, "captureDeviceId"), "captureDeviceId"),
                                     spkGrantFromJson(required(item, "grant")), optionalText(item, "deviceName")});
    }
  }
  return request;
}

std::optional<QString> grantRequestText(const OrderedJson& request, const char* key) {
  if (!request.is_object()) return std::nullopt;
  const OrderedJson* value = member(request, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

}  // namespace pv
