#include "cloud/auth/two_step_reset_notice.h"

#include <QTimeZone>

#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/state/app_lifecycle.h"
#include "app/state/event_stream.h"
#include "app/state/session_state.h"
#include "cloud/store/firestore_values.h"
#include "core/clock.h"
#include "core/date_format.h"
#include "core/future_watch.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

std::optional<TwoStepResetTime> timeField(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = fields.find(name);
  const FirestoreTimestamp* stamp = value != nullptr ? value->as<FirestoreTimestamp>() : nullptr;
  if (stamp == nullptr) return std::nullopt;
  return TwoStepResetTime(std::chrono::microseconds(stamp->micros));
}

std::optional<TwoStepResetNoticeState> stateNamed(const QString& name) {
  for (const TwoStepResetNoticeState state : {TwoStepResetNoticeState::requested, TwoStepResetNoticeState::waiting,
                                              TwoStepResetNoticeState::paused, TwoStepResetNoticeState::done}) {
    if (twoStepResetNoticeStateName(state) == name) return state;
  }
  return std::nullopt;
}

constexpr const char* kResumedSentence = "Support resumed the request after a Cancel, and signed every device out.";

QString pendingBody(QString first, bool resumed) {
  QStringList sentences{std::move(first)};
  if (resumed) sentences << QString::fromUtf8(kResumedSentence);
  sentences << u"Wasn't you?"_s;
  return sentences.join(u' ');
}

// Tells the source's notice at once and on every change of it.
const EventStreamProvider<std::optional<TwoStepResetNotice>> twoStepResetNoticeEventsProvider(
    u"twoStepResetNoticeEventsProvider"_s, [](Ref& ref) -> EventSource<std::optional<TwoStepResetNotice>> {
      const std::shared_ptr<TwoStepResetNoticeSource> source = ref.watch(twoStepResetNoticeSourceProvider);
      if (!source) return singleEvent(std::optional<TwoStepResetNotice>());
      return [source](std::function<void(const std::optional<TwoStepResetNotice>&)> onValue,
                      std::function<void(std::exception_ptr)>) -> std::shared_ptr<void> {
        onValue(source->notice());
        const std::weak_ptr<TwoStepResetNoticeSource> weak = source;
        const std::uint64_t id = source->addListener([weak, onValue] {
          if (const std::shared_ptr<TwoStepResetNoticeSource> alive = weak.lock()) onValue(alive->notice());
        });
        return std::shared_ptr<void>(nullptr, [weak, id](void*) {
          if (const std::shared_ptr<TwoStepResetNoticeSource> alive = weak.lock()) alive->removeListener(id);
        });
      };
    });

}  // namespace

