// The SimpleFIN protocol's texts without the network: the setup token's
// claim URL, the accounts request built from an access URL, and the mapping
// of the bridge's answer (protocol version 2). Pure; any thread.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

#include <string_view>

#include "core/error.h"
#include "import/feeds/bank_feed_provider.h"

namespace pv {

inline const QString kSimpleFinTokenRefused = QStringLiteral("That doesn't look like a SimpleFIN setup token.");
inline const QString kSimpleFinNoAccessUrl =
    QStringLiteral("SimpleFIN did not return a valid access URL — the setup token may have already been used.");
// For a stored access URL that does not parse: the parser's own words would
// repeat the password.
inline const QString kSimpleFinBadAccessUrl =
    QStringLiteral("The saved SimpleFIN connection is not usable. Disconnect, then connect with a new setup token.");

// The bridge's answer is not what the protocol sends (a wrong type, a date
// outside the calendar). Read by classifyFault as an unknown fault.
class SimpleFinAnswerError : public Error {
 public:
  using Error::Error;
};

// Which addresses a SimpleFIN URL may have: https only, unless a test lets
// plain http reach 127.0.0.1.
enum class SimpleFinTransport { httpsOnly, allowLoopbackHttp };

[[nodiscard]] bool simpleFinUrlAllowed(const QUrl& url, SimpleFinTransport transport);

// The claim URL of a pasted setup token: trimmed, Base64, strict UTF-8, a
// URL. Throws BankFeedFormatError(kSimpleFinTokenRefused) for anything
// else, a URL that is not allowed included.
[[nodiscard]] QUrl decodeSimpleFinSetupToken(const QString& token, SimpleFinTransport transport);

// A claim's answer as the access URL: trimmed, holding "@", an allowed URL
// with a host. Throws BankFeedFormatError(kSimpleFinNoAccessUrl).
[[nodiscard]] QString checkedSimpleFinAccessUrl(const QByteArray& body, SimpleFinTransport transport);

struct SimpleFinRequest {
  QUrl url;                 // no user information; path + "/accounts"; version=2
  QByteArray authorization; // "Basic " + Base64(user ":" password)
};

// Throws BankFeedFormatError(kSimpleFinBadAccessUrl) for a URL that does
// not parse or is not allowed; the text never holds the URL.
[[nodiscard]] SimpleFinRequest simpleFinAccountsRequest(const QString& accessUrl, SimpleFinTransport transport);

// Maps a decoded answer; `today` dates the transactions without "posted".
// Throws SimpleFinAnswerError for a value of the wrong type.
[[nodiscard]] BankFeedFetchResult mapSimpleFinAnswer(std::string_view json, const QDate& today);

}  // namespace pv
