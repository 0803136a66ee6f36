// Envelopes as the cloud side seals them (crypto_box_seal of the key
// binding and a fresh content key to the account public key, the content
// under XChaCha20-Poly1305 with the additional-data binding), with knobs
// for each way one can be wrong, and an account key pair to open them.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "cloud/store/firestore_values.h"
#include "core/crypto/sodium_library.h"
#include "import/feeds/aggregator/plaid_envelope.h"

namespace pv::testsupport {

struct Sealing {
  PlaidEnvelopeKind kind = PlaidEnvelopeKind::batch;
  QString userId = QStringLiteral("u1");
  QString itemId = QStringLiteral("item-1");
  // Field 4 of each binding; the batch id (the item id of an accounts envelope).
  QString keyField4 = QStringLiteral("batch-1");
  QString aadField4 = QStringLiteral("batch-1");
  std::int64_t version = 3;
  QByteArray content = R"({"txns":[],"removed":[],"modifiedIds":[]})";
  QByteArray afterKey;  // bytes sealed after the content key
};

class EnvelopeSealer {
 public:
  std::shared_ptr<const Sodium> sodium = loadSodium();
  KeyPair account = sodium->boxKeyPair();

  [[nodiscard]] FirestoreFields seal(const Sealing& s) const {
    QByteArray contentKey(32, '\0');
    QByteArray nonce(24, '\0');
    sodium->randomBytes(bytes(contentKey));
    sodium->randomBytes(bytes(nonce));
    const QByteArray keyBinding = plaidInboxBinding(plaidKeyBindingLabel(s.kind), s.userId, s.itemId, s.keyField4, s.version);
    const QByteArray aad = plaidInboxBinding(plaidAadBindingLabel(s.kind), s.userId, s.itemId, s.aadField4, s.version);
    const QByteArray sealedKey = sodium->sealBox(keyBinding + contentKey + s.afterKey, account.publicKey);
    const QByteArray ciphertext = sodium->sealXChaCha20Poly1305(s.content, aad, bytes(nonce), bytes(contentKey));
    return FirestoreFields{{"format", kPlaidInboxFormat},
                           {"accountKeyVersion", s.version},
                           {"sealedKey", sealedKey},
                           {"nonce", nonce},
                           {"ciphertext", ciphertext}};
  }

  // A context holding a copy of the account key at `version`.
  [[nodiscard]] PlaidInboxOpenContext context(std::int64_t version = 3, const QString& userId = QStringLiteral("u1")) const {
    auto key = std::make_shared<PlaidOpenKey>();
    key->pair.publicKey = account.publicKey;
    key->pair.secretKey = SecretBytes::copyOf(account.secretKey.view());
    key->keyVersion = version;
    return PlaidInboxOpenContext{userId, sodium, key};
  }

 private:
  static std::span<unsigned char> bytes(QByteArray& array) {
    return {reinterpret_cast<unsigned char*>(array.data()), static_cast<std::size_t>(array.size())};
  }
};

}  // namespace pv::testsupport
