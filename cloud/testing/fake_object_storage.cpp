#include "cloud/testing/fake_object_storage.h"

#include <QDateTime>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

namespace pv::testing {
namespace {

using Json = nlohmann::json;
namespace chr = std::chrono;

void answer(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=UTF-8");
}

void refuse(httplib::Response& response, int status, const std::string& message) {
  answer(response, status, Json{{"error", {{"code", status}, {"message", message}}}});
}

std::string timeText(std::int64_t millis) {
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// The user segment of an object name or prefix: "<top>/<uid>/...".
std::string ownerOf(const std::string& name) {
  const std::size_t first = name.find('/');
  if (first == std::string::npos) return {};
  const std::size_t second = name.find('/', first + 1);
  if (second == std::string::npos) return {};
  return name.substr(first + 1, second - first - 1);
}

}  // namespace

struct FakeObjectStorage::State {
  struct Object {
    std::string bytes;
    std::int64_t createdAt = 0;
  };
  struct Scripted {
    Fault fault;
    std::string operation;
  };
  struct Counted {
    int at = 0;  // the operation's (or the total) count that meets it
    Fault fault;
    std::string operation;
  };

  std::map<std::string, Object> objects;
  std::map<std::string, std::string> tokens;
  std::function<std::optional<std::string>(const std::string&)> resolver;
  std::function<std::int64_t()> clock;
  std::deque<Scripted> faults;
  std::vector<Counted> counted;
  std::map<std::string, int> counts;
  int total = 0;
  std::vector<std::string> log;
  std::vector<std::string> targets;
  int pageSize = 1000;
  std::mt19937_64 random{std::random_device{}()};

  [[nodiscard]] std::int64_t now() const {
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
  }
  [[nodiscard]] Json metadataOf(const std::string& bucket, const std::string& name, const Object& object) const {
    return Json{{"name", name},
                {"bucket", bucket},
                {"size", std::to_string(object.bytes.size())},
                {"contentType", "application/octet-stream"},
                {"timeCreated", timeText(object.createdAt)},
                {"updated", timeText(object.createdAt)}};
  }
};

FakeObjectStorage::FakeObjectStorage(std::string bucket, int port)
    : bucket_(std::move(bucket)), server_(std::make_unique<httplib::Server>()), state_(std::make_unique<State>()) {
  const std::string objects = "/v0/b/([^/]+)/o";
  const std::string object = "/v0/b/([^/]+)/o/(.+)";
  server_->Post(objects, [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response, kUpload, request.get_param_value("name"));
  });
  server_->Get(objects, [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response, kList, request.get_param_value("prefix"));
  });
  server_->Get(object, [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response, request.get_param_value("alt") == "media" ? kDownload : kMetadata,
           request.matches[2].str());
  });
  server_->Delete(object, [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response, kDelete, request.matches[2].str());
  });
  server_->set_keep_alive_max_count(1);
  // A hang holds its thread until released, whether or not the client
  // still waits: room for many.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  server_->set_payload_max_length(64 * 1024 * 1024);
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("the fake object storage could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(chr::milliseconds(1));
}

FakeObjectStorage::~FakeObjectStorage() { stop(); }

void FakeObjectStorage::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

QString FakeObjectStorage::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

std::string FakeObjectStorage::tokenFor(const std::string& uid) {
  const std::lock_guard lock(mutex_);
  std::string token = "storage-token-" + std::to_string(state_->random());
  state_->tokens[token] = uid;
  return token;
}

void FakeObjectStorage::setTokenResolver(std::function<std::optional<std::string>(const std::string&)> resolver) {
  const std::lock_guard lock(mutex_);
  state_->resolver = std::move(resolver);
}

void FakeObjectStorage::setPageSize(int size) {
  const std::lock_guard lock(mutex_);
  state_->pageSize = size < 1 ? 1 : size;
}

void FakeObjectStorage::setClock(std::function<std::int64_t()> unixMillis) {
  const std::lock_guard lock(mutex_);
  state_->clock = std::move(unixMillis);
}

void FakeObjectStorage::failNext(Fault fault, int count, const std::string& operation) {
  const std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) state_->faults.push_back({fault, operation});
}

void FakeObjectStorage::failRequest(int k, Fault fault, const std::string& operation) {
  const std::lock_guard lock(mutex_);
  const int done = operation.empty() ? state_->total : state_->counts[operation];
  state_->counted.push_back({done + k, fault, operation});
}

void FakeObjectStorage::releaseHangs() {
  {
    const std::lock_guard lock(mutex_);
    released_ = true;
  }
  wake_.notify_all();
}

void FakeObjectStorage::putObject(const std::string& name, const std::string& bytes,
                                  std::optional<std::int64_t> createdAtMillis) {
  const std::lock_guard lock(mutex_);
  state_->objects[name] = State::Object{bytes, createdAtMillis.value_or(state_->now())};
}

void FakeObjectStorage::removeObject(const std::string& name) {
  const std::lock_guard lock(mutex_);
  state_->objects.erase(name);
}

std::optional<std::string> FakeObjectStorage::objectBytes(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = state_->objects.find(name);
  if (found == state_->objects.end()) return std::nullopt;
  return found->second.bytes;
}

std::vector<std::string> FakeObjectStorage::objectNames() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, object] : state_->objects) names.push_back(name);
  return names;
}

