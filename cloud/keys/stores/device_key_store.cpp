#include "cloud/keys/stores/device_key_store.h"

#include <QCoreApplication>

#include <functional>
#include <map>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/future_watch.h"
#include "core/uid.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

QString entry(const char* prefix, const QString& userUid) {
  return QString::fromLatin1(prefix) + QLatin1Char('.') + userUid;
}

QByteArray decodeBase64(const QString& text, const char* what) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw Error(std::string("keychain: the stored ") + what + " is not Base64");
  return std::move(*decoded);
}

// The secret key in guarded memory; the plain copy is wiped.
SecretBytes decodeSecret(const QString& text, const char* what) {
  QByteArray plain = decodeBase64(text, what);
  SecretBytes secret = SecretBytes::copyOf(plain);
  plain.fill('\0');
  return secret;
}

QString encodeSecret(const SecretBytes& secret) {
  return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(secret.data()),
                                                     static_cast<qsizetype>(secret.size()))
                                 .toBase64());
}

// First uses for one user run one after another: each waits for the one
// before it, whatever that one's outcome.
template <class T>
QFuture<T> inTurn(const QString& userUid, std::function<QFuture<T>()> operation) {
  static std::map<QString, QFuture<void>> lanes;  // the application's thread only
  auto found = lanes.find(userUid);
  const QFuture<void> before = found == lanes.end() ? QtFuture::makeReadyFuture() : found->second;
  QFuture<T> result = continueOn(app(), before, [operation](const QFuture<void>&) { return operation(); });
  lanes[userUid] = continueOn(app(), result, [](const QFuture<T>&) {});
  return result;
}

using Decoder = std::optional<KeyPair> (*)(const Sodium&, const QString&, const QString&);

QFuture<SharedKeyPair> readPair(const std::shared_ptr<const SecureKeyValueStore>& store,
                                std::shared_ptr<const Sodium> sodium, const QString& publicKey,
                                const QString& secretKey, Decoder decode) {
  return thenOn(app(), store->read(publicKey),
                [store, sodium, secretKey, decode](const std::optional<QString>& publicText) {
                  return thenOn(app(), store->read(secretKey),
                                [sodium, publicText, decode](const std::optional<QString>& secretText) {
                                  if (!publicText || !secretText) return SharedKeyPair();
                                  std::optional<KeyPair> pair = decode(*sodium, *publicText, *secretText);
                                  if (!pair) return SharedKeyPair();
                                  return std::make_shared<const KeyPair>(std::move(*pair));
                                });
                });
}

QFuture<void> writePair(const std::shared_ptr<const SecureKeyValueStore>& store, const KeyPair& pair,
                        const QString& publicKey, const QString& secretKey) {
  const QString publicText = QString::fromLatin1(pair.publicKey.toBase64());
  const QString secretText = encodeSecret(pair.secretKey);
  return thenOn(app(), store->write(publicKey, publicText),
                [store, secretKey, secretText] { return store->write(secretKey, secretText); });
}

QFuture<SharedKeyPair> ensurePair(const std::shared_ptr<const SecureKeyValueStore>& store,
                                  std::shared_ptr<const Sodium> sodium, const QString& userUid,
                                  const QString& publicKey, const QString& secretKey, Decoder decode,
                                  KeyPair (*generate)(const Sodium&)) {
  return inTurn<SharedKeyPair>(userUid, [=] {
    return thenOn(app(), readPair(store, sodium, publicKey, secretKey, decode),
                  [=](const SharedKeyPair& found) -> QFuture<SharedKeyPair> {
                    if (found) return QtFuture::makeReadyFuture(found);
                    auto fresh = std::make_shared<const KeyPair>(generate(*sodium));
                    return thenOn(app(), writePair(store, *fresh, publicKey, secretKey), [fresh] {
                      return SharedKeyPair(fresh);
                    });
                  });
  });
}

KeyPair generateSignKeyPair(const Sodium& sodium) { return sodium.signKeyPair(); }

}  // namespace

