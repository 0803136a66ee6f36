#include "cloud/auth/two_step_reset_cancel.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>

#include <nlohmann/json.hpp>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "cloud/auth/sign_in_clock.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "network/http_exchange.h"

#ifndef PV_ACCOUNT_SERVICE_URL
#define PV_ACCOUNT_SERVICE_URL ""
#endif
#ifndef PV_SUPPORT_SITE_URL
#define PV_SUPPORT_SITE_URL ""
#endif
#ifndef PV_TWO_STEP_RESET_CANCEL_DEV_LOOPBACK
#define PV_TWO_STEP_RESET_CANCEL_DEV_LOOPBACK 0
#endif

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Outcome = TwoStepResetCancelOutcome;

QFuture<Outcome> ready(Outcome outcome) { return QtFuture::makeReadyFuture(outcome); }

}  // namespace

QString twoStepResetAccountServiceUrl() { return QStringLiteral(PV_ACCOUNT_SERVICE_URL); }

QString twoStepResetSupportSiteUrl() { return QStringLiteral(PV_SUPPORT_SITE_URL); }

QUrl twoStepResetCancelEndpoint(const QUrl& base) {
  QUrl endpoint = base;
  QString path = base.path();
  if (path.endsWith(u'/')) path.chop(1);
  endpoint.setPath(path + QString::fromLatin1(kTwoStepResetCancelPath));
  return endpoint;
}

Outcome twoStepResetCancelOutcomeOf(int status, const QByteArray& body) {
  if (status == 401) return Outcome::signInRequired;
  if (status == 429) return Outcome::tooManyTries;
  if (status != 200) return Outcome::failed;
  const nlohmann::json answer = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (!answer.is_object()) return Outcome::failed;
  const auto result = answer.find("result");
  if (result == answer.end() || !result->is_string()) return Outcome::failed;
  const std::string& text = result->get_ref<const std::string&>();
  if (text == "paused") return Outcome::paused;
  if (text == "none") return Outcome::none;
  if (text == "too_late") return Outcome::tooLate;
  return Outcome::failed;
}

namespace {

// POSTs "{}" with the token, bounded by the clock's time limit.
QFuture<Outcome> postCancel(const QUrl& url, const QString& token, const std::shared_ptr<Clock>& clock,
                            const std::shared_ptr<QNetworkAccessManager>& network) {
  if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()) {
    return ready(Outcome::network);
  }
  QNetworkRequest request(url);
  request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The clock decides; this only frees a reply that never ends.
  request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kTwoStepResetCancelTimeout).count()) + 1000);

  auto promise = std::make_shared<QPromise<Outcome>>();
  promise->start();
  QFuture<Outcome> result = promise->future();
  const auto settle = [promise](Outcome outcome) {
    if (promise->future().isFinished()) return;
    promise->addResult(outcome);
    promise->finish();
  };
  QFuture<HttpResponse> exchange =
      sendHttp(*network, request, QByteArrayLiteral("POST"), QByteArrayLiteral("{}"), kMaxTwoStepResetCancelAnswerBytes);
  std::shared_ptr<Timer> limit = clock->startTimer(kTwoStepResetCancelTimeout, [settle, exchange]() mutable {
    settle(Outcome::network);
    exchange.cancel();
  });
  // The manager goes with the last request that uses it.
  whenFinished(exchange, [settle, limit, network](const QFuture<HttpResponse>& answered) {
    limit->cancel();
    if (!holdsValue(answered)) return settle(Outcome::network);
    const HttpResponse response = answered.result();
    settle(twoStepResetCancelOutcomeOf(response.statusCode, response.body));
  });
  return result;
}

}  // namespace

TwoStepResetCancelClient::TwoStepResetCancelClient(QUrl baseUrl, TokenSource token, std::shared_ptr<Clock> clock,
                                                   std::shared_ptr<QNetworkAccessManager> network)
    : baseUrl_(std::move(baseUrl)), token_(std::move(token)), clock_(std::move(clock)), network_(std::move(network)) {}

TwoStepResetCancelClient::~TwoStepResetCancelClient() = default;

QFuture<Outcome> TwoStepResetCancelClient::cancel() {
  QFuture<std::optional<QString>> token;
  try {
    if (!token_) return ready(Outcome::signInRequired);
    token = token_();
  } catch (...) {
    return ready(Outcome::failed);
  }
  auto promise = std::make_shared<QPromise<Outcome>>();
  promise->start();
  QFuture<Outcome> result = promise->future();
  if (!network_) network_ = std::make_shared<QNetworkAccessManager>();
  // The exchange keeps what it needs: the client may go meanwhile.
  whenFinished(token, [promise, url = twoStepResetCancelEndpoint(baseUrl_), clock = clock_,
                       network = network_](const QFuture<std::optional<QString>>& got) {
    const auto settle = [promise](Outcome outcome) {
      promise->addResult(outcome);
      promise->finish();
    };
    if (!holdsValue(got)) return settle(Outcome::failed);
    const std::optional<QString> value = got.result();
    if (!value.has_value() || value->isEmpty()) return settle(Outcome::signInRequired);
    whenFinished(postCancel(url, *value, clock, network), [settle](const QFuture<Outcome>& posted) {
      settle(holdsValue(posted) ? posted.result() : Outcome::network);
    });
  });
  return result;
}

const ComputedProvider<std::shared_ptr<QNetworkAccessManager>> twoStepResetCancelHttpClientProvider(
    u"twoStepResetCancelHttpClientProvider"_s, [](Ref&) -> std::shared_ptr<QNetworkAccessManager> { return nullptr; });

const ComputedProvider<bool> twoStepResetCancelIsDevLoopbackProvider(
    u"twoStepResetCancelIsDevLoopbackProvider"_s, [](Ref&) { return PV_TWO_STEP_RESET_CANCEL_DEV_LOOPBACK != 0; });

const ComputedProvider<std::shared_ptr<TwoStepResetCancelClient>> twoStepResetCancelClientProvider(
    u"twoStepResetCancelClientProvider"_s, [](Ref& ref) {
      const std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
      TwoStepResetCancelClient::TokenSource token;
      if (auth) token = [auth] { return auth->forceFreshIdToken(); };
      return std::make_shared<TwoStepResetCancelClient>(QUrl(twoStepResetAccountServiceUrl()), std::move(token),
                                                        ref.watch(signInClockProvider),
                                                        ref.watch(twoStepResetCancelHttpClientProvider));
    });

}  // namespace pv
