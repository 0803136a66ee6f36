#include "cloud/blobs/capturer_device_code.h"

#include <QStringDecoder>

namespace pv {
namespace {

constexpr qsizetype kDevicePubKeyBytes = 32;

std::optional<QByteArray> strictBase64(QStringView text) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  // toLatin1 maps what Latin-1 cannot hold to '?', which Base64 refuses.
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QByteArray> keyOf(QStringView text) {
  std::optional<QByteArray> key = strictBase64(text);
  if (!key || key->size() != kDevicePubKeyBytes) return std::nullopt;
  return key;
}

}  // namespace

std::optional<CapturerDeviceCode> CapturerDeviceCode::tryDecode(const QString& text) {
  const QString trimmed = text.trimmed();
  const QLatin1StringView v2("pennyvane-cap-v2:");
  const QLatin1StringView v1("pennyvane-cap-v1:");
  const bool second = trimmed.startsWith(v2);
  if (!second && !trimmed.startsWith(v1)) return std::nullopt;
  const QStringView rest = QStringView(trimmed).mid(second ? v2.size() : v1.size());
  const qsizetype uidEnd = rest.indexOf(u':');
  if (uidEnd <= 0) return std::nullopt;
  CapturerDeviceCode code;
  code.granteeUid = rest.left(uidEnd).toString();
  QStringView keyText = rest.mid(uidEnd + 1);
  if (second) {
    const qsizetype nameEnd = keyText.indexOf(u':');
    if (nameEnd < 0) return std::nullopt;
    const std::optional<QByteArray> nameBytes = strictBase64(keyText.left(nameEnd));
    if (!nameBytes) return std::nullopt;
    code.suggestedName = strictUtf8(*nameBytes);
    if (!code.suggestedName) return std::nullopt;
    keyText = keyText.mid(nameEnd + 1);
  }
  std::optional<QByteArray> key = keyOf(keyText);
  if (!key) return std::nullopt;
  code.devicePubKey = std::move(*key);
  return code;
}

}  // namespace pv