int FakeObjectStorage::requests(const std::string& operation) const {
  const std::lock_guard lock(mutex_);
  if (operation.empty()) return state_->total;
  const auto found = state_->counts.find(operation);
  return found == state_->counts.end() ? 0 : found->second;
}

std::vector<std::string> FakeObjectStorage::requestLog() const {
  const std::lock_guard lock(mutex_);
  return state_->log;
}

std::vector<std::string> FakeObjectStorage::targets() const {
  const std::lock_guard lock(mutex_);
  return state_->targets;
}

void FakeObjectStorage::handle(const httplib::Request& request, httplib::Response& response,
                               const std::string& operation, const std::string& name) {
  std::unique_lock lock(mutex_);
  ++state_->counts[operation];
  ++state_->total;
  state_->log.push_back(operation + " " + name);
  state_->targets.push_back(request.target);
  std::optional<Fault> met;
  if (const auto counted = std::find_if(state_->counted.begin(), state_->counted.end(),
                                        [&](const State::Counted& c) {
                                          return c.at == (c.operation.empty() ? state_->total
                                                                              : (c.operation == operation
                                                                                     ? state_->counts[operation]
                                                                                     : -1));
                                        });
      counted != state_->counted.end()) {
    met = counted->fault;
    state_->counted.erase(counted);
  } else if (const auto scripted = std::find_if(
          state_->faults.begin(), state_->faults.end(),
          [&](const State::Scripted& s) { return s.operation.empty() || s.operation == operation; });
      scripted != state_->faults.end()) {
    met = scripted->fault;
    state_->faults.erase(scripted);
  }
  if (met) {
    switch (met->kind) {
      case Fault::Kind::status:
        refuse(response, met->status,
               met->status >= 500 ? "The service encountered an internal error." : "Permission denied.");
        return;
      case Fault::Kind::hang:
        wake_.wait(lock, [this] { return stopped_ || released_; });
        if (stopped_) return;
        break;
      case Fault::Kind::delay:
        wake_.wait_for(lock, met->delay, [this] { return stopped_; });
        break;
      case Fault::Kind::truncated:
        break;
    }
  }

  const std::string header = request.get_header_value("Authorization");
  std::optional<std::string> uid;
  if (header.rfind("Firebase ", 0) == 0) {
    const std::string token = header.substr(9);
    if (const auto found = state_->tokens.find(token); found != state_->tokens.end()) {
      uid = found->second;
    } else if (state_->resolver) {
      uid = state_->resolver(token);
    }
  }
  if (request.matches.size() > 1 && request.matches[1].str() != bucket_) {
    refuse(response, 404, "The bucket does not exist.");
  } else if (!uid) {
    refuse(response, 401, "Invalid HTTP method/URL pair or missing credentials.");
  } else if (name.empty() && operation != kList) {
    refuse(response, 400, "The object name is missing.");
  } else if (ownerOf(name) != *uid) {
    refuse(response, 403, "Permission denied. Could not perform this operation");
  } else if (operation == kUpload) {
    State::Object& object = state_->objects[name];
    object = State::Object{request.body, state_->now()};
    answer(response, 200, state_->metadataOf(bucket_, name, object));
  } else if (operation == kList) {
    const std::string delimiter = request.get_param_value("delimiter");
    const std::string after = request.get_param_value("pageToken");
    // Folders and objects in name order, as one sequence to page through.
    std::set<std::string> prefixes;
    std::map<std::string, bool> entries;  // name -> is a folder
    for (const auto& [objectName, object] : state_->objects) {
      if (objectName.rfind(name, 0) != 0) continue;
      const std::string rest = objectName.substr(name.size());
      const std::size_t cut = delimiter.empty() ? std::string::npos : rest.find(delimiter);
      if (cut == std::string::npos) {
        entries[objectName] = false;
      } else {
        entries[name + rest.substr(0, cut + delimiter.size())] = true;
      }
    }
    Json page = Json::object();
    Json listedPrefixes = Json::array();
    Json items = Json::array();
    int taken = 0;
    std::string last;
    bool more = false;
    for (auto entry = after.empty() ? entries.begin() : entries.upper_bound(after); entry != entries.end(); ++entry) {
      if (taken == state_->pageSize) {
        more = true;
        break;
      }
      if (entry->second) {
        listedPrefixes.push_back(entry->first);
      } else {
        items.push_back(Json{{"name", entry->first}, {"bucket", bucket_}});
      }
      last = entry->first;
      ++taken;
    }
    if (!listedPrefixes.empty()) page["prefixes"] = listedPrefixes;
    if (!items.empty()) page["items"] = items;
    if (more) page["nextPageToken"] = last;
    answer(response, 200, page);
  } else {
    const auto found = state_->objects.find(name);
    if (found == state_->objects.end()) {
      refuse(response, 404, "Not Found.");
    } else if (operation == kDownload) {
      response.status = 200;
      response.set_content(found->second.bytes, "application/octet-stream");
    } else if (operation == kMetadata) {
      answer(response, 200, state_->metadataOf(bucket_, name, found->second));
    } else {
      state_->objects.erase(found);
      response.status = 204;
    }
  }

  if (met && met->kind == Fault::Kind::truncated) {
    auto body = std::make_shared<std::string>(response.body);
    const std::string type = response.get_header_value("Content-Type");
    response.body.clear();
    response.set_content_provider(body->size(), type, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0 || body->size() < 2) return false;
      sink.write(body->data(), body->size() / 2);
      return true;
    });
  }
}

}  // namespace pv::testing
