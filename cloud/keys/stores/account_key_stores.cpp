#include "cloud/keys/stores/account_key_stores.h"

#include <QCoreApplication>

#include <array>
#include <utility>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/stores/user_queue.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

namespace {

using Store = std::shared_ptr<const SecureKeyValueStore>;

QObject* app() { return QCoreApplication::instance(); }

QString item(const char* base, const QString& userUid) {
  return QString::fromLatin1(base) + QLatin1Char('.') + userUid;
}

bool present(const std::optional<QString>& value) { return value.has_value() && !value->isEmpty(); }

std::optional<QByteArray> fromBase64(const QString& text) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

QByteArray decodeOrFail(const QString& text, const char* what) {
  std::optional<QByteArray> decoded = fromBase64(text);
  if (!decoded) throw Error(std::string("keychain: the stored ") + what + " is not Base64");
  return std::move(*decoded);
}

SecretBytes secretOf(const QString& text, const char* what) {
  QByteArray plain = decodeOrFail(text, what);
  SecretBytes secret = SecretBytes::copyOf(plain);
  plain.fill('\0');
  return secret;
}

QString base64(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toBase64()); }

// The Base64 text of a secret; the plain copies go at once.
QString secretBase64(const SecretBytes& secret) {
  QByteArray encoded = QByteArray::fromRawData(reinterpret_cast<const char*>(secret.data()),
                                               static_cast<qsizetype>(secret.size()))
                           .toBase64();
  QString text = QString::fromLatin1(encoded);
  encoded.fill('\0');
  return text;
}

// A decimal version, or none.
std::optional<std::int64_t> decimal(const QString& text) {
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  return text.toLongLong();
}

std::int64_t versionOrFail(const QString& text, const char* what) {
  const std::optional<std::int64_t> version = decimal(text);
  if (!version) throw Error(std::string("keychain: the stored ") + what + " is not a decimal integer");
  return *version;
}

QFuture<void> writeInOrder(const Store& store, std::vector<std::pair<QString, QString>> writes, std::size_t from = 0) {
  if (from == writes.size()) return QtFuture::makeReadyFuture();
  const QFuture<void> written = store->write(writes[from].first, writes[from].second);
  return thenOn(app(), written, [store, writes = std::move(writes), from]() mutable {
    return writeInOrder(store, std::move(writes), from + 1);
  });
}

// Reads the items one after the other; the values in the same order.
QFuture<std::vector<std::optional<QString>>> readAll(const Store& store, QStringList keys,
                                                     std::vector<std::optional<QString>> found = {}) {
  if (found.size() == static_cast<std::size_t>(keys.size())) return QtFuture::makeReadyFuture(std::move(found));
  const QFuture<std::optional<QString>> next = store->read(keys[static_cast<qsizetype>(found.size())]);
  return thenOn(app(), next, [store, keys, found = std::move(found)](const std::optional<QString>& value) mutable {
    found.push_back(value);
    return readAll(store, keys, std::move(found));
  });
}

// Each legacy item that holds a value is written empty, in the given order.
QFuture<void> wipeLegacy(const Store& store, std::vector<QString> names, std::size_t from = 0) {
  if (from == names.size()) return QtFuture::makeReadyFuture();
  const QString name = names[from];
  return thenOn(app(), store->read(name), [store, names = std::move(names), from, name](
                                              const std::optional<QString>& value) mutable -> QFuture<void> {
    QFuture<void> cleared = present(value) ? store->write(name, QString()) : QtFuture::makeReadyFuture();
    return thenOn(app(), cleared, [store, names = std::move(names), from]() mutable {
      return wipeLegacy(store, std::move(names), from + 1);
    });
  });
}

QFuture<void> wipeOnce(const Store& store, const std::shared_ptr<bool>& wiped, std::vector<QString> names) {
  if (*wiped) return QtFuture::makeReadyFuture();
  *wiped = true;
  return wipeLegacy(store, std::move(names));
}

std::vector<QString> names(std::initializer_list<const char*> bases) {
  std::vector<QString> out;
  for (const char* base : bases) out.push_back(QString::fromLatin1(base));
  return out;
}

