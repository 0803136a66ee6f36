#include "ui/shell/host/host_channel.h"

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

DocumentsHostChannel::DocumentsHostChannel() {
  std::tie(host_, application_) = MethodChannel::makePair(QString::fromLatin1(kDocumentsChannel));
  host_->setMethodCallHandler([this](const QString& method, const QVariant&) {
    if (method != QLatin1String("ready")) return replyNotImplemented();
    flushPending();
    return replyValue();
  });
}

DocumentsHostChannel::~DocumentsHostChannel() = default;

void DocumentsHostChannel::flushPending() {
  ready_ = true;
  const QStringList files = std::exchange(pendingFiles_, {});
  const QStringList urls = std::exchange(pendingUrls_, {});
  for (const QString& path : files) (void)host_->invokeMethod(QStringLiteral("openFile"), path);
  for (const QString& url : urls) (void)host_->invokeMethod(QStringLiteral("openUrl"), url);
}

void DocumentsHostChannel::openFile(const QString& path) {
  if (!ready_) {
    pendingFiles_ << path;
    return;
  }
  (void)host_->invokeMethod(QStringLiteral("openFile"), path);
}

void DocumentsHostChannel::openUrl(const QString& url) {
  if (!ready_) {
    pendingUrls_ << url;
    return;
  }
  (void)host_->invokeMethod(QStringLiteral("openUrl"), url);
}

std::shared_ptr<DocumentOpenChannel> documentOpenChannelOver(MethodChannel& channel) {
  return std::make_shared<HostDocumentOpenChannel>(channel);
}

}  // namespace pv
