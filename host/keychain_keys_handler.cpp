#include "host/keychain_keys_handler.h"

#include <QPromise>

#include "app/platform/method_channel.h"
#include "core/future_watch.h"
#include "keychain/libsecret_store.h"

namespace pv {

QStringList listedAccounts(const QStringList& names) {
  QStringList kept;
  for (const QString& name : names) {
    if (name.isEmpty() || name.startsWith(QLatin1String(kWrappedKeyPrefix)) || kept.contains(name)) continue;
    kept << name;
  }
  return kept;
}

namespace {

MethodReply failure(const QString& text) {
  return MethodError{QString::fromLatin1(kUnexpectedSecurityResultCode),
                     QStringLiteral("Code: %1, Message: %2").arg(kKeychainNotAvailableStatus).arg(text),
                     kKeychainNotAvailableStatus};
}

}  // namespace

void installKeychainKeysHandler(MethodChannel& channel, SecretStoreMaker makeStore) {
  if (!makeStore) {
    makeStore = [](const QString& service) { return std::make_unique<LibsecretStore>(service); };
  }
  channel.setMethodCallHandler([makeStore = std::move(makeStore)](const QString& method, const QVariant& arguments) {
    if (method != QLatin1String("listAccounts")) return replyNotImplemented();
    const QVariant service = arguments.typeId() == QMetaType::QVariantMap
                                 ? arguments.toMap().value(QStringLiteral("service"))
                                 : QVariant();
    if (service.typeId() != QMetaType::QString) return replyError(QString::fromLatin1(kBadArgsCode));
    std::shared_ptr<SecretStore> store;
    QFuture<QStringList> names;
    try {
      store = makeStore(service.toString());
      names = store->names();
    } catch (const std::exception& error) {
      return replyNow(failure(QString::fromUtf8(error.what())));
    }
    auto promise = std::make_shared<QPromise<MethodReply>>();
    promise->start();
    QFuture<MethodReply> reply = promise->future();
    whenFinished(names, [promise, store](const QFuture<QStringList>& ended) mutable {
      MethodReply answer;
      try {
        if (ended.isCanceled() && ended.resultCount() == 0) throw SecretStoreError("keychain: the search was dropped");
        answer = QVariant(listedAccounts(ended.result()));
      } catch (const std::exception& error) {
        answer = failure(QString::fromUtf8(error.what()));
      } catch (...) {
        answer = failure(QString());
      }
      promise->addResult(std::move(answer));
      promise->finish();
      store.reset();  // waits for nothing: its one search has ended
    });
    return reply;
  });
}

}  // namespace pv
