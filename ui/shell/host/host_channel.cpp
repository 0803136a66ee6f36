#include "ui/shell/host/host_channel.h"

#include <tuple>
#include <utility>

#include "app/platform/method_channel.h"

namespace pv {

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

}  // namespace pv
