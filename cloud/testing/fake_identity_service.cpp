#include "cloud/testing/fake_identity_service.h"

#include <httplib.h>

#include <QByteArray>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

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

}  // namespace

FakeIdentityService::FakeIdentityService(std::string apiKey, int port)
    : apiKey_(std::move(apiKey)), server_(std::make_unique<httplib::Server>()) {
  route("/v1/accounts:signInWithPassword",
        [this](const httplib::Request& request, httplib::Response& response) { signInWithPassword(request, response); });
  route("/v1/accounts:lookup",
        [this](const httplib::Request& request, httplib::Response& response) { lookup(request, response); });
  route("/v1/token", [this](const httplib::Request& request, httplib::Response& response) { refresh(request, response); });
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
  return secrets;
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

std::string FakeIdentityService::issueIdToken(const Account& account) {
  const std::int64_t issued = now();
  json identities = json::object();
  identities["email"] = json::array({account.email});
  const json claims = {{"iss", "https://securetoken.google.com/fake-project"},
                       {"aud", "fake-project"},
                       {"auth_time", issued},
                       {"user_id", account.uid},
                       {"sub", account.uid},
                       {"iat", issued},
                       {"exp", issued + kIdTokenLifetime},
                       {"email", account.email},
                       {"email_verified", account.emailVerified},
                       {"firebase", {{"identities", identities}, {"sign_in_provider", "password"}}}};
  const std::string token = base64Url(R"({"alg":"RS256","kid":"fake","typ":"JWT"})") + "." +
                            base64Url(claims.dump()) + "." + randomText(64);
  idTokens_[token] = {account.uid, issued + kIdTokenLifetime};
  return token;
}

std::string FakeIdentityService::issueRefreshToken(const Account& account) {
  const std::string token = "AMf-" + randomText(48);
  refreshTokens_[token] = {account.uid, now()};
  return token;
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
    if (account.password != password) break;
    if (account.disabled) return refuse(response, 400, "USER_DISABLED");
    answer(response, 200,
           {{"kind", "identitytoolkit#VerifyPasswordResponse"},
            {"localId", account.uid},
            {"email", account.email},
            {"displayName", ""},
            {"idToken", issueIdToken(account)},
            {"registered", true},
            {"refreshToken", issueRefreshToken(account)},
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
  answer(response, 200,
         {{"kind", "identitytoolkit#GetAccountInfoResponse"},
          {"users", json::array({{{"localId", account->uid},
                                  {"email", account->email},
                                  {"emailVerified", account->emailVerified},
                                  {"providerUserInfo", providers},
                                  {"validSince", std::to_string(account->validSince)},
                                  {"disabled", account->disabled}}})}});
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
          {"id_token", issueIdToken(*account)},
          {"user_id", account->uid},
          {"project_id", "000000000000"}});
}

}  // namespace pv::testing
