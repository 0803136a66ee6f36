#include "cloud/keys/stores/keychain_key_value_store.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "app/platform/method_channel.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "core/future_watch.h"
#include "keychain/secret_store.h"
#include "keychain/secret_store_provider.h"
#include "keychain/secure_item_delete.h"

namespace pv {

SecureKeyValueStore::~SecureKeyValueStore() = default;

HostChannelError::HostChannelError(QString code, std::optional<QString> message, QString details)
    : Error("host channel error " + code.toStdString() + ": " + message.value_or(QString()).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

QFuture<QStringList> listKeychainKeys(const HostChannels& channels, const QString& service, const QString& prefix) {
  const QString name = QString::fromLatin1(kKeychainKeysChannel);
  MethodChannel* const channel = channels.find(name);
  if (channel == nullptr) {
    return QtFuture::makeExceptionalFuture<QStringList>(
        std::make_exception_ptr(Error("keychain: the host has no \"pennyvane/keychain_keys\" channel")));
  }
  const QString method = QStringLiteral("listAccounts");
  const QFuture<MethodReply> reply =
      channel->invokeMethod(method, QVariantMap{{QStringLiteral("service"), QVariant(service)}});
  return thenOn(QCoreApplication::instance(), reply, [name, method, prefix](const MethodReply& answer) {
    if (const auto* error = std::get_if<MethodError>(&answer)) {
      throw HostChannelError(error->code, error->message,
                             error->details.isNull() ? QString() : error->details.toString());
    }
    const QVariant value = replyValueOf(name, method, answer);  // not implemented throws
    QStringList kept;
    if (value.isNull()) return kept;
    for (const QString& key : value.toStringList()) {
      if (key.startsWith(prefix)) kept << key;
    }
    return kept;
  });
}

KeychainKeyValueStore::KeychainKeyValueStore(std::shared_ptr<SecretStore> keychain, HostChannels channels,
                                             std::shared_ptr<SyncIdentityWipeState> wipeState)
    : keychain_(std::move(keychain)),
      channels_(std::move(channels)),
      wipeState_(wipeState ? std::move(wipeState) : processSyncIdentityWipeState()) {}

QFuture<std::optional<QString>> KeychainKeyValueStore::read(const QString& key) const {
  QObject* const app = QCoreApplication::instance();
  if (key == QLatin1String(kSyncIdentityWipeMarkerKey)) return settledOn(app, keychain_->read(key));
  return continueOn(app, finishInterruptedSyncIdentityWipe(*this, key),
                    [keychain = keychain_, key](const QFuture<std::optional<QString>>& guard) {
                      if (const std::exception_ptr failure = failureOf(guard)) std::rethrow_exception(failure);
                      return keychain->read(key);
                    });
}

QFuture<void> KeychainKeyValueStore::write(const QString& key, const QString& value) const {
  QObject* const app = QCoreApplication::instance();
  if (key == QLatin1String(kSyncIdentityWipeMarkerKey)) return settledOn(app, keychain_->write(key, value));
  return continueOn(app, finishInterruptedSyncIdentityWipe(*this, key),
                    [keychain = keychain_, key, value](const QFuture<std::optional<QString>>& guard) {
                      if (const std::exception_ptr failure = failureOf(guard)) std::rethrow_exception(failure);
                      return keychain->write(key, value);
                    });
}

QFuture<void> KeychainKeyValueStore::remove(const QString& key) const {
  return deleteSecureItemTreatingMissingAsDone(keychain_, key);
}

QFuture<QStringList> KeychainKeyValueStore::keysWithPrefix(const QString& prefix) const {
  return listKeychainKeys(channels_, QString::fromLatin1(kSecretService), prefix);
}

}  // namespace pv
