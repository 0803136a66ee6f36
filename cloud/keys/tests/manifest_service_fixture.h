// The manifest service over the fake store and a keychain in memory: chains
// of manifests put version by version from a pattern, trusted and
// tombstoned signers, floors, and a look at everything stored to show that
// an alarm wrote nothing.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "core/crypto/sodium_library.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv::testsupport {

class ManifestServiceFixture : public TransportFixture {
 protected:
  static inline const QString kMe = QStringLiteral("me");
  static inline const QString kA = QStringLiteral("devA");  // trusted
  static inline const QString kX = QStringLiteral("devX");  // never verified
  static inline const QString kT = QStringLiteral("devT");  // trusted, then tombstoned
  static inline const QString kDocA = QStringLiteral("doc-a");
  static inline const QString kDocB = QStringLiteral("doc-b");

  ManifestServiceFixture() {
    awaited(registry->trust(kUid, kA, a->publicKey, TrustOrigin::peerVerified));
    awaited(registry->trust(kUid, kT, t->publicKey, TrustOrigin::peerVerified));
    awaited(registry->tombstone(kUid, RevokedDevice{kT, signKeyFingerprintHex(*sodium, t->publicKey), 1}));
  }

  [[nodiscard]] DocumentManifest signed_(std::int64_t version, const QString& signer, const KeyPair& key,
                                         QList<ManifestEntry> entries = {}, std::int64_t epoch = 0,
                                         const QString& forUser = kUid, QList<RevokedDevice> revoked = {}) const {
    if (entries.isEmpty()) entries = {{kDocA, 1}};
    return signDocumentManifest(*sodium, entries, version, epoch, revoked, signer, key.secretKey, forUser);
  }
  void putManifest(std::int64_t atVersion, const DocumentManifest& manifest) {
    put("manifest/" + std::to_string(atVersion), documentManifestToMap(manifest));
  }
  // One token per version from 1: "ok" signed by A, "x" by an unverified
  // device, "forged" A's id under another key, "other" A's for another
  // user, "tomb" by a tombstoned key, "me" by this device, "junk" a document
  // that does not decode, "renum" one carrying the next version's number,
  // "-" missing.
  void chain(const std::string& pattern) {
    std::istringstream tokens(pattern);
    std::string word;
    std::int64_t v = 0;
    while (tokens >> word) {
      ++v;
      if (word == "-") continue;
      if (word == "ok") putManifest(v, signed_(v, kA, *a));
      if (word == "x") putManifest(v, signed_(v, kX, *x));
      if (word == "forged") putManifest(v, signed_(v, kA, *x));
      if (word == "other") putManifest(v, signed_(v, kA, *a, {}, 0, QStringLiteral("u2")));
      if (word == "tomb") putManifest(v, signed_(v, kT, *t));
      if (word == "me") putManifest(v, signed_(v, kMe, *me));
      if (word == "renum") putManifest(v, signed_(v + 1, kA, *a));
      if (word == "junk") put("manifest/" + std::to_string(v), FirestoreFields{{"manifestVersion", v}});
    }
  }
  void putFloor(const ManifestFloor& floor) {
    keychain->write(QStringLiteral("pv_sync.manifest_floor.u1"), encodeManifestFloor(floor)).waitForFinished();
  }
  [[nodiscard]] std::optional<ManifestFloor> storedFloor() { return awaited(floors->read(kUid)); }

  // Every keychain item and every stored document.
  [[nodiscard]] std::pair<std::map<QString, QString>, std::vector<std::string>> everything() {
    std::map<QString, QString> items;
    for (const QString& name : keychain->names().result()) items[name] = keychain->read(name).result().value_or("");
    std::vector<std::string> documents;
    for (const std::string& path : storedPaths()) documents.push_back(path + " " + store.fieldsOf(path).value_or(""));
    return {items, documents};
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<pv::testing::FailingSecretStore> keychain = std::make_shared<pv::testing::FailingSecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      keychain, HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<const DocumentRegistryTransport> transport = documentRegistryTransportFor(access(), tokenGetter());
  std::shared_ptr<const TrustedDeviceRegistry> registry = std::make_shared<const TrustedDeviceRegistry>(kv, sodium);
  std::shared_ptr<const DocumentManifestFloorStore> floors = std::make_shared<const DocumentManifestFloorStore>(kv);
  std::shared_ptr<const KeyPair> a = std::make_shared<const KeyPair>(sodium->signKeyPair());
  std::shared_ptr<const KeyPair> x = std::make_shared<const KeyPair>(sodium->signKeyPair());
  std::shared_ptr<const KeyPair> t = std::make_shared<const KeyPair>(sodium->signKeyPair());
  std::shared_ptr<const KeyPair> me = std::make_shared<const KeyPair>(sodium->signKeyPair());
  // What the own-key reader answers: the key, none, or a failure.
  enum class OwnKey { given, none, fails } ownKey = OwnKey::given;
  int ownKeyReads = 0;
  DocumentManifestService service{
      sodium, kMe, transport, registry, floors, [this](const QString&) -> QFuture<std::optional<QByteArray>> {
        ++ownKeyReads;
        if (ownKey == OwnKey::fails) {
          return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(
              std::make_exception_ptr(Error("keychain locked")));
        }
        if (ownKey == OwnKey::none) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
        return QtFuture::makeReadyFuture(std::optional<QByteArray>(me->publicKey));
      }};
};

}  // namespace pv::testsupport
