// Named method channels between the application and the host program. A
// channel has two ends; a call on one end runs the other end's handler on
// the UI thread, queued behind what the event loop already holds, never
// inside the call itself. A call is answered with a value, an error (code,
// message, details) or "not implemented" (no handler, or a method the
// handler does not know). Only codec values cross: none, booleans,
// integers, doubles, texts, lists and maps with text keys of them.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "core/error.h"

namespace pv {

struct MethodError {
  QString code;
  std::optional<QString> message;
  QVariant details;

  friend bool operator==(const MethodError&, const MethodError&) = default;
};

struct MethodNotImplemented {
  friend bool operator==(const MethodNotImplemented&, const MethodNotImplemented&) = default;
};

using MethodReply = std::variant<QVariant, MethodError, MethodNotImplemented>;

// Error codes of the channel itself.
inline constexpr const char* kBadValueCode = "bad-value";            // a value outside the codec
inline constexpr const char* kChannelClosedCode = "channel-closed";  // no reply will come
inline constexpr const char* kHandlerFailedCode = "handler-failed";  // the handler threw or gave up
// A handler's error for arguments of the wrong shape.
inline constexpr const char* kBadArgsCode = "bad-args";

[[nodiscard]] bool isCodecValue(const QVariant& value);

[[nodiscard]] QFuture<MethodReply> replyNow(MethodReply reply);
[[nodiscard]] inline QFuture<MethodReply> replyValue(QVariant value = {}) {
  return replyNow(MethodReply(std::in_place_index<0>, std::move(value)));
}
[[nodiscard]] inline QFuture<MethodReply> replyError(QString code, std::optional<QString> message = std::nullopt,
                                                     QVariant details = {}) {
  return replyNow(MethodError{std::move(code), std::move(message), std::move(details)});
}
[[nodiscard]] inline QFuture<MethodReply> replyNotImplemented() { return replyNow(MethodNotImplemented{}); }

// A reply other than a value, raised by the clients that want only values.
class MethodCallFailed : public Error {
 public:
  MethodCallFailed(const QString& channel, const QString& method, const MethodReply& reply);
  [[nodiscard]] bool notImplemented() const noexcept { return notImplemented_; }
  [[nodiscard]] const QString& code() const noexcept { return code_; }

 private:
  bool notImplemented_;
  QString code_;
};

class MethodChannel {
 public:
  // Runs on the UI thread; its future may finish on any thread.
  using Handler = std::function<QFuture<MethodReply>(const QString& method, const QVariant& arguments)>;

  // The two ends of the channel `name`. Both belong to the UI thread.
  [[nodiscard]] static std::pair<std::unique_ptr<MethodChannel>, std::unique_ptr<MethodChannel>> makePair(
      const QString& name);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  [[nodiscard]] const QString& name() const noexcept;
  // Replaces this end's handler of the other end's calls; an empty one
  // answers them as not implemented. UI thread.
  void setMethodCallHandler(Handler handler);
  // A call to the other end, from any thread. The future finishes on the UI
  // thread, from its event loop; a call still queued when the other end goes
  // away is answered as not implemented.
  [[nodiscard]] QFuture<MethodReply> invokeMethod(const QString& method, const QVariant& arguments = {});

 private:
  struct Link;
  MethodChannel(std::shared_ptr<Link> link, int side);

  std::shared_ptr<Link> link_;
  int side_;
};

// The value of a reply; throws MethodCallFailed for any other reply.
[[nodiscard]] QVariant replyValueOf(const QString& channel, const QString& method, const MethodReply& reply);

}  // namespace pv