const std::vector<QString>& accountLegacyNames() {
  static const std::vector<QString> legacy =
      names({kAccountPublicKeyItem, kAccountSecretKeyItem, kAccountKeyVersionItem, kAccountKeyMintProvenanceItem,
             kAccountKeyRecoveryProvenanceItem, kAccountKeyReAnchoredItem, kAccountKeyMintedItem});
  return legacy;
}

const std::vector<QString>& anchorLegacyNames() {
  static const std::vector<QString> legacy = names({kAnchorKeyItem, kAnchorKeyVersionItem});
  return legacy;
}

// The account store's floor over the stored public key and version.
bool accountFloorAccepts(const std::optional<QString>& storedKey, const std::optional<QString>& storedVersion,
                         std::int64_t version, const QByteArray& publicKey) {
  if (!present(storedKey) || !present(storedVersion)) return true;
  const std::optional<std::int64_t> stored = decimal(*storedVersion);
  if (!stored) return false;
  if (version != *stored) return version > *stored;
  const std::optional<QByteArray> storedBytes = fromBase64(*storedKey);
  return storedBytes.has_value() && *storedBytes == publicKey;
}

QFuture<bool> accountFloor(const Store& store, const QString& userUid, std::int64_t version,
                           const QByteArray& publicKey) {
  return thenOn(app(), readAll(store, {item(kAccountPublicKeyItem, userUid), item(kAccountKeyVersionItem, userUid)}),
                [version, publicKey](const std::vector<std::optional<QString>>& found) {
                  return accountFloorAccepts(found[0], found[1], version, publicKey);
                });
}

QFuture<bool> markIs(const Store& store, const char* base, const QString& userUid) {
  return thenOn(app(), store->read(item(base, userUid)),
                [](const std::optional<QString>& value) { return value == QStringLiteral("true"); });
}

// The anchor and cabinet stores' write: only above a well-formed stored
// version.
QFuture<bool> writeRisingKey(const Store& store, const QString& keyItem, const QString& versionItem,
                             QString keyText, std::int64_t version) {
  return thenOn(app(), store->read(versionItem),
                [store, keyItem, versionItem, keyText = std::move(keyText),
                 version](const std::optional<QString>& stored) -> QFuture<bool> {
                  if (present(stored)) {
                    const std::optional<std::int64_t> held = decimal(*stored);
                    if (!held || *held >= version) return QtFuture::makeReadyFuture(false);
                  }
                  return thenOn(app(),
                                writeInOrder(store, {{keyItem, keyText}, {versionItem, QString::number(version)}}),
                                [] { return true; });
                });
}

template <class Record>
QFuture<std::shared_ptr<const Record>> readKey(const Store& store, const QString& keyItem,
                                               const QString& versionItem, const char* what) {
  return thenOn(app(), readAll(store, {keyItem, versionItem}),
                [what](const std::vector<std::optional<QString>>& found) -> std::shared_ptr<const Record> {
                  if (!present(found[0]) || !present(found[1])) return nullptr;
                  SecretBytes key = secretOf(*found[0], what);
                  const std::int64_t version = versionOrFail(*found[1], "key version");
                  return std::make_shared<const Record>(Record{std::move(key), version});
                });
}

}  // namespace

std::optional<MintedAccountKey> parseMintedAccountKey(const QString& text) {
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  if (dot < 1) return std::nullopt;
  const std::optional<std::int64_t> version = decimal(text.first(dot));
  if (!version || *version <= 0) return std::nullopt;
  std::optional<QByteArray> key = fromBase64(text.sliced(dot + 1));
  if (!key || key->size() != 32) return std::nullopt;
  return MintedAccountKey{std::move(*key), *version};
}

// --- AccountKeyStore ---

AccountKeyStore::AccountKeyStore(std::shared_ptr<const SecureKeyValueStore> store, std::shared_ptr<const Sodium> sodium)
    : store_(std::move(store)), sodium_(std::move(sodium)) {}

QFuture<void> AccountKeyStore::wipeLegacyOnce() const { return wipeOnce(store_, legacyWiped_, accountLegacyNames()); }

