#include "cloud/auth/desktop/browser_callback.h"

#include <QByteArrayList>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace pv {
namespace {

bool isToken(const QByteArray& text) {
  static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
  return token.match(QString::fromLatin1(text)).hasMatch();
}

bool isVisible(const QByteArray& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f;
  });
}

// A host name, an IPv4 address or a bracketed IPv6 address, with a port.
bool isAuthority(const QByteArray& host) {
  static const QRegularExpression authority(QStringLiteral("^[A-Za-z0-9.\\-\\[\\]:]+$"));
  return authority.match(QString::fromLatin1(host)).hasMatch();
}

QByteArray trimmedValue(QByteArray value) {
  while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t')) value.remove(0, 1);
  while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t')) value.chop(1);
  return value;
}

QString queryValue(const QUrlQuery& query, const char* name) {
  return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

CallbackRejected rejected(const char* reason) { return {QString::fromLatin1(reason)}; }

}  // namespace

std::optional<RequestHead> readRequestHead(const QByteArray& head) {
  if (head.size() > kMaxRequestHeadBytes) return std::nullopt;
  QByteArrayList lines = head.split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  const QByteArrayList request = lines.front().split(' ');
  if (request.size() != 3 || !isToken(request[0]) || !isVisible(request[1]) ||
      (request[2] != "HTTP/1.1" && request[2] != "HTTP/1.0")) {
    return std::nullopt;
  }
  RequestHead read{request[0], request[1], std::nullopt};
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.isEmpty() && i == lines.size() - 1) break;  // the head's own line end
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.left(colon))) return std::nullopt;
    if (line.left(colon).compare("host", Qt::CaseInsensitive) != 0) continue;
    if (read.host) return std::nullopt;
    read.host = trimmedValue(line.mid(colon + 1));
  }
  return read;
}

QUrl requestedUri(const RequestHead& head) {
  if (head.target.startsWith('/')) {
    if (!head.host || !isAuthority(*head.host)) return {};
    return QUrl(QStringLiteral("http://") + QString::fromLatin1(*head.host + head.target), QUrl::StrictMode);
  }
  if (head.target.startsWith("http://")) return QUrl(QString::fromLatin1(head.target), QUrl::StrictMode);
  return {};
}

CallbackResult parseCallback(const QUrl& requested, int port, const QString& expectedState) {
  if (!requested.isValid() || requested.host() != QLatin1String("127.0.0.1")) return rejected("wrong host");
  if (requested.port(80) != port) return rejected("wrong port");
  if (requested.path() != QLatin1String(kCallbackPath)) return rejected("wrong path");
  const QUrlQuery query(requested);
  const QString state = queryValue(query, "state");
  if (state.isEmpty()) return rejected("missing state");
  if (!sameTextInConstantTime(state, expectedState)) return rejected("state mismatch");
  if (!queryValue(query, "error").isEmpty()) return CallbackDenied{};
  QString code = queryValue(query, "code");
  if (code.isEmpty()) return rejected("missing code");
  return CallbackCode{std::move(code)};
}

CallbackResult callbackOfRequest(const QByteArray& head, int port, const QString& expectedState) {
  const std::optional<RequestHead> read = readRequestHead(head);
  if (!read || read->method != "GET") return rejected("not a GET");
  return parseCallback(requestedUri(*read), port, expectedState);
}

bool sameTextInConstantTime(const QString& a, const QString& b) noexcept {
  const qsizetype longer = std::max(a.size(), b.size());
  auto difference = static_cast<quint64>(a.size() ^ b.size());
  for (qsizetype i = 0; i < longer; ++i) {
    const unsigned left = i < a.size() ? a[i].unicode() : 0U;
    const unsigned right = i < b.size() ? b[i].unicode() : 0U;
    difference |= left ^ right;
  }
  return difference == 0;
}

}  // namespace pv
