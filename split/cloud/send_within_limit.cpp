#include "split/cloud/send_within_limit.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>
#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"

namespace pv {

QFuture<HttpResponse> withinLimit(QFuture<HttpResponse> exchange, Clock& clock, std::chrono::seconds limit) {
  struct Pending {
    QPromise<HttpResponse> promise;
    std::unique_ptr<Timer> timer;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<HttpResponse> result = pending->promise.future();
  const QString said = QStringLiteral("no answer within %1 s").arg(limit.count());
  pending->timer = clock.startTimer(limit, [pending, exchange, said]() mutable {
    if (std::exchange(pending->settled, true)) return;
    pending->promise.setException(std::make_exception_ptr(TimeoutException(said.toStdString())));
    pending->promise.finish();
    exchange.cancel();
  });
  whenFinished(QCoreApplication::instance(), exchange, [pending](const QFuture<HttpResponse>& ended) {
    if (std::exchange(pending->settled, true)) return;
    pending->timer.reset();
    future_watch_detail::settle(pending->promise, ended);
  });
  return result;
}

QString failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace pv
