// The client of the maker's cloud functions for the bank aggregator:
// "PlaidCreateLinkToken" (a link session and its hosted page) and
// "PlaidUnlink", each posted as JSON with the signed-in user's ID token as
// bearer credential, 30 s each, one more try with a freshly issued token
// after a 401; and the watch of a link session's status. One per
// application run; UI thread, its futures finish there. No token reaches a
// log or a failure text.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "app/state/event_stream.h"
#include "app/state/state_fwd.h"
#include "cloud/store/firestore_rest_client.h"
#include "core/error.h"
#include "import/feeds/aggregator/plaid_open_lease.h"
#include "import/feeds/aggregator/plaid_session_status.h"
#include "network/http_exchange.h"
#include "network/retry_on_unauthorized.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

inline const QString kPlaidLinkFallback = QStringLiteral("Could not start connecting your bank — please try again.");
inline const QString kPlaidUnlinkFallback = QStringLiteral("Could not disconnect this bank — please try again.");

struct PlaidLinkResult {
  QString linkToken;
  QString hostedLinkUrl;
  friend bool operator==(const PlaidLinkResult&, const PlaidLinkResult&) = default;
};

// A refusal of the back end; `message` is shown as it is.
class PlaidLinkException : public Error {
 public:
  explicit PlaidLinkException(QString message) : PlaidLinkException("PlaidLinkException", std::move(message)) {}
  [[nodiscard]] const QString& message() const noexcept { return message_; }

 protected:
  PlaidLinkException(const char* kind, QString message)
      : Error((QLatin1String(kind) + u'(' + message + u')').toStdString()), message_(std::move(message)) {}

 private:
  QString message_;
};

// The back end wants the user to sign in again.
class PlaidLinkSignInAgain : public PlaidLinkException {
 public:
  explicit PlaidLinkSignInAgain(QString message) : PlaidLinkException("PlaidLinkSignInAgain", std::move(message)) {}
};

// Where the functions answer: an https base, or http://127.0.0.1 where
// allowed.
struct PlaidFunctionsBase {
  QUrl base;
  bool allowLoopbackHttp = false;
};

struct PlaidLinkServiceSetup {
  IdTokenGetter freshIdToken;
  CredentialRefresh forceFreshIdToken;
  std::shared_ptr<const FirestorePlaidSessionStatusSource> sessions;
  PlaidFunctionsBase functions;
  std::shared_ptr<QNetworkAccessManager> network;  // made when none
  std::shared_ptr<Clock> clock;                    // a system clock when none
};

class PlaidLinkService {
 public:
  static constexpr std::chrono::seconds kCallLimit{30};

  explicit PlaidLinkService(PlaidLinkServiceSetup setup);

  // The answer, whatever its status. Without an ID token: StateError
  // "PlaidLinkService: no Firebase ID token available — sign in first",
  // nothing sent; an unusable base address: ArgumentError
  // ("functionsBase"), nothing sent. A time-out is TimeoutException (or
  // CredentialRefreshTimeout for the refresh); network failures pass on.
  [[nodiscard]] QFuture<HttpResponse> post(const QString& function, const QByteArray& body) const;

  // Answers other than 200: PlaidLinkSignInAgain for 403 with the code
  // "sign_in_again", else PlaidLinkException, with the answer's error text
  // or kPlaidLinkFallback. A 200 answer of the wrong shape: PlaidAnswerError.
  [[nodiscard]] QFuture<PlaidLinkResult> createLinkToken(const std::optional<PlaidLinkKey>& key,
                                                         const std::optional<QString>& institutionId = {}) const;
  // Answers other than 200: PlaidLinkException with the answer's error text
  // or kPlaidUnlinkFallback.
  [[nodiscard]] QFuture<void> unlink(const QString& itemId) const;
  // Whether the functions may be reached over http on 127.0.0.1 (the
  // loopback fakes), and so may the hosted link pages they hand out.
  [[nodiscard]] bool allowsLoopbackHttp() const noexcept;
  [[nodiscard]] EventSource<PlaidLinkSessionStatus> watchSession(const QString& userId,
                                                                 const QString& linkToken) const;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

// "institutionId", "escrowPublicKey" (standard Base64) and
// "accountKeyVersion", in that order, each only where it applies.
[[nodiscard]] QByteArray plaidCreateLinkTokenBody(const std::optional<PlaidLinkKey>& key,
                                                  const std::optional<QString>& institutionId);
// A 200 answer of "PlaidCreateLinkToken"; throws PlaidAnswerError.
[[nodiscard]] PlaidLinkResult readPlaidLinkTokenAnswer(const QByteArray& body);
// The text members "error" and "code" of a JSON object body; none
// otherwise. Never throw.
[[nodiscard]] std::optional<QString> plaidErrorMessage(const QByteArray& body) noexcept;
[[nodiscard]] std::optional<QString> plaidErrorCode(const QByteArray& body) noexcept;

// The build's base (PV_CLOUD_FUNCTIONS_BASE), https only; start-up may name
// another for a development run.
extern const ComputedProvider<PlaidFunctionsBase> plaidFunctionsBaseProvider;
// Over authServiceProvider's service, the document store of
// firestoreAccessProvider and plaidFunctionsBaseProvider; made on first use.
extern const ComputedProvider<std::shared_ptr<const PlaidLinkService>> plaidLinkServiceProvider;

}  // namespace pv
