#include "app/platform/host_region_channel.h"

#include <QPromise>

#include "app/platform/method_channel.h"
#include "core/future_watch.h"

namespace pv {
namespace {

class HostRegionChannel final : public RegionChannel {
 public:
  explicit HostRegionChannel(MethodChannel& channel) : channel_(channel) {}

  QFuture<QVariantMap> currentLocale() override {
    auto promise = std::make_shared<QPromise<QVariantMap>>();
    promise->start();
    QFuture<QVariantMap> future = promise->future();
    whenFinished(channel_.invokeMethod(QStringLiteral("currentLocale")),
                 [promise](const QFuture<MethodReply>& ended) {
                   const MethodReply reply = ended.result();
                   if (std::holds_alternative<MethodNotImplemented>(reply)) {
                     promise->setException(std::make_exception_ptr(RegionChannelMissing("region: not implemented")));
                   } else if (const auto* error = std::get_if<MethodError>(&reply)) {
                     promise->setException(std::make_exception_ptr(
                         RegionChannelPlatformError("region: " + error->code.toStdString())));
                   } else {
                     promise->addResult(std::get<QVariant>(reply).toMap());
                   }
                   promise->finish();
                 });
    return future;
  }

 private:
  MethodChannel& channel_;
};

}  // namespace

std::unique_ptr<RegionChannel> regionChannelOver(MethodChannel& channel) {
  return std::make_unique<HostRegionChannel>(channel);
}

}  // namespace pv
