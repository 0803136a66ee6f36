// The stored key, the setting "uidkey.key", is one JSON object with its
// members in this order:
//
//   {"d": <document uid>, "k": <standard Base64 of the 32 key bytes>, "c": <true|false>}
//
// A value that is not such an object, names another document uid, or whose
// "k" does not decode to exactly 32 bytes reads as no key. Only the JSON
// literal true confirms.
#include "database/stamps/document_uid_key_store.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json_text.h"
#include "core/natural_key_uid.h"
#include "database/database.h"
#include "database/engine/internal/secret_wipe.h"
#include "database/schema/natural_key_tables.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

const QString kKeySetting = settingKeys::kUidKey;
const QString kSeenSetting = settingKeys::kUidKeySeen;
const QString kDocumentUidSetting = settingKeys::kSyncDocumentUid;

// The settings deleted with the key: the key, the seen uid and the markers
// of the natural-key rewrite, in this order.
QStringList clearedSettings() {
  QStringList keys{kKeySetting, kSeenSetting, settingKeys::kNaturalKeyRunMarker};
  for (const NaturalKeyTable& table : kNaturalKeyTables) {
    keys.push_back(settingKeys::naturalKeyTableMarker(QString::fromLatin1(table.name)));
  }
  return keys;
}

// Parses the stored text; every buffer that held the key is wiped.
std::optional<DocumentUidKeyState> parseStoredKey(QString& stored, const QString& documentUid) {
  QByteArray utf8 = stored.toUtf8();
  internal::wipe(stored);
  nlohmann::json value = parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  internal::wipe(utf8);
  if (value.is_discarded()) return std::nullopt;
  struct WipeJson {
    nlohmann::json& json;
    ~WipeJson() {
      if (json.is_object() && json.contains("k") && json["k"].is_string()) {
        internal::wipe(json["k"].get_ref<std::string&>());
      }
    }
  } wipeOnExit{value};
  if (!value.is_object()) return std::nullopt;
  const auto d = value.find("d");
  if (d == value.end() || !d->is_string() || QString::fromStdString(d->get<std::string>()) != documentUid) {
    return std::nullopt;
  }
  const auto k = value.find("k");
  if (k == value.end() || !k->is_string()) return std::nullopt;
  const std::string& base64 = k->get_ref<const std::string&>();
  QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size())),
                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kDocumentUidKeyBytes) {
    internal::wipe(decoded.decoded);
    return std::nullopt;
  }
  const auto c = value.find("c");
  const bool confirmed = c != value.end() && c->is_boolean() && c->get<bool>();
  return DocumentUidKeyState{documentUid, DocumentUidKeyBytes(std::move(decoded.decoded)), confirmed};
}

}  // namespace

DocumentUidKeyBytes& DocumentUidKeyBytes::operator=(const DocumentUidKeyBytes& other) {
  if (this != &other) {
    internal::wipe(bytes_);
    bytes_ = other.bytes_;
  }
  return *this;
}

DocumentUidKeyBytes& DocumentUidKeyBytes::operator=(DocumentUidKeyBytes&& other) noexcept {
  if (this != &other) {
    internal::wipe(bytes_);
    bytes_ = std::move(other.bytes_);
    other.bytes_ = QByteArray();
  }
  return *this;
}

DocumentUidKeyBytes::~DocumentUidKeyBytes() { internal::wipe(bytes_); }

std::optional<DocumentUidKeyState> DocumentUidKeyStore::readDocumentUidKeyState(
    TransactionContext& tx, const std::optional<QString>& documentUid) const {
  std::optional<QString> uid = documentUid;
  if (!uid.has_value()) uid = database_.getSetting(tx, kDocumentUidSetting);
  if (!uid.has_value()) return std::nullopt;
  std::optional<QString> stored = database_.getSetting(tx, kKeySetting);
  if (!stored.has_value()) return std::nullopt;
  return parseStoredKey(*stored, *uid);
}

std::optional<DocumentUidKeyBytes> DocumentUidKeyStore::readDocumentUidKey(TransactionContext& tx) const {
  std::optional<DocumentUidKeyState> state = readDocumentUidKeyState(tx);
  if (!state.has_value()) return std::nullopt;
  return std::move(state->key);
}

