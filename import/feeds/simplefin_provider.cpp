#include "import/feeds/simplefin_provider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

// Closed from the event loop once the call has ended: the reply that
// finished it is still on the stack.
struct NetworkHolder {
  std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
  ~NetworkHolder() {
    if (network) network.release()->deleteLater();
  }
};

bool timedOut(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    return true;
  } catch (...) {
    return false;
  }
}

struct ClaimRun {
  NetworkHolder holder;
  QNetworkRequest request;
  std::shared_ptr<Clock> clock;
  RetryPolicy policy;
  SimpleFinTransport transport = SimpleFinTransport::httpsOnly;
  int attempt = 0;
  std::unique_ptr<Timer> wait;
  std::shared_ptr<ClaimRun> selfWhileWaiting;
  QPromise<QString> promise;

  void fail(std::exception_ptr error) {
    promise.setException(std::move(error));
    promise.finish();
  }
};

void sendClaim(const std::shared_ptr<ClaimRun>& run) {
  ++run->attempt;
  QNetworkAccessManager* const network = run->holder.network.get();
  whenFinished(network, sendHttp(*network, run->request, QByteArrayLiteral("POST"), {}, kSimpleFinClaimLimit),
               [run](const QFuture<HttpResponse>& sent) {
                 if (const std::exception_ptr failure = failureOf(sent)) {
                   if (claimMayBeRepeated(failure) && run->attempt < run->policy.maxAttempts()) {
                     run->selfWhileWaiting = run;
                     ClaimRun* const waiting = run.get();
                     run->wait = run->clock->startTimer(run->policy.delayFor(run->attempt, *run->clock), [waiting] {
                       // Taken out, so the run no longer holds itself once sent again.
                       const std::shared_ptr<ClaimRun> self = std::move(waiting->selfWhileWaiting);
                       sendClaim(self);
                     });
                     return;
                   }
                   if (timedOut(failure)) {
                     run->fail(std::make_exception_ptr(Fault(FaultKind::timeout, kSimpleFinClaimTimedOut)));
                   } else {
                     run->fail(std::make_exception_ptr(classifyFault(failure)));
                   }
                   return;
                 }
                 if (!holdsValue(sent)) {
                   run->fail(std::make_exception_ptr(Fault(FaultKind::unknown)));
                   return;
                 }
                 const HttpResponse response = sent.result();
                 if (response.statusCode != 200) {
                   run->fail(std::make_exception_ptr(
                       classifyFault(HttpStatusException(response.statusCode), response.statusCode)));
                   return;
                 }
                 try {
                   run->promise.addResult(checkedSimpleFinAccessUrl(response.body, run->transport));
                   run->promise.finish();
                 } catch (...) {
                   run->fail(std::current_exception());
                 }
               });
}

}  // namespace

bool claimMayBeRepeated(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HostNotFoundException&) {
    return true;
  } catch (const HandshakeException&) {
    return true;
  } catch (const ConnectionException&) {
    return true;
  } catch (...) {
    return false;
  }
}

QFuture<QString> SimpleFinProvider::claim(const QString& setupToken) const {
  QUrl claimUrl;
  try {
    claimUrl = decodeSimpleFinSetupToken(setupToken, options_.transport);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<QString>(std::current_exception());
  }
  auto run = std::make_shared<ClaimRun>();
  run->request = QNetworkRequest(claimUrl);
  run->request.setRawHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("0"));
  run->request.setTransferTimeout(static_cast<int>(options_.claimTimeout.count()));
  // A redirect would carry the token's one use elsewhere.
  run->request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  run->clock = clock_;
  run->policy = options_.policy;
  run->transport = options_.transport;
  run->promise.start();
  QFuture<QString> result = run->promise.future();
  sendClaim(run);
  return result;
}

QFuture<BankFeedFetchResult> SimpleFinProvider::fetchTransactions(const QString& accessUrl) const {
  SimpleFinRequest built;
  try {
    built = simpleFinAccountsRequest(accessUrl, options_.transport);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<BankFeedFetchResult>(std::current_exception());
  }
  QNetworkRequest request(built.url);
  request.setRawHeader(QByteArrayLiteral("Authorization"), built.authorization);
  request.setTransferTimeout(static_cast<int>(options_.fetchTimeout.count()));
  // Never hand the credential to another address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  auto holder = std::make_shared<NetworkHolder>();
  QNetworkAccessManager* const network = holder->network.get();
  const std::shared_ptr<Clock> clock = clock_;
  QFuture<BankFeedFetchResult> fetched = retry(
      *clock_,
      [network, request, clock] {
        return thenOn(network, sendHttp(*network, request, QByteArrayLiteral("GET"), {}, kSimpleFinAnswerLimit),
                      [clock](const HttpResponse& response) {
                        if (response.statusCode != 200) throw HttpStatusException(response.statusCode);
                        const QDate today = clock->now().toLocalTime().date();
                        return mapSimpleFinAnswer(std::string_view(response.body.constData(),
                                                                   static_cast<std::size_t>(response.body.size())),
                                                  today);
                      });
      },
      options_.policy);
  // The holder goes with this continuation, after the last attempt.
  return continueOn(QCoreApplication::instance(), std::move(fetched),
                    [holder](const QFuture<BankFeedFetchResult>& ended) -> QFuture<BankFeedFetchResult> {
                      return ended;
                    });
}

}  // namespace pv