std::optional<KeyPair> decodeDeviceBoxKeyPair(const Sodium& sodium, const QString& publicText,
                                              const QString& secretText) {
  KeyPair pair{decodeBase64(publicText, "box public key"), decodeSecret(secretText, "box secret key")};
  if (pair.secretKey.size() != Sodium::kBoxSecretKeyBytes) return std::nullopt;
  if (sodium.boxPublicKeyOf(pair.secretKey) != pair.publicKey) return std::nullopt;
  return pair;
}

std::optional<KeyPair> decodeDeviceSignKeyPair(const Sodium& sodium, const QString& publicText,
                                               const QString& secretText) {
  KeyPair pair{decodeBase64(publicText, "signing public key"), decodeSecret(secretText, "signing secret key")};
  if (pair.secretKey.size() != Sodium::kSignSecretKeyBytes) return std::nullopt;
  // libsodium's form: the seed, then the public key it gives.
  const QByteArrayView secret = pair.secretKey.view();
  const SecretBytes seed = SecretBytes::copyOf(secret.first(Sodium::kSignSeedBytes));
  const QByteArray derived = sodium.signKeyPairFromSeed(seed).publicKey;
  if (derived != pair.publicKey || secret.sliced(Sodium::kSignSeedBytes) != QByteArrayView(derived)) {
    return std::nullopt;
  }
  return pair;
}

DeviceKeyStore::DeviceKeyStore(std::shared_ptr<const SecureKeyValueStore> store) : store_(std::move(store)) {}

QFuture<QString> DeviceKeyStore::ensureDeviceId(const QString& userUid) const {
  const std::shared_ptr<const SecureKeyValueStore> store = store_;
  const QString key = entry(kDeviceIdEntry, userUid);
  return inTurn<QString>(userUid, [store, key] {
    return thenOn(app(), store->read(key), [store, key](const std::optional<QString>& found) {
      if (found && !found->isEmpty()) return QtFuture::makeReadyFuture(*found);
      const QString id = newUid();
      return thenOn(app(), store->write(key, id), [id] { return id; });
    });
  });
}

QFuture<SharedKeyPair> DeviceKeyStore::read(std::shared_ptr<const Sodium> sodium, const QString& userUid) const {
  return readPair(store_, std::move(sodium), entry(kDevicePublicKeyEntry, userUid),
                  entry(kDeviceSecretKeyEntry, userUid), &decodeDeviceBoxKeyPair);
}

QFuture<void> DeviceKeyStore::write(const KeyPair& pair, const QString& userUid) const {
  return writePair(store_, pair, entry(kDevicePublicKeyEntry, userUid), entry(kDeviceSecretKeyEntry, userUid));
}

QFuture<SharedKeyPair> DeviceKeyStore::ensureKeyPair(std::shared_ptr<const Sodium> sodium,
                                                     const QString& userUid) const {
  return ensurePair(store_, std::move(sodium), userUid, entry(kDevicePublicKeyEntry, userUid),
                    entry(kDeviceSecretKeyEntry, userUid), &decodeDeviceBoxKeyPair, &generateAccountKeyPair);
}

QFuture<SharedKeyPair> DeviceKeyStore::readSignKeyPair(std::shared_ptr<const Sodium> sodium,
                                                       const QString& userUid) const {
  return readPair(store_, std::move(sodium), entry(kDeviceSignPublicKeyEntry, userUid),
                  entry(kDeviceSignSecretKeyEntry, userUid), &decodeDeviceSignKeyPair);
}

QFuture<void> DeviceKeyStore::writeSignKeyPair(const KeyPair& pair, const QString& userUid) const {
  return writePair(store_, pair, entry(kDeviceSignPublicKeyEntry, userUid),
                   entry(kDeviceSignSecretKeyEntry, userUid));
}

QFuture<SharedKeyPair> DeviceKeyStore::ensureSignKeyPair(std::shared_ptr<const Sodium> sodium,
                                                         const QString& userUid) const {
  return ensurePair(store_, std::move(sodium), userUid, entry(kDeviceSignPublicKeyEntry, userUid),
                    entry(kDeviceSignSecretKeyEntry, userUid), &decodeDeviceSignKeyPair, &generateSignKeyPair);
}

}  // namespace pv
