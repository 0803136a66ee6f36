#include "cloud/keys/enrollment/enrollment_qr.h"

#include <QDebug>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <charconv>
#include <string>

#include "core/error.h"

namespace pv {
namespace {

const QString kFingerprintPrefix = QStringLiteral("pennyvane-fp-v1");
const QString kEnrollV1Prefix = QStringLiteral("pennyvane-enroll-v1");
const QString kEnrollV2Prefix = QStringLiteral("pennyvane-enroll-v2");
const QString kCaptureInvitePrefix = QStringLiteral("pennyvane-capinvite-v1");
const QString kCaptureDevicePrefix = QStringLiteral("pennyvane-capdevice-v1");

// A field that cannot be read; its text names the fault, never the field.
struct FieldError {
  const char* what;
};

QString encoded(const QString& field) { return QString::fromLatin1(QUrl::toPercentEncoding(field)); }

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// A URI component's text: every %XX escape made its byte, each run of
// escapes read as UTF-8. Throws FieldError for a broken escape or bytes that
// are not UTF-8.
QString decoded(const QString& field) {
  if (!field.contains(QLatin1Char('%'))) return field;
  QString out;
  out.reserve(field.size());
  qsizetype i = 0;
  while (i < field.size()) {
    if (field[i] != QLatin1Char('%')) {
      out += field[i++];
      continue;
    }
    QByteArray bytes;
    while (i < field.size() && field[i] == QLatin1Char('%')) {
      const int high = i + 2 < field.size() ? hexValue(field[i + 1]) : -1;
      const int low = high >= 0 ? hexValue(field[i + 2]) : -1;
      if (low < 0) throw FieldError{"invalid percent escape"};
      bytes.append(static_cast<char>(high * 16 + low));
      i += 3;
    }
    // A byte order mark is text here, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) throw FieldError{"percent escapes that are not UTF-8"};
    out += text;
  }
  return out;
}

bool allDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

// "0" or digits without a leading zero.
bool canonicalDecimal(const QString& text) {
  return allDigits(text) && (text.size() == 1 || text[0] != QLatin1Char('0'));
}

// Digits of a non-negative integer that fits 64 bits; none otherwise.
std::optional<std::int64_t> nonNegativeInteger(const QString& text) {
  if (!allDigits(text)) return std::nullopt;
  const std::string digits = text.toStdString();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

EnrollmentQrMalformed malformed(const QString& reason) { return {reason}; }

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// An empty floor is none; else a non-negative integer, or the reason.
std::variant<std::optional<std::int64_t>, EnrollmentQrMalformed> floorOf(const QString& prefix,
                                                                        const QString& field) {
  if (field.isEmpty()) return std::optional<std::int64_t>();
  if (const std::optional<std::int64_t> floor = nonNegativeInteger(field)) return floor;
  return malformed(prefix + QStringLiteral(": floor ") + quoted(field) +
                   QStringLiteral(" is not a non-negative integer"));
}

bool lowercaseHex(const QString& text, qsizetype length) {
  if (text.size() != length) return false;
  for (const QChar c : text) {
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  }
  return true;
}

bool base64Url(const QString& text, qsizetype length) {
  if (text.size() != length) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                    u == '-';
    if (!ok) return false;
  }
  return true;
}

EnrollmentQrDecodeResult decodeEnrollV1(const QString& rest) {
  const QStringList fields = rest.split(QLatin1Char(':'));
  if (fields.size() < 4)
    return malformed(kEnrollV1Prefix + QStringLiteral(": expected 4 fields, got a different shape"));
  const QString deviceId = decoded(fields[0]);
  const QString fingerprint = decoded(fields[1]);
  const QString escrowFingerprint = decoded(fields[2]);
  const QString floorField = decoded(fields[3]);
  if (deviceId.isEmpty() || fingerprint.isEmpty())
    return malformed(kEnrollV1Prefix + QStringLiteral(": deviceId and fp are required"));
  auto floor = floorOf(kEnrollV1Prefix, floorField);
  if (auto* refused = std::get_if<EnrollmentQrMalformed>(&floor)) return std::move(*refused);
  DeviceEnrollmentPayload payload{fingerprint, std::nullopt, std::get<std::optional<std::int64_t>>(floor)};
  if (!escrowFingerprint.isEmpty()) payload.escrowFingerprint = escrowFingerprint;
  return EnrollmentQrDecoded{std::move(payload)};
}

EnrollmentQrDecodeResult decodeEnrollV2(const QString& rest) {
  const QStringList fields = rest.split(QLatin1Char(':'));
  if (fields.size() != 6) return malformed(kEnrollV2Prefix + QStringLiteral(": expected exactly 6 fields"));
  const QString deviceId = decoded(fields[0]);
  const QString fingerprint = decoded(fields[1]);
  const QString escrowFingerprint = decoded(fields[2]);
  if (!lowercaseHex(deviceId, 32)) return malformed(kEnrollV2Prefix + QStringLiteral(": A_id is not 32 lowercase hex"));
  if (fingerprint.isEmpty()) return malformed(kEnrollV2Prefix + QStringLiteral(": fp is required"));
  if (escrowFingerprint.isEmpty()) return malformed(kEnrollV2Prefix + QStringLiteral(": efp is required"));
  if (!canonicalDecimal(fields[3]))
    return malformed(kEnrollV2Prefix + QStringLiteral(": floor is not a non-negative integer"));
  if (!canonicalDecimal(fields[4]) || fields[4] == QLatin1String("0"))
    return malformed(kEnrollV2Prefix + QStringLiteral(": version is not an integer of at least 1"));
  if (fields[4] != QLatin1String("1")) return malformed(kEnrollV2Prefix + QStringLiteral(": unsupported version"));
  if (!base64Url(fields[5], 22))
    return malformed(kEnrollV2Prefix + QStringLiteral(": S is not 22 base64url characters"));
  return EnrollmentQrDecoded{DeviceEnrollmentV2Payload{}};
}

EnrollmentQrDecodeResult decodeCaptureInvite(const QString& rest) {
  const QStringList fields = rest.split(QLatin1Char(':'));
  if (fields.size() < 3)
    return malformed(kCaptureInvitePrefix + QStringLiteral(": expected at least 3 fields, got a different shape"));
  const QString ownerUid = decoded(fields[0]);
  const QString floorField = decoded(fields[1]);
  const QString handoff = decoded(fields[2]);
  if (ownerUid.isEmpty() || handoff.isEmpty())
    return malformed(kCaptureInvitePrefix + QStringLiteral(": ownerUid and handoff are required"));
  auto floor = floorOf(kCaptureInvitePrefix, floorField);
  if (auto* refused = std::get_if<EnrollmentQrMalformed>(&floor)) return std::move(*refused);
  if (fields.size() > 3) (void)decoded(fields[3]);
  return EnrollmentQrDecoded{CaptureInvitePayload{}};
}

EnrollmentQrDecodeResult decodeCaptureDevice(const QString& rest) {
  const QStringList fields = rest.split(QLatin1Char(':'));
  if (fields.size() < 2)
    return malformed(kCaptureDevicePrefix + QStringLiteral(": expected 2 fields, got a different shape"));
  const QString fingerprint = decoded(fields[0]);
  const QString deviceCode = decoded(fields[1]);
  if (fingerprint.isEmpty() || deviceCode.isEmpty())
    return malformed(kCaptureDevicePrefix + QStringLiteral(": fp and deviceCode are required"));
  return EnrollmentQrDecoded{CaptureDevicePayload{deviceCode, fingerprint}};
}

void requireNotEmpty(const char* field, const QString& value) {
  if (value.isEmpty()) throw ArgumentError(field, "must not be empty");
}

QString floorText(std::optional<std::int64_t> floor) {
  if (!floor) return {};
  if (*floor < 0) throw ArgumentValueError("documentsFloor", "must not be negative", std::to_string(*floor));
  return QString::number(*floor);
}

}  // namespace

QDebug operator<<(QDebug debug, const EnrollmentQrMalformed& malformed) {
  const QDebugStateSaver saver(debug);
  debug.nospace() << "EnrollmentQrMalformed(" << malformed.reason.size() << " characters)";
  return debug;
}

QString encodeDeviceEnrollmentQr(const QString& deviceId, const std::optional<QString>& escrowFingerprint,
                                 std::optional<std::int64_t> documentsFloor, const QString& fingerprint) {
  requireNotEmpty("deviceId", deviceId);
  requireNotEmpty("fp", fingerprint);
  return kEnrollV1Prefix + QLatin1Char(':') + encoded(deviceId) + QLatin1Char(':') + encoded(fingerprint) +
         QLatin1Char(':') + encoded(escrowFingerprint.value_or(QString())) + QLatin1Char(':') +
         floorText(documentsFloor);
}

QString encodeCaptureInviteQr(std::optional<std::int64_t> documentsFloor, const QString& handoff,
                              const std::optional<QString>& joinInvite, const QString& ownerUid) {
  requireNotEmpty("ownerUid", ownerUid);
  requireNotEmpty("handoff", handoff);
  return kCaptureInvitePrefix + QLatin1Char(':') + encoded(ownerUid) + QLatin1Char(':') + floorText(documentsFloor) +
         QLatin1Char(':') + encoded(handoff) + QLatin1Char(':') + encoded(joinInvite.value_or(QString()));
}

EnrollmentQrDecodeResult decodeEnrollmentQr(const QString& scanned) {
  const qsizetype colon = scanned.indexOf(QLatin1Char(':'));
  if (colon < 0) return malformed(QStringLiteral("no \"<prefix>:\" found in ") + quoted(scanned));
  const QString prefix = scanned.first(colon);
  const QString rest = scanned.sliced(colon + 1);
  try {
    if (prefix == kFingerprintPrefix) {
      if (rest.isEmpty()) return malformed(kFingerprintPrefix + QStringLiteral(": empty fp"));
      return EnrollmentQrDecoded{DeviceFingerprintPayload{rest}};
    }
    if (prefix == kEnrollV1Prefix) return decodeEnrollV1(rest);
    if (prefix == kEnrollV2Prefix) return decodeEnrollV2(rest);
    if (prefix == kCaptureInvitePrefix) return decodeCaptureInvite(rest);
    if (prefix == kCaptureDevicePrefix) return decodeCaptureDevice(rest);
  } catch (const FieldError& e) {
    return malformed(QStringLiteral("could not decode: ") + QLatin1String(e.what));
  }
  return malformed(QStringLiteral("unknown prefix ") + quoted(prefix));
}

}  // namespace pv