TwoStepResetTime twoStepResetTimeOf(const QDateTime& at) {
  return TwoStepResetTime(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

QDateTime twoStepResetDateTime(TwoStepResetTime at) {
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(millis.count(), QTimeZone::utc());
}

bool TwoStepResetNotice::isExpiredAt(const QDateTime& now) const {
  return expiresAt.has_value() && *expiresAt <= twoStepResetTimeOf(now);
}

QString TwoStepResetNotice::shownKey() const {
  return twoStepResetNoticeStateName(state) + u'|' + QString::number(updatedAt.time_since_epoch().count());
}

QString twoStepResetNoticeStateName(TwoStepResetNoticeState state) {
  switch (state) {
    case TwoStepResetNoticeState::requested:
      return u"requested"_s;
    case TwoStepResetNoticeState::waiting:
      return u"waiting"_s;
    case TwoStepResetNoticeState::paused:
      return u"paused"_s;
    case TwoStepResetNoticeState::done:
      return u"done"_s;
  }
  return u"requested"_s;
}

std::optional<TwoStepResetNotice> decodeTwoStepResetNotice(const std::optional<FirestoreFields>& fields) {
  if (!fields.has_value()) return std::nullopt;
  const FirestoreValue* stateValue = fields->find(u"state"_s);
  const QString* stateText = stateValue != nullptr ? stateValue->as<QString>() : nullptr;
  const std::optional<TwoStepResetNoticeState> state = stateText != nullptr ? stateNamed(*stateText) : std::nullopt;
  if (!state.has_value()) return std::nullopt;
  TwoStepResetNotice notice;
  notice.state = *state;
  notice.updatedAt = timeField(*fields, u"updatedAt"_s).value_or(TwoStepResetTime{});
  notice.notBefore = timeField(*fields, u"notBefore"_s);
  notice.expiresAt = timeField(*fields, u"expiresAt"_s);
  const FirestoreValue* resumed = fields->find(u"resumed"_s);
  const bool* flag = resumed != nullptr ? resumed->as<bool>() : nullptr;
  notice.resumed = flag != nullptr && *flag;
  if (notice.state == TwoStepResetNoticeState::waiting && !notice.notBefore.has_value()) {
    notice.state = TwoStepResetNoticeState::requested;
  }
  return notice;
}

QString twoStepResetDate(TwoStepResetTime at, const LoftdeskDateFormat& dates) {
  return dates.named(twoStepResetDateTime(at).toLocalTime().date());
}

QString twoStepResetWaitingBody(TwoStepResetTime notBefore, const LoftdeskDateFormat& dates) {
  return u"It can happen after "_s + twoStepResetDate(notBefore, dates) + u'.';
}

QString twoStepResetDoneLine(TwoStepResetTime updatedAt, const LoftdeskDateFormat& dates) {
  return u"Two-step sign-in was turned off by Pennyvane support on "_s + twoStepResetDate(updatedAt, dates) +
         u". Turn it on again in Settings \u25B8 Account, and add a backup authenticator."_s;
}

TwoStepResetNoticeWords twoStepResetNoticeWords(const TwoStepResetNotice& notice, const LoftdeskDateFormat& dates) {
  switch (notice.state) {
    case TwoStepResetNoticeState::requested:
      return {true, QString::fromUtf8(kTwoStepResetPendingLead),
              pendingBody(u"It can happen 7 days after the e-mail we sent is confirmed."_s, notice.resumed)};
    case TwoStepResetNoticeState::waiting:
      return {true, QString::fromUtf8(kTwoStepResetPendingLead),
              pendingBody(notice.notBefore ? twoStepResetWaitingBody(*notice.notBefore, dates)
                                           : u"It can happen 7 days after the e-mail we sent is confirmed."_s,
                          notice.resumed)};
    case TwoStepResetNoticeState::paused:
      return {false, QString(), QString::fromUtf8(kTwoStepResetPausedBody)};
    case TwoStepResetNoticeState::done:
      return {false, QString(), twoStepResetDoneLine(notice.updatedAt, dates)};
  }
  return {};
}

TwoStepResetNoticeSource::~TwoStepResetNoticeSource() = default;

void TwoStepResetNoticeSource::dispose() { listeners_.clear(); }

std::uint64_t TwoStepResetNoticeSource::addListener(Listener listener) {
  listeners_.emplace(++last_, std::move(listener));
  return last_;
}

void TwoStepResetNoticeSource::removeListener(std::uint64_t id) { listeners_.erase(id); }

void TwoStepResetNoticeSource::notifyListeners() {
  // A listener may add or remove listeners: tell a copy, skipping the removed.
  const std::map<std::uint64_t, Listener> told = listeners_;
  for (const auto& [id, listener] : told) {
    if (listeners_.contains(id)) listener();
  }
}

QString twoStepResetNoticePath(const QString& uid) { return u"users/"_s + uid + u"/account_notices/two_step_reset"_s; }

FirestoreTwoStepResetNoticeSource::FirestoreTwoStepResetNoticeSource(DocumentReader reader,
                                                                     std::shared_ptr<Clock> clock,
                                                                     std::shared_ptr<AppLifecycle> lifecycle)
    : reader_(std::move(reader)), clock_(std::move(clock)), lifecycle_(std::move(lifecycle)) {
  if (lifecycle_) {
    lifecycleObserver_ = lifecycle_->addObserver([this](AppLifecycleState state) {
      if (state == AppLifecycleState::resumed) refresh();
    });
  }
}

FirestoreTwoStepResetNoticeSource::~FirestoreTwoStepResetNoticeSource() {
  if (lifecycle_) lifecycle_->removeObserver(lifecycleObserver_);
}

void FirestoreTwoStepResetNoticeSource::watchUid(const std::optional<QString>& uid) {
  if (disposed_ || uid == uid_) return;
  uid_ = uid;
  next_.reset();
  const bool had = notice_.has_value();
  notice_.reset();
  applied_ = sent_;  // answers already on their way are for the old uid
  if (had) notifyListeners();
  if (!uid_.has_value()) return;
  read();
  schedule();
}

void FirestoreTwoStepResetNoticeSource::refresh() {
  if (!disposed_ && uid_.has_value()) read();
}

void FirestoreTwoStepResetNoticeSource::dispose() {
  disposed_ = true;
  next_.reset();
  uid_.reset();
  if (lifecycle_) lifecycle_->removeObserver(lifecycleObserver_);
  lifecycle_.reset();
  TwoStepResetNoticeSource::dispose();
}

void FirestoreTwoStepResetNoticeSource::schedule() {
  next_ = clock_->startTimer(kTwoStepResetNoticePeriod, [this] {
    refresh();
    schedule();
  });
}

void FirestoreTwoStepResetNoticeSource::read() {
  const QString uid = *uid_;
  const std::uint64_t sequence = ++sent_;
  QFuture<std::optional<FirestoreFields>> answer;
  try {
    answer = reader_(twoStepResetNoticePath(uid));
  } catch (...) {
    return;  // a path that cannot be read is no notice change
  }
  whenFinished(&anchor_, answer, [this, uid, sequence](const QFuture<std::optional<FirestoreFields>>& done) {
    if (!holdsValue(done)) return;  // read failures keep the last notice
    apply(uid, sequence, done.result());
  });
}

void FirestoreTwoStepResetNoticeSource::apply(const QString& uid, std::uint64_t sequence,
                                              const std::optional<FirestoreFields>& fields) {
  if (disposed_ || uid_ != uid || sequence <= applied_) return;
  applied_ = sequence;
  std::optional<TwoStepResetNotice> next = decodeTwoStepResetNotice(fields);
  if (next == notice_) return;
  notice_ = std::move(next);
  notifyListeners();
}

const ComputedProvider<std::shared_ptr<TwoStepResetNoticeSource>> twoStepResetNoticeSourceProvider(
    u"twoStepResetNoticeSourceProvider"_s,
    [](Ref&) -> std::shared_ptr<TwoStepResetNoticeSource> { return std::make_shared<EmptyTwoStepResetNoticeSource>(); });

const ComputedProvider<std::optional<TwoStepResetNotice>> twoStepResetNoticeProvider(
    u"twoStepResetNoticeProvider"_s, [](Ref& ref) -> std::optional<TwoStepResetNotice> {
      const std::optional<TwoStepResetNotice>* notice = ref.watch(twoStepResetNoticeEventsProvider).dataOrNull();
      return notice != nullptr ? *notice : std::nullopt;
    });

const ComputedProvider<std::shared_ptr<Clock>> twoStepResetNowProvider(
    u"twoStepResetNowProvider"_s, [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const SettableProvider<std::optional<QString>> twoStepResetShownKeyProvider(u"twoStepResetShownKeyProvider"_s,
                                                                            std::nullopt);

const ComputedProvider<bool> twoStepResetNoticeUidSyncProvider(u"twoStepResetNoticeUidSyncProvider"_s, [](Ref& ref) {
  const std::shared_ptr<TwoStepResetNoticeSource> source = ref.watch(twoStepResetNoticeSourceProvider);
  if (!source || source->isEmpty()) return false;
  // While the session loads again or has failed, the last one it gave holds.
  auto last = std::make_shared<std::optional<QString>>();
  const auto follow = [source, last](const AsyncValue<AuthSession>& value) {
    if (const AuthSession* session = value.dataOrNull()) *last = session->uid;
    source->watchUid(*last);
  };
  ref.listen(authSessionProvider, [follow](const AsyncValue<AuthSession>*, const AsyncValue<AuthSession>& next) {
    follow(next);
  });
  follow(ref.read(authSessionProvider));
  return true;
});

StateSubscription startTwoStepResetNoticeSync(StateContainer& container) {
  return container.listen(twoStepResetNoticeUidSyncProvider, [](const bool*, const bool&) {}, true);
}

}  // namespace pv
