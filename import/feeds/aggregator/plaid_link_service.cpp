#include "import/feeds/aggregator/plaid_link_service.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>

#include <nlohmann/json.hpp>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "cloud/store/cloud_functions.h"
#include "cloud/store/firestore_access.h"
#include "core/clock.h"
#include "core/future_limit.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "database/engine/state_error.h"
#include "import/feeds/aggregator/plaid_transaction.h"

namespace pv {
namespace {

// Far above any answer the functions give.
constexpr qint64 kAnswerLimit = 1 << 20;

QObject* application() { return QCoreApplication::instance(); }

// The exchange's outcome, or TimeoutException once the limit has passed on
// the clock; the late exchange is cancelled, which aborts it.
QFuture<HttpResponse> withinLimit(QFuture<HttpResponse> exchange, Clock& clock) {
  return boundedOn(clock, std::move(exchange), PlaidLinkService::kCallLimit, LateFuture::cancel);
}

std::optional<QString> textMemberOf(const QByteArray& body, const char* name) noexcept {
  try {
    const nlohmann::json parsed = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!parsed.is_object()) return std::nullopt;
    const auto found = parsed.find(name);
    if (found == parsed.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

struct PlaidLinkService::Shared {
  PlaidLinkServiceSetup setup;
};

bool PlaidLinkService::allowsLoopbackHttp() const noexcept { return shared_->setup.functions.allowLoopbackHttp; }

PlaidLinkService::PlaidLinkService(PlaidLinkServiceSetup setup) {
  if (!setup.network) setup.network = std::make_shared<QNetworkAccessManager>();
  if (!setup.clock) setup.clock = std::make_shared<SystemClock>();
  shared_ = std::make_shared<const Shared>(Shared{std::move(setup)});
}

QFuture<HttpResponse> PlaidLinkService::post(const QString& function, const QByteArray& body) const {
  QFuture<std::optional<QString>> token;
  try {
    token = shared_->setup.freshIdToken ? shared_->setup.freshIdToken()
                                        : QtFuture::makeReadyFuture(std::optional<QString>());
  } catch (...) {
    return QtFuture::makeExceptionalFuture<HttpResponse>(std::current_exception());
  }
  return thenOn(application(), token, [shared = shared_, function, body](const std::optional<QString>& idToken) {
    if (!idToken || idToken->isEmpty())
      throw StateError("PlaidLinkService: no Firebase ID token available — sign in first");
    const PlaidFunctionsBase& functions = shared->setup.functions;
    if (!usableCloudFunctionsBase(functions.base, functions.allowLoopbackHttp)) {
      throw ArgumentError("functionsBase", functions.allowLoopbackHttp ? "must be an https address or http://127.0.0.1"
                                                                       : "must be an https address");
    }
    const QUrl url = cloudFunctionUrl(functions.base, function);
    CredentialedSend send = [shared, url, body](const QString& credential) {
      QNetworkRequest request(url);
      request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + credential.toUtf8());
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
      return withinLimit(sendHttp(*shared->setup.network, request, QByteArrayLiteral("POST"), body, kAnswerLimit),
                         *shared->setup.clock);
    };
    CredentialRefresh refresh = shared->setup.forceFreshIdToken;
    if (!refresh) refresh = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
    return sendRetryingOnUnauthorized(std::move(refresh), std::move(send), *idToken, shared->setup.clock);
  });
}

QFuture<PlaidLinkResult> PlaidLinkService::createLinkToken(const std::optional<PlaidLinkKey>& key,
                                                           const std::optional<QString>& institutionId) const {
  return thenOn(application(), post(QStringLiteral("PlaidCreateLinkToken"), plaidCreateLinkTokenBody(key, institutionId)),
                [](const HttpResponse& answer) {
                  if (answer.statusCode == 200) return readPlaidLinkTokenAnswer(answer.body);
                  const QString message = plaidErrorMessage(answer.body).value_or(kPlaidLinkFallback);
                  if (answer.statusCode == 403 && plaidErrorCode(answer.body) == QStringLiteral("sign_in_again"))
                    throw PlaidLinkSignInAgain(message);
                  throw PlaidLinkException(message);
                });
}

QFuture<void> PlaidLinkService::unlink(const QString& itemId) const {
  OrderedJson body = OrderedJson::object();
  body["itemId"] = itemId.toStdString();
  return thenOn(application(), post(QStringLiteral("PlaidUnlink"), QByteArray::fromStdString(dumpJson(body))),
                [](const HttpResponse& answer) {
                  if (answer.statusCode != 200)
                    throw PlaidLinkException(plaidErrorMessage(answer.body).value_or(kPlaidUnlinkFallback));
                });
}

EventSource<PlaidLinkSessionStatus> PlaidLinkService::watchSession(const QString& userId,
                                                                   const QString& linkToken) const {
  if (!shared_->setup.sessions) throw StateError("PlaidLinkService: no session status source");
  return shared_->setup.sessions->watchSession(userId, linkToken);
}

QByteArray plaidCreateLinkTokenBody(const std::optional<PlaidLinkKey>& key,
                                    const std::optional<QString>& institutionId) {
  OrderedJson body = OrderedJson::object();
  if (institutionId) body["institutionId"] = institutionId->toStdString();
  if (key) {
    body["escrowPublicKey"] = key->publicKey.toBase64().toStdString();
    body["accountKeyVersion"] = key->accountKeyVersion;
  }
  return QByteArray::fromStdString(dumpJson(body));
}

PlaidLinkResult readPlaidLinkTokenAnswer(const QByteArray& body) {
  const nlohmann::json parsed = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  if (parsed.is_discarded() || !parsed.is_object())
    throw PlaidAnswerError("PlaidCreateLinkToken: the answer is not a JSON object");
  const auto text = [&parsed](const char* name) {
    const auto found = parsed.find(name);
    if (found == parsed.end() || !found->is_string())
      throw PlaidAnswerError(std::string("PlaidCreateLinkToken: \"") + name + "\" is not text");
    return QString::fromStdString(found->get<std::string>());
  };
  PlaidLinkResult result{text("linkToken"), text("hostedLinkUrl")};
  if (const auto mode = parsed.find("updateMode"); mode != parsed.end() && !mode->is_null() && !mode->is_boolean())
    throw PlaidAnswerError("PlaidCreateLinkToken: \"updateMode\" is not true or false");
  return result;
}

std::optional<QString> plaidErrorMessage(const QByteArray& body) noexcept { return textMemberOf(body, "error"); }

std::optional<QString> plaidErrorCode(const QByteArray& body) noexcept { return textMemberOf(body, "code"); }

const ComputedProvider<PlaidFunctionsBase> plaidFunctionsBaseProvider(
    QStringLiteral("plaidFunctionsBaseProvider"), [](Ref&) { return PlaidFunctionsBase{builtCloudFunctionsBase(), false}; });

const ComputedProvider<std::shared_ptr<const PlaidLinkService>> plaidLinkServiceProvider(
    QStringLiteral("plaidLinkServiceProvider"), [](Ref& ref) {
      const std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
      const std::weak_ptr<AuthService> weakAuth = auth;
      auto sessions = std::make_shared<const FirestorePlaidSessionStatusSource>(
          RestOps(firestoreRestClientFor(ref.watch(firestoreAccessProvider), restIdTokenProviderFor(ref.container()))));
      PlaidLinkServiceSetup setup;
      setup.freshIdToken = [weakAuth] {
        const std::shared_ptr<AuthService> service = weakAuth.lock();
        return service ? service->freshIdToken() : QtFuture::makeReadyFuture(std::optional<QString>());
      };
      setup.forceFreshIdToken = [weakAuth] {
        const std::shared_ptr<AuthService> service = weakAuth.lock();
        return service ? service->forceFreshIdToken() : QtFuture::makeReadyFuture(std::optional<QString>());
      };
      setup.sessions = std::move(sessions);
      setup.functions = ref.watch(plaidFunctionsBaseProvider);
      return std::make_shared<const PlaidLinkService>(std::move(setup));
    });

}  // namespace pv
