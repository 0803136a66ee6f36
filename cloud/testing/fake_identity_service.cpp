#include "cloud/testing/fake_identity_service.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <random>

namespace pv::testing {
namespace {

using nlohmann::json;

std::string base64Url(const std::string& bytes) {
  return QByteArray::fromStdString(bytes)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

std::string randomText(std::size_t bytes) {
  static std::mt19937_64 random{std::random_device{}()};
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(random() & 0xff));
  return base64Url(out);
}

void answer(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=UTF-8");
}

// The service's error body: the name is its whole message.
void refuse(httplib::Response& response, int status, const std::string& name) {
  const char* kind = status == 400 ? "INVALID_ARGUMENT" : status == 403 ? "PERMISSION_DENIED" : "UNKNOWN";
  answer(response, status,
         {{"error",
           {{"code", status},
            {"message", name},
            {"errors", json::array({{{"message", name}, {"domain", "global"}, {"reason", "invalid"}}})},
            {"status", kind}}}});
}

void refuseKey(httplib::Response& response) {
  const std::string message = "API key not valid. Please pass a valid API key.";
  answer(response, 400,
         {{"error",
           {{"code", 400},
            {"message", message},
            {"errors", json::array({{{"message", message}, {"domain", "global"}, {"reason", "badRequest"}}})},
            {"status", "INVALID_ARGUMENT"},
            {"details", json::array({{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                                      {"reason", "API_KEY_INVALID"},
                                      {"domain", "googleapis.com"}}})}}}});
}

std::string text(const json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string randomBytes(std::size_t count) {
  static std::mt19937_64 random{std::random_device{}()};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(random() & 0xff));
  return out;
}

// RFC 4648 base32 without padding, as authenticator apps take keys.
std::string base32(const std::string& bytes) {
  static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 5) {
      out.push_back(alphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  if (bits > 0) out.push_back(alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

// RFC 3339 in UTC, with a fixed fraction of microseconds.
std::string rfc3339(std::int64_t unixSeconds, const char* fraction) {
  return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() +
         fraction + "Z";
}

json factorInfo(const FakeIdentityService::Factor& factor) {
  json info = {{"mfaEnrollmentId", factor.enrollmentId},
               {"displayName", factor.displayName},
               {"enrolledAt", factor.enrolledAt}};
  if (!factor.phoneNumber.empty()) {
    info["phoneInfo"] = factor.phoneNumber;
  } else {
    info["totpInfo"] = json::object();
  }
  return info;
}

}  // namespace

FakeIdentityService::FakeIdentityService(std::string apiKey, int port)
    : apiKey_(std::move(apiKey)), server_(std::make_unique<httplib::Server>()) {
  route("/v1/accounts:signInWithPassword",
        [this](const httplib::Request& request, httplib::Response& response) { signInWithPassword(request, response); });
  route("/v1/accounts:lookup",
        [this](const httplib::Request& request, httplib::Response& response) { lookup(request, response); });
  route("/v1/token", [this](const httplib::Request& request, httplib::Response& response) { refresh(request, response); });
  route("/v1/accounts:signUp",
        [this](const httplib::Request& request, httplib::Response& response) { signUp(request, response); });
  route("/v1/accounts:update",
        [this](const httplib::Request& request, httplib::Response& response) { update(request, response); });
  route("/v1/accounts:sendOobCode",
        [this](const httplib::Request& request, httplib::Response& response) { sendOobCode(request, response); });
  route("/v1/accounts:delete",
        [this](const httplib::Request& request, httplib::Response& response) { deleteAccountCall(request, response); });
  route("/v1/accounts:signInWithIdp",
        [this](const httplib::Request& request, httplib::Response& response) { signInWithIdp(request, response); });
  route("/v2/accounts/mfaSignIn:finalize", [this](const httplib::Request& request, httplib::Response& response) {
    finishSecondFactorSignIn(request, response);
  });
  route("/v2/accounts/mfaEnrollment:start",
        [this](const httplib::Request& request, httplib::Response& response) { startEnrollment(request, response); });
  route("/v2/accounts/mfaEnrollment:finalize",
        [this](const httplib::Request& request, httplib::Response& response) { finishEnrollment(request, response); });
  route("/v2/accounts/mfaEnrollment:withdraw",
        [this](const httplib::Request& request, httplib::Response& response) { withdrawFactor(request, response); });
  // One request per connection: an idle kept-alive connection would hold the
  // server's stop for its time-out.
  server_->set_keep_alive_max_count(1);
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("the fake identity service could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeIdentityService::~FakeIdentityService() { stop(); }

void FakeIdentityService::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

QString FakeIdentityService::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void FakeIdentityService::setClock(std::function<std::int64_t()> now) {
  const std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

void FakeIdentityService::setRefreshTokenLifetime(std::int64_t seconds) {
  const std::lock_guard lock(mutex_);
  refreshLifetime_ = seconds;
}

std::string FakeIdentityService::addAccount(const std::string& email, const std::string& password,
                                            bool emailVerified, std::vector<std::string> providers) {
  const std::lock_guard lock(mutex_);
  Account account;
  account.uid = "uid-" + std::to_string(++minted_) + "-" + randomText(6);
  account.email = email;
  account.password = password;
  account.emailVerified = emailVerified;
  account.providers = std::move(providers);
  passwords_.push_back(password);
  const std::string uid = account.uid;
  accounts_.emplace(uid, std::move(account));
  return uid;
}

void FakeIdentityService::setDisabled(const std::string& uid, bool disabled) {
  const std::lock_guard lock(mutex_);
  if (Account* account = accountByUid(uid)) account->disabled = disabled;
}

void FakeIdentityService::setEmailVerified(const std::string& uid, bool verified) {
  const std::lock_guard lock(mutex_);
  if (Account* account = accountByUid(uid)) account->emailVerified = verified;
}

void FakeIdentityService::deleteAccount(const std::string& uid) {
  const std::lock_guard lock(mutex_);
  accounts_.erase(uid);
}

void FakeIdentityService::setEmail(const std::string& uid, const std::string& email) {
  const std::lock_guard lock(mutex_);
  if (Account* account = accountByUid(uid)) account->email = email;
}

std::string FakeIdentityService::addAnonymousAccount() {
  const std::lock_guard lock(mutex_);
  Account account;
  account.uid = "uid-" + std::to_string(++minted_) + "-" + randomText(6);
  const std::string uid = account.uid;
  accounts_.emplace(uid, std::move(account));
  return uid;
}

std::string FakeIdentityService::refreshTokenFor(const std::string& uid) {
  const std::lock_guard lock(mutex_);
  const Account* account = accountByUid(uid);
  if (account == nullptr) return {};
  return issueRefreshToken(*account, SignedIn{now(), account->email.empty() ? "anonymous" : "password"});
}

std::string FakeIdentityService::googleIdToken(const std::string& subject, const std::string& email) {
  return "fake-google." + base64Url(subject) + "." + base64Url(email);
}

void FakeIdentityService::linkGoogle(const std::string& uid, const std::string& subject) {
  const std::lock_guard lock(mutex_);
  Account* account = accountByUid(uid);
  if (account == nullptr) return;
  account->googleSubject = subject;
  if (std::find(account->providers.begin(), account->providers.end(), "google.com") == account->providers.end()) {
    account->providers.push_back("google.com");
  }
}

bool FakeIdentityService::hasAccount(const std::string& uid) const {
  const std::lock_guard lock(mutex_);
  return accounts_.count(uid) > 0;
}

bool FakeIdentityService::passwordIs(const std::string& uid, const std::string& password) const {
  const std::lock_guard lock(mutex_);
  const auto found = accounts_.find(uid);
  return found != accounts_.end() && found->second.password == password;
}

std::vector<FakeIdentityService::Mail> FakeIdentityService::mails() const {
  const std::lock_guard lock(mutex_);
  return mails_;
}

void FakeIdentityService::revokeRefreshTokens(const std::string& uid) {
  const std::lock_guard lock(mutex_);
  // Tokens issued in this very second are revoked too.
  if (Account* account = accountByUid(uid)) account->validSince = now() + 1;
}

void FakeIdentityService::failNext(int count, int status) {
  const std::lock_guard lock(mutex_);
  failures_ = count;
  failureStatus_ = status;
}

int FakeIdentityService::calls(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = calls_.find(path);
  return found == calls_.end() ? 0 : found->second;
}

std::vector<std::string> FakeIdentityService::secretsIssued() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> secrets = passwords_;
  for (const auto& [token, issued] : refreshTokens_) secrets.push_back(token);
  for (const auto& [token, issued] : idTokens_) secrets.push_back(token);
  secrets.insert(secrets.end(), secondFactorSecrets_.begin(), secondFactorSecrets_.end());
  return secrets;
}

std::string FakeIdentityService::addTotpFactor(const std::string& uid, const std::string& displayName,
                                               const std::string& secret) {
  const std::lock_guard lock(mutex_);
  Account* account = accountByUid(uid);
  if (account == nullptr) return {};
  Factor factor{"mfa-" + randomText(12), displayName, rfc3339(now(), ".250600"), secret, {}};
  account->factors.push_back(factor);
  return factor.enrollmentId;
}

std::string FakeIdentityService::addPhoneFactor(const std::string& uid, const std::string& displayName,
                                                const std::string& phoneNumber) {
  const std::lock_guard lock(mutex_);
  Account* account = accountByUid(uid);
  if (account == nullptr) return {};
  Factor factor{"mfa-" + randomText(12), displayName, rfc3339(now(), ".000000"), {}, phoneNumber};
  account->factors.push_back(factor);
  return factor.enrollmentId;
}

std::vector<FakeIdentityService::Factor> FakeIdentityService::factorsOf(const std::string& uid) const {
  const std::lock_guard lock(mutex_);
  const auto found = accounts_.find(uid);
  return found == accounts_.end() ? std::vector<Factor>() : found->second.factors;
}

std::string FakeIdentityService::totpCode(const std::string& secret, std::int64_t unixSeconds) {
  QByteArray counter(8, '\0');
  auto step = static_cast<std::uint64_t>(unixSeconds / kTotpStep);
  for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<char>(step & 0xff);
  const QByteArray mac =
      QMessageAuthenticationCode::hash(counter, QByteArray::fromStdString(secret), QCryptographicHash::Sha1);
  const int offset = mac[19] & 0x0f;
  const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 1])) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 2])) << 8) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 3]));
  std::string code = std::to_string(binary % 1000000);
  return std::string(6 - code.size(), '0') + code;
}

