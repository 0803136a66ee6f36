#include "cloud/keys/stores/trusted_device_registry.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/stores/user_queue.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

namespace {

using Store = std::shared_ptr<const SecureKeyValueStore>;
using Json = nlohmann::ordered_json;
using TrustedKeys = std::map<QString, QByteArray>;
using BoxKeys = std::map<QString, TrustedBoxKey>;
using Origins = std::map<QString, RecordedOrigin>;

QObject* app() { return QCoreApplication::instance(); }

QString item(const char* base, const QString& userUid) {
  return QString::fromLatin1(base) + QLatin1Char('.') + userUid;
}

Error shapeError(const char* what) {
  return Error(std::string("keychain: the stored ") + what + " is not an object of the expected shape");
}

std::optional<QByteArray> fromBase64(const std::string& text) {
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }
QString text(const std::string& value) { return QString::fromStdString(value); }

Json objectOf(const QString& stored, const char* what) {
  Json value = parseJsonWithin(stored.toStdString());
  if (!value.is_object()) throw shapeError(what);
  return value;
}

std::optional<QByteArray> bytesField(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return fromBase64(found->get<std::string>());
}

template <class T>
QFuture<T> readMap(const Store& store, const QString& key, T (*decode)(const QString&)) {
  return thenOn(app(), store->read(key), [decode](const std::optional<QString>& stored) {
    return stored.has_value() ? decode(*stored) : T();
  });
}

QFuture<void> writeJson(const Store& store, const QString& key, const Json& value) {
  return store->write(key, QString::fromStdString(value.dump()));
}

Json encodeKeys(const TrustedKeys& keys) {
  Json out = Json::object();
  for (const auto& [device, key] : keys) out[device.toStdString()] = base64(key);
  return out;
}

Json encodeBoxKeys(const BoxKeys& keys) {
  Json out = Json::object();
  for (const auto& [device, entry] : keys) {
    out[device.toStdString()] = Json{{"box", base64(entry.box)}, {"sign", base64(entry.sign)}};
  }
  return out;
}

Json encodeOrigins(const Origins& origins) {
  Json out = Json::object();
  for (const auto& [device, entry] : origins) {
    out[device.toStdString()] =
        Json{{"origin", trustOriginName(entry.origin).toStdString()}, {"sign", base64(entry.sign)}};
  }
  return out;
}

Json encodeTombstones(const QList<RevokedDevice>& tombstones) {
  Json out = Json::object();
  for (const RevokedDevice& each : tombstones) {
    out[each.signKeyFingerprint.toStdString()] =
        Json{{"deviceId", each.deviceId.toStdString()}, {"revokedAtManifestVersion", each.revokedAtManifestVersion}};
  }
  return out;
}

// The steps below run inside the user's queue.

QFuture<bool> tombstonedFingerprint(const Store& store, const QString& userUid, const QString& fingerprint) {
  return thenOn(app(), readMap(store, item(kTrustedTombstonesItem, userUid), &decodeTombstones),
                [fingerprint](const QList<RevokedDevice>& tombstones) {
                  return std::any_of(tombstones.begin(), tombstones.end(), [&](const RevokedDevice& each) {
                    return each.signKeyFingerprint == fingerprint;
                  });
                });
}

QFuture<bool> tombstonedKey(const Store& store, const std::shared_ptr<const Sodium>& sodium, const QString& userUid,
                            const QByteArray& signPublicKey) {
  if (!sodium) return QtFuture::makeReadyFuture(false);
  return tombstonedFingerprint(store, userUid, signKeyFingerprintHex(*sodium, signPublicKey));
}

QFuture<void> revokeDevice(const Store& store, const QString& userUid, const QString& deviceId) {
  const QString keysItem = item(kTrustedDevicesItem, userUid);
  const QString boxItem = item(kTrustedBoxKeysItem, userUid);
  const QString originsItem = item(kTrustedOriginsItem, userUid);
  const QFuture<void> keysDone = thenOn(app(), readMap(store, keysItem, &decodeTrustedKeys),
                                        [store, keysItem, deviceId](TrustedKeys keys) -> QFuture<void> {
                                          if (keys.erase(deviceId) == 0) return QtFuture::makeReadyFuture();
                                          return writeJson(store, keysItem, encodeKeys(keys));
                                        });
  const QFuture<void> boxDone = thenOn(app(), keysDone, [store, boxItem, deviceId] {
    return thenOn(app(), readMap(store, boxItem, &decodeTrustedBoxKeys), [store, boxItem, deviceId](BoxKeys keys) {
      if (keys.erase(deviceId) == 0) return QtFuture::makeReadyFuture();
      return writeJson(store, boxItem, encodeBoxKeys(keys));
    });
  });
  return thenOn(app(), boxDone, [store, originsItem, deviceId] {
    return thenOn(app(), readMap(store, originsItem, &decodeTrustOrigins),
                  [store, originsItem, deviceId](Origins origins) {
                    if (origins.erase(deviceId) == 0) return QtFuture::makeReadyFuture();
                    return writeJson(store, originsItem, encodeOrigins(origins));
                  });
  });
}

QFuture<void> addTombstone(const Store& store, const QString& userUid, const RevokedDevice& revoked) {
  const QString key = item(kTrustedTombstonesItem, userUid);
  return thenOn(app(), readMap(store, key, &decodeTombstones), [store, key, revoked](QList<RevokedDevice> all) {
    auto same = std::find_if(all.begin(), all.end(), [&](const RevokedDevice& each) {
      return each.signKeyFingerprint == revoked.signKeyFingerprint;
    });
    if (same == all.end()) {
      all.append(revoked);
    } else {
      *same = revoked;
    }
    return writeJson(store, key, encodeTombstones(all));
  });
}

bool fingerprintMatches(const Sodium& sodium, const QByteArray& key, const QString& fingerprint) {
  return key.size() == static_cast<qsizetype>(Sodium::kSignPublicKeyBytes) &&
         signKeyFingerprintHex(sodium, key) == fingerprint;
}

QFuture<bool> pruneFrom(const Store& store, std::shared_ptr<const Sodium> sodium, QString userUid,
                        QString thisDeviceId, QList<RevokedDevice> revoked, qsizetype from, bool selfListed) {
  if (from == revoked.size()) return QtFuture::makeReadyFuture(selfListed);
  const RevokedDevice entry = revoked[from];
  const auto next = [=](bool listed) { return pruneFrom(store, sodium, userUid, thisDeviceId, revoked, from + 1, listed); };
  if (entry.deviceId == thisDeviceId) return next(true);
  const QFuture<void> revokedIfHeld =
      thenOn(app(), readMap(store, item(kTrustedDevicesItem, userUid), &decodeTrustedKeys),
             [store, sodium, userUid, entry](const TrustedKeys& keys) {
               const auto found = keys.find(entry.deviceId);
               if (found == keys.end() || !fingerprintMatches(*sodium, found->second, entry.signKeyFingerprint)) {
                 return QtFuture::makeReadyFuture();
               }
               return revokeDevice(store, userUid, entry.deviceId);
             });
  const QFuture<void> tombstoned =
      thenOn(app(), revokedIfHeld, [store, userUid, entry] { return addTombstone(store, userUid, entry); });
  return thenOn(app(), tombstoned, [next, selfListed] { return next(selfListed); });
}

}  // namespace

