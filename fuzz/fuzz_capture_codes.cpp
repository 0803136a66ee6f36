// Capture device codes as pasted or scanned, and the grant request an
// approval or revoke keeps in its pending marker, with the grants inside it.
// A code gives a value or none, never a failure; one that decodes has a uid
// without ":" and a 32-byte key, and its text written again decodes to it.
// A request or grant fails only with CapturerGrantRequestFormatError; one
// that reads writes a text that reads back to the same. Header byte 2's
// flag 1 reads the text as JSON for the request and grant readers; 0x10
// reads it as UTF-16.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "cloud/blobs/capturer_device_code.h"
#include "cloud/blobs/capturer_grant_request.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

void checkCode(const QString& text) {
  const std::optional<pv::CapturerDeviceCode> code = pv::CapturerDeviceCode::tryDecode(text);
  if (!code) return;
  check(!code->granteeUid.isEmpty() && !code->granteeUid.contains(QLatin1Char(':')), "a code with a bad uid", text);
  check(code->devicePubKey.size() == 32, "a code with a key of another length", text);
  const QString key = QString::fromLatin1(code->devicePubKey.toBase64());
  const QString written = code->suggestedName
                              ? "pennyvane-cap-v2:" + code->granteeUid + ":" +
                                    QString::fromLatin1(code->suggestedName->toUtf8().toBase64()) + ":" + key
                              : "pennyvane-cap-v1:" + code->granteeUid + ":" + key;
  check(pv::CapturerDeviceCode::tryDecode(written) == code, "a written code reads back otherwise", written);
}

void checkRequest(const pv::OrderedJson& json, const QString& shown) {
  try {
    const pv::SpkGrant grant = pv::spkGrantFromJson(json);
    check(pv::spkGrantFromJson(pv::parseOrderedJson(pv::dumpJson(pv::spkGrantToJson(grant)))) == grant,
          "a grant that does not read back", shown);
  } catch (const pv::CapturerGrantRequestFormatError&) {
  }
  pv::CapturerGrantRequest request;
  try {
    request = pv::readCapturerGrantRequest(json);
  } catch (const pv::CapturerGrantRequestFormatError&) {
    return;
  }
  const std::string written = pv::dumpJson(pv::capturerGrantRequestJson(request), -1, pv::JsonBadUtf8::Replace);
  const std::string again =
      pv::dumpJson(pv::capturerGrantRequestJson(pv::readCapturerGrantRequest(pv::parseOrderedJson(written))), -1,
                   pv::JsonBadUtf8::Replace);
  check(written == again, "a request that does not read back", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    checkCode(in.text);
    if (!in.flag(1)) return;
    const pv::OrderedJson json =
        pv::parseOrderedJson(std::string_view(in.bytes.constData(), static_cast<std::size_t>(in.bytes.size())));
    if (!json.is_discarded()) checkRequest(json, QString::fromLatin1(in.bytes.left(200).toHex()));
  });
  return 0;
}
