// The This device tab of the Cloud Devices page: the card that shows where
// this computer stands in the account's ring and leads through each step
// (make it discoverable, wait for approval, finish, set up), its codes and
// QR code, the escrow alarm, the fresh start of a removed device, and the
// note on whether it may remove other devices. UI thread only.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/cloud/devices/this_device_state.h"

class QVBoxLayout;

namespace pv {

class CrashReporter;
class ReportedErrors;
class ThisDeviceBody;
struct ThisDeviceBodyValues;

class ThisDeviceCard final : public QFrame {
 public:
  ThisDeviceCard(StateContainer& container, QString userUid, std::function<void(ThisDeviceCardState)> onStateChanged,
                 QWidget* parent = nullptr);

  [[nodiscard]] ThisDeviceCardState state() const;
  [[nodiscard]] const ThisDeviceCardFields& fields() const noexcept { return fields_; }
  [[nodiscard]] const QString& errorText() const noexcept { return errorText_; }
  [[nodiscard]] bool busy() const noexcept { return registering_ || checking_ || settingUpAgain_; }

 private:
  void apply();
  void retryStatus();
  [[nodiscard]] ThisDeviceBodyValues values() const;
  void loadStatus();
  void enroll();
  void offerRenameIfNameTaken(const QString& deviceId);
  void checkForApproval();
  void setUpAgain();
  void fail(const std::exception_ptr& error, const char* context);
  [[nodiscard]] HeldKeyRead heldRead() const;
  [[nodiscard]] std::optional<QString> deviceId() const;
  [[nodiscard]] QString thisLabel(bool withModel) const;
  [[nodiscard]] ThisDeviceEscrowView escrowView() const;

  StateContainer& container_;
  QString userUid_;
  std::function<void(ThisDeviceCardState)> onStateChanged_;
  std::shared_ptr<CrashReporter> reporter_;
  std::shared_ptr<ReportedErrors> reported_;
  std::vector<StateSubscription> watches_;
  QVBoxLayout* column_;
  ThisDeviceBody* body_ = nullptr;
  std::optional<ThisDeviceCardState> builtFor_;

  ThisDeviceCardFields fields_;
  std::exception_ptr statusError_;
  int statusLoads_ = 0;
  bool registering_ = false;
  bool checking_ = false;
  bool settingUpAgain_ = false;
  bool codesOpen_ = false;
  QString errorText_;
  std::optional<ThisDeviceCardState> lastReported_;
};

class ThisDeviceTab final : public QWidget {
 public:
  ThisDeviceTab(StateContainer& container, QString userUid, QWidget* parent = nullptr);
  [[nodiscard]] ThisDeviceCard* card() const noexcept { return card_; }
  [[nodiscard]] std::optional<ThisDeviceCardState> reported() const noexcept { return reported_; }

 private:
  void placeNote();
  StateContainer& container_;
  QString userUid_;
  ThisDeviceCard* card_;
  QVBoxLayout* column_;
  QWidget* note_ = nullptr;
  StateSubscription noteWatch_;
  std::optional<ThisDeviceCardState> reported_;
};

}  // namespace pv
