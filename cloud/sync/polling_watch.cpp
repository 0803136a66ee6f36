#include "cloud/sync/polling_watch.h"

#include <QCoreApplication>

#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"

namespace pv {
namespace {

// One subscription; shared with its in-flight probe and timer only weakly.
class PollingWatch final : public std::enable_shared_from_this<PollingWatch> {
 public:
  PollingWatch(TokenProbe probe, std::shared_ptr<Clock> clock, std::chrono::milliseconds interval,
               MarkerHandlers handlers)
      : probe_(std::move(probe)), clock_(std::move(clock)), interval_(interval), handlers_(std::move(handlers)) {}

  void cancel() {
    cancelled_ = true;
    next_.reset();
  }

  void poll() {
    QFuture<std::optional<QString>> probed;
    try {
      probed = probe_();
    } catch (...) {
      probed = QtFuture::makeExceptionalFuture<std::optional<QString>>(std::current_exception());
    }
    whenFinished(QCoreApplication::instance(), std::move(probed),
                 [weak = weak_from_this()](const QFuture<std::optional<QString>>& ended) {
                   if (const auto self = weak.lock()) self->polled(ended);
                 });
  }

 private:
  void polled(const QFuture<std::optional<QString>>& ended) {
    if (cancelled_) return;
    if (const std::exception_ptr failure = failureOf(ended)) {
      cancel();
      if (handlers_.onError) handlers_.onError(failure);
      return;
    }
    if (holdsValue(ended)) {
      const std::optional<QString> token = ended.result();
      if (token && token != last_) {
        last_ = token;
        if (handlers_.onMarker) handlers_.onMarker(*token);
        if (cancelled_) return;  // by the handler
      }
    }
    next_ = clock_->startTimer(interval_, [weak = weak_from_this()] {
      if (const auto self = weak.lock(); self && !self->cancelled_) self->poll();
    });
  }

  TokenProbe probe_;
  std::shared_ptr<Clock> clock_;
  std::chrono::milliseconds interval_;
  MarkerHandlers handlers_;
  std::optional<QString> last_;
  std::unique_ptr<Timer> next_;
  bool cancelled_ = false;
};

// What the subscriber holds: dropping it cancels the watch.
class Held final : public StreamSubscription {
 public:
  explicit Held(std::shared_ptr<PollingWatch> watch) : watch_(std::move(watch)) {}
  ~Held() override { watch_->cancel(); }
  void cancel() override { watch_->cancel(); }

 private:
  std::shared_ptr<PollingWatch> watch_;
};

}  // namespace

ChangeTokenStream pollingTokenStream(TokenProbe probe, std::shared_ptr<Clock> clock,
                                     std::chrono::milliseconds interval) {
  return ChangeTokenStream([probe = std::move(probe), clock = std::move(clock),
                            interval](MarkerHandlers handlers) -> std::unique_ptr<StreamSubscription> {
    auto watch = std::make_shared<PollingWatch>(probe, clock, interval, std::move(handlers));
    watch->poll();
    return std::make_unique<Held>(std::move(watch));
  });
}

}  // namespace pv
