// The signed-in user's notice about a request to support to turn two-step
// sign-in off: the value decoded from the notice document, the words it is
// shown with, and the sources that follow the document. There is no
// snapshot listener over the store's REST interface, so the store's source
// reads the document every kTwoStepResetNoticePeriod, on resume and on
// refresh, and notifies only when the notice changed. UI thread only.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

namespace pv {

class AppLifecycle;
class Clock;
class FirestoreFields;
class LoftdeskDateFormat;
class Timer;

enum class TwoStepResetNoticeState { requested, waiting, paused, done };

// Microseconds since the Unix epoch, as the store keeps them.
using TwoStepResetTime = std::chrono::sys_time<std::chrono::microseconds>;

[[nodiscard]] TwoStepResetTime twoStepResetTimeOf(const QDateTime& at);
// In UTC, to the millisecond (toward the past).
[[nodiscard]] QDateTime twoStepResetDateTime(TwoStepResetTime at);

struct TwoStepResetNotice {
  TwoStepResetNoticeState state = TwoStepResetNoticeState::requested;
  TwoStepResetTime updatedAt{};  // the epoch when the document has none
  std::optional<TwoStepResetTime> notBefore{};
  bool resumed = false;  // support resumed it after a cancel
  std::optional<TwoStepResetTime> expiresAt{};

  // True when an expiry is set and is not after `now`.
  [[nodiscard]] bool isExpiredAt(const QDateTime& now) const;
  // The state's name, "|", and the update time in microseconds.
  [[nodiscard]] QString shownKey() const;
  friend bool operator==(const TwoStepResetNotice&, const TwoStepResetNotice&) = default;
};

[[nodiscard]] QString twoStepResetNoticeStateName(TwoStepResetNoticeState state);

// The document's fields (none: no document); none for a missing or unknown
// state. A waiting notice without notBefore reads as requested.
[[nodiscard]] std::optional<TwoStepResetNotice> decodeTwoStepResetNotice(const std::optional<FirestoreFields>& fields);

inline constexpr const char* kTwoStepResetPendingLead =
    "Support was asked to turn off two-step sign-in on this account.";
inline constexpr const char* kTwoStepResetPausedBody =
    "You cancelled the request to turn off two-step sign-in. Support will contact you if they need to.";

struct TwoStepResetNoticeWords {
  bool cancelOffered = false;
  QString lead;  // shown in bold; may be empty
  QString body;
  friend bool operator==(const TwoStepResetNoticeWords&, const TwoStepResetNoticeWords&) = default;
};

// The local date, named in the format's order.
[[nodiscard]] QString twoStepResetDate(TwoStepResetTime at, const LoftdeskDateFormat& dates);
[[nodiscard]] QString twoStepResetWaitingBody(TwoStepResetTime notBefore, const LoftdeskDateFormat& dates);
[[nodiscard]] QString twoStepResetDoneLine(TwoStepResetTime updatedAt, const LoftdeskDateFormat& dates);
[[nodiscard]] TwoStepResetNoticeWords twoStepResetNoticeWords(const TwoStepResetNotice& notice,
                                                              const LoftdeskDateFormat& dates);

// The current notice of one user, told to listeners when it changes.
class TwoStepResetNoticeSource {
 public:
  using Listener = std::function<void()>;
  virtual ~TwoStepResetNoticeSource();

  [[nodiscard]] virtual std::optional<TwoStepResetNotice> notice() const = 0;
  // Follows the user's document (none: nobody's).
  virtual void watchUid(const std::optional<QString>& uid) = 0;
  // Reads the document once now; failures are ignored.
  virtual void refresh() = 0;
  // Stops following and lets the listeners go.
  virtual void dispose();
  // The empty source follows nobody.
  [[nodiscard]] virtual bool isEmpty() const { return false; }

  [[nodiscard]] std::uint64_t addListener(Listener listener);
  void removeListener(std::uint64_t id);

 protected:
  void notifyListeners();

 private:
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t last_ = 0;
};

// Never has a notice and never notifies.
class EmptyTwoStepResetNoticeSource final : public TwoStepResetNoticeSource {
 public:
  [[nodiscard]] std::optional<TwoStepResetNotice> notice() const override { return std::nullopt; }
  void watchUid(const std::optional<QString>&) override {}
  void refresh() override {}
  [[nodiscard]] bool isEmpty() const override { return true; }
};

inline constexpr std::chrono::seconds kTwoStepResetNoticePeriod{60};

// "users/<uid>/account_notices/two_step_reset".
[[nodiscard]] QString twoStepResetNoticePath(const QString& uid);

class FirestoreTwoStepResetNoticeSource final : public TwoStepResetNoticeSource {
 public:
  // Reads a document by path: its fields, none when it does not exist.
  using DocumentReader = std::function<QFuture<std::optional<FirestoreFields>>(const QString& path)>;

  // Without a lifecycle there are no reads on resume.
  FirestoreTwoStepResetNoticeSource(DocumentReader reader, std::shared_ptr<Clock> clock,
                                    std::shared_ptr<AppLifecycle> lifecycle = nullptr);
  ~FirestoreTwoStepResetNoticeSource() override;

  [[nodiscard]] std::optional<TwoStepResetNotice> notice() const override { return notice_; }
  [[nodiscard]] const std::optional<QString>& watchedUid() const noexcept { return uid_; }
  void watchUid(const std::optional<QString>& uid) override;
  void refresh() override;
  void dispose() override;

 private:
  void read();
  void schedule();
  void apply(const QString& uid, std::uint64_t sequence, const std::optional<FirestoreFields>& fields);

  DocumentReader reader_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<AppLifecycle> lifecycle_;
  std::uint64_t lifecycleObserver_ = 0;
  std::optional<QString> uid_;
  std::optional<TwoStepResetNotice> notice_;
  std::unique_ptr<Timer> next_;
  std::uint64_t sent_ = 0;
  std::uint64_t applied_ = 0;
  bool disposed_ = false;
  QObject anchor_;  // answers after the source has gone are dropped
};

// The source; the empty one unless start-up puts the store's in place.
extern const ComputedProvider<std::shared_ptr<TwoStepResetNoticeSource>> twoStepResetNoticeSourceProvider;
// The source's current notice, again whenever the source notifies.
extern const ComputedProvider<std::optional<TwoStepResetNotice>> twoStepResetNoticeProvider;
// The clock that expiry is judged by.
extern const ComputedProvider<std::shared_ptr<Clock>> twoStepResetNowProvider;
// The shown key of the last notice the shell showed in this run.
extern const SettableProvider<std::optional<QString>> twoStepResetShownKeyProvider;
// Keeps the source following the signed-in user while it is listened to.
extern const ComputedProvider<bool> twoStepResetNoticeUidSyncProvider;

// Starts the uid sync; it runs while the subscription is kept.
[[nodiscard]] StateSubscription startTwoStepResetNoticeSync(StateContainer& container);

}  // namespace pv
