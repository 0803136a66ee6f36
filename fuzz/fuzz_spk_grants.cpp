// The partition key grant readers: a grantee object of an escrow's list and
// a capture device's grant document as the cloud store gives it. The input
// is JSON text; its first byte, when even, reads it as a grantee, else as
// a document's fields. A grantee fails only with SpkGranteeFormatError and
// one that reads writes an object that reads back equal. A grant document
// fails only with CloudDocumentShapeError; one that reads gives a grant of
// a known type whose body carries the optional keys exactly where the
// grant has them.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/spk_grant_wire.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

void checkGrantee(const pv::OrderedJson& json, const QString& shown) {
  pv::SpkEscrowGrantee grantee;
  try {
    grantee = pv::spkEscrowGranteeFromWireJson(json);
  } catch (const pv::SpkGranteeFormatError&) {
    return;
  }
  check(pv::spkEscrowGranteeFromWireJson(pv::spkEscrowGranteeToWireJson(grantee)) == grantee,
        "a grantee that does not read back", shown);
}

void checkGrantDocument(const pv::FirestoreFields& fields, const QString& shown) {
  pv::SpkGrantEntry entry;
  try {
    entry = pv::spkGrantEntryFromFields(QStringLiteral("g"), QStringLiteral("D"), fields);
  } catch (const pv::CloudDocumentShapeError&) {
    return;
  }
  check(entry.grant.grantType == pv::SpkGrantType::owner || entry.grant.grantType == pv::SpkGrantType::capturer,
        "a grant of an unknown type", shown);
  const pv::OrderedJson body = pv::parseOrderedJson(
      pv::spkGrantCreateBody({QStringLiteral("o"), QStringLiteral("d"), QStringLiteral("p")}, entry.granteeUid,
                             entry.captureDeviceId, entry.grant, entry.deviceName)
          .toStdString());
  check(body.is_object(), "a grant body that is no JSON object", shown);
  check(body.contains("approvalMac") == entry.grant.approvalMac.has_value(), "approvalMac out of step", shown);
  check(body.contains("anchorKeyVersion") == entry.grant.anchorKeyVersion.has_value(),
        "anchorKeyVersion out of step", shown);
  check(body.contains("deviceName") == entry.deviceName.has_value(), "deviceName out of step", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    const pv::OrderedJson json = pv::parseOrderedJson(std::string_view(bytes.constData(), size));
    if (json.is_discarded()) return;
    if (size > 0 && data[0] % 2 == 0) {
      checkGrantee(json, shown);
    } else if (json.is_object()) {
      checkGrantDocument(pv::decodeFields(json), shown);
    }
  });
  return 0;
}
