#include "composition/host_document_open_channel.h"

#include <QPromise>

#include "app/platform/method_channel.h"
#include "core/future_watch.h"
#include "documents/launch/document_open_channel.h"

namespace pv {
namespace {

class HostDocumentOpenChannel final : public DocumentOpenChannel {
 public:
  explicit HostDocumentOpenChannel(MethodChannel& channel) : channel_(channel) {}
  void setMethodCallHandler(Handler handler) override {
    if (!handler) {
      channel_.setMethodCallHandler({});
      return;
    }
    // The host awaits no answer to its sends.
    channel_.setMethodCallHandler([handler = std::move(handler)](const QString& method, const QVariant& argument) {
      handler(method, argument);
      return replyValue();
    });
  }
  QFuture<void> ready() override {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const QString name = channel_.name();
    whenFinished(channel_.invokeMethod(QStringLiteral("ready")), [promise, name](const QFuture<MethodReply>& ended) {
      try {
        (void)replyValueOf(name, QStringLiteral("ready"), ended.result());
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  }

 private:
  MethodChannel& channel_;
};

}  // namespace

std::shared_ptr<DocumentOpenChannel> documentOpenChannelOver(MethodChannel& channel) {
  return std::make_shared<HostDocumentOpenChannel>(channel);
}

}  // namespace pv
