#include "ui/shell/utilities/retry_on_unauthorized.h"

#include <QCoreApplication>
#include <QPromise>

#include <utility>

#include "core/clock.h"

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
  QObject* context = QCoreApplication::instance();
  future.then(context, [pending](const HttpResponse& response) { pending->give(response); })
      .onFailed(context, [pending] { pending->fail(std::current_exception()); });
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
  first
      .then(context,
            [pending, refresh = std::move(refresh), send = std::move(send), clock](const HttpResponse& answer) {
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
              QObject* again = QCoreApplication::instance();
              fresh
                  .then(again,
                        [pending, send, answer](const std::optional<QString>& token) {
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
                        })
                  .onFailed(again, [pending, answer] { pending->give(answer); });
            })
      .onFailed(context, [pending] { pending->fail(std::current_exception()); });
  return result;
}

}  // namespace pv
