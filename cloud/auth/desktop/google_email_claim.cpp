#include "cloud/auth/desktop/google_email_claim.h"

#include <QByteArray>
#include <QStringConverter>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace pv {

std::optional<QString> googleEmailClaimOf(const QString& idToken) {
  const QStringList parts = idToken.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || parts[1].size() % 4 == 1) return std::nullopt;
  for (const QChar c : parts[1]) {
    if (c.unicode() > 0x7f) return std::nullopt;
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString payload = utf8.decode(decoded.decoded);
  if (utf8.hasError()) return std::nullopt;
  const nlohmann::json claims = parseJson(payload.toStdString());
  if (!claims.is_object()) return std::nullopt;
  const auto email = claims.find("email");
  if (email == claims.end() || !email->is_string() || email->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return QString::fromStdString(email->get<std::string>());
}

}  // namespace pv