void FakeIdentityService::route(const std::string& path,
                                std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  server_->Post(path, [this, path, handler = std::move(handler)](const httplib::Request& request,
                                                                  httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    ++calls_[path];
    if (failures_ > 0) {
      --failures_;
      response.status = failureStatus_;
      response.set_content("<html>unavailable</html>", "text/html");
      return;
    }
    const std::string key =
        request.has_header("X-Goog-Api-Key") ? request.get_header_value("X-Goog-Api-Key") : request.get_param_value("key");
    if (key != apiKey_) {
      refuseKey(response);
      return;
    }
    handler(request, response);
  });
}

std::int64_t FakeIdentityService::now() const {
  if (now_) return now_();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

FakeIdentityService::Account* FakeIdentityService::accountByUid(const std::string& uid) {
  const auto found = accounts_.find(uid);
  return found == accounts_.end() ? nullptr : &found->second;
}

std::string FakeIdentityService::issueIdToken(const Account& account, const SignedIn& signedIn) {
  const std::int64_t issued = now();
  json identities = json::object();
  identities["email"] = json::array({account.email});
  const json claims = {{"iss", "https://securetoken.google.com/fake-project"},
                       {"aud", "fake-project"},
                       {"auth_time", signedIn.authTime},
                       {"user_id", account.uid},
                       {"sub", account.uid},
                       {"iat", issued},
                       {"exp", issued + kIdTokenLifetime},
                       {"email", account.email},
                       {"email_verified", account.emailVerified},
                       {"firebase", {{"identities", identities}, {"sign_in_provider", signedIn.provider}}}};
  const std::string token = base64Url(R"({"alg":"RS256","kid":"fake","typ":"JWT"})") + "." +
                            base64Url(claims.dump()) + "." + randomText(64);
  idTokens_[token] = {account.uid, issued + kIdTokenLifetime, signedIn};
  return token;
}

std::string FakeIdentityService::issueRefreshToken(const Account& account, const SignedIn& signedIn) {
  const std::string token = "AMf-" + randomText(48);
  refreshTokens_[token] = {account.uid, now(), signedIn};
  return token;
}

void FakeIdentityService::signedIn(httplib::Response& response, const Account& account, const std::string& provider) {
  const SignedIn made{now(), provider};
  answer(response, 200,
         {{"localId", account.uid},
          {"email", account.email},
          {"idToken", issueIdToken(account, made)},
          {"refreshToken", issueRefreshToken(account, made)},
          {"expiresIn", std::to_string(kIdTokenLifetime)}});
}

bool FakeIdentityService::signedInTooLongAgo(const SignedIn& made, httplib::Response& response) const {
  if (made.authTime + kRecentLoginWindow >= now()) return false;
  refuse(response, 400, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
  return true;
}

FakeIdentityService::Account* FakeIdentityService::userOf(const std::string& idToken, httplib::Response& response,
                                                           SignedIn* signedIn) {
  const auto token = idTokens_.find(idToken);
  if (token == idTokens_.end()) {
    refuse(response, 400, "INVALID_ID_TOKEN");
    return nullptr;
  }
  if (token->second.expiresAt <= now()) {
    refuse(response, 400, "TOKEN_EXPIRED");
    return nullptr;
  }
  Account* account = accountByUid(token->second.uid);
  if (account == nullptr) {
    refuse(response, 400, "USER_NOT_FOUND");
    return nullptr;
  }
  if (account->disabled) {
    refuse(response, 400, "USER_DISABLED");
    return nullptr;
  }
  if (signedIn != nullptr) *signedIn = token->second.signedIn;
  return account;
}

void FakeIdentityService::signUp(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  const std::string email = text(body, "email");
  const std::string password = text(body, "password");
  if (email.find('@') == std::string::npos) return refuse(response, 400, "INVALID_EMAIL");
  if (password.empty()) return refuse(response, 400, "MISSING_PASSWORD");
  if (password.size() < kMinimumPasswordLength) {
    return refuse(response, 400, "WEAK_PASSWORD : Password should be at least 6 characters");
  }
  for (const auto& [uid, account] : accounts_) {
    if (account.email == email) return refuse(response, 400, "EMAIL_EXISTS");
  }
  Account account;
  account.uid = "uid-" + std::to_string(++minted_) + "-" + randomText(6);
  account.email = email;
  account.password = password;
  account.providers = {"password"};
  passwords_.push_back(password);
  const std::string uid = account.uid;
  signedIn(response, accounts_.emplace(uid, std::move(account)).first->second, "password");
}

// A password change, or an address and password linked to an anonymous user.
void FakeIdentityService::update(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  SignedIn made;
  Account* account = userOf(text(body, "idToken"), response, &made);
  if (account == nullptr) return;
  const std::string email = text(body, "email");
  const std::string password = text(body, "password");
  if (password.empty()) return refuse(response, 400, "MISSING_PASSWORD");
  if (password.size() < kMinimumPasswordLength) {
    return refuse(response, 400, "WEAK_PASSWORD : Password should be at least 6 characters");
  }
  if (!email.empty()) {
    for (const auto& [uid, other] : accounts_) {
      if (other.email == email && uid != account->uid) return refuse(response, 400, "EMAIL_EXISTS");
    }
    account->email = email;
    if (std::find(account->providers.begin(), account->providers.end(), "password") == account->providers.end()) {
      account->providers.push_back("password");
    }
  } else {
    if (signedInTooLongAgo(made, response)) return;
    account->validSince = now();  // the older refresh tokens stop working
  }
  account->password = password;
  passwords_.push_back(password);
  signedIn(response, *account, "password");
}

void FakeIdentityService::sendOobCode(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  const std::string type = text(body, "requestType");
  if (type == "PASSWORD_RESET") {
    const std::string email = text(body, "email");
    if (email.find('@') == std::string::npos) return refuse(response, 400, "INVALID_EMAIL");
    // The answer is the same for unknown addresses: it tells nobody which exist.
    for (const auto& [uid, account] : accounts_) {
      if (account.email == email) mails_.push_back({type, email});
    }
    return answer(response, 200, {{"email", email}});
  }
  if (type == "VERIFY_EMAIL") {
    Account* account = userOf(text(body, "idToken"), response);
    if (account == nullptr) return;
    mails_.push_back({type, account->email});
    return answer(response, 200, {{"email", account->email}});
  }
  refuse(response, 400, "INVALID_REQ_TYPE");
}

void FakeIdentityService::deleteAccountCall(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  SignedIn made;
  Account* account = userOf(text(body, "idToken"), response, &made);
  if (account == nullptr) return;
  if (signedInTooLongAgo(made, response)) return;
  accounts_.erase(account->uid);
  answer(response, 200, {{"kind", "identitytoolkit#DeleteAccountResponse"}});
}

// Google only, with the fake's own tokens; with an ID token it links.
void FakeIdentityService::signInWithIdp(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  const QUrlQuery post(QString::fromStdString(text(body, "postBody")));
  if (post.queryItemValue(QStringLiteral("providerId"), QUrl::FullyDecoded) != QStringLiteral("google.com")) {
    return refuse(response, 400, "INVALID_PROVIDER_ID");
  }
  const QStringList parts =
      post.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded).split(QLatin1Char('.'));
  if (parts.size() != 3 || parts[0] != QStringLiteral("fake-google")) return refuse(response, 400, "INVALID_IDP_RESPONSE");
  const auto decoded = [](const QString& part) {
    return QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding).toStdString();
  };
  const std::string subject = decoded(parts[1]);
  const std::string email = decoded(parts[2]);
  Account* owner = nullptr;
  for (auto& [uid, account] : accounts_) {
    if (!account.googleSubject.empty() && account.googleSubject == subject) owner = &account;
  }
  const std::string linking = text(body, "idToken");
  if (!linking.empty()) {
    Account* account = userOf(linking, response);
    if (account == nullptr) return;
    if (owner != nullptr && owner != account) return refuse(response, 400, "FEDERATED_USER_ID_ALREADY_LINKED");
    account->googleSubject = subject;
    if (account->email.empty()) account->email = email;
    if (std::find(account->providers.begin(), account->providers.end(), "google.com") == account->providers.end()) {
      account->providers.push_back("google.com");
    }
    return signedIn(response, *account, "google.com");
  }
  if (owner == nullptr) {
    // One account per address: the owner must sign in its own way first.
    for (const auto& [uid, account] : accounts_) {
      if (!email.empty() && account.email == email) {
        return answer(response, 200, {{"email", email}, {"needConfirmation", true}, {"providerId", "google.com"}});
      }
    }
    Account account;
    account.uid = "uid-" + std::to_string(++minted_) + "-" + randomText(6);
    account.email = email;
    account.googleSubject = subject;
    account.providers = {"google.com"};
    const std::string uid = account.uid;
    owner = &accounts_.emplace(uid, std::move(account)).first->second;
  }
  if (owner->disabled) return refuse(response, 400, "USER_DISABLED");
  signedIn(response, *owner, "google.com");
}

