// The claim section of a computer that another device approved: the user
// types or scans the approver's device words, its cloud-escrow code and the
// documents floor, and only when all match is the delivered account key
// opened and stored. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/auth/scan/scan_result.h"
#include "cloud/flows/devices/claim_account_key_flow.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "ui/cloud/devices/device_approvals.h"
#include "ui/cloud/parts/code_entry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

template <class T>
class FutureProvider;
class FailedValueLine;
class ReportedErrors;

extern const FutureProvider<bool> claimAccountKeyCameraAvailableProvider;
// Replaces the scanning step of the claim section when set.
extern const SettableProvider<ApproveDialogScanner> claimAccountKeyScanQrCodeOverrideProvider;

// The whole number a floor field holds; none for anything else or a
// negative one.
[[nodiscard]] std::optional<std::int64_t> claimFloorNumber(const QString& typed);

// What a scanned text gives the claim's fields: the three values, or the
// line that refuses it.
struct ClaimScanFill {
  QString escrowCode;
  QString floor;
  QString words;
};
struct ClaimScanRead {
  std::optional<ClaimScanFill> fill;
  QString error;
};
[[nodiscard]] ClaimScanRead readClaimScan(const QString& scanned);

// The line of a claim's outcome; empty for a success.
[[nodiscard]] QString claimOutcomeLine(const ClaimAccountKeyOutcome& outcome);

class ClaimAccountKeySection final : public QWidget {
 public:
  ClaimAccountKeySection(StateContainer& container, QString userUid, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const QString& errorText() const noexcept { return errorText_; }
  [[nodiscard]] const QString& successText() const noexcept { return successText_; }
  [[nodiscard]] const std::optional<QString>& approverDeviceId() const noexcept { return approverDeviceId_; }
  void claim();
  void scanCode();

 private:
  void build();
  // Brings every part up to date with the watched values and the state.
  void apply();
  void applyPicker();
  void listenForRing();
  void finish(const QString& error);

  StateContainer& container_;
  QString userUid_;
  std::optional<QString> approverDeviceId_;
  bool busy_ = false;
  QString errorText_;
  QString successText_;
  std::optional<QString> listenedFor_;
  std::vector<StateSubscription> watches_;
  StateSubscription ringWatch_;
  std::shared_ptr<ReportedErrors> reported_;
  // Built once; apply() shows, fills and enables them.
  QWidget* loading_ = nullptr;
  FailedValueLine* heldFailed_ = nullptr;
  QLabel* heldSuccess_ = nullptr;
  QWidget* form_ = nullptr;
  ScanChoiceBlock* scan_ = nullptr;
  FailedValueLine* pickerFailed_ = nullptr;
  QWidget* picker_ = nullptr;
  QComboBox* approvers_ = nullptr;
  std::vector<DeviceEnrollmentRecord> listed_;
  QLineEdit* words_ = nullptr;
  QLineEdit* escrowCode_ = nullptr;
  QLineEdit* floor_ = nullptr;
  QPushButton* verify_ = nullptr;
  QLabel* success_ = nullptr;
  QLabel* error_ = nullptr;
};

[[nodiscard]] QWidget* claimAccountKeySection(StateContainer& container, const QString& userUid, QWidget* parent);

}  // namespace pv