int trustOriginStrength(TrustOrigin origin) noexcept {
  switch (origin) {
    case TrustOrigin::approverOfMe:
      return 2;
    case TrustOrigin::self:
    case TrustOrigin::approvedByMe:
      return 1;
    case TrustOrigin::peerVerified:
      return 0;
  }
  return 0;
}

QString trustOriginName(TrustOrigin origin) {
  switch (origin) {
    case TrustOrigin::self:
      return QStringLiteral("self");
    case TrustOrigin::approverOfMe:
      return QStringLiteral("approverOfMe");
    case TrustOrigin::approvedByMe:
      return QStringLiteral("approvedByMe");
    case TrustOrigin::peerVerified:
      return QStringLiteral("peerVerified");
  }
  return {};
}

std::optional<TrustOrigin> trustOriginNamed(const QString& name) {
  for (TrustOrigin origin :
       {TrustOrigin::self, TrustOrigin::approverOfMe, TrustOrigin::approvedByMe, TrustOrigin::peerVerified}) {
    if (trustOriginName(origin) == name) return origin;
  }
  return std::nullopt;
}

std::map<QString, QByteArray> decodeTrustedKeys(const QString& stored) {
  const Json object = objectOf(stored, "trusted device keys");
  TrustedKeys keys;
  for (const auto& [device, value] : object.items()) {
    if (!value.is_string()) throw shapeError("trusted device keys");
    std::optional<QByteArray> key = fromBase64(value.get<std::string>());
    if (!key) throw shapeError("trusted device keys");
    keys[text(device)] = std::move(*key);
  }
  return keys;
}

