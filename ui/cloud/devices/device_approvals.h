// The Approvals tab of the Cloud Devices page and its approve dialog, with
// the blocks a newly approved computer shows: the approved-by sentence and
// the documents floor line. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "cloud/flows/devices/device_flow_state.h"
#include "cloud/auth/scan/scan_result.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "ui/cloud/devices/this_device_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

class FailedValueLine;
class InlineFailure;
class ReportedErrors;
class ScanChoiceBlock;
class SecretBytes;

inline constexpr char16_t kApprovalUnverifiedNote[] = u"As reported by the device — not verified yet";
inline constexpr char16_t kApprovalNotServedLine[] =
    u"This computer can't approve devices until its sync setup matches your account's.";

// The ring's pending devices of the user uid, this device left out, from
// the ring's listing: it follows every change the other lists follow.
extern const Family<QString, FutureProvider<std::vector<DeviceEnrollmentRecord>>> pendingDevicesProvider;

struct HeldKeyServedKey {
  QString userUid;
  std::int64_t version = 0;
  friend bool operator==(const HeldKeyServedKey&, const HeldKeyServedKey&) = default;
};
// Whether the account key held here is the one the cloud serves for the
// version; false when none is held.
extern const Family<HeldKeyServedKey, FutureProvider<bool>> heldKeyServedProvider;

extern const FutureProvider<bool> approveDialogCameraAvailableProvider;

// Replaces the scanning step of the approve dialog when set.
using ApproveDialogScanner = std::function<QFuture<ScanResult>(QWidget* over, const QString& warning)>;
extern const SettableProvider<ApproveDialogScanner> approveDialogScanQrCodeOverrideProvider;

// The picker label of the active device that approved this computer, or
// none; none for any failure.
extern const Family<QString, FutureProvider<std::optional<QString>>> approvalOnRecordProvider;

// Has the ring, and with it the pending list, of the user read again.
void refreshPendingDevices(StateContainer& container, const QString& userUid);

// The dialog's line for an approval's result; `deviceName` as the ring shows it.
[[nodiscard]] QString approvalResultLine(DeviceApprovalResult result, const QString& deviceName);

// The fingerprint words of a scanned text: only a first-version enrolment
// code and a fingerprint code give them.
[[nodiscard]] std::optional<QString> scannedApprovalWords(const QString& scanned);

// The words of the documents floor line; none for a forged floor, which is
// shown as its continue prompt.
struct RingFloorWords {
  QString text;
  bool alarm = false;
};
[[nodiscard]] std::optional<RingFloorWords> ringDocumentsFloorWords(const DocumentsFloorDisplayState& floor);

// The documents floor line of the user, following the one floor value; a
// forged floor's confirmed clear forgets the signer and has it read again.
[[nodiscard]] QWidget* ringDocumentsFloorLine(StateContainer& container, const QString& userUid,
                                              const QString& errorContext, QWidget* parent);

// "… approved this computer. Type the three values shown on it to finish."
[[nodiscard]] QString approvedBySentenceText(const std::optional<QString>& approverLabel);
[[nodiscard]] QWidget* approvedBySentence(StateContainer& container, const QString& userUid, QWidget* parent);

class ApproveDeviceDialog final : public QDialog {
 public:
  ApproveDeviceDialog(StateContainer& container, QString userUid, DeviceEnrollmentRecord record,
                      QWidget* parent = nullptr);
  ~ApproveDeviceDialog() override;

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const std::optional<DeviceApprovalResult>& result() const noexcept { return result_; }
  [[nodiscard]] bool canConfirm() const;
  void confirm();
  void scanCode();

 private:
  void build();
  void buildApproved();
  // Shows the typing or the approved page, brought up to date.
  void apply();
  void applyTyping(const std::optional<HeldAccountKey>& held);
  void applyApproved(const std::optional<HeldAccountKey>& held);
  void refreshActions();
  [[nodiscard]] std::optional<HeldAccountKey> heldKey() const;
  [[nodiscard]] std::optional<bool> served() const;

  StateContainer& container_;
  QString userUid_;
  DeviceEnrollmentRecord record_;
  QString typed_;
  bool busy_ = false;
  std::optional<DeviceApprovalResult> result_;
  QString scanErrorText_;
  QString failureText_;
  std::optional<std::int64_t> servedFor_;
  std::vector<StateSubscription> watches_;
  StateSubscription servedWatch_;
  std::shared_ptr<ReportedErrors> reported_;
  QVBoxLayout* column_ = nullptr;
  // The typing page, built once.
  QWidget* typing_ = nullptr;
  QVBoxLayout* typingColumn_ = nullptr;
  QLabel* warning_ = nullptr;
  ScanChoiceBlock* scan_ = nullptr;
  QLabel* scanError_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* escrowPrompt_ = nullptr;
  QWidget* escrow_ = nullptr;
  std::optional<QString> escrowShown_;
  QLabel* notServed_ = nullptr;
  QLabel* resultLine_ = nullptr;
  InlineFailure* failure_ = nullptr;
  QPushButton* confirm_ = nullptr;
  // The approved page, built when the approval succeeds.
  QWidget* approved_ = nullptr;
  QVBoxLayout* approvedColumn_ = nullptr;
  QLabel* next_ = nullptr;
  FailedValueLine* wordsFailed_ = nullptr;
  QWidget* wordsLoading_ = nullptr;
  QWidget* words_ = nullptr;
  std::optional<QString> wordsShown_;
  QLabel* approvedEscrowLabel_ = nullptr;
  QWidget* approvedEscrow_ = nullptr;
  std::optional<QString> approvedEscrowShown_;
};

// Opens the approve dialog over `over`'s window; a click outside closes it.
void showApproveDialog(StateContainer& container, QWidget* over, const QString& userUid,
                       const DeviceEnrollmentRecord& record);

// Fills the widget, found by its object name, with a soft tint of the
// error colour on rounded corners.
void tintAsErrorContainer(QWidget& widget);

[[nodiscard]] QWidget* approvalsTab(StateContainer& container, const QString& userUid, QWidget* parent);

}  // namespace pv
