// The management card of a document's capture partition: its header, the
// banners of an unfinished approval or revoke with their finish actions,
// the share block, the devices asking to join, the approved devices and
// those holding a grant off the approved list, and "Add a capture device",
// which prepares and opens the approval wizard. Every step after a wait
// goes on only while the card is shown; crash reports go out regardless.
// UI thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/blobs/capturer_device_code.h"
#include "ui/cloud/capture/capture_card_parts.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class JoinRequestList;

class CapturerManagementSection final : public QWidget {
 public:
  struct State {
    bool preparing = false;
    std::optional<QString> error;
    bool finishingRevoke = false;
    bool finishingAdd = false;
  };
  // `container` must outlive the card.
  CapturerManagementSection(StateContainer& container, CapturePartitionKey key, QWidget* parent = nullptr);

  [[nodiscard]] const State& state() const noexcept { return state_; }
  [[nodiscard]] const CapturePartitionKey& key() const noexcept { return key_; }

  // "Add a capture device" without a candidate, a tapped join request with one.
  void resolveAndShowApproval(const std::optional<CapturerDeviceCode>& initialCandidate = std::nullopt);
  void finishAdding(const PendingCaptureRotation& pending);
  void finishRevoking(const PendingCaptureRotation& pending);

 private:
  void applyBanner();
  void applyRequests();
  void applyDevices();
  [[nodiscard]] QWidget* makeBanner(bool revoke);
  void dismissRequest(const QString& requestId);
  void refreshActions();
  void failureSnackBar(const QString& message);
  // The snack bars of a finished approval or revoke.
  void tellDone(const QString& prefix, qsizetype alsoRevoked, bool offeredAgain);

  StateContainer& container_;
  CapturePartitionKey key_;
  State state_;
  StateSubscription pendingWatch_;
  StateSubscription requestsWatch_;
  StateSubscription devicesWatch_;
  std::shared_ptr<const PendingCaptureRotation> pending_;
  std::optional<ShapeSlot> banner_;
  std::optional<ShapeSlot> requests_;
  QPointer<JoinRequestList> requestList_;
  std::optional<ShapeSlot> devices_;
  QPushButton* add_;
  QLabel* error_;
};

}  // namespace pv
