#include "cloud/testing/fake_document_store.h"

#include <httplib.h>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>

namespace pv::testing {
namespace {

namespace chr = std::chrono;
using Json = nlohmann::ordered_json;

// A refusal of the call, answered with the store's error body.
struct Refusal {
  int code;
  std::string status;
  std::string message;
};

[[noreturn]] void refuse(int code, const char* status, std::string message) {
  throw Refusal{code, status, std::move(message)};
}
[[noreturn]] void invalid(std::string message) { refuse(400, "INVALID_ARGUMENT", std::move(message)); }
[[noreturn]] void denied() { refuse(403, "PERMISSION_DENIED", "Missing or insufficient permissions."); }

void answer(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=UTF-8");
}

std::vector<std::string> segmentsOf(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return segments;
}

bool isDocumentPath(const std::string& path) {
  const std::vector<std::string> segments = segmentsOf(path);
  return segments.size() % 2 == 0 &&
         std::none_of(segments.begin(), segments.end(), [](const std::string& s) { return s.empty(); });
}

std::string timeText(std::int64_t micros) {
  const chr::sys_time<chr::microseconds> moment{chr::microseconds(micros)};
  const chr::sys_days day = chr::floor<chr::days>(moment);
  const chr::year_month_day date{day};
  const chr::hh_mm_ss<chr::microseconds> time{moment - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

// RFC 3339 in UTC ("Z"), as clients send it.
std::optional<std::int64_t> readTime(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  char zone = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6) {
    return std::nullopt;
  }
  std::size_t at = static_cast<std::size_t>(used);
  std::int64_t fraction = 0;
  int digits = 0;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at, ++digits) {
      if (digits < 6) fraction = fraction * 10 + (text[at] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 6; ++i) fraction *= 10;
  }
  if (at + 1 != text.size()) return std::nullopt;
  zone = text[at];
  const chr::year_month_day date{chr::year(year), chr::month(month), chr::day(day)};
  if (zone != 'Z' || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t seconds =
      chr::sys_days(date).time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second;
  return seconds * 1'000'000 + fraction;
}

// "a.b.`c-d`" as its segments; none when malformed.
std::optional<std::vector<std::string>> fieldSegments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t at = 0;
  while (true) {
    std::string segment;
    if (at < path.size() && path[at] == '`') {
      ++at;
      while (at < path.size() && path[at] != '`') {
        if (path[at] == '\\') {
          if (++at == path.size()) return std::nullopt;
        }
        segment.push_back(path[at++]);
      }
      if (at == path.size()) return std::nullopt;
      ++at;
    } else {
      while (at < path.size() && path[at] != '.') {
        const char c = path[at];
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return std::nullopt;
        segment.push_back(c);
        ++at;
      }
      if (segment.empty() || std::isdigit(static_cast<unsigned char>(segment.front())) != 0) return std::nullopt;
    }
    segments.push_back(std::move(segment));
    if (at == path.size()) return segments;
    if (path[at] != '.') return std::nullopt;
    ++at;
  }
}

std::optional<QByteArray> bytesOf(const std::string& base64) {
  QByteArray text = QByteArray::fromStdString(base64);
  text.replace('+', '-').replace('/', '_');
  const auto decoded =
      QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded;
}

std::optional<std::int64_t> integerOf(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return value.get<std::int64_t>();
  }
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  std::int64_t read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return read;
}

// A typed value as the store takes it: one member of a known kind.
bool validValue(const Json& value) {
  if (!value.is_object() || value.size() != 1) return false;
  const std::string kind = value.begin().key();
  const Json& held = value.begin().value();
  if (kind == "nullValue") return held.is_null();
  if (kind == "booleanValue") return held.is_boolean();
  if (kind == "integerValue") return integerOf(held).has_value();
  if (kind == "doubleValue") return held.is_number() || held == "NaN" || held == "Infinity" || held == "-Infinity";
  if (kind == "stringValue") return held.is_string();
  if (kind == "timestampValue") return held.is_string() && readTime(held.get<std::string>()).has_value();
  if (kind == "bytesValue") return held.is_string() && bytesOf(held.get<std::string>()).has_value();
  if (kind == "referenceValue") return held.is_string();
  if (kind == "arrayValue") {
    if (!held.is_object()) return false;
    const auto values = held.find("values");
    if (values == held.end()) return true;
    return values->is_array() && std::all_of(values->begin(), values->end(), validValue);
  }
  if (kind == "mapValue") {
    if (!held.is_object()) return false;
    const auto fields = held.find("fields");
    if (fields == held.end()) return true;
    if (!fields->is_object()) return false;
    return std::all_of(fields->begin(), fields->end(), validValue);
  }
  return false;
}

// The store's order of kinds.
int kindRank(const std::string& kind) {
  static const std::map<std::string, int> ranks{{"nullValue", 0},     {"booleanValue", 1},   {"integerValue", 2},
                                                {"doubleValue", 2},   {"timestampValue", 3}, {"stringValue", 4},
                                                {"bytesValue", 5},    {"referenceValue", 6}, {"arrayValue", 8},
                                                {"mapValue", 9}};
  const auto found = ranks.find(kind);
  return found == ranks.end() ? 7 : found->second;
}

int sign(long double difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

long double numberOf(const std::string& kind, const Json& held) {
  if (kind == "integerValue") return static_cast<long double>(integerOf(held).value_or(0));
  if (held.is_number()) return held.get<long double>();
  if (held == "Infinity") return std::numeric_limits<long double>::infinity();
  if (held == "-Infinity") return -std::numeric_limits<long double>::infinity();
  return -std::numeric_limits<long double>::infinity();  // NaN sorts first
}

int compareValues(const Json& a, const Json& b);

int compareSequences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const auto result = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int compareValues(const Json& a, const Json& b) {
  const std::string kindA = a.begin().key(), kindB = b.begin().key();
  const Json& heldA = a.begin().value();
  const Json& heldB = b.begin().value();
  const int rankA = kindRank(kindA), rankB = kindRank(kindB);
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  switch (rankA) {
    case 0:
      return 0;
    case 1:
      return static_cast<int>(heldA.get<bool>()) - static_cast<int>(heldB.get<bool>());
    case 2:
      if (kindA == "integerValue" && kindB == "integerValue") {
        const std::int64_t x = *integerOf(heldA), y = *integerOf(heldB);
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      return sign(numberOf(kindA, heldA) - numberOf(kindB, heldB));
    case 3: {
      const std::int64_t x = *readTime(heldA.get<std::string>()), y = *readTime(heldB.get<std::string>());
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 4: {
      const int c = heldA.get<std::string>().compare(heldB.get<std::string>());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 5: {
      const QByteArray x = *bytesOf(heldA.get<std::string>()), y = *bytesOf(heldB.get<std::string>());
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 6:
      return compareSequences(segmentsOf(heldA.get<std::string>()), segmentsOf(heldB.get<std::string>()));
    case 8: {
      const Json empty = Json::array();
      const Json& x = heldA.contains("values") ? heldA["values"] : empty;
      const Json& y = heldB.contains("values") ? heldB["values"] : empty;
      for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        if (const int c = compareValues(x[i], y[i]); c != 0) return c;
      }
      return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    default: {
      // Maps: by their keys in order, then their values.
      const Json empty = Json::object();
      const Json& x = heldA.contains("fields") ? heldA["fields"] : empty;
      const Json& y = heldB.contains("fields") ? heldB["fields"] : empty;
      std::map<std::string, const Json*> sortedX, sortedY;
      for (auto it = x.begin(); it != x.end(); ++it) sortedX[it.key()] = &it.value();
      for (auto it = y.begin(); it != y.end(); ++it) sortedY[it.key()] = &it.value();
      auto i = sortedX.begin();
      auto j = sortedY.begin();
      for (; i != sortedX.end() && j != sortedY.end(); ++i, ++j) {
        if (const int c = i->first.compare(j->first); c != 0) return c < 0 ? -1 : 1;
        if (const int c = compareValues(*i->second, *j->second); c != 0) return c;
      }
      return i == sortedX.end() ? (j == sortedY.end() ? 0 : -1) : 1;
    }
  }
}

const Json* valueAt(const Json& fields, const std::vector<std::string>& segments, std::size_t from = 0) {
  const auto found = fields.find(segments[from]);
  if (found == fields.end()) return nullptr;
  if (from + 1 == segments.size()) return &*found;
  const auto map = found->find("mapValue");
  if (map == found->end() || !map->contains("fields")) return nullptr;
  return valueAt(map->at("fields"), segments, from + 1);
}

void setAt(Json& fields, const std::vector<std::string>& segments, const Json& value) {
  Json* current = &fields;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    Json& member = (*current)[segments[i]];
    if (!member.is_object() || !member.contains("mapValue")) member = Json{{"mapValue", Json::object()}};
    Json& map = member["mapValue"];
    if (!map.contains("fields")) map["fields"] = Json::object();
    current = &map["fields"];
  }
  (*current)[segments.back()] = value;
}

void removeAt(Json& fields, const std::vector<std::string>& segments) {
  Json* current = &fields;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const auto found = current->find(segments[i]);
    if (found == current->end() || !found->contains("mapValue") || !(*found)["mapValue"].contains("fields")) return;
    current = &(*found)["mapValue"]["fields"];
  }
  current->erase(segments.back());
}

// The store's size rules.
std::size_t valueSize(const Json& value) {
  const std::string kind = value.begin().key();
  const Json& held = value.begin().value();
  if (kind == "nullValue" || kind == "booleanValue") return 1;
  if (kind == "integerValue" || kind == "doubleValue" || kind == "timestampValue") return 8;
  if (kind == "stringValue" || kind == "referenceValue") return held.get<std::string>().size() + 1;
  if (kind == "bytesValue") return static_cast<std::size_t>(bytesOf(held.get<std::string>())->size());
  std::size_t size = 0;
  if (kind == "arrayValue") {
    if (held.contains("values")) {
      for (const Json& element : held["values"]) size += valueSize(element);
    }
  } else if (kind == "mapValue" && held.contains("fields")) {
    const Json& fields = held["fields"];
    for (auto it = fields.begin(); it != fields.end(); ++it) size += it.key().size() + 1 + valueSize(it.value());
  }
  return size;
}

std::size_t documentSize(const std::string& path, const Json& fields) {
  std::size_t size = 16 + 32;
  for (const std::string& segment : segmentsOf(path)) size += segment.size() + 1;
  for (auto it = fields.begin(); it != fields.end(); ++it) size += it.key().size() + 1 + valueSize(it.value());
  return size;
}

// A copy: the fallback is a temporary of the caller's.
Json member(const Json& object, const char* name, const Json& fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(name);
  return found == object.end() ? fallback : *found;
}

std::string kindOf(const Json& value) { return value.begin().key(); }

// The record uid of "sync_docs/<user>/documents/<document>/records/<uid>".
std::optional<std::string> recordUidOf(const std::string& path) {
  const std::vector<std::string> segments = segmentsOf(path);
  if (segments.size() != 6 || segments[0] != "sync_docs" || segments[2] != "documents" || segments[4] != "records") {
    return std::nullopt;
  }
  return segments[5];
}

bool isAccountUid(const Json& value) {
  if (!value.is_object() || !value.contains("stringValue") || !value["stringValue"].is_string()) return false;
  const std::string& text = value["stringValue"].get_ref<const std::string&>();
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

struct FakeDocumentStore::State {
  struct Document {
    Json fields = Json::object();
    std::int64_t createTime = 0;
    std::int64_t updateTime = 0;
    std::uint64_t version = 0;
  };
  struct Transaction {
    // The version of each document read, none for a missing one.
    std::map<std::string, std::optional<std::uint64_t>> reads;
  };
  struct Scripted {
    Fault fault;
    std::string operation;
  };

  std::map<std::string, Document> documents;
  std::map<std::string, Transaction> transactions;
  std::map<std::string, std::string> tokens;  // token to uid
  std::function<std::optional<std::string>(const std::string&)> resolver;
  std::set<std::string> openCollections;
  std::map<std::string, std::string> groupCollections;  // collection to its owner field
  std::vector<std::regex> createOnly;
  std::size_t sizeLimit = kDocumentSizeLimit;
  std::function<std::int64_t()> clock;
  std::deque<Scripted> faults;
  struct Counted {
    Fault fault;
    std::string operation;
    int at;  // the operation's request count that meets it
  };
  std::vector<Counted> counted;
  int abortCommits = 0;
  std::set<std::string> refusedRecordUids;
  bool stampBelowRead = false;
  std::optional<std::int64_t> newestRead;
  std::map<std::string, int> counts;
  int total = 0;
  std::map<std::string, std::string> lastBodies;
  std::uint64_t version = 0;
  std::mt19937_64 random{std::random_device{}()};
  std::string root;

  [[nodiscard]] std::int64_t now() const {
    if (clock) return clock();
    return chr::duration_cast<chr::microseconds>(chr::system_clock::now().time_since_epoch()).count();
  }

  std::string randomId() {
    QByteArray bytes;
    for (int i = 0; i < 16; ++i) bytes.append(static_cast<char>(random() & 0xff));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
  }

  [[nodiscard]] std::string nameOf(const std::string& path) const { return root + "/" + path; }

  // The document path of a full name, or a refusal.
  [[nodiscard]] std::string pathOf(const std::string& name) const {
    const std::string prefix = root + "/";
    if (name.rfind(prefix, 0) != 0 || !isDocumentPath(name.substr(prefix.size()))) {
      invalid("Document name \"" + name + "\" lacks \"/\" at index or is not of this database.");
    }
    return name.substr(prefix.size());
  }

  [[nodiscard]] bool allowed(const std::string& uid, const std::string& path, bool write) const {
    const std::vector<std::string> segments = segmentsOf(path);
    if (openCollections.contains(segments.front())) return !write;
    if (const auto group = groupCollections.find(segments.front());
        group != groupCollections.end() && segments.size() >= 2) {
      const auto head = documents.find(segments[0] + "/" + segments[1]);
      if (head == documents.end()) return true;  // a group nobody has made yet
      const Json& owner = member(head->second.fields, group->second.c_str(), Json());
      if (owner == Json{{"stringValue", uid}}) return true;
      return !write && documents.contains(segments[0] + "/" + segments[1] + "/members/" + uid);
    }
    return segments.size() >= 2 && segments[1] == uid;
  }

  [[nodiscard]] Json documentJson(const std::string& path, const Document& document) const {
    Json json{{"name", nameOf(path)}};
    if (!document.fields.empty()) json["fields"] = document.fields;
    json["createTime"] = timeText(document.createTime);
    json["updateTime"] = timeText(document.updateTime);
    return json;
  }
};

FakeDocumentStore::FakeDocumentStore(std::string projectId, int port)
    : projectId_(std::move(projectId)), server_(std::make_unique<httplib::Server>()),
      state_(std::make_unique<State>()) {
  state_->root = databaseRoot();
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  const std::string route = R"(/v1/projects/([^/]+)/databases/\(default\)/documents(.*))";
  server_->Get(route, handler);
  server_->Post(route, handler);
  // One request per connection: an idle kept-alive connection would hold the
  // server's stop for its time-out.
  server_->set_keep_alive_max_count(1);
  server_->set_payload_max_length(kRequestSizeLimit + 1);
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("the fake document store could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(chr::milliseconds(1));
}

FakeDocumentStore::~FakeDocumentStore() { stop(); }

void FakeDocumentStore::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

QString FakeDocumentStore::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

std::string FakeDocumentStore::databaseRoot() const {
  return "projects/" + projectId_ + "/databases/(default)/documents";
}

std::string FakeDocumentStore::tokenFor(const std::string& uid) {
  const std::lock_guard lock(mutex_);
  std::string token = "store-token-" + state_->randomId();
  state_->tokens[token] = uid;
  return token;
}

void FakeDocumentStore::revokeTokens(const std::string& uid) {
  const std::lock_guard lock(mutex_);
  std::erase_if(state_->tokens, [&](const auto& entry) { return entry.second == uid; });
}

void FakeDocumentStore::setTokenResolver(std::function<std::optional<std::string>(const std::string&)> resolver) {
  const std::lock_guard lock(mutex_);
  state_->resolver = std::move(resolver);
}

void FakeDocumentStore::allowReadsByAnyone(const std::string& collection) {
  const std::lock_guard lock(mutex_);
  state_->openCollections.insert(collection);
}

void FakeDocumentStore::allowGroupsOwnedBy(const std::string& collection, const std::string& ownerField) {
  const std::lock_guard lock(mutex_);
  state_->groupCollections[collection] = ownerField;
}

void FakeDocumentStore::addCreateOnly(const std::string& pathPattern) {
  const std::lock_guard lock(mutex_);
  state_->createOnly.emplace_back(pathPattern);
}

void FakeDocumentStore::setDocumentSizeLimit(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  state_->sizeLimit = bytes;
}

void FakeDocumentStore::setClock(std::function<std::int64_t()> unixMicros) {
  const std::lock_guard lock(mutex_);
  state_->clock = std::move(unixMicros);
}

void FakeDocumentStore::failNext(Fault fault, int count, const std::string& operation) {
  const std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) state_->faults.push_back(State::Scripted{fault, operation});
}

void FakeDocumentStore::failRequest(int k, Fault fault, const std::string& operation) {
  if (k < 1) throw std::invalid_argument("failRequest: k counts from 1");
  const std::lock_guard lock(mutex_);
  const int done = operation.empty() ? state_->total : state_->counts[operation];
  state_->counted.push_back(State::Counted{fault, operation, done + k});
}

void FakeDocumentStore::refuseRecordUid(const std::string& recordUid) {
  const std::lock_guard lock(mutex_);
  state_->refusedRecordUids.insert(recordUid);
}

void FakeDocumentStore::stampNextCommitBelowRead() {
  const std::lock_guard lock(mutex_);
  state_->stampBelowRead = true;
}

std::optional<std::int64_t> FakeDocumentStore::newestServerUpdatedAtRead() const {
  const std::lock_guard lock(mutex_);
  return state_->newestRead;
}

bool FakeDocumentStore::flipStoredByte(const std::string& path, const std::string& field, std::size_t index) {
  const std::lock_guard lock(mutex_);
  const auto found = state_->documents.find(path);
  if (found == state_->documents.end()) return false;
  Json& fields = found->second.fields;
  if (!fields.contains(field) || kindOf(fields[field]) != "bytesValue") return false;
  std::optional<QByteArray> bytes = bytesOf(fields[field]["bytesValue"].get<std::string>());
  if (!bytes || index >= static_cast<std::size_t>(bytes->size())) return false;
  (*bytes)[static_cast<qsizetype>(index)] = static_cast<char>((*bytes)[static_cast<qsizetype>(index)] ^ 1);
  fields[field] = Json{{"bytesValue", bytes->toBase64().toStdString()}};
  return true;
}

void FakeDocumentStore::abortNextCommits(int count) {
  const std::lock_guard lock(mutex_);
  state_->abortCommits += count;
}

void FakeDocumentStore::putDocument(const std::string& path, const std::string& fieldsJson) {
  const Json fields = Json::parse(fieldsJson);
  if (!isDocumentPath(path) || !fields.is_object() || !std::all_of(fields.begin(), fields.end(), validValue)) {
    throw std::invalid_argument("putDocument: a document path and an object of typed values");
  }
  const std::lock_guard lock(mutex_);
  State::Document& document = state_->documents[path];
  const std::int64_t now = state_->now();
  if (document.version == 0) document.createTime = now;
  document.fields = fields;
  document.updateTime = now;
  document.version = ++state_->version;
}

void FakeDocumentStore::removeDocument(const std::string& path) {
  const std::lock_guard lock(mutex_);
  state_->documents.erase(path);
}

std::optional<std::string> FakeDocumentStore::fieldsOf(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = state_->documents.find(path);
  if (found == state_->documents.end()) return std::nullopt;
  return found->second.fields.dump();
}

std::optional<std::int64_t> FakeDocumentStore::updateTimeOf(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = state_->documents.find(path);
  if (found == state_->documents.end()) return std::nullopt;
  return found->second.updateTime;
}

std::vector<std::string> FakeDocumentStore::documentPaths() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& [path, document] : state_->documents) paths.push_back(path);
  return paths;
}

int FakeDocumentStore::requests(const std::string& operation) const {
  const std::lock_guard lock(mutex_);
  if (operation.empty()) return state_->total;
  const auto found = state_->counts.find(operation);
  return found == state_->counts.end() ? 0 : found->second;
}

std::string FakeDocumentStore::lastBody(const std::string& operation) const {
  const std::lock_guard lock(mutex_);
  const auto found = state_->lastBodies.find(operation);
  return found == state_->lastBodies.end() ? std::string() : found->second;
}

int FakeDocumentStore::openTransactions() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(state_->transactions.size());
}

// The operations, under the lock; each answers or throws a Refusal.
class FakeDocumentStoreOps {
 public:
  using State = FakeDocumentStore::State;

  FakeDocumentStoreOps(State& state, std::string uid) : state_(state), uid_(std::move(uid)) {}

  Json get(const std::string& path) {
    if (!isDocumentPath(path)) invalid("Document path \"" + path + "\" is not a document path.");
    if (!state_.allowed(uid_, path, false)) denied();
    const auto found = state_.documents.find(path);
    if (found == state_.documents.end()) {
      refuse(404, "NOT_FOUND", "Document \"" + state_.nameOf(path) + "\" not found.");
    }
    return state_.documentJson(path, found->second);
  }

  Json runQuery(const std::string& parent, const Json& body) {
    if (!parent.empty() && !isDocumentPath(parent)) invalid("The parent \"" + parent + "\" is not a document.");
    const Json& query = member(body, "structuredQuery", Json());
    if (!query.is_object()) invalid("A structuredQuery is required.");
    const Json& from = member(query, "from", Json());
    if (!from.is_array() || from.size() != 1 || !from[0].is_object() || !from[0].contains("collectionId") ||
        !from[0]["collectionId"].is_string()) {
      invalid("The query needs one collection selector.");
    }
    if (member(from[0], "allDescendants", Json(false)) != Json(false)) invalid("Collection groups are not served here.");
    for (const char* unsupported : {"endAt", "offset", "select"}) {
      if (query.contains(unsupported)) invalid(std::string(unsupported) + " is not served here.");
    }
    const std::string collection = from[0]["collectionId"].get<std::string>();
    const std::string collectionPath = parent.empty() ? collection : parent + "/" + collection;
    if (!state_.allowed(uid_, collectionPath, false)) denied();

    struct Filter {
      std::vector<std::string> field;
      std::string op;
      Json value;
    };
    std::vector<Filter> filters;
    const auto fieldFilter = [&](const Json& filter) {
      const Json& inner = member(filter, "fieldFilter", Json());
      const Json& field = member(inner, "field", Json::object());
      const Json& path = member(field, "fieldPath", Json());
      const Json& op = member(inner, "op", Json());
      const Json& value = member(inner, "value", Json());
      const auto segments = path.is_string() ? fieldSegments(path.get<std::string>()) : std::nullopt;
      if (!segments || !op.is_string() || !validValue(value) ||
          (op != "EQUAL" && op != "GREATER_THAN_OR_EQUAL" && op != "LESS_THAN_OR_EQUAL")) {
        invalid("A field filter the fake does not serve.");
      }
      filters.push_back(Filter{*segments, op.get<std::string>(), value});
    };
    if (const auto where = query.find("where"); where != query.end()) {
      if (where->contains("compositeFilter")) {
        const Json& composite = (*where)["compositeFilter"];
        const Json& parts = member(composite, "filters", Json());
        if (member(composite, "op", Json()) != "AND" || !parts.is_array()) invalid("Only AND filters are served.");
        for (const Json& part : parts) fieldFilter(part);
      } else {
        fieldFilter(*where);
      }
    }

    struct Ordering {
      std::vector<std::string> field;  // empty: the document name
      bool descending = false;
    };
    std::vector<Ordering> orderings;
    if (const auto orderBy = query.find("orderBy"); orderBy != query.end()) {
      if (!orderBy->is_array()) invalid("orderBy must be a list.");
      for (const Json& ordering : *orderBy) {
        const Json& path = member(member(ordering, "field", Json::object()), "fieldPath", Json());
        const Json& direction = member(ordering, "direction", Json("ASCENDING"));
        if (!path.is_string() || (direction != "ASCENDING" && direction != "DESCENDING")) invalid("A bad ordering.");
        Ordering read{{}, direction == "DESCENDING"};
        if (path != "__name__") {
          const auto segments = fieldSegments(path.get<std::string>());
          if (!segments) invalid("A bad ordering field path.");
          read.field = *segments;
        }
        orderings.push_back(std::move(read));
      }
    }
    if (orderings.empty()) {
      for (const Filter& filter : filters) {
        if (filter.op != "EQUAL") {
          orderings.push_back(Ordering{filter.field, false});
          break;
        }
      }
    }
    if (orderings.empty() || !orderings.back().field.empty()) {
      orderings.push_back(Ordering{{}, !orderings.empty() && orderings.back().descending});
    }

    std::optional<std::vector<Json>> cursor;
    bool before = false;
    if (const auto startAt = query.find("startAt"); startAt != query.end()) {
      const Json& values = member(*startAt, "values", Json());
      if (!values.is_array() || values.size() > orderings.size() ||
          !std::all_of(values.begin(), values.end(), validValue)) {
        invalid("A cursor with more values than orderings, or a bad value.");
      }
      cursor = values.get<std::vector<Json>>();
      before = member(*startAt, "before", Json(false)) == Json(true);
    }
    std::optional<std::int64_t> limit;
    if (const auto found = query.find("limit"); found != query.end()) {
      if (!found->is_number_integer() || found->get<std::int64_t>() < 0) invalid("limit must be a whole number.");
      limit = found->get<std::int64_t>();
    }

    // Times and names are read once per row, not at every comparison of the
    // sort.
    struct Prepared {
      std::optional<std::int64_t> time;
      std::optional<std::vector<std::string>> segments;
    };
    struct Row {
      const std::string* path;
      std::vector<Json> keys;
      std::vector<Prepared> prepared;
    };
    const auto prepare = [](const std::vector<Json>& keys) {
      std::vector<Prepared> prepared(keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (const auto held = keys[i].find("timestampValue"); held != keys[i].end() && held->is_string()) {
          prepared[i].time = readTime(held->get_ref<const std::string&>());
        } else if (const auto name = keys[i].find("referenceValue"); name != keys[i].end() && name->is_string()) {
          prepared[i].segments = segmentsOf(name->get_ref<const std::string&>());
        }
      }
      return prepared;
    };
    std::vector<Row> rows;
    const std::size_t depth = (parent.empty() ? 0 : segmentsOf(parent).size()) + 2;
    const std::string prefix = collectionPath + "/";
    for (const auto& [path, document] : state_.documents) {
      if (path.rfind(prefix, 0) != 0 || segmentsOf(path).size() != depth) continue;  // direct children only
      bool kept = true;
      for (const Filter& filter : filters) {
        const Json* value = valueAt(document.fields, filter.field);
        if (value == nullptr) {
          kept = false;
        } else {
          const int c = compareValues(*value, filter.value);
          const bool sameKind = kindRank(kindOf(*value)) == kindRank(kindOf(filter.value));
          kept = filter.op == "EQUAL" ? c == 0 : sameKind && (filter.op == "GREATER_THAN_OR_EQUAL" ? c >= 0 : c <= 0);
        }
        if (!kept) break;
      }
      Row row{&path, {}, {}};
      for (const Ordering& ordering : orderings) {
        if (!kept) break;
        if (ordering.field.empty()) {
          row.keys.push_back(Json{{"referenceValue", state_.nameOf(path)}});
        } else if (const Json* value = valueAt(document.fields, ordering.field)) {
          row.keys.push_back(*value);
        } else {
          kept = false;  // a document without an ordered field is left out
        }
      }
      if (kept) {
        row.prepared = prepare(row.keys);
        rows.push_back(std::move(row));
      }
    }
    const std::vector<Prepared> cursorPrepared = cursor ? prepare(*cursor) : std::vector<Prepared>{};
    const auto compareKeys = [&](const std::vector<Json>& keys, const std::vector<Prepared>& prepared,
                                 const std::vector<Json>& against, const std::vector<Prepared>& againstPrepared,
                                 std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        const Prepared& x = prepared[i];
        const Prepared& y = againstPrepared[i];
        int c = 0;
        if (x.time && y.time) {
          c = *x.time < *y.time ? -1 : (*x.time > *y.time ? 1 : 0);
        } else if (x.segments && y.segments) {
          c = compareSequences(*x.segments, *y.segments);
        } else {
          c = compareValues(keys[i], against[i]);
        }
        if (orderings[i].descending) c = -c;
        if (c != 0) return c;
      }
      return 0;
    };
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      return compareKeys(a.keys, a.prepared, b.keys, b.prepared, orderings.size()) < 0;
    });
    Json reply = Json::array();
    const std::string readTime = timeText(state_.now());
    for (const Row& row : rows) {
      if (cursor) {
        const int c = compareKeys(row.keys, row.prepared, *cursor, cursorPrepared, cursor->size());
        if (before ? c < 0 : c <= 0) continue;
      }
      if (limit && static_cast<std::int64_t>(reply.size()) >= *limit) break;
      if (const Json* stamp = valueAt(state_.documents.at(*row.path).fields, {"serverUpdatedAt"});
          stamp != nullptr && kindOf(*stamp) == "timestampValue") {
        const std::int64_t micros = *::pv::testing::readTime((*stamp)["timestampValue"].get<std::string>());
        state_.newestRead = std::max(state_.newestRead.value_or(micros), micros);
      }
      reply.push_back(Json{{"document", state_.documentJson(*row.path, state_.documents.at(*row.path))},
                           {"readTime", readTime}});
    }
    if (reply.empty()) reply.push_back(Json{{"readTime", readTime}});
    return reply;
  }

  Json commit(const Json& body) {
    std::optional<std::string> transaction;
    if (const auto found = body.find("transaction"); found != body.end()) {
      if (!found->is_string() || !state_.transactions.contains(found->get<std::string>())) {
        invalid("Invalid transaction.");
      }
      transaction = found->get<std::string>();
    }
    // A commit ends its transaction, whatever it gives.
    State::Transaction read;
    if (transaction) {
      read = state_.transactions.at(*transaction);
      state_.transactions.erase(*transaction);
    }
    if (state_.abortCommits > 0) {
      --state_.abortCommits;
      refuse(409, "ABORTED", "Too much contention on these documents. Please try again.");
    }
    for (const auto& [path, version] : read.reads) {
      const auto found = state_.documents.find(path);
      const std::optional<std::uint64_t> now =
          found == state_.documents.end() ? std::nullopt : std::optional<std::uint64_t>(found->second.version);
      if (now != version) {
        refuse(409, "ABORTED",
               "Aborted due to cross-transaction contention. This occurs when multiple transactions attempt to "
               "access the same data, requiring Firestore to abort at least one in order to enforce "
               "serializability.");
      }
    }
    const Json& writes = member(body, "writes", Json::array());
    if (!writes.is_array()) invalid("writes must be a list.");
    if (writes.size() > FakeDocumentStore::kWritesPerCommit) {
      invalid("A maximum of 500 entities can be modified in a commit.");
    }
    std::int64_t now = state_.now();
    if (state_.stampBelowRead) {
      state_.stampBelowRead = false;
      if (state_.newestRead) now = *state_.newestRead - 1;
    }
    std::map<std::string, std::optional<State::Document>> staged;
    const auto current = [&](const std::string& path) -> std::optional<State::Document> {
      if (const auto found = staged.find(path); found != staged.end()) return found->second;
      if (const auto found = state_.documents.find(path); found != state_.documents.end()) return found->second;
      return std::nullopt;
    };
    Json results = Json::array();
    for (const Json& write : writes) {
      if (!write.is_object()) invalid("A write must be an object.");
      const bool deletion = write.contains("delete");
      const Json& update = member(write, "update", Json());
      const Json& name = deletion ? write["delete"] : member(update, "name", Json());
      if (deletion == update.is_object() || !name.is_string()) invalid("A write must be one update or one delete.");
      const std::string path = state_.pathOf(name.get<std::string>());
      if (!state_.allowed(uid_, path, true)) denied();
      const std::optional<std::string> recordUid = recordUidOf(path);
      if (recordUid && state_.refusedRecordUids.contains(*recordUid)) denied();
      const std::optional<State::Document> existing = current(path);
      if (const auto precondition = write.find("currentDocument"); precondition != write.end()) {
        const Json& exists = member(*precondition, "exists", Json());
        if (!exists.is_boolean() || precondition->size() != 1) invalid("Only the exists precondition is served.");
        if (exists.get<bool>() && !existing) refuse(404, "NOT_FOUND", "No document to update: " + name.get<std::string>());
        if (!exists.get<bool>() && existing) {
          refuse(409, "ALREADY_EXISTS", "Document already exists: " + name.get<std::string>());
        }
      }
      if (existing && std::any_of(state_.createOnly.begin(), state_.createOnly.end(),
                                  [&](const std::regex& pattern) { return std::regex_match(path, pattern); })) {
        denied();
      }
      if (deletion) {
        staged[path] = std::nullopt;
        results.push_back(Json::object());
        continue;
      }
      const Json& given = member(update, "fields", Json::object());
      if (!given.is_object() || !std::all_of(given.begin(), given.end(), validValue)) {
        invalid("Invalid value in the fields of " + name.get<std::string>());
      }
      Json fields = given;
      if (const auto mask = write.find("updateMask"); mask != write.end()) {
        fields = existing ? existing->fields : Json::object();
        const Json& paths = member(*mask, "fieldPaths", Json::array());
        if (!paths.is_array()) invalid("fieldPaths must be a list.");
        for (const Json& maskPath : paths) {
          const auto segments = maskPath.is_string() ? fieldSegments(maskPath.get<std::string>()) : std::nullopt;
          if (!segments) invalid("A bad field path in the update mask.");
          if (const Json* value = valueAt(given, *segments)) {
            setAt(fields, *segments, *value);
          } else {
            removeAt(fields, *segments);
          }
        }
      }
      for (const Json& transform : member(write, "updateTransforms", Json::array())) {
        const Json& fieldPath = member(transform, "fieldPath", Json());
        const auto segments = fieldPath.is_string() ? fieldSegments(fieldPath.get<std::string>()) : std::nullopt;
        if (!segments || member(transform, "setToServerValue", Json()) != "REQUEST_TIME") {
          invalid("Only REQUEST_TIME transforms are served.");
        }
        setAt(fields, *segments, Json{{"timestampValue", timeText(now)}});
      }
      if (recordUid && fields.contains("accountId") && !isAccountUid(fields["accountId"])) denied();
      const std::size_t size = documentSize(path, fields);
      if (size > state_.sizeLimit) {
        invalid("Document \"" + name.get<std::string>() + "\" cannot be written because its size (" +
                std::to_string(size) + " bytes) exceeds the maximum allowed size of " +
                std::to_string(state_.sizeLimit) + " bytes.");
      }
      State::Document document;
      document.fields = std::move(fields);
      document.createTime = existing ? existing->createTime : now;
      document.updateTime = now;
      document.version = ++state_.version;
      staged[path] = std::move(document);
      results.push_back(Json{{"updateTime", timeText(now)}});
    }
    for (auto& [path, document] : staged) {
      if (document) {
        state_.documents[path] = std::move(*document);
      } else {
        state_.documents.erase(path);
      }
    }
    return Json{{"writeResults", std::move(results)}, {"commitTime", timeText(now)}};
  }

  Json beginTransaction() {
    const std::string id = state_.randomId();
    state_.transactions[id] = State::Transaction{};
    return Json{{"transaction", id}};
  }

  Json batchGet(const Json& body) {
    const Json& transaction = member(body, "transaction", Json());
    State::Transaction* open = nullptr;
    if (!transaction.is_null()) {
      if (!transaction.is_string() || !state_.transactions.contains(transaction.get<std::string>())) {
        invalid("Invalid transaction.");
      }
      open = &state_.transactions.at(transaction.get<std::string>());
    }
    const Json& names = member(body, "documents", Json());
    if (!names.is_array()) invalid("documents must be a list.");
    std::vector<std::string> paths;
    for (const Json& name : names) {
      if (!name.is_string()) invalid("A document name must be text.");
      paths.push_back(state_.pathOf(name.get<std::string>()));
      if (!state_.allowed(uid_, paths.back(), false)) denied();
    }
    Json reply = Json::array();
    const std::string readTime = timeText(state_.now());
    for (const std::string& path : paths) {
      const auto found = state_.documents.find(path);
      if (open != nullptr && !open->reads.contains(path)) {
        open->reads[path] =
            found == state_.documents.end() ? std::nullopt : std::optional<std::uint64_t>(found->second.version);
      }
      if (found == state_.documents.end()) {
        reply.push_back(Json{{"missing", state_.nameOf(path)}, {"readTime", readTime}});
      } else {
        reply.push_back(Json{{"found", state_.documentJson(path, found->second)}, {"readTime", readTime}});
      }
    }
    return reply;
  }

  Json rollback(const Json& body) {
    const Json& transaction = member(body, "transaction", Json());
    if (!transaction.is_string() || state_.transactions.erase(transaction.get<std::string>()) == 0) {
      invalid("Invalid transaction.");
    }
    return Json::object();
  }

 private:
  State& state_;
  std::string uid_;
};

