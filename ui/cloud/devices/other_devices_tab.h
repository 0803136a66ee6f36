// The Other devices tab of the Cloud Devices page, and the blocks the
// devices screens share: the enrolled line, the rename button and dialog,
// and the dictation mic button with its host channel. UI thread only.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/this_device_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

class InlineFailure;
class ReportedErrors;
class LoftdeskDateFormat;

// "Enrolled " + the local date in the short format + the time of day with
// milliseconds.
[[nodiscard]] QString enrolledLine(const LoftdeskDateFormat& format, const DeviceEnrollmentRecord& record);

// "startDictation" on the host's dictation channel: the host's boolean;
// false without a host or an answer, and for any failure.
[[nodiscard]] QFuture<bool> startDictation(StateContainer& container);

// A microphone button that starts dictation into `field`; shows "Dictation
// did not start." below it after a press that did not start it.
class DictationMicButton final : public QWidget {
 public:
  DictationMicButton(StateContainer& container, QWidget* field, QWidget* parent = nullptr);
  [[nodiscard]] bool didNotStart() const noexcept { return didNotStart_; }

 private:
  void start();
  StateContainer& container_;
  QWidget* field_;
  QLabel* note_;
  bool didNotStart_ = false;
};

// A row of `field` and its dictation mic button, `spacing` apart.
[[nodiscard]] QWidget* fieldWithDictation(StateContainer& container, QLineEdit* field, int spacing, QWidget* parent);

class RenameDeviceDialog final : public QDialog {
 public:
  RenameDeviceDialog(StateContainer& container, QString userUid, DeviceEnrollmentRecord record,
                     const std::optional<QString>& prompt, QWidget* parent = nullptr);
  // The typed name cleaned, none when nothing is left.
  [[nodiscard]] std::optional<QString> newName() const;
  [[nodiscard]] bool canSave() const;
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // Closes unanswered, except while a rename runs.
  void reject() override;

 private:
  void save();
  void refresh();

  StateContainer& container_;
  QString userUid_;
  DeviceEnrollmentRecord record_;
  QString current_;
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* save_;
  InlineFailure* failure_;
  bool busy_ = false;
};

// Opens the rename dialog (a click outside does not close it); true when the
// device was renamed.
[[nodiscard]] QFuture<bool> showRenameDeviceDialog(StateContainer& container, QWidget* over, const QString& userUid,
                                                   const DeviceEnrollmentRecord& record,
                                                   const std::optional<QString>& prompt = std::nullopt);

// The edit button of a device row, keyed "rename-device-" + device id.
[[nodiscard]] QWidget* renameDeviceButton(StateContainer& container, const QString& userUid,
                                          const DeviceEnrollmentRecord& record, QWidget* parent);

// The card listing the other active devices.
// What an active device's row shows: its record, whether this computer
// verified it (none until known), whether this computer's own ring status
// is "active", and the removal eligibility once known.
struct ActiveDeviceRowState {
  DeviceEnrollmentRecord record;
  std::optional<bool> verified;
  bool ownActive = false;
  std::optional<RemoveDeviceEligibility> eligibility;
  friend bool operator==(const ActiveDeviceRowState&, const ActiveDeviceRowState&) = default;
};

class ActiveDevicesCard final : public QFrame {
 public:
  ActiveDevicesCard(StateContainer& container, QString userUid, QWidget* parent = nullptr);

 private:
  void build();
  // A row is made anew only when its own state changed.
  void apply();
  StateContainer& container_;
  QString userUid_;
  std::optional<QString> listenedFor_;
  StateSubscription listWatch_;
  StateSubscription eligibilityWatch_;
  StateSubscription trustedWatch_;
  StateSubscription ownWatch_;
  QVBoxLayout* column_;
  std::shared_ptr<ReportedErrors> reported_;
  QWidget* body_ = nullptr;
  FailedValueLine* failed_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  std::unique_ptr<KeyedRows<ActiveDeviceRowState>> rows_;
};

[[nodiscard]] QWidget* otherDevicesTab(StateContainer& container, const QString& userUid, QWidget* parent);

}  // namespace pv
