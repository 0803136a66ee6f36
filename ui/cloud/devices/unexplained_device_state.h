// What the unexplained device notices are drawn from: the trust report of
// the account's active devices, the acknowledgements ("This was me") kept
// per user in the machine-wide preferences, the "Not now" dismissals of this
// application run, and the pure rules that turn them into notices. UI
// thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/device_trust_walker.h"

namespace pv {

template <class T>
class FutureProvider;
class PlatformPreferences;

inline constexpr char kUnexplainedDeviceAckPrefix[] = "loftdesk.unexplained_device_ack.";

// The devices a user said were their own doing.
class UnexplainedDeviceAckStore {
 public:
  virtual ~UnexplainedDeviceAckStore() = default;
  // Empty when nothing is kept or the store fails.
  [[nodiscard]] virtual QFuture<std::set<QString>> read(const QString& userUid) const = 0;
  // A failure is swallowed: the acknowledgement is then not kept.
  [[nodiscard]] virtual QFuture<void> add(const QString& userUid, const QString& deviceId) const = 0;
};

// One string list per user under kUnexplainedDeviceAckPrefix + the uid,
// sorted ascending.
class SharedPreferencesAckStore final : public UnexplainedDeviceAckStore {
 public:
  explicit SharedPreferencesAckStore(std::shared_ptr<PlatformPreferences> preferences);
  [[nodiscard]] QFuture<std::set<QString>> read(const QString& userUid) const override;
  [[nodiscard]] QFuture<void> add(const QString& userUid, const QString& deviceId) const override;

 private:
  std::shared_ptr<PlatformPreferences> preferences_;
};

// A replacement of the trust walk, given the user uid; none: the walker over
// this computer's account key and trusted devices.
using DeviceTrustReportRead = std::function<QFuture<std::shared_ptr<const DeviceTrustReport>>(const QString& userUid)>;
extern const ComputedProvider<DeviceTrustReportRead> deviceTrustReportReadOverrideProvider;

// Keyed by the user uid: null without the account key, for a key version
// other than 1 and when a read of the walk fails. Dropped when unwatched.
extern const Family<QString, FutureProvider<std::shared_ptr<const DeviceTrustReport>>> deviceTrustReportProvider;
extern const ComputedProvider<std::shared_ptr<const UnexplainedDeviceAckStore>> unexplainedDeviceAckStoreProvider;
extern const Family<QString, FutureProvider<std::set<QString>>> unexplainedDeviceAcknowledgedProvider;
// The device ids dismissed with "Not now" in this run, whoever is signed in.
extern const SettableProvider<std::set<QString>> unexplainedDeviceNotNowProvider;

// Has whatever watches them read the report, and the acknowledged set, of
// the user again.
void refreshDeviceTrustReport(StateContainer& container, const QString& userUid);
void refreshUnexplainedDeviceAcknowledged(StateContainer& container, const QString& userUid);

// "This was me": kept for the user, then the acknowledged set read again.
void acknowledgeUnexplainedDevice(StateContainer& container, const QString& userUid, const QString& deviceId);
// "Not now": hidden until the application quits.
void dismissUnexplainedDeviceForNow(StateContainer& container, const QString& deviceId);

// The cleaned self-reported name, else the cleaned model, else "a device".
[[nodiscard]] QString unexplainedDeviceName(const DeviceEnrollmentRecord& record);
// The name in double quotes, " (…", the last six characters of the id, ")".
[[nodiscard]] QString unexplainedDeviceLabel(const DeviceEnrollmentRecord& record);

enum class UnexplainedNoticeAction { reviewDevices, check, remove, signOutEverywhere, thisWasMe, notNow };
enum class UnexplainedNoticeButtonStyle { text, tonal, outlined };

struct UnexplainedNoticeButton {
  UnexplainedNoticeAction action = UnexplainedNoticeAction::check;
  UnexplainedNoticeButtonStyle style = UnexplainedNoticeButtonStyle::text;
  QString key;
  QString text;
  // The device to check, or the device the notice is about.
  QString deviceId;
  std::optional<DeviceEnrollmentRecord> record;  // for remove and sign out everywhere
  friend bool operator==(const UnexplainedNoticeButton&, const UnexplainedNoticeButton&) = default;
};

struct UnexplainedNoticeSpan {
  QString text;
  bool bold = false;
  friend bool operator==(const UnexplainedNoticeSpan&, const UnexplainedNoticeSpan&) = default;
};

struct UnexplainedNotice {
  QString key;
  QList<UnexplainedNoticeSpan> spans;
  QList<UnexplainedNoticeButton> buttons;
  [[nodiscard]] QString text() const;
  friend bool operator==(const UnexplainedNotice&, const UnexplainedNotice&) = default;
};

struct UnexplainedNoticeInputs {
  const DeviceTrustReport* report = nullptr;
  std::set<QString> acknowledged;
  std::set<QString> notNow;
  QString shortName;
  bool removalBlocked = true;
};

// The notices in the order shown: the overflow notice, then one per
// finding that is not checked here, each kind keyed and de-duplicated by
// its device. Empty without a report.
[[nodiscard]] QList<UnexplainedNotice> unexplainedDeviceNotices(const UnexplainedNoticeInputs& inputs);

// The notice area's greatest height: 35 % of the window's, kept within 160
// to 360 pixels.
[[nodiscard]] int unexplainedNoticeAreaMaxHeight(int windowHeight);

}  // namespace pv