QFuture<SharedAccountKeyRecord> AccountKeyStore::read(const QString& userUid) const {
  const AccountKeyStore self = *this;
  return inUserQueue<SharedAccountKeyRecord>(userUid, [self, userUid] {
    const QStringList keys{item(kAccountPublicKeyItem, userUid), item(kAccountSecretKeyItem, userUid),
                           item(kAccountKeyVersionItem, userUid)};
    return thenOn(app(), self.wipeLegacyOnce(), [self, keys] {
      return thenOn(app(), readAll(self.store_, keys),
                    [sodium = self.sodium_](const std::vector<std::optional<QString>>& found) {
                      if (!present(found[0]) || !present(found[1]) || !present(found[2])) {
                        return SharedAccountKeyRecord();
                      }
                      QByteArray publicKey = decodeOrFail(*found[0], "account public key");
                      SecretBytes secretKey = secretOf(*found[1], "account secret key");
                      const std::int64_t version = versionOrFail(*found[2], "account key version");
                      const std::shared_ptr<const Sodium> library = sodium ? sodium : loadSodium();
                      if (deriveAccountPublicKey(*library, secretKey) != publicKey) {
                        throw Error("keychain: the stored account public key is not the stored secret key's");
                      }
                      return std::make_shared<const AccountKeyRecord>(
                          AccountKeyRecord{std::move(publicKey), std::move(secretKey), version});
                    });
    });
  });
}

QFuture<bool> AccountKeyStore::write(std::int64_t keyVersion, const QString& userUid, const QByteArray& publicKey,
                                     const SecretBytes& secretKey) const {
  const AccountKeyStore self = *this;
  // Encoded now: the caller may wipe its key as soon as this returns.
  auto secretText = std::make_shared<QString>(secretBase64(secretKey));
  QFuture<bool> stored = inUserQueue<bool>(userUid, [self, keyVersion, userUid, publicKey, secretText] {
    return thenOn(app(), self.wipeLegacyOnce(), [self, keyVersion, userUid, publicKey, secretText] {
      return thenOn(app(), accountFloor(self.store_, userUid, keyVersion, publicKey),
                    [self, keyVersion, userUid, publicKey, secretText](bool accepted) -> QFuture<bool> {
                      if (!accepted) return QtFuture::makeReadyFuture(false);
                      return thenOn(app(),
                                    writeInOrder(self.store_, {{item(kAccountPublicKeyItem, userUid), base64(publicKey)},
                                                               {item(kAccountSecretKeyItem, userUid), *secretText},
                                                               {item(kAccountKeyVersionItem, userUid),
                                                                QString::number(keyVersion)}}),
                                    [] { return true; });
                    });
    });
  });
  whenFinished(app(), stored, [secretText](const QFuture<bool>&) { secretText->fill(QChar(0)); });
  return stored;
}

QFuture<bool> AccountKeyStore::wouldAccept(std::int64_t keyVersion, const QString& userUid,
                                           const QByteArray& publicKey) const {
  const AccountKeyStore self = *this;
  return inUserQueue<bool>(userUid, [self, keyVersion, userUid, publicKey] {
    return thenOn(app(), self.wipeLegacyOnce(), [self, keyVersion, userUid, publicKey] {
      return accountFloor(self.store_, userUid, keyVersion, publicKey);
    });
  });
}

QFuture<void> AccountKeyStore::clear(const QString& userUid) const {
  const Store store = store_;
  return inUserQueue<void>(userUid, [store, userUid] {
    std::vector<std::pair<QString, QString>> writes;
    for (const char* base : {kAccountPublicKeyItem, kAccountSecretKeyItem, kAccountKeyVersionItem,
                             kAccountKeyMintProvenanceItem, kAccountKeyRecoveryProvenanceItem,
                             kAccountKeyReAnchoredItem, kAccountKeyMintedItem}) {
      writes.emplace_back(item(base, userUid), QString());
    }
    return writeInOrder(store, std::move(writes));
  });
}

QFuture<void> AccountKeyStore::markMintedByThisDevice(const QString& userUid) const {
  return store_->write(item(kAccountKeyMintProvenanceItem, userUid), QStringLiteral("true"));
}

QFuture<bool> AccountKeyStore::wasMintedByThisDevice(const QString& userUid) const {
  return markIs(store_, kAccountKeyMintProvenanceItem, userUid);
}

QFuture<void> AccountKeyStore::markObtainedViaRecovery(const QString& userUid) const {
  return store_->write(item(kAccountKeyRecoveryProvenanceItem, userUid), QStringLiteral("true"));
}

