#include "ui/shell/host/host_channel.h"

namespace pv {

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

void DocumentsHostChannel::deliver(const QString& method, const QString& argument) {
  if (handler_) handler_(method, argument);
}

}  // namespace pv
