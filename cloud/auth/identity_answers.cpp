#include "cloud/auth/identity_answers.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

#include "core/json_text.h"

namespace pv {
namespace {

using nlohmann::json;

json parse(const QByteArray& body) {
  return parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

std::optional<QString> text(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> nonEmptyText(const json& object, const char* name) {
  std::optional<QString> value = text(object, name);
  if (value && value->isEmpty()) return std::nullopt;
  return value;
}

bool flag(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Seconds given as text ("3600") or as a number; none unless positive.
std::optional<qint64> seconds(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  qint64 value = 0;
  if (found->is_string()) {
    bool ok = false;
    value = QString::fromStdString(found->get<std::string>()).toLongLong(&ok);
    if (!ok) return std::nullopt;
  } else if (found->is_number_integer()) {
    value = found->get<qint64>();
  } else {
    return std::nullopt;
  }
  if (value <= 0) return std::nullopt;
  return value;
}

std::optional<IdentityTokens> tokens(const json& answer, const char* uid, const char* idToken,
                                     const char* refreshToken, const char* expiresIn) {
  if (!answer.is_object()) return std::nullopt;
  IdentityTokens read;
  const std::optional<QString> user = nonEmptyText(answer, uid);
  const std::optional<QString> id = nonEmptyText(answer, idToken);
  const std::optional<QString> refresh = nonEmptyText(answer, refreshToken);
  const std::optional<qint64> lifetime = seconds(answer, expiresIn);
  if (!user || !id || !refresh || !lifetime) return std::nullopt;
  read.uid = *user;
  read.email = nonEmptyText(answer, "email");
  read.idToken = *id;
  read.refreshToken = *refresh;
  read.expiresInSeconds = *lifetime;
  return read;
}

// An RFC 3339 time in UTC with any number of second's digits
// ("2026-03-04T09:00:00.250600Z"), rounded to whole milliseconds.
QDateTime utcTime(const json& object, const char* name) {
  const std::optional<QString> value = text(object, name);
  if (!value) return {};
  static const QRegularExpression form(
      QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?Z$)"));
  const QRegularExpressionMatch match = form.match(*value);
  if (!match.hasMatch()) return {};
  const QDate day = QDate::fromString(match.captured(1).left(10), Qt::ISODate);
  const QTime clock = QTime::fromString(match.captured(1).mid(11), Qt::ISODate);
  if (!day.isValid() || !clock.isValid()) return {};
  QDateTime time(day, clock, Qt::UTC);
  const QString fraction = match.captured(2);
  if (!fraction.isEmpty()) {
    const qint64 nanos = fraction.leftJustified(9, QLatin1Char('0')).toLongLong();
    time = time.addMSecs((nanos + 500'000) / 1'000'000);
  }
  return time;
}

QList<IdentityFactor> factorsOf(const json& object) {
  QList<IdentityFactor> factors;
  const auto found = object.find("mfaInfo");
  if (found == object.end() || !found->is_array()) return factors;
  for (const json& entry : *found) {
    if (!entry.is_object()) continue;
    const std::optional<QString> id = nonEmptyText(entry, "mfaEnrollmentId");
    if (!id) continue;
    IdentityFactor factor;
    factor.enrollmentId = *id;
    factor.displayName = text(entry, "displayName").value_or(QString());
    factor.enrolledAt = utcTime(entry, "enrolledAt");
    factor.phone = entry.contains("phoneInfo");
    factors << factor;
  }
  return factors;
}

std::shared_ptr<const SecretBytes> wiped(const std::string& value) {
  return std::make_shared<const SecretBytes>(
      SecretBytes::copyOf(QByteArrayView(value.data(), static_cast<qsizetype>(value.size()))));
}

}  // namespace

QString identityErrorCode(const QString& serviceName) {
  static const QHash<QString, QString> codes = {
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("PASSWORD_DOES_NOT_MEET_REQUIREMENTS"), QStringLiteral("password-does-not-meet-requirements")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("USER_MISMATCH"), QStringLiteral("user-mismatch")},
      {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      // A revoked or unknown refresh token is refused like an expired one.
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("internal-error")},
      {QStringLiteral("INVALID_GRANT_TYPE"), QStringLiteral("internal-error")},
      {QStringLiteral("API_KEY_INVALID"), QStringLiteral("invalid-api-key")},
      // Second factors.
      {QStringLiteral("INVALID_MFA_PENDING_CREDENTIAL"), QStringLiteral("invalid-multi-factor-session")},
      {QStringLiteral("MISSING_MFA_PENDING_CREDENTIAL"), QStringLiteral("missing-multi-factor-session")},
      {QStringLiteral("INVALID_SESSION_INFO"), QStringLiteral("invalid-multi-factor-session")},
      {QStringLiteral("SESSION_EXPIRED"), QStringLiteral("second-factor-session-expired")},
      {QStringLiteral("INVALID_CODE"), QStringLiteral("invalid-verification-code")},
      {QStringLiteral("MISSING_MFA_ENROLLMENT_ID"), QStringLiteral("missing-multi-factor-info")},
      {QStringLiteral("MFA_ENROLLMENT_NOT_FOUND"), QStringLiteral("multi-factor-info-not-found")},
      {QStringLiteral("SECOND_FACTOR_EXISTS"), QStringLiteral("second-factor-already-in-use")},
      {QStringLiteral("SECOND_FACTOR_LIMIT_EXCEEDED"), QStringLiteral("maximum-second-factor-count-exceeded")},
      {QStringLiteral("UNSUPPORTED_FIRST_FACTOR"), QStringLiteral("unsupported-first-factor")},
      {QStringLiteral("UNVERIFIED_EMAIL"), QStringLiteral("unverified-email")},
  };
  return codes.value(serviceName, QStringLiteral("unknown"));
}

std::optional<QString> identityErrorName(const QByteArray& body) {
  const json answer = parse(body);
  if (!answer.is_object()) return std::nullopt;
  const auto error = answer.find("error");
  if (error == answer.end() || !error->is_object()) return std::nullopt;
  // The key check names itself in the details, not in the message.
  if (const auto details = error->find("details"); details != error->end() && details->is_array()) {
    for (const json& detail : *details) {
      if (detail.is_object() && text(detail, "reason") == QStringLiteral("API_KEY_INVALID")) {
        return QStringLiteral("API_KEY_INVALID");
      }
    }
  }
  const std::optional<QString> message = text(*error, "message");
  if (!message) return std::nullopt;
  // "WEAK_PASSWORD : Password should be at least 6 characters"
  const QString name = message->section(QLatin1Char(':'), 0, 0).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

bool isSessionRefusal(const QString& code) {
  return code == QStringLiteral("user-token-expired") || code == QStringLiteral("user-disabled") ||
         code == QStringLiteral("user-not-found");
}

IdentityServiceError identityErrorOf(int status, const QByteArray& body) {
  const std::optional<QString> name = identityErrorName(body);
  return {name ? identityErrorCode(*name) : QStringLiteral("unknown"), status};
}

std::optional<IdentityTokens> readSignInAnswer(const QByteArray& body) {
  return tokens(parse(body), "localId", "idToken", "refreshToken", "expiresIn");
}

bool needsConfirmation(const QByteArray& body) {
  const json answer = parse(body);
  return answer.is_object() && flag(answer, "needConfirmation");
}

std::optional<IdentityTokens> readRefreshAnswer(const QByteArray& body) {
  return tokens(parse(body), "user_id", "id_token", "refresh_token", "expires_in");
}

std::optional<IdentityUser> readLookupAnswer(const QByteArray& body) {
  const json answer = parse(body);
  if (!answer.is_object()) return std::nullopt;
  const auto users = answer.find("users");
  if (users == answer.end() || !users->is_array() || users->size() != 1 || !(*users)[0].is_object()) {
    return std::nullopt;
  }
  const json& user = (*users)[0];
  IdentityUser read;
  const std::optional<QString> uid = nonEmptyText(user, "localId");
  if (!uid) return std::nullopt;
  read.uid = *uid;
  read.email = nonEmptyText(user, "email");
  read.emailVerified = flag(user, "emailVerified");
  if (const auto providers = user.find("providerUserInfo"); providers != user.end() && providers->is_array()) {
    for (const json& provider : *providers) {
      if (!provider.is_object()) continue;
      const std::optional<QString> id = nonEmptyText(provider, "providerId");
      if (id && !read.providerIds.contains(*id)) read.providerIds << *id;
    }
  }
  read.factors = factorsOf(user);
  return read;
}

std::optional<PendingSecondFactor> readPendingSecondFactor(const QByteArray& body) {
  const json answer = parse(body);
  if (!answer.is_object()) return std::nullopt;
  const std::optional<QString> pending = nonEmptyText(answer, "mfaPendingCredential");
  if (!pending) return std::nullopt;
  return PendingSecondFactor{*pending, factorsOf(answer)};
}

std::optional<IdentityTokens> readSecondFactorTokens(const QByteArray& body, qint64 nowSeconds) {
  const json answer = parse(body);
  if (!answer.is_object()) return std::nullopt;
  const std::optional<QString> idToken = nonEmptyText(answer, "idToken");
  const std::optional<QString> refreshToken = nonEmptyText(answer, "refreshToken");
  if (!idToken || !refreshToken) return std::nullopt;
  const std::optional<IdTokenClaims> claims = readIdTokenClaims(*idToken);
  if (!claims || !claims->expiresAt || *claims->expiresAt <= nowSeconds) return std::nullopt;
  IdentityTokens read;
  read.uid = claims->uid;
  read.email = claims->email;
  read.idToken = *idToken;
  read.refreshToken = *refreshToken;
  read.expiresInSeconds = *claims->expiresAt - nowSeconds;
  return read;
}

std::optional<TotpSecret> readTotpSecret(const QByteArray& body) {
  const json answer = parse(body);
  if (!answer.is_object()) return std::nullopt;
  const auto info = answer.find("totpSessionInfo");
  if (info == answer.end() || !info->is_object()) return std::nullopt;
  const auto key = info->find("sharedSecretKey");
  const auto session = info->find("sessionInfo");
  if (key == info->end() || !key->is_string() || session == info->end() || !session->is_string()) return std::nullopt;
  const std::string& keyText = key->get_ref<const std::string&>();
  const std::string& sessionText = session->get_ref<const std::string&>();
  // Base32 letters and digits only: the key goes into a URL as it is.
  const bool base32 = !keyText.empty() && std::all_of(keyText.begin(), keyText.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7');
  });
  if (!base32 || sessionText.empty()) return std::nullopt;
  TotpSecret read;
  read.secretKey = wiped(keyText);
  read.session = wiped(sessionText);
  const auto number = [&](const char* name, int fallback) {
    const auto found = info->find(name);
    if (found == info->end() || !found->is_number_integer()) return fallback;
    const auto value = found->get<std::int64_t>();
    return value > 0 && value <= 3600 ? static_cast<int>(value) : fallback;
  };
  read.codeLength = number("verificationCodeLength", 6);
  read.periodSeconds = number("periodSec", 30);
  if (const std::optional<QString> algorithm = nonEmptyText(*info, "hashingAlgorithm")) {
    static const QRegularExpression plain(QStringLiteral("^[A-Z0-9]{1,16}$"));
    if (plain.match(*algorithm).hasMatch()) read.hashingAlgorithm = *algorithm;
  }
  if (const QDateTime deadline = utcTime(*info, "finalizeEnrollmentTime"); deadline.isValid()) read.deadline = deadline;
  return read;
}

SecretBytes totpProvisioningUrl(const TotpSecret& secret, const QString& accountName, const QString& issuer) {
  const QByteArray label = QUrl::toPercentEncoding(issuer) + ':' + QUrl::toPercentEncoding(accountName);
  const QByteArray rest = "&issuer=" + QUrl::toPercentEncoding(issuer) + "&algorithm=" +
                          QUrl::toPercentEncoding(secret.hashingAlgorithm) +
                          "&digits=" + QByteArray::number(secret.codeLength) +
                          "&period=" + QByteArray::number(secret.periodSeconds);
  const QByteArrayView key = secret.secretKey ? secret.secretKey->view() : QByteArrayView();
  const QByteArrayView head = "otpauth://totp/";
  const QByteArrayView query = "?secret=";
  SecretBytes url(static_cast<std::size_t>(head.size() + label.size() + query.size() + key.size() + rest.size()));
  char* out = reinterpret_cast<char*>(url.data());
  for (const QByteArrayView part : {head, QByteArrayView(label), query, key, QByteArrayView(rest)}) {
    out = std::copy(part.begin(), part.end(), out);
  }
  return url;
}

std::optional<IdTokenClaims> readIdTokenClaims(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const json claims = parse(*decoded);
  if (!claims.is_object()) return std::nullopt;
  IdTokenClaims read;
  std::optional<QString> uid = nonEmptyText(claims, "user_id");
  if (!uid) uid = nonEmptyText(claims, "sub");
  if (!uid) return std::nullopt;
  read.uid = *uid;
  read.email = nonEmptyText(claims, "email");
  read.emailVerified = flag(claims, "email_verified");
  read.expiresAt = seconds(claims, "exp");
  if (const auto firebase = claims.find("firebase"); firebase != claims.end() && firebase->is_object()) {
    read.signInProvider = nonEmptyText(*firebase, "sign_in_provider");
  }
  return read;
}

}  // namespace pv