void FakeIdentityService::signInWithPassword(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  const std::string email = text(body, "email");
  const std::string password = text(body, "password");
  if (email.empty()) return refuse(response, 400, "INVALID_EMAIL");
  if (password.empty()) return refuse(response, 400, "MISSING_PASSWORD");
  for (auto& [uid, account] : accounts_) {
    if (account.email != email) continue;
    if (account.lockedUntil > now()) {
      return refuse(response, 400,
                    "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to many "
                    "failed login attempts.");
    }
    if (account.password != password) {
      if (++account.wrongPasswords >= kLockoutAfter) {
        account.wrongPasswords = 0;
        account.lockedUntil = now() + kLockoutTime;
      }
      break;
    }
    account.wrongPasswords = 0;
    if (account.disabled) return refuse(response, 400, "USER_DISABLED");
    if (!account.factors.empty()) {
      const std::string pending = "mfa-pending-" + randomText(32);
      pendingSignIns_[pending] = {account.uid, now() + kPendingSignInLifetime};
      secondFactorSecrets_.push_back(pending);
      json factors = json::array();
      for (const Factor& factor : account.factors) factors.push_back(factorInfo(factor));
      return answer(response, 200,
                    {{"kind", "identitytoolkit#VerifyPasswordResponse"},
                     {"localId", account.uid},
                     {"email", account.email},
                     {"displayName", ""},
                     {"registered", true},
                     {"mfaPendingCredential", pending},
                     {"mfaInfo", factors}});
    }
    const SignedIn made{now(), "password"};
    answer(response, 200,
           {{"kind", "identitytoolkit#VerifyPasswordResponse"},
            {"localId", account.uid},
            {"email", account.email},
            {"displayName", ""},
            {"idToken", issueIdToken(account, made)},
            {"registered", true},
            {"refreshToken", issueRefreshToken(account, made)},
            {"expiresIn", std::to_string(kIdTokenLifetime)}});
    return;
  }
  // The service does not tell an unknown address from a wrong password.
  refuse(response, 400, "INVALID_LOGIN_CREDENTIALS");
}

