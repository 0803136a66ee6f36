// The bank aggregator's sealed inbox envelopes and their bindings. Byte 0
// picks the input's use; bit 0 of byte 1 the kind (accounts, batch), its
// other bits the held key version (0 to 7, 0 holding no key).
//   byte 0 even: the rest is the envelope's fields on the store's wire,
//     opened for user "u1", item "item-1", batch "batch-1". Only
//     PlaidOpenException escapes; an envelope that opens has the format
//     "plaid-inbox-v1" and the held version, and a failure's reason is the
//     first rule the envelope breaks of those read without cryptography.
//   byte 0 odd: byte 2 picks what the sealer gets wrong (0: nothing; 1 to 5:
//     the key binding's field, 6: the additional data's batch, 7: a byte
//     after the content key), the rest is the content, sealed to the held
//     key as the cloud side seals it. It opens exactly when nothing is
//     wrong and the versions agree, and gives the content back; the item
//     and batch readers then take it without failing, but for a
//     transaction member of the wrong type.
// Every input also checks the binding of its bytes as ids: five fields,
// each its 32-bit big-endian length and its UTF-8 bytes.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "cloud/store/firestore_values.h"
#include "core/crypto/sodium_library.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"
#include "import/feeds/aggregator/plaid_envelope.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/feeds/aggregator/plaid_transaction.h"

namespace {

using pv::FirestoreFields;
using pv::FirestoreValue;
using pv::PlaidEnvelopeKind;
using pv::PlaidOpenFailure;
using pv::fuzz::check;

const QString kUser = QStringLiteral("u1");
const QString kItem = QStringLiteral("item-1");
const QString kBatch = QStringLiteral("batch-1");

struct Held {
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  pv::SecretBytes secret = [] {
    pv::SecretBytes bytes(32);
    for (unsigned char& byte : bytes.span()) byte = 0x42;
    return bytes;
  }();
  QByteArray publicKey = sodium->boxPublicKeyOf(secret);

