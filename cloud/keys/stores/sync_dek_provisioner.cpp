#include "cloud/keys/stores/sync_dek_provisioner.h"

#include <QCoreApplication>
#include <QStringList>

#include <utility>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/device_dek.h"
#include "cloud/keys/codec/internal/sealed_fields.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/stores/user_queue.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

bool present(const std::optional<QString>& value) { return value.has_value() && !value->isEmpty(); }

// The sealed plaintext at rest names what the wrap is for, so that items
// moved under another user, document or version do not open as that one.
constexpr QStringView kAtRestLabel = u"pennyvane/at-rest-dek/v1";

QByteArray atRestFields(const QString& userUid, const QString& documentUid, std::int64_t version) {
  ByteWriter fields(96);
  fields.text(kAtRestLabel).text(userUid).text(documentUid).decimal(version);
  return fields.take();
}

QString indexText(const std::set<std::int64_t>& held, const QList<std::int64_t>& order) {
  QStringList parts;
  for (const std::int64_t version : order) {
    if (held.count(version) != 0) parts << QString::number(version);
  }
  return parts.join(QLatin1Char(','));
}

// The index's versions in stored order.
QList<std::int64_t> indexOrder(const QString& text) {
  QList<std::int64_t> order;
  if (text.isEmpty()) return order;
  for (const QString& part : text.split(QLatin1Char(','))) {
    const std::optional<std::int64_t> version = sealed_fields::parseDecimal(part);
    if (!version || part.startsWith(QLatin1Char('-')) || part.isEmpty() || *version <= 0) {
      throw Error("keychain: the stored DEK version index is not a list of decimal versions");
    }
    if (!order.contains(*version)) order.append(*version);
  }
  return order;
}

QFuture<void> addToIndex(const std::shared_ptr<const SecureKeyValueStore>& store, const QString& indexItem,
                         std::int64_t version) {
  return thenOn(app(), store->read(indexItem), [store, indexItem, version](const std::optional<QString>& stored) {
    QList<std::int64_t> order = indexOrder(stored.value_or(QString()));
    if (order.contains(version)) return QtFuture::makeReadyFuture();
    order.append(version);
    const std::set<std::int64_t> held(order.begin(), order.end());
    return store->write(indexItem, indexText(held, order));
  });
}

}  // namespace

NoDocumentKeyHeldError::NoDocumentKeyHeldError(const QString& documentUid)
    : Error("no document key is held for " + documentUid.toStdString()) {}

std::set<std::int64_t> parseDekVersionIndex(const QString& text) {
  const QList<std::int64_t> order = indexOrder(text);
  return {order.begin(), order.end()};
}

SyncDekProvisioner::SyncDekProvisioner(QString userUid, QString documentUid, std::shared_ptr<const Sodium> sodium,
                                       std::shared_ptr<const SecureKeyValueStore> store,
                                       std::shared_ptr<const DeviceKeyStore> deviceKeyStore)
    : userUid_(std::move(userUid)),
      documentUid_(std::move(documentUid)),
      sodium_(std::move(sodium)),
      store_(std::move(store)),
      devices_(deviceKeyStore ? std::move(deviceKeyStore) : std::make_shared<const DeviceKeyStore>(store_)) {}

QString SyncDekProvisioner::item(const char* prefix) const {
  return QString::fromLatin1(prefix) + QLatin1Char('.') + userUid_ + QLatin1Char('.') + documentUid_;
}

QString SyncDekProvisioner::versionItem(const char* prefix, std::int64_t version) const {
  const QString base = item(prefix);
  return version == 1 ? base : base + QLatin1Char('.') + QString::number(version);
}

QFuture<std::set<std::int64_t>> SyncDekProvisioner::heldDekVersions() const {
  const SyncDekProvisioner self = *this;
  return inUserQueue<std::set<std::int64_t>>(userUid_, [self] {
    const QString indexItem = self.item(kDekVersionsItem);
    return thenOn(app(), self.store_->read(indexItem), [self, indexItem](const std::optional<QString>& index) {
      if (present(index)) return QtFuture::makeReadyFuture(parseDekVersionIndex(*index));
      // Version 1 stored before the index existed.
      return thenOn(app(), self.store_->read(self.versionItem(kWrappedDekFormatItem, 1)),
                    [self, indexItem](const std::optional<QString>& format) {
                      if (!present(format)) return QtFuture::makeReadyFuture(std::set<std::int64_t>());
                      return thenOn(app(), addToIndex(self.store_, indexItem, 1),
                                    [] { return std::set<std::int64_t>{1}; });
                    });
    });
  });
}

QFuture<std::int64_t> SyncDekProvisioner::currentDekVersion() const {
  return thenOn(app(), heldDekVersions(), [](const std::set<std::int64_t>& held) -> std::int64_t {
    return held.empty() ? 1 : *held.rbegin();
  });
}

