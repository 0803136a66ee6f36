// Scanned and typed codes: any text as an enrolment QR text, as a recovery
// code of 15 and of 32 bytes, and as a typed twelve-word code. The QR reader
// never throws and gives a reason for every refusal; the four fields an
// enroll-v1 writer takes read back unchanged from its text. A recovery code
// decodes only when its checksum holds, and then encodes to its own
// normalised text. Word-code normalising and completing are idempotent, and
// a completed code matches the text it came from. Header byte 2's 0x10 bit
// reads the text as UTF-16; its other bytes are not used.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/words/bip39_words.h"
#include "cloud/keys/words/word_code.h"
#include "core/crypto/recovery_code.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

void checkQr(const QString& text) {
  const pv::EnrollmentQrDecodeResult result = pv::decodeEnrollmentQr(text);
  if (const auto* refused = std::get_if<pv::EnrollmentQrMalformed>(&result)) {
    check(!refused->reason.isEmpty(), "a refusal without a reason", text);
    return;
  }
  const auto& payload = std::get<pv::EnrollmentQrDecoded>(result).payload;
  if (const auto* enrollment = std::get_if<pv::DeviceEnrollmentPayload>(&payload)) {
    check(!enrollment->fingerprint.isEmpty(), "an enrolment without a fingerprint", text);
    check(!enrollment->documentsFloor || *enrollment->documentsFloor >= 0, "a negative floor", text);
  }
  if (const auto* device = std::get_if<pv::CaptureDevicePayload>(&payload)) {
    check(!device->fingerprint.isEmpty() && !device->captureDeviceCode.isEmpty(), "a capture device with a gap",
          text);
  }
}

// The text cut at its first three "|" into device id, fingerprint, escrow
// fingerprint and floor digits, written and read back.
void checkEnrollmentRoundTrip(const QString& text) {
  if (!QStringView(text).isValidUtf16()) return;  // a lone surrogate has no UTF-8
  const QStringList parts = text.split(QLatin1Char('|'));
  if (parts.size() < 3 || parts[0].isEmpty() || parts[1].isEmpty()) return;
  std::optional<std::int64_t> floor;
  if (parts.size() > 3) floor = parts[3].size() % 1000;
  std::optional<QString> escrow;
  if (!parts[2].isEmpty()) escrow = parts[2];
  const QString written = pv::encodeDeviceEnrollmentQr(parts[0], escrow, floor, parts[1]);
  const pv::EnrollmentQrDecodeResult result = pv::decodeEnrollmentQr(written);
  const auto* decoded = std::get_if<pv::EnrollmentQrDecoded>(&result);
  check(decoded != nullptr, "a written enrolment text does not read", written);
  check(std::get<pv::DeviceEnrollmentPayload>(decoded->payload) ==
            pv::DeviceEnrollmentPayload{parts[1], escrow, floor},
        "a written enrolment text reads back otherwise", written);
}

void checkRecoveryCode(const QString& text, qsizetype bytes) {
  const std::optional<QByteArray> decoded = pv::decodeRecoveryCode(text, bytes);
  const bool checksum = pv::recoveryCodeChecksumValid(text, bytes);
  if (!decoded) return;
  check(checksum, "a code decoded without a valid checksum", text);
  check(decoded->size() == bytes, "a code decoded to another length", text);
  check(pv::normalizeRecoveryCode(pv::encodeRecoveryCode(*decoded)) == pv::normalizeRecoveryCode(text),
        "a decoded code encodes to another text", text);
}

void checkWordCode(const QString& text) {
  const QString normal = pv::normalizeWordCode(text);
  check(pv::normalizeWordCode(normal) == normal, "normalising twice changes the code", text);
  check(!normal.startsWith(QLatin1Char(' ')) && !normal.endsWith(QLatin1Char(' ')) &&
            !normal.contains(QLatin1String("  ")),
        "a normalised code with stray spaces", text);
  for (const QChar c : normal) {
    check(c == QLatin1Char(' ') || (c >= QLatin1Char('a') && c <= QLatin1Char('z')),
          "a normalised code with a character outside a to z", text);
  }
  const QString completed = pv::completeWordCode(normal);
  check(pv::completeWordCode(completed) == completed, "completing twice changes the code", text);
  check(completed.count(QLatin1Char(' ')) == normal.count(QLatin1Char(' ')), "completing changed the words", text);
  check(pv::wordCodesMatch(completed, text), "a code does not match its own completion", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    checkQr(in.text);
    checkEnrollmentRoundTrip(in.text);
    checkRecoveryCode(in.text, 15);
    checkRecoveryCode(in.text, 32);
    checkWordCode(in.text);
  });
  return 0;
}
