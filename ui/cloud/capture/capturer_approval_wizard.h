// The full page on which the owner approves one capture device for a
// document's capture partition: the device's code pasted, scanned or handed
// over by a join request, the code words it shows typed to compare, a name
// given, then the approval through the grant service with the rotation the
// opener hands over; on success the partition handoff code. Every failure
// is told on the page; nothing reaches the opener. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>
#include <QValidator>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/auth/scan/scan_result.h"
#include "cloud/blobs/capturer_device_code.h"
#include "cloud/blobs/capturer_grant_service.h"
#include "cloud/flows/capture/capturer_approval_flow.h"
#include "ui/cloud/capture/capture_section.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

template <class T>
class FutureProvider;

class InlineFailure;
class Sodium;
class VerticalStepper;

// Whether this computer can scan a code; read once.
extern const FutureProvider<bool> capturerApprovalCameraAvailableProvider;
// Replaces the scanning step when set.
using CapturerApprovalScanner = std::function<QFuture<ScanResult>(QWidget* over, const QString& warning)>;
extern const SettableProvider<CapturerApprovalScanner> capturerApprovalScanQrCodeOverrideProvider;

// The device name field's rule while typing: a text with a lone surrogate
// is refused, dropped characters go and the text is cut at 40 code units.
class CaptureDeviceLabelFormatter final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

struct CapturerApprovalWizardInputs {
  QString documentUid;
  QString partitionId;
  QString deviceId;
  CaptureKeyRotation rotate;
  std::optional<CapturerDeviceCode> initialCandidate;
};

class CapturerApprovalWizardPage final : public QDialog {
 public:
  // `container` must outlive the page.
  CapturerApprovalWizardPage(StateContainer& container, CapturerApprovalWizardInputs inputs,
                             QWidget* parent = nullptr);
  ~CapturerApprovalWizardPage() override;

  [[nodiscard]] int step() const noexcept { return step_; }
  [[nodiscard]] bool approving() const noexcept { return approving_; }
  [[nodiscard]] bool approved() const noexcept { return approved_; }
  [[nodiscard]] const std::optional<CapturerDeviceCode>& candidate() const noexcept { return candidate_; }
  [[nodiscard]] const std::optional<QString>& banner() const noexcept { return banner_; }

  // "Next" or "Approve", "Back" and "Scan the code".
  void next();
  void back();
  void scan();

 private:
  void setCandidate(std::optional<CapturerDeviceCode> code);
  void sodiumChanged();
  void leaveCompareStep(const QString& userUid);
  void confirm(const QString& userUid);
  void told(const CapturerApprovalOutcome& outcome, const CapturerApprovalAsk& ask);
  void refresh();
  void applyFloor();
  void placeControls();
  [[nodiscard]] QWidget* buildCodeEntry();
  [[nodiscard]] QWidget* buildCompare();
  [[nodiscard]] QWidget* buildName();
  [[nodiscard]] QWidget* buildApproved();

  StateContainer& container_;
  CapturerApprovalWizardInputs inputs_;
  std::optional<QString> userUid_;
  std::shared_ptr<const Sodium> sodium_;
  std::optional<QString> sodiumError_;
  bool camera_ = false;
  int step_ = 1;
  bool approving_ = false;
  bool approved_ = false;
  std::optional<CapturerDeviceCode> candidate_;
  std::optional<QString> candidateWords_;
  std::optional<QString> banner_;
  std::optional<QString> nameError_;
  std::optional<QString> nameFilledFor_;
  std::optional<QString> handoff_;

  StateSubscription uidWatch_;
  StateSubscription sodiumWatch_;
  StateSubscription cameraWatch_;
  StateSubscription floorWatch_;
  QWidget* body_;
  QLabel* bannerLine_;
  VerticalStepper* stepper_;
  QWidget* views_[4] = {};
  QVBoxLayout* viewColumns_[4] = {};
  QWidget* cryptoLine_ = nullptr;
  QWidget* cameraBlock_;
  QLineEdit* pasted_;
  InlineFailure* pastedError_;
  QWidget* compare_;
  QLineEdit* typed_;
  std::optional<DocumentsFloorSlot> floorLine_;
  std::function<QFuture<void>(const QString&)> floorClear_;
  QWidget* nameView_;
  QLabel* nameBody_;
  QLabel* nameWords_;
  QLineEdit* name_;
  InlineFailure* nameErrorLine_;
  QLabel* handoffIntro_;
  QLabel* handoffCode_;
  QWidget* controls_;
  QPushButton* next_;
  QPushButton* back_;
  QLabel* waiting_;
};

// Opens the page over `over`'s window; finishes when it has closed.
[[nodiscard]] QFuture<void> showCapturerApprovalWizard(QWidget* over, StateContainer& container,
                                                       CapturerApprovalWizardInputs inputs);

}  // namespace pv