QList<RevokedDevice> decodeTombstones(const QString& stored) {
  const Json object = objectOf(stored, "device tombstones");
  QList<RevokedDevice> tombstones;
  for (const auto& [fingerprint, value] : object.items()) {
    if (!value.is_object()) throw shapeError("device tombstones");
    const auto device = value.find("deviceId");
    const auto version = value.find("revokedAtManifestVersion");
    if (device == value.end() || !device->is_string() || version == value.end() ||
        !version->is_number_integer() || (version->is_number_unsigned() && version->get<std::uint64_t>() >
                                                                               static_cast<std::uint64_t>(INT64_MAX))) {
      throw shapeError("device tombstones");
    }
    tombstones.append(RevokedDevice{text(device->get<std::string>()), text(fingerprint), version->get<std::int64_t>()});
  }
  return tombstones;
}

std::map<QString, TrustedBoxKey> decodeTrustedBoxKeys(const QString& stored) {
  try {
    const Json object = objectOf(stored, "trusted box keys");
    BoxKeys keys;
    for (const auto& [device, value] : object.items()) {
      if (!value.is_object()) return {};
      std::optional<QByteArray> box = bytesField(value, "box");
      std::optional<QByteArray> sign = bytesField(value, "sign");
      if (!box || !sign) return {};
      keys[text(device)] = TrustedBoxKey{std::move(*box), std::move(*sign)};
    }
    return keys;
  } catch (const std::exception&) {
    return {};
  }
}

std::map<QString, RecordedOrigin> decodeTrustOrigins(const QString& stored) {
  try {
    const Json object = objectOf(stored, "trust origins");
    Origins origins;
    for (const auto& [device, value] : object.items()) {
      if (!value.is_object()) return {};
      const auto name = value.find("origin");
      if (name == value.end() || !name->is_string()) return {};
      const std::optional<TrustOrigin> origin = trustOriginNamed(text(name->get<std::string>()));
      std::optional<QByteArray> sign = bytesField(value, "sign");
      if (!origin || !sign) return {};
      origins[text(device)] = RecordedOrigin{*origin, std::move(*sign)};
    }
    return origins;
  } catch (const std::exception&) {
    return {};
  }
}

TrustedDeviceRegistry::TrustedDeviceRegistry(std::shared_ptr<const SecureKeyValueStore> store,
                                             std::shared_ptr<const Sodium> sodium)
    : store_(std::move(store)), sodium_(std::move(sodium)) {}

QFuture<TrustResult> TrustedDeviceRegistry::trust(const QString& userUid, const QString& deviceId,
                                                  const QByteArray& signPublicKey, TrustOrigin origin,
                                                  const std::optional<QByteArray>& boxPublicKey) const {
  const Store store = store_;
  const std::shared_ptr<const Sodium> sodium = sodium_;
  return inUserQueue<TrustResult>(userUid, [=]() -> QFuture<TrustResult> {
    const QString keysItem = item(kTrustedDevicesItem, userUid);
    const QString boxItem = item(kTrustedBoxKeysItem, userUid);
    const QString originsItem = item(kTrustedOriginsItem, userUid);
    return thenOn(app(), tombstonedKey(store, sodium, userUid, signPublicKey), [=](bool tombstoned) {
      if (tombstoned) return QtFuture::makeReadyFuture(TrustResult::refusedTombstoned);
      const QFuture<void> keysDone =
          thenOn(app(), readMap(store, keysItem, &decodeTrustedKeys), [=](TrustedKeys keys) {
            keys[deviceId] = signPublicKey;
            return writeJson(store, keysItem, encodeKeys(keys));
          });
      const QFuture<void> boxDone = thenOn(app(), keysDone, [=] {
        return thenOn(app(), readMap(store, boxItem, &decodeTrustedBoxKeys), [=](BoxKeys keys) {
          if (boxPublicKey) {
            keys[deviceId] = TrustedBoxKey{*boxPublicKey, signPublicKey};
          } else if (keys.erase(deviceId) == 0) {
            return QtFuture::makeReadyFuture();
          }
          return writeJson(store, boxItem, encodeBoxKeys(keys));
        });
      });
      const QFuture<void> originDone = thenOn(app(), boxDone, [=] {
        return thenOn(app(), readMap(store, originsItem, &decodeTrustOrigins), [=](Origins origins) {
          const auto held = origins.find(deviceId);
          if (held != origins.end() && held->second.sign == signPublicKey &&
              trustOriginStrength(origin) <= trustOriginStrength(held->second.origin)) {
            return QtFuture::makeReadyFuture();
          }
          origins[deviceId] = RecordedOrigin{origin, signPublicKey};
          return writeJson(store, originsItem, encodeOrigins(origins));
        });
      });
      return thenOn(app(), originDone, [] { return TrustResult::trusted; });
    });
  });
}

