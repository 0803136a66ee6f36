#include "network/retry_on_unauthorized.h"

#include <QCoreApplication>
#include <QPromise>

#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"

namespace pv {
namespace {

constexpr int kUnauthorized = 401;

// One exchange's outcome, settled once.
struct Pending {
  QPromise<HttpResponse> promise;
  std::unique_ptr<Timer> limit;
  bool settled = false;

  void give(const HttpResponse& response) {
    if (std::exchange(settled, true)) return;
    limit.reset();
    promise.addResult(response);
    promise.finish();
  }
  void fail(std::exception_ptr error) {
    if (std::exchange(settled, true)) return;
    limit.reset();
    promise.setException(std::move(error));
    promise.finish();
  }
};

void forward(const std::shared_ptr<Pending>& pending, QFuture<HttpResponse> future) {
  whenFinished(QCoreApplication::instance(), std::move(future), [pending](const QFuture<HttpResponse>& done) {
    if (const std::exception_ptr failure = failureOf(done)) {
      pending->fail(failure);
    } else if (holdsValue(done)) {
      pending->give(done.result());
    }
  });
}

}  // namespace

QFuture<HttpResponse> sendRetryingOnUnauthorized(CredentialRefresh refresh, CredentialedSend send,
                                                 const QString& credential, std::shared_ptr<Clock> clock) {
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<HttpResponse> result = pending->promise.future();
  QObject* context = QCoreApplication::instance();
  QFuture<HttpResponse> first;
  try {
    first = send(credential);
  } catch (...) {
    pending->fail(std::current_exception());
    return result;
  }
  // The sends and the refresh may finish on any thread: each is watched
  // from the application's; a cancelled one settles nothing.
  whenFinished(
      context, first,
      [pending, refresh = std::move(refresh), send = std::move(send), clock](const QFuture<HttpResponse>& done) {
        if (const std::exception_ptr failure = failureOf(done)) {
          pending->fail(failure);
          return;
        }
        if (!holdsValue(done)) return;
        try {
          const HttpResponse answer = done.result();
          if (answer.statusCode != kUnauthorized) {
            pending->give(answer);
            return;
          }
          pending->limit = clock->startTimer(kCredentialRefreshLimit, [pending] {
            pending->fail(std::make_exception_ptr(CredentialRefreshTimeout()));
          });
          QFuture<std::optional<QString>> fresh;
          try {
            fresh = refresh();
          } catch (...) {
            pending->give(answer);
            return;
          }
          whenFinished(QCoreApplication::instance(), fresh,
                       [pending, send, answer](const QFuture<std::optional<QString>>& refreshed) {
                         if (failureOf(refreshed)) {
                           pending->give(answer);
                           return;
                         }
                         if (!holdsValue(refreshed)) return;
                         try {
                           const std::optional<QString> token = refreshed.result();
                           if (pending->settled) return;
                           if (!token.has_value() || token->isEmpty()) {
                             pending->give(answer);
                             return;
                           }
                           pending->limit.reset();
                           try {
                             forward(pending, send(*token));
                           } catch (...) {
                             pending->fail(std::current_exception());
                           }
                         } catch (...) {
                           pending->give(answer);
                         }
                       });
        } catch (...) {
          pending->fail(std::current_exception());
        }
      });
  return result;
}

}  // namespace pv
