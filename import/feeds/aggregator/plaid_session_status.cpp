#include "import/feeds/aggregator/plaid_session_status.h"

#include "core/clock.h"
#include "core/future_watch.h"

namespace pv {
namespace {

const QString kWatchLabel = QStringLiteral("FirestorePlaidSessionStatusSource.watchSession");

// One subscription: dropped, it cancels its timer and tells nothing more.
struct SessionPoll : std::enable_shared_from_this<SessionPoll> {
  RestOps ops;
  std::shared_ptr<Clock> clock;
  QString path;
  std::function<void(const PlaidLinkSessionStatus&)> onValue;
  std::optional<PlaidLinkSessionStatus> told;
  std::unique_ptr<Timer> timer;

  SessionPoll(RestOps reader, std::shared_ptr<Clock> timers, QString document)
      : ops(std::move(reader)), clock(std::move(timers)), path(std::move(document)) {}
  ~SessionPoll() {
    if (timer) timer->cancel();
  }

  void probe() {
    QFuture<std::optional<FirestoreFields>> read;
    try {
      read = ops.get(kWatchLabel, path);
    } catch (...) {
      read = QtFuture::makeExceptionalFuture<std::optional<FirestoreFields>>(std::current_exception());
    }
    whenFinished(QCoreApplication::instance(), read,
                 [weak = weak_from_this()](const QFuture<std::optional<FirestoreFields>>& ended) {
                   const std::shared_ptr<SessionPoll> self = weak.lock();
                   if (!self) return;
                   if (holdsValue(ended)) {
                     const PlaidLinkSessionStatus status = plaidSessionStatusOf(ended.result());
                     if (self->told != status) {
                       self->told = status;
                       self->onValue(status);
                     }
                   }
                   self->timer = self->clock->startTimer(FirestorePlaidSessionStatusSource::kPollInterval, [weak] {
                     if (const std::shared_ptr<SessionPoll> again = weak.lock()) again->probe();
                   });
                 });
  }
};

}  // namespace

void checkPlaidPathSegment(const char* field, const QString& id) {
  if (id.isEmpty() || id.contains(u'/') || id == QStringLiteral(".") || id == QStringLiteral(".."))
    throw ArgumentError(field, "must be one non-empty path segment");
}

PlaidLinkSessionStatus plaidSessionStatusOf(const std::optional<FirestoreFields>& document) {
  if (!document) return PlaidLinkSessionStatus::pending;
  const FirestoreValue* value = document->find(QStringLiteral("status"));
  const QString* status = value == nullptr ? nullptr : value->as<QString>();
  if (status == nullptr) return PlaidLinkSessionStatus::pending;
  if (*status == QLatin1String("connected")) return PlaidLinkSessionStatus::connected;
  if (*status == QLatin1String("exited")) return PlaidLinkSessionStatus::exited;
  if (*status == QLatin1String("failed")) return PlaidLinkSessionStatus::failed;
  return PlaidLinkSessionStatus::pending;
}

FirestorePlaidSessionStatusSource::FirestorePlaidSessionStatusSource(RestOps ops, std::shared_ptr<Clock> clock)
    : ops_(std::move(ops)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

EventSource<PlaidLinkSessionStatus> FirestorePlaidSessionStatusSource::watchSession(const QString& userId,
                                                                                    const QString& linkToken) const {
  checkPlaidPathSegment("userId", userId);
  checkPlaidPathSegment("linkToken", linkToken);
  const QString path = QStringLiteral("users/%1/plaid_link_sessions/%2").arg(userId, linkToken);
  return [ops = ops_, clock = clock_, path](std::function<void(const PlaidLinkSessionStatus&)> onValue,
                                            std::function<void(std::exception_ptr)>) -> std::shared_ptr<void> {
    auto poll = std::make_shared<SessionPoll>(ops, clock, path);
    poll->onValue = std::move(onValue);
    poll->probe();
    return poll;
  };
}

}  // namespace pv
