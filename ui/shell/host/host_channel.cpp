#include "ui/shell/host/host_channel.h"

#include "documents/launch/document_open_channel.h"

namespace pv {
namespace {

class HostDocumentOpenChannel final : public DocumentOpenChannel {
 public:
  explicit HostDocumentOpenChannel(HostChannel& channel) : channel_(channel) {}
  void setMethodCallHandler(Handler handler) override { channel_.setMethodCallHandler(std::move(handler)); }
  QFuture<void> ready() override {
    channel_.invokeMethod(QStringLiteral("ready"));
    return QtFuture::makeReadyFuture();
  }

 private:
  HostChannel& channel_;
};

}  // namespace

HostChannel::~HostChannel() = default;

void DocumentsHostChannel::invokeMethod(const QString& method, const QVariant&) {
  if (method != QLatin1String("ready") || ready_) return;
  ready_ = true;
  const QStringList files = std::exchange(heldFiles_, {});
  const QStringList urls = std::exchange(heldUrls_, {});
  for (const QString& path : files) deliver(QStringLiteral("openFile"), path);
  for (const QString& url : urls) deliver(QStringLiteral("openUrl"), url);
}

void DocumentsHostChannel::openFile(const QString& path) {
  if (!ready_) {
    heldFiles_ << path;
    return;
  }
  deliver(QStringLiteral("openFile"), path);
}

void DocumentsHostChannel::openUrl(const QString& url) {
  if (!ready_) {
    heldUrls_ << url;
    return;
  }
  deliver(QStringLiteral("openUrl"), url);
}

std::shared_ptr<DocumentOpenChannel> documentOpenChannelOver(HostChannel& channel) {
  return std::make_shared<HostDocumentOpenChannel>(channel);
}

void DocumentsHostChannel::deliver(const QString& method, const QString& argument) {
  if (handler_) handler_(method, argument);
}

}  // namespace pv
