#include "update/sparkle/sparkle_bridge.h"

#include <QVariantMap>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "app/state/state_container.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

struct SparkleBridge::Subscription::Listeners {
  std::map<int, Listener> byId;
  int nextId = 1;
};

SparkleBridge::Subscription& SparkleBridge::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    listeners_ = std::move(other.listeners_);
    id_ = other.id_;
    other.listeners_.reset();
  }
  return *this;
}

SparkleBridge::Subscription::~Subscription() { cancel(); }

void SparkleBridge::Subscription::cancel() {
  if (const std::shared_ptr<Listeners> listeners = listeners_.lock()) listeners->byId.erase(id_);
  listeners_.reset();
}

namespace {

// The value of a finished call; throws for any other reply.
QVariant valueOf(const QString& channel, const QString& method, const QFuture<MethodReply>& ended) {
  rethrowIfFailed(ended);
  if (ended.isCanceled() || ended.resultCount() == 0) throw Error("the call was cancelled");
  return replyValueOf(channel, method, ended.result());
}

SparkleStatus readReply(const QVariant& reply) {
  if (reply.typeId() != QMetaType::QVariantMap) return SparkleStatus{};
  return SparkleStatus::fromMap(reply.toMap());
}

}  // namespace

SparkleBridge::SparkleBridge(MethodChannel& channel)
    : channel_(channel), listeners_(std::make_shared<Subscription::Listeners>()) {
  std::weak_ptr<Subscription::Listeners> weak = listeners_;
  channel_.setMethodCallHandler([weak](const QString& method, const QVariant& arguments) -> QFuture<MethodReply> {
    if (method != QLatin1String("statusChanged") || arguments.typeId() != QMetaType::QVariantMap) return replyValue();
    SparkleStatus status;
    try {
      status = SparkleStatus::fromMap(arguments.toMap());
    } catch (const std::exception& error) {
      return replyError(QString::fromLatin1(kBadArgsCode), QString::fromUtf8(error.what()));
    }
    const std::shared_ptr<Subscription::Listeners> listeners = weak.lock();
    if (!listeners) return replyValue();
    // A copy: a listener may cancel itself or another.
    const std::map<int, Listener> now = listeners->byId;
    for (const auto& [id, listener] : now) {
      if (listeners->byId.contains(id)) listener(status);
    }
    return replyValue();
  });
}

SparkleBridge::~SparkleBridge() {
  channel_.setMethodCallHandler({});
  listeners_->byId.clear();
}

SparkleBridge::Subscription SparkleBridge::listen(Listener listener) {
  const int id = listeners_->nextId++;
  listeners_->byId.emplace(id, std::move(listener));
  return Subscription(listeners_, id);
}

QFuture<SparkleStatus> SparkleBridge::call(const QString& method, const QVariant& arguments) {
  const QString name = channel_.name();
  return continueOn(channel_.invokeMethod(method, arguments), [name, method](const QFuture<MethodReply>& ended) {
    return readReply(valueOf(name, method, ended));
  });
}

QFuture<SparkleStatus> SparkleBridge::configure(const QString& feedUrl, const QString& expectedPublicEdKey) {
  return call(QStringLiteral("configure"), QVariantMap{{QStringLiteral("feedUrl"), feedUrl},
                                                       {QStringLiteral("expectedPublicEdKey"), expectedPublicEdKey},
                                                       {QStringLiteral("enabled"), true}});
}

QFuture<SparkleStatus> SparkleBridge::checkNow() { return call(QStringLiteral("checkNow"), {}); }

QFuture<bool> SparkleBridge::restartToUpdate() {
  const QString name = channel_.name();
  const QString method = QStringLiteral("restartToUpdate");
  return continueOn(channel_.invokeMethod(method), [name, method](const QFuture<MethodReply>& ended) {
    const QVariant value = valueOf(name, method, ended);
    return value.typeId() == QMetaType::Bool && value.toBool();
  });
}

const ComputedProvider<std::shared_ptr<SparkleBridge>> sparkleBridgeProvider(
    QStringLiteral("sparkleBridgeProvider"), [](Ref& ref) -> std::shared_ptr<SparkleBridge> {
      MethodChannel* channel = ref.watch(hostChannelsProvider).find(QString::fromLatin1(kSparkleChannel));
      if (channel == nullptr) return nullptr;
      return std::make_shared<SparkleBridge>(*channel);
    });

}  // namespace pv