QFuture<SharedDek> SyncDekProvisioner::open(std::int64_t version, bool failWhenAbsent) const {
  const SyncDekProvisioner self = *this;
  return thenOn(app(), devices_->ensureKeyPair(sodium_, userUid_), [self, version,
                                                                    failWhenAbsent](const SharedKeyPair& box) {
    const QFuture<std::optional<QString>> formatRead = self.store_->read(self.versionItem(kWrappedDekFormatItem, version));
    return thenOn(app(), formatRead, [self, version, failWhenAbsent, box](const std::optional<QString>& formatText) {
      const QFuture<std::optional<QString>> sealed =
          self.store_->read(self.versionItem(kWrappedDekSealedItem, version));
      return thenOn(app(), sealed, [self, version, failWhenAbsent, box, formatText](
                                       const std::optional<QString>& sealedText) -> QFuture<SharedDek> {
        if (!present(formatText) || !present(sealedText)) {
          if (!failWhenAbsent) return QtFuture::makeReadyFuture(SharedDek());
          return thenOn(app(), self.isRefused(), [documentUid = self.documentUid_](bool refused) -> SharedDek {
            if (refused) {
              throw StateError("this device's escrow for document " + documentUid.toStdString() +
                               " was refused (FORGED or UNANCHORED) during account recovery — ensureDek() will "
                               "not mint a replacement silently.");
            }
            throw NoDocumentKeyHeldError(documentUid);
          });
        }
        const auto fail = [version](const QString& reason) {
          return StateError("this device's stored wrapped DEK (version " + std::to_string(version) +
                            ") failed to unwrap: " + reason.toStdString());
        };
        const std::optional<std::int64_t> format = sealed_fields::parseDecimal(*formatText);
        if (!format) throw fail(QStringLiteral("unknown wrapped-DEK version: ") + *formatText);
        auto bytes = QByteArray::fromBase64Encoding(
            sealedText->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes) throw fail(QStringLiteral("seal open failed: the sealed bytes are not Base64"));
        UnwrapDekResult result =
            unwrapDek(*self.sodium_, box->secretKey, WrappedDek{*format, box->publicKey, std::move(*bytes)});
        if (const auto* quarantined = std::get_if<DekUnwrapQuarantined>(&result)) throw fail(quarantined->reason);
        SecretBytes& plaintext = std::get<DekUnwrapped>(result).plaintext;
        const QByteArray expected = atRestFields(self.userUid_, self.documentUid_, version);
        const bool bound = plaintext.size() == static_cast<std::size_t>(expected.size()) + Sodium::kKeyBytes &&
                           plaintext.view().first(expected.size()) == QByteArrayView(expected);
        if (!bound) {
          plaintext.wipe();
          throw fail(QStringLiteral("seal open failed: the wrap is not this user's, document's and version's"));
        }
        auto dek = std::make_shared<const SecretBytes>(
            SecretBytes::copyOf(plaintext.view().sliced(expected.size())));
        plaintext.wipe();
        return QtFuture::makeReadyFuture(SharedDek(std::move(dek)));
      });
    });
  });
}

QFuture<SharedDek> SyncDekProvisioner::dekForVersion(std::int64_t version) const { return open(version, false); }

QFuture<SharedDek> SyncDekProvisioner::peekDek() const {
  const SyncDekProvisioner self = *this;
  return thenOn(app(), currentDekVersion(), [self](std::int64_t version) { return self.open(version, false); });
}

QFuture<SharedDek> SyncDekProvisioner::ensureDek() const {
  const SyncDekProvisioner self = *this;
  return thenOn(app(), currentDekVersion(), [self](std::int64_t version) { return self.open(version, true); });
}

QFuture<void> SyncDekProvisioner::adoptDek(const SecretBytes& dek, std::int64_t version) const {
  sealed_fields::requireKeySize("dek.length", dek.size());
  if (version < 1) throw ArgumentValueError("version", "must be at least 1", std::to_string(version));
  const SyncDekProvisioner self = *this;
  // Sealed plaintext made now: the caller may wipe its DEK once this returns.
  auto plaintext = std::make_shared<SecretBytes>(
      sealed_fields::fieldsThenKey(atRestFields(userUid_, documentUid_, version), dek));
  const QFuture<QByteArray> sealed =
      thenOn(app(), devices_->ensureKeyPair(sodium_, userUid_), [self, plaintext](const SharedKeyPair& box) {
        const QByteArray bytes = wrapDek(*self.sodium_, *plaintext, box->publicKey).sealed;
        plaintext->wipe();
        return bytes;
      });
  const QFuture<void> stored = thenOn(app(), sealed, [self, version](const QByteArray& bytes) {
    return inUserQueue<void>(self.userUid_, [self, version, bytes] {
      const QFuture<void> format =
          self.store_->write(self.versionItem(kWrappedDekFormatItem, version), QString::number(kWrappedDekVersion));
      const QFuture<void> sealedWritten = thenOn(app(), format, [self, version, bytes] {
        return self.store_->write(self.versionItem(kWrappedDekSealedItem, version),
                                  QString::fromLatin1(bytes.toBase64()));
      });
      return thenOn(app(), sealedWritten,
                    [self, version] { return addToIndex(self.store_, self.item(kDekVersionsItem), version); });
    });
  });
  whenFinished(app(), stored, [plaintext](const QFuture<void>&) { plaintext->wipe(); });
  return stored;
}

QFuture<bool> SyncDekProvisioner::isRefused() const {
  return thenOn(app(), store_->read(item(kDekRefusedItem)),
                [](const std::optional<QString>& value) { return value == QStringLiteral("true"); });
}

QFuture<void> SyncDekProvisioner::markRefused() const { return store_->write(item(kDekRefusedItem), QStringLiteral("true")); }

}  // namespace pv
