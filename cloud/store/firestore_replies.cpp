#include "cloud/store/firestore_replies.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace pv {
namespace {

constexpr int kOk = 200;
constexpr int kNotFound = 404;

FirestoreFailure serverError(QString message) {
  return FirestoreFailure{FirestoreFailureKind::serverError, std::move(message)};
}

// The JSON of a 200 body, or the failure of one that does not parse.
std::variant<OrderedJson, FirestoreFailure> parsed(const QByteArray& body) {
  try {
    return parseOrderedJsonOrThrow(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  } catch (const nlohmann::json::exception& error) {
    return serverError(QStringLiteral("unparseable reply: ") + QString::fromUtf8(error.what()));
  }
}

bool isText(const OrderedJson& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string();
}

// The element's document when it is an object with a text name and update time.
const OrderedJson* documentIn(const OrderedJson& element, const char* member) {
  if (!element.is_object()) return nullptr;
  const auto found = element.find(member);
  if (found == element.end() || !found->is_object() || !isText(*found, "name") || !isText(*found, "updateTime")) {
    return nullptr;
  }
  return &*found;
}

FirestoreFields fieldsOf(const OrderedJson& document) {
  const auto found = document.find("fields");
  return found == document.end() ? FirestoreFields() : decodeFields(*found);
}

}  // namespace

QString toString(FirestoreFailureKind kind) {
  const char* name = "serverError";
  switch (kind) {
    case FirestoreFailureKind::unauthenticated:
      name = "unauthenticated";
      break;
    case FirestoreFailureKind::permissionDenied:
      name = "permissionDenied";
      break;
    case FirestoreFailureKind::notFound:
      name = "notFound";
      break;
    case FirestoreFailureKind::aborted:
      name = "aborted";
      break;
    case FirestoreFailureKind::network:
      name = "network";
      break;
    case FirestoreFailureKind::serverError:
      break;
  }
  return QStringLiteral("FirestoreFailureKind.") + QString::fromLatin1(name);
}

FirestoreFailure replyFailure(int status, const QByteArray& body) {
  QString message = QString::fromUtf8(body).trimmed();
  const OrderedJson read = parseOrderedJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  if (read.is_object()) {
    const auto error = read.find("error");
    if (error != read.end() && error->is_object() && isText(*error, "message")) {
      message = QString::fromStdString(error->at("message").get<std::string>());
    }
  }
  switch (status) {
    case 401:
      return {FirestoreFailureKind::unauthenticated, message};
    case 403:
      return {FirestoreFailureKind::permissionDenied, message};
    case kNotFound:
      return {FirestoreFailureKind::notFound, message};
    case 409:
      return {FirestoreFailureKind::aborted, message};
    default:
      return serverError(QStringLiteral("Firestore replied %1: %2").arg(status).arg(message));
  }
}

FirestoreResult<std::optional<FirestoreDocument>> readGetReply(int status, const QByteArray& body) {
  if (status == kNotFound) return std::optional<FirestoreDocument>();
  if (status != kOk) return replyFailure(status, body);
  auto read = parsed(body);
  if (auto* failure = std::get_if<FirestoreFailure>(&read)) return *failure;
  const OrderedJson& json = std::get<OrderedJson>(read);
  if (!json.is_object()) return serverError(QStringLiteral("expected a JSON document object"));
  if (!isText(json, "updateTime")) return serverError(QStringLiteral("a document reply with no updateTime"));
  return std::optional<FirestoreDocument>(FirestoreDocument{fieldsOf(json)});
}

FirestoreResult<std::vector<FirestoreQueryDocument>> readQueryReply(int status, const QByteArray& body) {
  if (status != kOk) return replyFailure(status, body);
  auto read = parsed(body);
  if (auto* failure = std::get_if<FirestoreFailure>(&read)) return *failure;
  const OrderedJson& json = std::get<OrderedJson>(read);
  if (!json.is_array()) return serverError(QStringLiteral("expected a JSON array reply from runQuery"));
  std::vector<FirestoreQueryDocument> documents;
  for (const OrderedJson& element : json) {
    const OrderedJson* document = documentIn(element, "document");
    if (document == nullptr) continue;  // a read time only, or another shape
    documents.push_back(
        FirestoreQueryDocument{QString::fromStdString(document->at("name").get<std::string>()), fieldsOf(*document)});
  }
  return documents;
}

FirestoreResult<FirestoreDone> readEmptyReply(int status, const QByteArray& body) {
  if (status != kOk) return replyFailure(status, body);
  return FirestoreDone{};
}

FirestoreResult<QString> readBeginTransactionReply(int status, const QByteArray& body) {
  if (status != kOk) return replyFailure(status, body);
  auto read = parsed(body);
  if (auto* failure = std::get_if<FirestoreFailure>(&read)) return *failure;
  const OrderedJson& json = std::get<OrderedJson>(read);
  if (!json.is_object() || !isText(json, "transaction")) {
    return serverError(QStringLiteral("beginTransaction replied with no transaction id"));
  }
  return QString::fromStdString(json.at("transaction").get<std::string>());
}

FirestoreResult<FirestoreDocumentMap> readBatchGetReply(int status, const QByteArray& body,
                                                        const QString& databaseRoot, const QStringList& paths) {
  if (status != kOk) return replyFailure(status, body);
  auto read = parsed(body);
  if (auto* failure = std::get_if<FirestoreFailure>(&read)) return *failure;
  const OrderedJson& json = std::get<OrderedJson>(read);
  if (!json.is_array()) return serverError(QStringLiteral("expected a JSON array reply from batchGet"));
  FirestoreDocumentMap documents;
  for (const QString& path : paths) documents.emplace(path, std::nullopt);
  const QString prefix = databaseRoot + u'/';
  for (const OrderedJson& element : json) {
    const OrderedJson* found = documentIn(element, "found");
    if (found == nullptr) continue;  // a missing document, or another shape
    QString name = QString::fromStdString(found->at("name").get<std::string>());
    if (name.startsWith(prefix)) name.remove(0, prefix.size());
    documents[name] = FirestoreDocument{fieldsOf(*found)};
  }
  return documents;
}

}  // namespace pv
