#include "cloud/keys/stores/document_binding.h"

#include <QByteArray>
#include <QCoreApplication>

#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"

namespace pv {

namespace {

constexpr qsizetype kNonceBytes = 16;

QObject* app() { return QCoreApplication::instance(); }

QString fileSetting(const QString& documentUid) { return settingKeys::kSyncBindingNoncePrefix + documentUid; }

QString deviceItem(const QString& userUid, const QString& documentUid) {
  return QString::fromLatin1(kBindingNonceItem) + QLatin1Char('.') + userUid + QLatin1Char('.') + documentUid;
}

bool present(const std::optional<QString>& value) { return value.has_value() && !value->isEmpty(); }

}  // namespace

DocumentBindingMismatch::DocumentBindingMismatch(const QString& documentUid)
    : Error("DocumentBindingMismatch: this device holds no binding for synced document " + documentUid.toStdString()),
      documentUid_(documentUid) {}

DocumentBinding::DocumentBinding(std::shared_ptr<const SecureKeyValueStore> store) : store_(std::move(store)) {}

QFuture<void> DocumentBinding::mint(std::shared_ptr<const Sodium> sodium, AppDatabase& database,
                                    const QString& userUid, const QString& documentUid) const {
  AppDatabase* const db = &database;
  return thenOn(app(), mintDeviceSide(*sodium, userUid, documentUid), [db, documentUid](const QString& nonce) {
    return db->setSetting(fileSetting(documentUid), nonce);
  });
}

QFuture<QString> DocumentBinding::mintDeviceSide(const Sodium& sodium, const QString& userUid,
                                                 const QString& documentUid) const {
  QByteArray nonce(kNonceBytes, '\0');
  sodium.randomBytes(std::span<unsigned char>(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes));
  const QString text = QString::fromLatin1(nonce.toBase64());
  return thenOn(app(), store_->write(deviceItem(userUid, documentUid), text), [text] { return text; });
}

void DocumentBinding::writeFileSide(const AppDatabase& database, TransactionContext& tx, const QString& documentUid,
                                    const QString& nonce) {
  database.setSetting(tx, fileSetting(documentUid), nonce);
}

QFuture<bool> DocumentBinding::matches(AppDatabase& database, const QString& userUid,
                                       const QString& documentUid) const {
  const std::shared_ptr<const SecureKeyValueStore> store = store_;
  return thenOn(app(), database.getSetting(fileSetting(documentUid)),
                [store, userUid, documentUid](const std::optional<QString>& fileSide) {
                  return thenOn(app(), store->read(deviceItem(userUid, documentUid)),
                                [fileSide](const std::optional<QString>& deviceSide) {
                                  return present(fileSide) && present(deviceSide) && *fileSide == *deviceSide;
                                });
                });
}

QFuture<void> DocumentBinding::clearFileSide(AppDatabase& database, const QString& documentUid) const {
  return settledOn(app(), database.clearSetting(fileSetting(documentUid)));
}

}  // namespace pv
