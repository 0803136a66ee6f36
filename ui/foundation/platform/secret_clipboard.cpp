#include "ui/foundation/platform/secret_clipboard.h"

#include <QPromise>
#include <QVariantMap>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"

namespace pv {

SecretClipboard::~SecretClipboard() = default;

MacSecretClipboard::MacSecretClipboard(MethodChannel* channel) : channel_(channel) {}

QFuture<int> MacSecretClipboard::copy(const QString& text) {
  if (channel_ == nullptr) {
    return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(SecretClipboardException()));
  }
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QFuture<int> future = promise->future();
  whenFinished(channel_->invokeMethod(QStringLiteral("copy"), QVariantMap{{QStringLiteral("text"), text}}),
               [promise](const QFuture<MethodReply>& ended) {
                 const MethodReply reply = ended.result();
                 const QVariant* count = std::get_if<QVariant>(&reply);
                 if (count != nullptr && (count->typeId() == QMetaType::Int || count->typeId() == QMetaType::LongLong)) {
                   promise->addResult(count->toInt());
                 } else {
                   promise->setException(std::make_exception_ptr(SecretClipboardException()));
                 }
                 promise->finish();
               });
  return future;
}

QFuture<void> MacSecretClipboard::clearIfUnchanged(int changeCount) {
  if (channel_ == nullptr) return QtFuture::makeReadyFuture();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  whenFinished(channel_->invokeMethod(QStringLiteral("clearIfUnchanged"),
                                      QVariantMap{{QStringLiteral("changeCount"), changeCount}}),
               [promise](const QFuture<MethodReply>&) { promise->finish(); });
  return future;
}

const ComputedProvider<std::shared_ptr<SecretClipboard>> secretClipboardProvider(
    QStringLiteral("secretClipboardProvider"), [](Ref& ref) -> std::shared_ptr<SecretClipboard> {
      return std::make_shared<MacSecretClipboard>(
          ref.watch(hostChannelsProvider).find(QString::fromLatin1(kSecretClipboardChannel)));
    });

}  // namespace pv