QFuture<bool> AccountKeyStore::wasObtainedViaRecovery(const QString& userUid) const {
  return markIs(store_, kAccountKeyRecoveryProvenanceItem, userUid);
}

QFuture<void> AccountKeyStore::markReAnchored(const QString& userUid) const {
  return store_->write(item(kAccountKeyReAnchoredItem, userUid), QStringLiteral("true"));
}

QFuture<bool> AccountKeyStore::wasReAnchored(const QString& userUid) const {
  return markIs(store_, kAccountKeyReAnchoredItem, userUid);
}

QFuture<void> AccountKeyStore::recordMintedKey(const QString& userUid, const QByteArray& publicKey) const {
  const AccountKeyStore self = *this;
  return thenOn(app(), wipeLegacyOnce(), [self, userUid, publicKey] {
    return self.store_->write(item(kAccountKeyMintedItem, userUid), QStringLiteral("1.") + base64(publicKey));
  });
}

QFuture<std::optional<MintedAccountKey>> AccountKeyStore::mintedKey(const QString& userUid) const {
  const AccountKeyStore self = *this;
  return thenOn(app(), wipeLegacyOnce(), [self, userUid] {
    return thenOn(app(), self.store_->read(item(kAccountKeyMintedItem, userUid)),
                  [](const std::optional<QString>& text) -> std::optional<MintedAccountKey> {
                    if (!present(text)) return std::nullopt;
                    return parseMintedAccountKey(*text);
                  });
  });
}

// --- AnchorKeyStore ---

AnchorKeyStore::AnchorKeyStore(std::shared_ptr<const SecureKeyValueStore> store) : store_(std::move(store)) {}

QFuture<SharedAnchorKeyRecord> AnchorKeyStore::read(const QString& userUid) const {
  const Store store = store_;
  return inUserQueue<SharedAnchorKeyRecord>(userUid, [store, wiped = legacyWiped_, userUid] {
    return thenOn(app(), wipeOnce(store, wiped, anchorLegacyNames()), [store, userUid] {
      return readKey<AnchorKeyRecord>(store, item(kAnchorKeyItem, userUid), item(kAnchorKeyVersionItem, userUid),
                                      "anchor key");
    });
  });
}

QFuture<bool> AnchorKeyStore::write(const QString& userUid, const SecretBytes& key, std::int64_t version) const {
  const Store store = store_;
  auto keyText = std::make_shared<QString>(secretBase64(key));
  QFuture<bool> stored = inUserQueue<bool>(userUid, [store, wiped = legacyWiped_, userUid, keyText, version] {
    return thenOn(app(), wipeOnce(store, wiped, anchorLegacyNames()), [store, userUid, keyText, version] {
      return writeRisingKey(store, item(kAnchorKeyItem, userUid), item(kAnchorKeyVersionItem, userUid), *keyText,
                            version);
    });
  });
  whenFinished(app(), stored, [keyText](const QFuture<bool>&) { keyText->fill(QChar(0)); });
  return stored;
}

// --- CabinetKeyStore ---

CabinetKeyStore::CabinetKeyStore(std::shared_ptr<const SecureKeyValueStore> store) : store_(std::move(store)) {}

QFuture<SharedCabinetKeyRecord> CabinetKeyStore::read(const QString& userUid) const {
  const Store store = store_;
  return inUserQueue<SharedCabinetKeyRecord>(userUid, [store, userUid] {
    return readKey<CabinetKeyRecord>(store, item(kCabinetKeyItem, userUid), item(kCabinetKeyVersionItem, userUid),
                                     "cabinet key");
  });
}

QFuture<bool> CabinetKeyStore::write(const QString& userUid, const SecretBytes& key, std::int64_t version) const {
  const Store store = store_;
  auto keyText = std::make_shared<QString>(secretBase64(key));
  QFuture<bool> stored = inUserQueue<bool>(userUid, [store, userUid, keyText, version] {
    return writeRisingKey(store, item(kCabinetKeyItem, userUid), item(kCabinetKeyVersionItem, userUid), *keyText,
                          version);
  });
  whenFinished(app(), stored, [keyText](const QFuture<bool>&) { keyText->fill(QChar(0)); });
  return stored;
}

}  // namespace pv