  [[nodiscard]] pv::PlaidInboxOpenContext context(std::int64_t version) const {
    pv::PlaidInboxOpenContext context{kUser, sodium, nullptr};
    if (version > 0) {
      context.openKey = std::make_shared<pv::PlaidOpenKey>();
      context.openKey->pair.publicKey = publicKey;
      context.openKey->pair.secretKey = pv::SecretBytes::copyOf(secret.view());
      context.openKey->keyVersion = version;
    }
    return context;
  }
};

const Held& held() {
  static const Held keys;
  return keys;
}

std::span<unsigned char> spanOf(QByteArray& bytes) {
  return {reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

// The reason an envelope must fail with before any cryptography, if any.
std::optional<PlaidOpenFailure> plainFailure(const FirestoreFields& fields, const pv::PlaidInboxOpenContext& context) {
  const FirestoreValue* format = fields.find(QStringLiteral("format"));
  if (format == nullptr || format->isAbsent()) return PlaidOpenFailure::unformatted;
  if (format->as<QString>() == nullptr || *format->as<QString>() != QLatin1String(pv::kPlaidInboxFormat))
    return PlaidOpenFailure::unknownFormat;
  const FirestoreValue* version = fields.find(QStringLiteral("accountKeyVersion"));
  if (version == nullptr || version->as<qint64>() == nullptr || !context.openKey ||
      *version->as<qint64>() != context.openKey->keyVersion)
    return PlaidOpenFailure::versionMismatch;
  return std::nullopt;
}

void checkBinding(const QByteArray& bytes, const QString& shown) {
  const QString text = QString::fromUtf8(bytes);
  const QByteArray binding = pv::plaidInboxBinding(text, text.left(3), text.mid(3), QString(), -7);
  const QList<QByteArray> parts{text.toUtf8(), text.left(3).toUtf8(), text.mid(3).toUtf8(), QByteArray(), "-7"};
  qsizetype at = 0;
  for (const QByteArray& part : parts) {
    check(at + 4 <= binding.size(), "a binding cut short", shown);
    const auto* p = reinterpret_cast<const unsigned char*>(binding.constData() + at);
    const qsizetype length = (qsizetype{p[0]} << 24) | (qsizetype{p[1]} << 16) | (qsizetype{p[2]} << 8) | qsizetype{p[3]};
    check(length == part.size() && binding.mid(at + 4, length) == part, "a binding field that is not its text", shown);
    at += 4 + length;
  }
  check(at == binding.size(), "a binding with bytes after its fields", shown);
}

void readContent(const FirestoreFields& envelope, PlaidEnvelopeKind kind, const pv::PlaidInboxOpenContext& context) {
  if (kind == PlaidEnvelopeKind::accounts) {
    (void)pv::plaidInboxItemOf(kUser, kItem, FirestoreFields{{"accountsSealed", envelope}}, context);
    return;
  }
  try {
    (void)pv::plaidInboxBatchOf(kUser, kItem, kBatch, envelope, context);
  } catch (const pv::PlaidAnswerError&) {
  }
}

void openWire(PlaidEnvelopeKind kind, std::int64_t version, std::string_view wire, const QString& shown) {
  const pv::OrderedJson json = pv::parseOrderedJson(wire);
  if (json.is_discarded()) return;
  const FirestoreFields fields = pv::decodeFields(json);
  const pv::PlaidInboxOpenContext context = held().context(version);
  for (const pv::FirestoreField& field : fields) {
    (void)pv::plaidBytesOf(field.value);
    (void)pv::plaidDateTimeOf(field.value);
  }
  const std::optional<PlaidOpenFailure> expected = plainFailure(fields, context);
  try {
    (void)pv::openPlaidEnvelope(fields, kind, kUser, kItem, kBatch, context);
    check(!expected, "an envelope that breaks a plain rule opened", shown);
  } catch (const pv::PlaidOpenException& failure) {
    check(!expected || failure.reason() == *expected, "another reason than the first rule broken", shown);
    check(expected || failure.reason() == PlaidOpenFailure::cannotOpen, "a plain reason for a cryptographic failure",
          shown);
  }
  readContent(fields, kind, context);
}

void openSealed(PlaidEnvelopeKind kind, std::int64_t version, std::uint8_t fault, const QByteArray& content,
                const QString& shown) {
  const pv::Sodium& sodium = *held().sodium;
  QByteArray contentKey(32, '\x11');
  QByteArray nonce(24, '\x22');
  const QString field4 = kind == PlaidEnvelopeKind::accounts ? kItem : kBatch;
  QString keyFields[5] = {pv::plaidKeyBindingLabel(kind), kUser, kItem, field4, QStringLiteral("3")};
  fault %= 8;
  if (fault >= 1 && fault <= 5) keyFields[fault - 1] += u'x';
  const QByteArray keyBinding = pv::plaidInboxBinding(keyFields[0], keyFields[1], keyFields[2], keyFields[3],
                                                      keyFields[4] == QStringLiteral("3") ? 3 : 30);
  const QByteArray aad =
      pv::plaidInboxBinding(pv::plaidAadBindingLabel(kind), kUser, kItem, fault == 6 ? field4 + u'x' : field4, 3);
  const FirestoreFields envelope{
      {"format", pv::kPlaidInboxFormat},
      {"accountKeyVersion", 3},
      {"sealedKey", sodium.sealBox(keyBinding + contentKey + (fault == 7 ? QByteArray("x") : QByteArray()),
                                   held().publicKey)},
      {"nonce", nonce},
      {"ciphertext", sodium.sealXChaCha20Poly1305(content, aad, spanOf(nonce), spanOf(contentKey))}};
  const pv::PlaidInboxOpenContext context = held().context(version);
  const bool opens = fault == 0 && version == 3;
  try {
    const QByteArray opened = pv::openPlaidEnvelope(envelope, kind, kUser, kItem, kBatch, context);
    check(opens, "a wrongly sealed envelope opened", shown);
    check(opened == content, "other content", shown);
  } catch (const pv::PlaidOpenException& failure) {
    check(!opens, "a rightly sealed envelope did not open", shown);
    check(version == 3 ? failure.reason() == PlaidOpenFailure::cannotOpen
                       : failure.reason() == PlaidOpenFailure::versionMismatch,
          "another reason", shown);
  }
  readContent(envelope, kind, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  const PlaidEnvelopeKind kind = (data[1] & 1) != 0 ? PlaidEnvelopeKind::batch : PlaidEnvelopeKind::accounts;
  const std::int64_t version = (data[1] >> 1) & 7;
  pv::fuzz::guarded([&] {
    checkBinding(bytes.mid(3), shown);
    if (data[0] % 2 == 0) {
      openWire(kind, version, std::string_view(bytes.constData() + 3, size - 3), shown);
    } else {
      openSealed(kind, version, data[2], bytes.mid(3), shown);
    }
  });
  return 0;
}
