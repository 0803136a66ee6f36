#include "app/platform/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPromise>
#include <QStringList>

#include <array>

#include "core/future_watch.h"

namespace pv {
namespace {

// Settles its promise once; dropped unsettled (a call the event loop never
// ran), it answers that no reply will come.
class PendingReply {
 public:
  PendingReply() { promise_.start(); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!done_) finish(MethodError{QString::fromLatin1(kChannelClosedCode), std::nullopt, {}});
  }
  [[nodiscard]] QFuture<MethodReply> future() { return promise_.future(); }
  void finish(MethodReply reply) {
    if (done_) return;
    done_ = true;
    if (const QVariant* value = std::get_if<QVariant>(&reply); value != nullptr && !isCodecValue(*value)) {
      reply = MethodError{QString::fromLatin1(kBadValueCode), std::nullopt, {}};
    }
    promise_.addResult(std::move(reply));
    promise_.finish();
  }
  void finishFrom(const QFuture<MethodReply>& ended) {
    if (ended.isValid() && !ended.isCanceled() && ended.resultCount() > 0) {
      try {
        finish(ended.result());
        return;
      } catch (...) {
        // An exception in place of a reply: the handler failed.
      }
    }
    finish(MethodError{QString::fromLatin1(kHandlerFailedCode), std::nullopt, {}});
  }

 private:
  QPromise<MethodReply> promise_;
  bool done_ = false;
};

}  // namespace

struct MethodChannel::Link {
  QString name;
  std::array<Handler, 2> handlers;
  std::array<bool, 2> open{true, true};
};

bool isCodecValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QStringList:
      return true;
    case QMetaType::QVariantList:
      for (const QVariant& each : value.toList()) {
        if (!isCodecValue(each)) return false;
      }
      return true;
    case QMetaType::QVariantMap:
      for (const QVariant& each : value.toMap()) {
        if (!isCodecValue(each)) return false;
      }
      return true;
    default:
      return false;
  }
}

QFuture<MethodReply> replyNow(MethodReply reply) {
  return QtFuture::makeReadyFuture(std::move(reply));
}

namespace {

std::string describe(const QString& channel, const QString& method, const MethodReply& reply) {
  std::string text = channel.toStdString() + " " + method.toStdString() + ": ";
  if (std::holds_alternative<MethodNotImplemented>(reply)) return text + "not implemented";
  if (const auto* error = std::get_if<MethodError>(&reply)) return text + "error " + error->code.toStdString();
  return text + "value";
}

}  // namespace

MethodCallFailed::MethodCallFailed(const QString& channel, const QString& method, const MethodReply& reply)
    : Error(describe(channel, method, reply)),
      notImplemented_(std::holds_alternative<MethodNotImplemented>(reply)),
      code_(std::holds_alternative<MethodError>(reply) ? std::get<MethodError>(reply).code : QString()) {}

std::pair<std::unique_ptr<MethodChannel>, std::unique_ptr<MethodChannel>> MethodChannel::makePair(
    const QString& name) {
  auto link = std::make_shared<Link>();
  link->name = name;
  return {std::unique_ptr<MethodChannel>(new MethodChannel(link, 0)),
          std::unique_ptr<MethodChannel>(new MethodChannel(link, 1))};
}

MethodChannel::MethodChannel(std::shared_ptr<Link> link, int side) : link_(std::move(link)), side_(side) {}

MethodChannel::~MethodChannel() {
  link_->open[static_cast<std::size_t>(side_)] = false;
  link_->handlers[static_cast<std::size_t>(side_)] = {};
}

const QString& MethodChannel::name() const noexcept {
  return link_->name;
}

void MethodChannel::setMethodCallHandler(Handler handler) {
  link_->handlers[static_cast<std::size_t>(side_)] = std::move(handler);
}

QFuture<MethodReply> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) {
  auto pending = std::make_shared<PendingReply>();
  QFuture<MethodReply> future = pending->future();
  if (!isCodecValue(arguments)) {
    pending->finish(MethodError{QString::fromLatin1(kBadValueCode), std::nullopt, {}});
    return future;
  }
  QCoreApplication* const application = QCoreApplication::instance();
  if (application == nullptr) return future;  // no event loop: answered as closed
  const auto peer = static_cast<std::size_t>(1 - side_);
  QMetaObject::invokeMethod(
      application,
      [link = link_, peer, method, arguments, pending] {
        // A copy: the handler may replace itself.
        const Handler handler = link->open[peer] ? link->handlers[peer] : Handler();
        if (!handler) {
          pending->finish(MethodNotImplemented{});
          return;
        }
        QFuture<MethodReply> reply;
        try {
          reply = handler(method, arguments);
        } catch (...) {
          pending->finish(MethodError{QString::fromLatin1(kHandlerFailedCode), std::nullopt, {}});
          return;
        }
        whenFinished(std::move(reply), [pending](const QFuture<MethodReply>& ended) { pending->finishFrom(ended); });
      },
      Qt::QueuedConnection);
  return future;
}

QVariant replyValueOf(const QString& channel, const QString& method, const MethodReply& reply) {
  if (const QVariant* value = std::get_if<QVariant>(&reply)) return *value;
  throw MethodCallFailed(channel, method, reply);
}

}  // namespace pv
