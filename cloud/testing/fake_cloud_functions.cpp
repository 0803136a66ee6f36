#include "cloud/testing/fake_cloud_functions.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <stdexcept>
#include <utility>

namespace pv::testing {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string FakeCloudFunctions::Call::header(const std::string& lowerName) const {
  const auto found = headers.find(lowerName);
  return found == headers.end() ? std::string() : found->second;
}

FakeCloudFunctions::FakeCloudFunctions(int port) : server_(std::make_unique<httplib::Server>()) {
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  // One call per connection: an idle kept-alive connection would hold the
  // server's stop for its time-out.
  server_->set_keep_alive_max_count(1);
  port_ = port > 0 ? (server_->bind_to_port("127.0.0.1", port) ? port : -1) : server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake cloud functions could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloudFunctions::~FakeCloudFunctions() { stop(); }

void FakeCloudFunctions::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

QUrl FakeCloudFunctions::url(const std::string& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromStdString(path));
}

void FakeCloudFunctions::script(const std::string& path, std::vector<Answer> answers) {
  const std::lock_guard lock(mutex_);
  routes_[path] = Route{std::move(answers), 0};
}

FakeCloudFunctions::Answer FakeCloudFunctions::twoStepResetCancelAnswer(const std::string& outcome) {
  if (outcome == "paused" || outcome == "none" || outcome == "too_late") {
    return {200, R"({"result":")" + outcome + R"("})"};
  }
  if (outcome == "signInRequired") return {401, R"({"error":"unauthenticated"})"};
  if (outcome == "tooManyTries") return {429, R"({"error":"resource_exhausted"})"};
  if (outcome == "silent") return {200, R"({"result":"paused"})", true};
  return {500, R"({"error":"internal"})"};
}

std::vector<FakeCloudFunctions::Call> FakeCloudFunctions::calls(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  std::vector<Call> found;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found), [&path](const Call& call) { return call.path == path; });
  return found;
}