void FakeDocumentStore::handle(const httplib::Request& request, httplib::Response& response) {
  const std::string project = request.matches[1];
  const std::string rest = request.matches[2];
  std::string operation;
  std::string target;
  if (request.method == "GET") {
    if (rest.size() > 1 && rest.front() == '/') {
      operation = kGet;
      target = rest.substr(1);
    }
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
      const std::string verb = rest.substr(colon + 1);
      target = rest.substr(0, colon);
      if (!target.empty() && target.front() == '/') target.erase(0, 1);
      for (const char* known : {kRunQuery, kCommit, kBeginTransaction, kBatchGet, kRollback}) {
        if (verb == known) operation = known;
      }
      if (operation != kRunQuery && !target.empty()) operation.clear();
    }
  }
  if (operation.empty()) {
    answer(response, 404, Json{{"error", {{"code", 404}, {"message", "Not found."}, {"status", "NOT_FOUND"}}}});
    return;
  }

  std::unique_lock lock(mutex_);
  ++state_->counts[operation];
  ++state_->total;
  state_->lastBodies[operation] = request.body;
  std::optional<Fault> met;
  const auto counted = std::find_if(state_->counted.begin(), state_->counted.end(), [&](const State::Counted& c) {
    return c.at == (c.operation.empty() ? state_->total : state_->counts[c.operation]);
  });
  if (counted != state_->counted.end()) {
    met = counted->fault;
    state_->counted.erase(counted);
  } else if (const auto scripted =
                 std::find_if(state_->faults.begin(), state_->faults.end(),
                              [&](const State::Scripted& s) { return s.operation.empty() || s.operation == operation; });
             scripted != state_->faults.end()) {
    met = scripted->fault;
    state_->faults.erase(scripted);
  }
  if (met) {
    const Fault fault = *met;
    switch (fault.kind) {
      case Fault::Kind::delay:
        stopping_.wait_for(lock, fault.delay, [this] { return stopped_; });
        break;
      case Fault::Kind::drop:
        response.status = 200;
        response.set_content_provider(
            1024, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      case Fault::Kind::serverError:
        answer(response, fault.status,
               Json{{"error",
                     {{"code", fault.status}, {"message", "The service encountered an internal error."},
                      {"status", "INTERNAL"}}}});
        return;
      case Fault::Kind::notJson:
        response.status = fault.status;
        response.set_content("<html><body>Bad Gateway</body></html>\n", "text/html");
        return;
    }
  }

  try {
    if (project != projectId_) {
      refuse(404, "NOT_FOUND", "The project " + project + " does not exist or has no database.");
    }
    const std::string header = request.get_header_value("Authorization");
    std::optional<std::string> uid;
    if (header.rfind("Bearer ", 0) == 0) {
      const std::string token = header.substr(7);
      if (const auto found = state_->tokens.find(token); found != state_->tokens.end()) {
        uid = found->second;
      } else if (state_->resolver) {
        uid = state_->resolver(token);
      }
    }
    if (!uid) {
      refuse(401, "UNAUTHENTICATED",
             "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or other "
             "valid authentication credential.");
    }
    if (request.body.size() > kRequestSizeLimit) {
      invalid("Request payload size exceeds the limit: " + std::to_string(kRequestSizeLimit) + " bytes.");
    }
    Json body = Json::object();
    if (request.method == "POST") {
      body = Json::parse(request.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) invalid("Invalid JSON payload received.");
    }
    FakeDocumentStoreOps ops(*state_, *uid);
    Json reply;
    if (operation == kGet) {
      reply = ops.get(target);
    } else if (operation == kRunQuery) {
      reply = ops.runQuery(target, body);
    } else if (operation == kCommit) {
      reply = ops.commit(body);
    } else if (operation == kBeginTransaction) {
      reply = ops.beginTransaction();
    } else if (operation == kBatchGet) {
      reply = ops.batchGet(body);
    } else {
      reply = ops.rollback(body);
    }
    answer(response, 200, reply);
  } catch (const Refusal& refusal) {
    answer(response, refusal.code,
           Json{{"error", {{"code", refusal.code}, {"message", refusal.message}, {"status", refusal.status}}}});
  }
}

}  // namespace pv::testing
