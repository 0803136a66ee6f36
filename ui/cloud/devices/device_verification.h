// Verifying another device of the ring out of band: the verify dialog, the
// call that opens it and the devices page's listener that opens it when
// another screen asks for a device to be verified. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <memory>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "ui/cloud/devices/device_approvals.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

template <class T>
class FutureProvider;
class ScanChoiceBlock;

extern const FutureProvider<bool> verifyApproverCameraAvailableProvider;
// Replaces the scanning step of the verify dialog when set.
extern const SettableProvider<ApproveDialogScanner> verifyApproverScanQrCodeOverrideProvider;

class VerifyDeviceDialog final : public QDialog {
 public:
  VerifyDeviceDialog(StateContainer& container, QString userUid, DeviceEnrollmentRecord record,
                     QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] bool verified() const noexcept { return !success_.isEmpty(); }
  [[nodiscard]] bool canVerify() const { return !busy_ && !typed_.trimmed().isEmpty(); }
  void verify();
  void scanCode();

 private:
  void build();
  // Shows the typing or the verified page, brought up to date.
  void apply();
  void refreshActions();

  StateContainer& container_;
  QString userUid_;
  DeviceEnrollmentRecord record_;
  QString typed_;
  bool busy_ = false;
  QString error_;
  QString success_;
  StateSubscription cameraWatch_;
  QVBoxLayout* column_;
  // Built once.
  QWidget* typing_ = nullptr;
  QWidget* verified_ = nullptr;
  ScanChoiceBlock* scan_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* errorLine_ = nullptr;
  QLabel* successLine_ = nullptr;
  QPushButton* verify_ = nullptr;
};

// Opens the verify dialog over `over`'s window; finishes when it closes.
QFuture<void> showVerifyDeviceDialog(StateContainer& container, QWidget* over, const DeviceEnrollmentRecord& record,
                                     const QString& userUid);

// Draws nothing; takes each verify request while shown, switching the
// page's tabs to Other devices and opening the dialog for an active device.
[[nodiscard]] QWidget* verifyRequestListener(StateContainer& container, const QString& userUid, QWidget* parent);

}  // namespace pv