void FakeCloudFunctions::serve(const std::string& path, Handler handler) {
  const std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

namespace {

// The keys of `object` in order, each either required or optional, none
// else and none twice.
bool keysInOrder(const nlohmann::ordered_json& object,
                 const std::vector<std::pair<std::string, bool>>& expected) {
  if (!object.is_object()) return false;
  std::size_t at = 0;
  for (const auto& [name, value] : object.items()) {
    while (at < expected.size() && expected[at].first != name) {
      if (expected[at].second) return false;  // a required key is missing
      ++at;
    }
    if (at == expected.size()) return false;
    ++at;
  }
  for (; at < expected.size(); ++at) {
    if (expected[at].second) return false;
  }
  return true;
}

const std::vector<std::pair<std::string, bool>> kGrantKeys{
    {"ownerUid", true},    {"documentUid", true},   {"partitionId", true}, {"granteeUid", true},
    {"captureDeviceId", true}, {"v", true},          {"grantId", true},     {"granteeDevicePubKey", true},
    {"sealedSpk", true},   {"grantType", true},     {"spkVersion", true},  {"deviceName", false},
    {"approvalMac", false}, {"anchorKeyVersion", false}};
const std::vector<std::pair<std::string, bool>> kRevokeKeys{
    {"ownerUid", true},          {"documentUid", true},   {"partitionId", true},
    {"revokeAccountUids", true}, {"revokeDevices", true}, {"reissuedGrants", true}};
const std::vector<std::pair<std::string, bool>> kDeviceKeys{{"granteeUid", true}, {"captureDeviceId", true}};

bool grantBodyFits(const nlohmann::ordered_json& body, const std::string& path) {
  if (path == FakeCloudFunctions::kSpkGrantCreatePath) return keysInOrder(body, kGrantKeys);
  if (!keysInOrder(body, kRevokeKeys) || !body["revokeAccountUids"].is_array() ||
      !body["revokeDevices"].is_array() || !body["reissuedGrants"].is_array())
    return false;
  for (const auto& device : body["revokeDevices"]) {
    if (!keysInOrder(device, kDeviceKeys)) return false;
  }
  for (const auto& grant : body["reissuedGrants"]) {
    if (!keysInOrder(grant, kGrantKeys)) return false;
  }
  return true;
}

}  // namespace

void FakeCloudFunctions::serveSpkGrants(std::function<bool(const std::string&)> acceptsToken) {
  auto accepts = std::make_shared<std::function<bool(const std::string&)>>(std::move(acceptsToken));
  for (const std::string path : {kSpkGrantCreatePath, kSpkGrantRevokePath}) {
    serve(path, [this, accepts, path](const Call& call) {
      const std::string authorization = call.header("authorization");
      const std::string bearer = "Bearer ";
      if (authorization.rfind(bearer, 0) != 0 || !(*accepts)(authorization.substr(bearer.size())))
        return Answer{401, R"({"error":{"status":"UNAUTHENTICATED","message":"Sign in first."}})"};
      if (!grantBodyFits(nlohmann::ordered_json::parse(call.body, nullptr, false), path))
        return Answer{400, R"({"error":{"status":"INVALID_ARGUMENT","message":"Malformed grant request."}})"};
      std::unique_lock lock(mutex_);
      Route& script = grantScripts_[path];
      const Answer answer =
          script.answers.empty() ? Answer{200, "{}"} : script.answers[std::min(script.next++, script.answers.size() - 1)];
      if (answer.held) waitForRelease(lock);
      const auto committed = grantCommitted_;
      lock.unlock();
      if (answer.status == 200 && committed) committed(path, call.body);
      return answer;
    });
  }
}

namespace {

bool plaidBodyFits(const nlohmann::ordered_json& body, const std::string& path) {
  if (path == FakeCloudFunctions::kPlaidUnlinkPath) {
    return keysInOrder(body, {{"itemId", true}}) && body["itemId"].is_string() &&
           !body["itemId"].get<std::string>().empty();
  }
  if (!keysInOrder(body, {{"institutionId", false}, {"escrowPublicKey", false}, {"accountKeyVersion", false}}))
    return false;
  if (body.contains("institutionId") && !body["institutionId"].is_string()) return false;
  if (body.contains("escrowPublicKey") != body.contains("accountKeyVersion")) return false;
  if (!body.contains("escrowPublicKey")) return true;
  if (!body["escrowPublicKey"].is_string() || !body["accountKeyVersion"].is_number_integer() ||
      body["accountKeyVersion"].get<std::int64_t>() < 1)
    return false;
  const auto key = QByteArray::fromBase64Encoding(QByteArray::fromStdString(body["escrowPublicKey"].get<std::string>()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
  return key && key.decoded.size() == 32;
}

}  // namespace

void FakeCloudFunctions::servePlaid(std::function<std::optional<std::string>(const std::string&)> userOfToken,
                                    std::function<void(const std::string&, const std::string&)> minted) {
  auto users = std::make_shared<std::function<std::optional<std::string>(const std::string&)>>(std::move(userOfToken));
  auto onMinted = std::make_shared<std::function<void(const std::string&, const std::string&)>>(std::move(minted));
  for (const std::string path : {kPlaidCreateLinkTokenPath, kPlaidUnlinkPath}) {
    serve(path, [this, users, onMinted, path](const Call& call) {
      const std::string authorization = call.header("authorization");
      const std::string bearer = "Bearer ";
      const std::optional<std::string> uid =
          authorization.rfind(bearer, 0) == 0 ? (*users)(authorization.substr(bearer.size())) : std::nullopt;
      if (!uid) return Answer{401, R"({"error":"Sign in first.","code":"unauthenticated"})"};
      if (call.header("content-type").rfind("application/json", 0) != 0 ||
          !plaidBodyFits(nlohmann::ordered_json::parse(call.body, nullptr, false), path))
        return Answer{400, R"({"error":"Malformed request.","code":"invalid_argument"})"};
      std::unique_lock lock(mutex_);
      Route& script = plaidScripts_[path];
      if (!script.answers.empty()) {
        const Answer answer = script.answers[std::min(script.next++, script.answers.size() - 1)];
        if (answer.held) waitForRelease(lock);
        return answer;
      }
      lock.unlock();
      if (path == kPlaidUnlinkPath) return Answer{200, "{}"};
      static thread_local std::mt19937_64 random{std::random_device{}()};
      const std::string linkToken = "link-fake-" + std::to_string(random());
      if (*onMinted) (*onMinted)(*uid, linkToken);
      const std::string hosted = url("/hosted-link/" + linkToken).toString().toStdString();
      return Answer{200, nlohmann::json{{"linkToken", linkToken}, {"hostedLinkUrl", hosted}}.dump()};
    });
  }
}

void FakeCloudFunctions::scriptPlaid(const std::string& path, std::vector<Answer> answers) {
  const std::lock_guard lock(mutex_);
  plaidScripts_[path] = Route{std::move(answers), 0};
}

void FakeCloudFunctions::onSpkGrantCommitted(std::function<void(const std::string&, const std::string&)> committed) {
  const std::lock_guard lock(mutex_);
  grantCommitted_ = std::move(committed);
}

void FakeCloudFunctions::scriptSpkGrant(const std::string& path, std::vector<Answer> answers) {
  const std::lock_guard lock(mutex_);
  grantScripts_[path] = Route{std::move(answers), 0};
}

void FakeCloudFunctions::serveCreateInviteLink(
    std::function<std::optional<std::string>(const std::string&)> userOfToken,
    std::function<bool(const std::string&, const std::string&)> mayInvite) {
  serve("/CreateInviteLink", [this, userOfToken = std::move(userOfToken), mayInvite = std::move(mayInvite)](const Call& call) {
    const std::string authorization = call.header("authorization");
    const std::string bearer = "Bearer ";
    const std::optional<std::string> uid = authorization.rfind(bearer, 0) == 0
                                               ? userOfToken(authorization.substr(bearer.size()))
                                               : std::nullopt;
    if (!uid) return Answer{401, R"({"error":{"status":"UNAUTHENTICATED","message":"Sign in first."}})"};
    const nlohmann::json body = nlohmann::json::parse(call.body, nullptr, false);
    if (!body.is_object() || !body.contains("groupId") || !body["groupId"].is_string() ||
        body["groupId"].get<std::string>().empty()) {
      return Answer{400, R"({"error":{"status":"INVALID_ARGUMENT","message":"groupId is required."}})"};
    }
    if (!mayInvite(body["groupId"].get<std::string>(), *uid)) {
      return Answer{403, R"({"error":{"status":"PERMISSION_DENIED","message":"Not a member of this group."}})"};
    }
    static thread_local std::mt19937_64 random{std::random_device{}()};
    QByteArray bytes;
    for (int i = 0; i < 24; ++i) bytes.append(static_cast<char>(random() & 0xff));
    const std::string token = "pvsplit_" + bytes.toBase64().toStdString();
    {
      const std::lock_guard lock(mutex_);
      minted_.push_back(token);
      claimGroups_[token] = body["groupId"].get<std::string>();
    }
    const std::string expires =
        QDateTime::currentDateTimeUtc().addDays(7).toString(Qt::ISODate).toStdString();
    return Answer{200, nlohmann::json{{"token", token}, {"expiresAt", expires}}.dump()};
  });
}

void FakeCloudFunctions::serveLinkMember(
    std::function<std::optional<std::string>(const std::string&)> userOfToken,
    std::function<std::string(const std::string&, const std::string&, const std::string&)> addMember) {
  serve("/LinkMember", [this, userOfToken = std::move(userOfToken), addMember = std::move(addMember)](const Call& call) {
    const std::string authorization = call.header("authorization");
    const std::string bearer = "Bearer ";
    const std::optional<std::string> uid = authorization.rfind(bearer, 0) == 0
                                               ? userOfToken(authorization.substr(bearer.size()))
                                               : std::nullopt;
    if (!uid) return Answer{401, R"({"error":{"status":"UNAUTHENTICATED","message":"Sign in first."}})"};
    const nlohmann::json body = nlohmann::json::parse(call.body, nullptr, false);
    if (!body.is_object() || !body.contains("token") || !body["token"].is_string()) {
      return Answer{400, R"({"error":{"status":"INVALID_ARGUMENT","message":"token is required."}})"};
    }
    const std::string token = body["token"].get<std::string>();
    const std::string displayName =
        body.contains("displayName") && body["displayName"].is_string() ? body["displayName"].get<std::string>() : "";
    std::string groupId;
    {
      const std::lock_guard lock(mutex_);
      const auto found = claimGroups_.find(token);
      if (found == claimGroups_.end()) {
        return Answer{404, R"({"error":{"status":"NOT_FOUND","message":"No such invite."}})"};
      }
      if (std::exchange(claimed_[token], true)) {
        return Answer{410, R"({"error":{"status":"GONE","message":"This invite was already used."}})"};
      }
      groupId = found->second;
    }
    const std::string name = addMember(groupId, *uid, displayName);
    nlohmann::json answer{{"groupId", groupId}, {"memberId", *uid}};
    if (!name.empty()) answer["groupName"] = name;
    return Answer{200, answer.dump()};
  });
}

void FakeCloudFunctions::addClaimToken(const std::string& token, const std::string& groupId) {
  const std::lock_guard lock(mutex_);
  claimGroups_[token] = groupId;
}

std::vector<std::string> FakeCloudFunctions::mintedTokens() const {
  const std::lock_guard lock(mutex_);
  return minted_;
}

void FakeCloudFunctions::releaseHeld() {
  {
    const std::lock_guard lock(mutex_);
    ++releases_;
  }
  released_.notify_all();
}

void FakeCloudFunctions::waitForRelease(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t seen = releases_;
  released_.wait(lock, [&] { return stopping_ || releases_ != seen; });
}

void FakeCloudFunctions::answer(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  Call call{request.method, request.path, {}, request.body};
  for (const auto& [name, value] : request.headers) call.headers[lower(name)] = value;
  calls_.push_back(call);
  const auto route = routes_.find(request.path);
  const auto handler = handlers_.find(request.path);
  if ((route == routes_.end() || route->second.answers.empty()) && handler != handlers_.end()) {
    if (request.method != "POST") {
      response.status = 405;
      response.set_content(R"({"error":"method_not_allowed"})", "application/json");
      return;
    }
    const Handler serving = handler->second;
    const Call recorded = calls_.back();
    lock.unlock();
    const Answer served = serving(recorded);
    response.status = served.status;
    response.set_content(served.body, "application/json");
    return;
  }
  if (route == routes_.end() || route->second.answers.empty()) {
    response.status = 404;
    response.set_content(R"({"error":"not_found"})", "application/json");
    return;
  }
  if (request.method != "POST") {
    response.status = 405;
    response.set_content(R"({"error":"method_not_allowed"})", "application/json");
    return;
  }
  Route& script = route->second;
  const Answer answer = script.answers[std::min(script.next++, script.answers.size() - 1)];
  if (answer.held) waitForRelease(lock);
  response.status = answer.status;
  response.set_content(answer.body, "application/json");
}

}  // namespace pv::testing
