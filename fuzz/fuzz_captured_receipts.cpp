// The decrypted rows of captured receipts, which capture devices outside
// this computer write: the shown fields (a merchant or currency that is not
// text refuses the row, anything else is read or left empty), the row's
// capture device id and the photo reference (none, or one inside its
// bounds whose Base64 fields write back to their texts). The whole input is
// the row's JSON text; fuzz_support.h's header is not used.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "cloud/blobs/captured_receipts_reader.h"
#include "core/json_text.h"
#include "core/local_day.h"
#include "fuzz/fuzz_support.h"

namespace {

bool textOrAbsent(const pv::OrderedJson& row, const char* key) {
  const auto found = row.find(key);
  return found == row.end() || found->is_null() || found->is_string();
}

QString base64Text(const pv::OrderedJson& row, const char* key) {
  return QString::fromStdString(row.at(key).get<std::string>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    static const pv::ZoneComputerClock clock(QTimeZone::utc());
    const pv::OrderedJson row = pv::parseOrderedJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (row.is_discarded()) return;
    const bool object = row.is_object();

    const std::optional<pv::CapturedRowFields> fields = pv::capturedRowFields(row, clock);
    const bool wellTyped = !object || (textOrAbsent(row, "merchant") && textOrAbsent(row, "captured_currency"));
    pv::fuzz::check(fields.has_value() == wellTyped, "a row is refused exactly for a mistyped merchant or currency");
    if (fields && fields->capturedDate) pv::fuzz::check(fields->capturedDate->isValid(), "a captured date is a day");

    const std::optional<std::optional<QString>> deviceId = pv::capturedRowDeviceId(row);
    pv::fuzz::check(deviceId.has_value() == (!object || textOrAbsent(row, "captureDeviceId")),
                    "a device id is refused exactly when it is not text");

    const std::optional<pv::BlobRef> ref = pv::capturePhotoRefFromRow(row);
    if (!ref) return;
    static const QRegularExpression blobIdPattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    pv::fuzz::check(blobIdPattern.match(ref->blobId).hasMatch(), "the blob id keeps its pattern");
    pv::fuzz::check(ref->contentLength >= 0 && ref->contentLength <= pv::kCapturePhotoMaxContentLength,
                    "the content length is inside its bounds");
    const auto same = [&](const QByteArray& bytes, const char* key) {
      return QByteArray::fromBase64(bytes.toBase64()) == bytes &&
             QByteArray::fromBase64(base64Text(row, key).toLatin1()) == bytes;
    };
    pv::fuzz::check(same(ref->wrapNonce, "blob_wrap_nonce") && same(ref->wrappedKey, "blob_wrapped_key") &&
                        same(ref->baseNonce, "blob_base_nonce"),
                    "the decoded bytes are those of the Base64 texts");
  });
  return 0;
}
