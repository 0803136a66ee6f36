#include "import/feeds/aggregator/plaid_envelope.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <limits>

#include "cloud/store/firestore_values.h"

namespace pv {
namespace {

constexpr std::size_t kContentKeyBytes = 32;

[[noreturn]] void fail(PlaidOpenFailure reason, const char* detail = "") {
  throw PlaidOpenException(reason, QString::fromLatin1(detail));
}

void appendField(QByteArray& out, const QByteArray& field) {
  const auto length = static_cast<quint32>(field.size());
  char prefix[4];
  qToBigEndian(length, prefix);
  out.append(prefix, 4);
  out.append(field);
}

QByteArray bytesOrFail(const FirestoreFields& envelope, const char* name) {
  const FirestoreValue* value = envelope.find(QString::fromLatin1(name));
  std::optional<QByteArray> bytes = value == nullptr ? std::nullopt : plaidBytesOf(*value);
  if (!bytes) fail(PlaidOpenFailure::cannotOpen, "fields");
  return *std::move(bytes);
}

}  // namespace

QString plaidKeyBindingLabel(PlaidEnvelopeKind kind) {
  return kind == PlaidEnvelopeKind::accounts ? QStringLiteral("pennyvane/plaid-inbox/accounts/key/v1")
                                             : QStringLiteral("pennyvane/plaid-inbox/batch/key/v1");
}

QString plaidAadBindingLabel(PlaidEnvelopeKind kind) {
  return kind == PlaidEnvelopeKind::accounts ? QStringLiteral("pennyvane/plaid-inbox/accounts/aad/v1")
                                             : QStringLiteral("pennyvane/plaid-inbox/batch/aad/v1");
}

QString toString(PlaidOpenFailure failure) {
  switch (failure) {
    case PlaidOpenFailure::unformatted: return QStringLiteral("unformatted");
    case PlaidOpenFailure::unknownFormat: return QStringLiteral("unknownFormat");
    case PlaidOpenFailure::versionMismatch: return QStringLiteral("versionMismatch");
    case PlaidOpenFailure::cannotOpen: return QStringLiteral("cannotOpen");
  }
  return {};
}

PlaidOpenException::PlaidOpenException(PlaidOpenFailure reason, QString detail)
    : Error((QStringLiteral("PlaidOpenException(") + toString(reason) + u' ' + detail + u')').toStdString()),
      reason_(reason),
      detail_(std::move(detail)) {}

QByteArray plaidInboxBinding(const QString& label, const QString& userId, const QString& itemId,
                             const QString& batchId, std::int64_t accountKeyVersion) {
  QByteArray out;
  for (const QString& field : {label, userId, itemId, batchId, QString::number(accountKeyVersion)})
    appendField(out, field.toUtf8());
  return out;
}

std::optional<QByteArray> plaidBytesOf(const FirestoreValue& value) {
  if (const auto* bytes = value.as<QByteArray>()) return *bytes;
  if (const auto* list = value.as<FirestoreList>()) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(list->size()));
    for (const FirestoreValue& each : *list) {
      const auto* number = each.as<qint64>();
      if (number == nullptr || *number < 0 || *number > 255) return std::nullopt;
      out.append(static_cast<char>(*number));
    }
    return out;
  }
  if (const auto* text = value.as<QString>()) {
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A character outside Latin-1 became '?', which no Base64 text holds.
    if (!decoded || text->toLatin1() != text->toUtf8()) return std::nullopt;
    return decoded.decoded;
  }
  return std::nullopt;
}

std::optional<QDateTime> plaidDateTimeOf(const FirestoreValue& value) {
  const auto* stamp = value.as<FirestoreTimestamp>();
  if (stamp == nullptr) return std::nullopt;
  QDateTime moment = QDateTime::fromMSecsSinceEpoch(stamp->millis(), Qt::UTC);
  if (!moment.isValid()) return std::nullopt;
  return moment;
}

QByteArray openPlaidEnvelope(const FirestoreFields& envelope, PlaidEnvelopeKind kind, const QString& userId,
                             const QString& itemId, const QString& batchId, const PlaidInboxOpenContext& context) {
  const FirestoreValue* format = envelope.find(QStringLiteral("format"));
  if (format == nullptr || format->isAbsent()) fail(PlaidOpenFailure::unformatted);
  const auto* formatText = format->as<QString>();
  if (formatText == nullptr || *formatText != QLatin1String(kPlaidInboxFormat)) fail(PlaidOpenFailure::unknownFormat);

  const FirestoreValue* versionValue = envelope.find(QStringLiteral("accountKeyVersion"));
  const auto* version = versionValue == nullptr ? nullptr : versionValue->as<qint64>();
  const PlaidOpenKey* key = context.openKey.get();
  if (version == nullptr || key == nullptr || *version != key->keyVersion || !context.sodium)
    fail(PlaidOpenFailure::versionMismatch);

  const QByteArray sealedKey = bytesOrFail(envelope, "sealedKey");
  const QByteArray nonce = bytesOrFail(envelope, "nonce");
  const QByteArray ciphertext = bytesOrFail(envelope, "ciphertext");
  const Sodium& sodium = *context.sodium;

  SecretBytes opened;
  try {
    opened = sodium.openSealedBox(sealedKey, key->pair.publicKey, key->pair.secretKey);
  } catch (...) {
    fail(PlaidOpenFailure::cannotOpen, "seal");
  }

  const QString aadItemOrBatch = kind == PlaidEnvelopeKind::accounts ? itemId : batchId;
  const QByteArray keyBinding = plaidInboxBinding(plaidKeyBindingLabel(kind), userId, itemId, aadItemOrBatch, *version);
  if (opened.size() != static_cast<std::size_t>(keyBinding.size()) + kContentKeyBytes)
    fail(PlaidOpenFailure::cannotOpen, "key length");
  if (opened.view().first(keyBinding.size()) != QByteArrayView(keyBinding))
    fail(PlaidOpenFailure::cannotOpen, "binding");

  SecretBytes contentKey = SecretBytes::copyOf(opened.view().sliced(keyBinding.size()));
  opened.wipe();
  const QByteArray aad = plaidInboxBinding(plaidAadBindingLabel(kind), userId, itemId, aadItemOrBatch, *version);
  QByteArray content;
  try {
    content = sodium.openXChaCha20Poly1305Bytes(
        ciphertext, aad,
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(nonce.constData()),
                                       static_cast<std::size_t>(nonce.size())),
        contentKey.span());
  } catch (...) {
    contentKey.wipe();
    fail(PlaidOpenFailure::cannotOpen, "aead");
  }
  contentKey.wipe();
  return content;
}

OrderedJson plaidContentObject(const QByteArray& content) {
  OrderedJson parsed = parseOrderedJson(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
  if (parsed.is_discarded() || !parsed.is_object()) fail(PlaidOpenFailure::cannotOpen, "json");
  return parsed;
}

}  // namespace pv
