#include "cloud/testing/fake_cloud_functions.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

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
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("the fake cloud functions could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloudFunctions::~FakeCloudFunctions() { stop(); }

void FakeCloudFunctions::stop() {
  releaseHeld();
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

void FakeCloudFunctions::respond(const std::string& path, std::function<Answer(const Call&)> answer) {
  const std::lock_guard lock(mutex_);
  routes_[path] = Route{{}, 0, std::move(answer)};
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

void FakeCloudFunctions::releaseHeld() {
  {
    const std::lock_guard lock(mutex_);
    releasing_ = true;
  }
  released_.notify_all();
}

void FakeCloudFunctions::answer(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  Call call{request.method, request.path, {}, request.body};
  for (const auto& [name, value] : request.headers) call.headers[lower(name)] = value;
  calls_.push_back(call);
  const auto route = routes_.find(request.path);
  if (route != routes_.end() && route->second.respond && request.method == "POST") {
    const std::function<Answer(const Call&)> respond = route->second.respond;
    lock.unlock();
    const Answer made = respond(call);
    response.status = made.status;
    response.set_content(made.body, "application/json");
    return;
  }
  if (route == routes_.end() || (route->second.answers.empty() && !route->second.respond)) {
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
  if (answer.held) released_.wait(lock, [this] { return releasing_; });
  response.status = answer.status;
  response.set_content(answer.body, "application/json");
}

}  // namespace pv::testing
