// What the browser's redirect to the loopback listener says: the request's
// head as it arrived (request line and Host, nothing else is read) and the
// verdict on the address it asked for. Only an exact match of the expected
// state passes, compared in constant time. Stateless; safe on any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace pv {

inline constexpr const char* kCallbackPath = "/oauth2/google";
// A head past this is refused unread: a browser's redirect is far smaller.
inline constexpr qsizetype kMaxRequestHeadBytes = 8 * 1024;

struct CallbackCode {
  QString code;
};
// The authorisation server's redirect carried an `error`.
struct CallbackDenied {};
// One of "not a GET", "wrong host", "wrong port", "wrong path",
// "missing state", "state mismatch", "missing code".
struct CallbackRejected {
  QString reason;
};
using CallbackResult = std::variant<CallbackCode, CallbackDenied, CallbackRejected>;

struct RequestHead {
  QByteArray method;
  QByteArray target;
  std::optional<QByteArray> host;
};

// The head's request line and Host header, from the bytes before the blank
// line. None when it is longer than kMaxRequestHeadBytes, the request line
// is not "method SP target SP HTTP/1.x", a header line is malformed or
// folded, or Host comes twice.
[[nodiscard]] std::optional<RequestHead> readRequestHead(const QByteArray& head);

// "http://" with the Host header and an origin-form target, or an absolute
// http target as it stands. Empty (no host) when the Host holds more than a
// host and port, or the target is of another form.
[[nodiscard]] QUrl requestedUri(const RequestHead& head);

// The verdict on a redirect to the listener on `port`.
[[nodiscard]] CallbackResult parseCallback(const QUrl& requested, int port, const QString& expectedState);

// A whole request head: an unreadable head or a method other than GET is
// "not a GET"; the rest as parseCallback says.
[[nodiscard]] CallbackResult callbackOfRequest(const QByteArray& head, int port, const QString& expectedState);

// Equal texts, in a time that does not depend on where they differ.
[[nodiscard]] bool sameTextInConstantTime(const QString& a, const QString& b) noexcept;

}  // namespace pv