QFuture<void> TrustedDeviceRegistry::revoke(const QString& userUid, const QString& deviceId) const {
  const Store store = store_;
  return inUserQueue<void>(userUid, [store, userUid, deviceId] { return revokeDevice(store, userUid, deviceId); });
}

QFuture<std::map<QString, QByteArray>> TrustedDeviceRegistry::_readAll(const QString& userUid) const {
  return readMap(store_, item(kTrustedDevicesItem, userUid), &decodeTrustedKeys);
}

QFuture<bool> TrustedDeviceRegistry::isTrusted(const QString& userUid, const QString& deviceId,
                                               const QByteArray& signPublicKey) const {
  return thenOn(app(), _readAll(userUid), [deviceId, signPublicKey](const TrustedKeys& keys) {
    const auto found = keys.find(deviceId);
    return found != keys.end() && found->second == signPublicKey;
  });
}

QFuture<std::optional<QByteArray>> TrustedDeviceRegistry::boxKeyOf(const QString& userUid,
                                                                   const QString& deviceId) const {
  const Store store = store_;
  return thenOn(app(), _readAll(userUid), [store, userUid, deviceId](const TrustedKeys& keys) -> QFuture<std::optional<QByteArray>> {
    const auto trusted = keys.find(deviceId);
    if (trusted == keys.end()) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return thenOn(app(), readMap(store, item(kTrustedBoxKeysItem, userUid), &decodeTrustedBoxKeys),
                  [deviceId, sign = trusted->second](const BoxKeys& boxes) -> std::optional<QByteArray> {
                    const auto found = boxes.find(deviceId);
                    if (found == boxes.end() || found->second.sign != sign) return std::nullopt;
                    return found->second.box;
                  });
  });
}

QFuture<BoxKeyCheck> TrustedDeviceRegistry::checkBoxKey(const QString& userUid, const QString& deviceId,
                                                        const QByteArray& boxPublicKey) const {
  return thenOn(app(), boxKeyOf(userUid, deviceId), [boxPublicKey](const std::optional<QByteArray>& recorded) {
    if (!recorded) return BoxKeyCheck::notRecorded;
    return *recorded == boxPublicKey ? BoxKeyCheck::matches : BoxKeyCheck::mismatch;
  });
}

QFuture<std::map<QString, QByteArray>> TrustedDeviceRegistry::approversOfMe(const QString& userUid) const {
  const Store store = store_;
  return thenOn(app(), _readAll(userUid), [store, userUid](const TrustedKeys& keys) {
    return thenOn(app(), readMap(store, item(kTrustedOriginsItem, userUid), &decodeTrustOrigins),
                  [keys](const Origins& origins) {
                    TrustedKeys approvers;
                    for (const auto& [device, key] : keys) {
                      const auto found = origins.find(device);
                      if (found != origins.end() && found->second.sign == key &&
                          found->second.origin == TrustOrigin::approverOfMe) {
                        approvers[device] = key;
                      }
                    }
                    return approvers;
                  });
  });
}

QFuture<bool> TrustedDeviceRegistry::isTombstoned(const QString& userUid, const QByteArray& signPublicKey) const {
  return tombstonedKey(store_, sodium_, userUid, signPublicKey);
}

QFuture<bool> TrustedDeviceRegistry::isTombstonedFingerprint(const QString& userUid,
                                                             const QString& fingerprint) const {
  return tombstonedFingerprint(store_, userUid, fingerprint);
}

QFuture<void> TrustedDeviceRegistry::tombstone(const QString& userUid, const RevokedDevice& revoked) const {
  const Store store = store_;
  return inUserQueue<void>(userUid, [store, userUid, revoked] { return addTombstone(store, userUid, revoked); });
}

QFuture<QList<RevokedDevice>> TrustedDeviceRegistry::allTombstones(const QString& userUid) const {
  return readMap(store_, item(kTrustedTombstonesItem, userUid), &decodeTombstones);
}

QFuture<bool> TrustedDeviceRegistry::pruneRevoked(std::shared_ptr<const Sodium> sodium, const QString& userUid,
                                                  const QString& thisDeviceId,
                                                  const QList<RevokedDevice>& revoked) const {
  const Store store = store_;
  return inUserQueue<bool>(userUid, [=] { return pruneFrom(store, sodium, userUid, thisDeviceId, revoked, 0, false); });
}

}  // namespace pv