void FakeIdentityService::lookup(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  const auto token = idTokens_.find(text(body, "idToken"));
  if (token == idTokens_.end()) return refuse(response, 400, "INVALID_ID_TOKEN");
  if (token->second.expiresAt <= now()) return refuse(response, 400, "TOKEN_EXPIRED");
  Account* account = accountByUid(token->second.uid);
  if (account == nullptr) return refuse(response, 400, "USER_NOT_FOUND");
  if (account->disabled) return refuse(response, 400, "USER_DISABLED");
  json providers = json::array();
  for (const std::string& id : account->providers) {
    providers.push_back({{"providerId", id}, {"email", account->email}, {"rawId", account->email}});
  }
  json user = {{"localId", account->uid},
               {"email", account->email},
               {"emailVerified", account->emailVerified},
               {"providerUserInfo", providers},
               {"validSince", std::to_string(account->validSince)},
               {"disabled", account->disabled}};
  if (!account->factors.empty()) {
    json factors = json::array();
    for (const Factor& factor : account->factors) factors.push_back(factorInfo(factor));
    user["mfaInfo"] = factors;
  }
  answer(response, 200, {{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", json::array({user})}});
}

void FakeIdentityService::refresh(const httplib::Request& request, httplib::Response& response) {
  const QUrlQuery form(QString::fromStdString(request.body));
  if (form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded) != QStringLiteral("refresh_token")) {
    return refuse(response, 400, "INVALID_GRANT_TYPE");
  }
  const std::string given = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded).toStdString();
  if (given.empty()) return refuse(response, 400, "MISSING_REFRESH_TOKEN");
  const auto token = refreshTokens_.find(given);
  if (token == refreshTokens_.end()) return refuse(response, 400, "INVALID_REFRESH_TOKEN");
  Account* account = accountByUid(token->second.uid);
  if (account == nullptr) return refuse(response, 400, "USER_NOT_FOUND");
  if (account->disabled) return refuse(response, 400, "USER_DISABLED");
  if (token->second.issuedAt < account->validSince) return refuse(response, 400, "TOKEN_EXPIRED");
  if (refreshLifetime_ > 0 && token->second.issuedAt + refreshLifetime_ <= now()) {
    return refuse(response, 400, "TOKEN_EXPIRED");
  }
  answer(response, 200,
         {{"access_token", "ya29.fake"},
          {"expires_in", std::to_string(kIdTokenLifetime)},
          {"token_type", "Bearer"},
          {"refresh_token", given},
          {"id_token", issueIdToken(*account, token->second.signedIn)},
          {"user_id", account->uid},
          {"project_id", "000000000000"}});
}

void FakeIdentityService::secondFactorTokens(httplib::Response& response, const Account& account,
                                             const SignedIn& signedIn) {
  answer(response, 200, {{"idToken", issueIdToken(account, signedIn)}, {"refreshToken", issueRefreshToken(account, signedIn)}});
}

bool FakeIdentityService::codeHolds(Account& account, const std::string& secret, const std::string& code,
                                    httplib::Response& response) {
  if (account.lockedUntil > now()) {
    refuse(response, 400, "TOO_MANY_ATTEMPTS_TRY_LATER : Too many unsuccessful verification attempts.");
    return false;
  }
  const std::int64_t at = now();
  for (const std::int64_t drift : {-kTotpStep, std::int64_t{0}, kTotpStep}) {
    if (code.size() == 6 && code == totpCode(secret, at + drift)) {
      account.wrongCodes = 0;
      return true;
    }
  }
  if (++account.wrongCodes >= kLockoutAfter) {
    account.wrongCodes = 0;
    account.lockedUntil = now() + kLockoutTime;
  }
  refuse(response, 400, "INVALID_CODE");
  return false;
}

void FakeIdentityService::finishSecondFactorSignIn(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  const auto pending = pendingSignIns_.find(text(body, "mfaPendingCredential"));
  if (pending == pendingSignIns_.end() || pending->second.expiresAt <= now()) {
    return refuse(response, 400, "INVALID_MFA_PENDING_CREDENTIAL");
  }
  Account* account = accountByUid(pending->second.uid);
  if (account == nullptr) return refuse(response, 400, "USER_NOT_FOUND");
  if (account->disabled) return refuse(response, 400, "USER_DISABLED");
  const std::string id = text(body, "mfaEnrollmentId");
  const auto factor = std::find_if(account->factors.begin(), account->factors.end(),
                                   [&](const Factor& each) { return each.enrollmentId == id; });
  if (factor == account->factors.end() || factor->secret.empty()) return refuse(response, 400, "MFA_ENROLLMENT_NOT_FOUND");
  const json info = body.contains("totpVerificationInfo") ? body["totpVerificationInfo"] : json::object();
  if (!codeHolds(*account, factor->secret, info.is_object() ? text(info, "verificationCode") : std::string(), response)) {
    return;
  }
  pendingSignIns_.erase(pending);
  secondFactorTokens(response, *account, SignedIn{now(), "password"});
}

void FakeIdentityService::startEnrollment(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  SignedIn made;
  Account* account = userOf(text(body, "idToken"), response, &made);
  if (account == nullptr) return;
  if (!account->emailVerified) return refuse(response, 400, "UNVERIFIED_EMAIL : Need to verify email first.");
  if (signedInTooLongAgo(made, response)) return;
  const std::string secret = randomBytes(20);
  const std::string session = "totp-session-" + randomText(32);
  const std::int64_t deadline = now() + kEnrollmentLifetime;
  enrollments_[session] = {account->uid, secret, deadline};
  secondFactorSecrets_.push_back(base32(secret));
  secondFactorSecrets_.push_back(session);
  answer(response, 200,
         {{"totpSessionInfo",
           {{"sharedSecretKey", base32(secret)},
            {"verificationCodeLength", 6},
            {"hashingAlgorithm", "SHA1"},
            {"periodSec", kTotpStep},
            {"sessionInfo", session},
            {"finalizeEnrollmentTime", rfc3339(deadline, ".000000")}}}});
}

void FakeIdentityService::finishEnrollment(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  SignedIn made;
  Account* account = userOf(text(body, "idToken"), response, &made);
  if (account == nullptr) return;
  const json info = body.contains("totpVerificationInfo") ? body["totpVerificationInfo"] : json::object();
  if (!info.is_object()) return refuse(response, 400, "INVALID_SESSION_INFO");
  const auto session = enrollments_.find(text(info, "sessionInfo"));
  if (session == enrollments_.end() || session->second.uid != account->uid) {
    return refuse(response, 400, "INVALID_SESSION_INFO");
  }
  if (session->second.expiresAt <= now()) return refuse(response, 400, "SESSION_EXPIRED");
  if (!codeHolds(*account, session->second.secret, text(info, "verificationCode"), response)) return;
  account->factors.push_back(
      Factor{"mfa-" + randomText(12), text(body, "displayName"), rfc3339(now(), ".250600"), session->second.secret, {}});
  enrollments_.erase(session);
  account->validSince = now();  // the other sessions end
  secondFactorTokens(response, *account, made);
}

void FakeIdentityService::withdrawFactor(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(response, 400, "INVALID_JSON");
  SignedIn made;
  Account* account = userOf(text(body, "idToken"), response, &made);
  if (account == nullptr) return;
  if (signedInTooLongAgo(made, response)) return;
  const std::string id = text(body, "mfaEnrollmentId");
  const auto factor = std::find_if(account->factors.begin(), account->factors.end(),
                                   [&](const Factor& each) { return each.enrollmentId == id; });
  if (factor == account->factors.end()) return refuse(response, 400, "MFA_ENROLLMENT_NOT_FOUND");
  account->factors.erase(factor);
  account->validSince = now();
  secondFactorTokens(response, *account, made);
}

}  // namespace pv::testing