void DocumentUidKeyStore::saveDocumentUidKey(TransactionContext& tx, bool confirmed, const QString& documentUid,
                                             const QByteArray& key) const {
  if (key.size() != kDocumentUidKeyBytes) throw ArgumentError("key", "must be 32 bytes");
  QByteArray base64 = key.toBase64();
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["d"] = documentUid.toStdString();
  value["k"] = std::string(base64.constData(), static_cast<std::size_t>(base64.size()));
  value["c"] = confirmed;
  internal::wipe(base64);
  std::string text = dumpJson(value);
  internal::wipe(value["k"].get_ref<std::string&>());
  QString stored = QString::fromStdString(text);
  internal::wipe(text);
  database_.setSetting(tx, kKeySetting, stored);
  internal::wipe(stored);
  database_.setSetting(tx, kSeenSetting, documentUid);
}

void DocumentUidKeyStore::setDocumentUidKeyConfirmed(TransactionContext& tx, bool confirmed,
                                                     const QString& documentUid) const {
  const std::optional<DocumentUidKeyState> state = readDocumentUidKeyState(tx, documentUid);
  if (!state.has_value() || state->confirmed == confirmed) return;
  saveDocumentUidKey(tx, confirmed, documentUid, state->key.bytes());
}

bool DocumentUidKeyStore::documentUidKeyConfirmed(TransactionContext& tx, const QString& documentUid) const {
  const std::optional<DocumentUidKeyState> state = readDocumentUidKeyState(tx, documentUid);
  return state.has_value() && state->confirmed;
}

void DocumentUidKeyStore::markDocumentUidKeySeen(TransactionContext& tx, const QString& documentUid) const {
  database_.setSetting(tx, kSeenSetting, documentUid);
}

bool DocumentUidKeyStore::documentUidKeySeen(TransactionContext& tx, const QString& documentUid) const {
  return database_.getSetting(tx, kSeenSetting) == documentUid;
}

void DocumentUidKeyStore::clearDocumentUidKey(TransactionContext& tx) const {
  for (const QString& key : clearedSettings()) database_.clearSetting(tx, key);
}

QFuture<std::optional<DocumentUidKeyState>> DocumentUidKeyStore::readDocumentUidKeyState(
    std::optional<QString> documentUid) {
  return database_.transaction<std::optional<DocumentUidKeyState>>(
      [store = *this, documentUid = std::move(documentUid)](TransactionContext& tx) {
        return store.readDocumentUidKeyState(tx, documentUid);
      });
}

QFuture<std::optional<DocumentUidKeyBytes>> DocumentUidKeyStore::readDocumentUidKey() {
  return database_.transaction<std::optional<DocumentUidKeyBytes>>(
      [store = *this](TransactionContext& tx) { return store.readDocumentUidKey(tx); });
}

QFuture<void> DocumentUidKeyStore::saveDocumentUidKey(bool confirmed, QString documentUid, DocumentUidKeyBytes key) {
  return database_.transaction<void>(
      [store = *this, confirmed, documentUid = std::move(documentUid), key = std::move(key)](TransactionContext& tx) {
        store.saveDocumentUidKey(tx, confirmed, documentUid, key.bytes());
      });
}

QFuture<void> DocumentUidKeyStore::setDocumentUidKeyConfirmed(bool confirmed, QString documentUid) {
  return database_.transaction<void>(
      [store = *this, confirmed, documentUid = std::move(documentUid)](TransactionContext& tx) {
        store.setDocumentUidKeyConfirmed(tx, confirmed, documentUid);
      });
}

QFuture<bool> DocumentUidKeyStore::documentUidKeyConfirmed(QString documentUid) {
  return database_.transaction<bool>([store = *this, documentUid = std::move(documentUid)](TransactionContext& tx) {
    return store.documentUidKeyConfirmed(tx, documentUid);
  });
}

QFuture<void> DocumentUidKeyStore::markDocumentUidKeySeen(QString documentUid) {
  return database_.transaction<void>([store = *this, documentUid = std::move(documentUid)](TransactionContext& tx) {
    store.markDocumentUidKeySeen(tx, documentUid);
  });
}

QFuture<bool> DocumentUidKeyStore::documentUidKeySeen(QString documentUid) {
  return database_.transaction<bool>([store = *this, documentUid = std::move(documentUid)](TransactionContext& tx) {
    return store.documentUidKeySeen(tx, documentUid);
  });
}

QFuture<void> DocumentUidKeyStore::clearDocumentUidKey() {
  return database_.transaction<void>([store = *this](TransactionContext& tx) { store.clearDocumentUidKey(tx); });
}

}  // namespace pv
