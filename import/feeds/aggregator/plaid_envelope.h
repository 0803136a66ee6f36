// The sealed envelope of the bank aggregator's inbox: a map of the cloud
// store ("format", "accountKeyVersion", "sealedKey", "nonce", "ciphertext")
// whose content key is sealed (crypto_box_seal) to the account public key
// behind a key binding, and whose content is XChaCha20-Poly1305 under an
// additional-data binding. Both bindings tie the envelope to its user, item,
// batch and key version. Only the cloud side seals; this side opens. Pure;
// any thread while the open key is held.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/json_text.h"

namespace pv {

class FirestoreFields;
class FirestoreValue;

inline constexpr const char* kPlaidInboxFormat = "plaid-inbox-v1";

enum class PlaidEnvelopeKind { accounts, batch };

// The labels that stand first in the kind's two bindings.
[[nodiscard]] QString plaidKeyBindingLabel(PlaidEnvelopeKind kind);
[[nodiscard]] QString plaidAadBindingLabel(PlaidEnvelopeKind kind);

enum class PlaidOpenFailure { unformatted, unknownFormat, versionMismatch, cannotOpen };

[[nodiscard]] QString toString(PlaidOpenFailure failure);

// "PlaidOpenException(<reason> <detail>)". Never holds key material.
class PlaidOpenException : public Error {
 public:
  PlaidOpenException(PlaidOpenFailure reason, QString detail);

  [[nodiscard]] PlaidOpenFailure reason() const noexcept { return reason_; }
  [[nodiscard]] const QString& detail() const noexcept { return detail_; }

 private:
  PlaidOpenFailure reason_;
  QString detail_;
};

// The account key as this device holds it: the pair (its secret in guarded
// memory) and its version.
struct PlaidOpenKey {
  KeyPair pair;
  std::int64_t keyVersion = 0;
};

// What opening the inbox needs. The open key belongs to the lease that made
// the context (plaid_open_lease.h); null when this device holds no account
// key for the user. Once the lease is released the key's secret is empty.
struct PlaidInboxOpenContext {
  QString userId;
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<PlaidOpenKey> openKey;
};

// Five length-prefixed fields (32-bit big-endian byte count, UTF-8 bytes):
// label, user uid, item id, batch id, decimal key version.
[[nodiscard]] QByteArray plaidInboxBinding(const QString& label, const QString& userId, const QString& itemId,
                                           const QString& batchId, std::int64_t accountKeyVersion);

// Bytes as they are, a list of integers 0..255 as bytes, a text as strict
// standard Base64; none for anything else.
[[nodiscard]] std::optional<QByteArray> plaidBytesOf(const FirestoreValue& value);
// The moment of a cloud-store time stamp (UTC); none for anything else.
[[nodiscard]] std::optional<QDateTime> plaidDateTimeOf(const FirestoreValue& value);

// The content's bytes. An `accounts` envelope binds the item id in place of
// the batch id. Throws PlaidOpenException for every failure, never the
// cryptography library's own.
[[nodiscard]] QByteArray openPlaidEnvelope(const FirestoreFields& envelope, PlaidEnvelopeKind kind,
                                           const QString& userId, const QString& itemId, const QString& batchId,
                                           const PlaidInboxOpenContext& context);

// Opened content as a JSON object: strict UTF-8, then JSON. Anything else
// throws PlaidOpenException(cannotOpen, "json").
[[nodiscard]] OrderedJson plaidContentObject(const QByteArray& content);

}  // namespace pv
