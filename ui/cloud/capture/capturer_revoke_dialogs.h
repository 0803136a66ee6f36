// The dialogs that take a capture device's access away: revoking one on the
// approved list (an escrow-first key rotation, retried once at once after a
// grant conflict) and removing one that holds a grant off the list. Neither
// closes while it works (Cancel, Escape and the window's close are
// refused); the work is the state container's and finishes after a close.
// UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/flows/capture/capturer_revoke_flow.h"

class QLabel;
class QPushButton;

namespace pv {

class RevokeCapturerDialog final : public QDialog {
 public:
  // `shownName` is the row's title; the device by its grantee uid and
  // capture device id.
  RevokeCapturerDialog(StateContainer& container, CapturePartitionKey key, QString shownName, QString granteeUid,
                       QString captureDeviceId, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }
  void confirm();
  void reject() override;

 private:
  void refresh();
  [[nodiscard]] std::optional<QString> wordsOf(const CapturerRevokeOutcome& outcome) const;

  StateContainer& container_;
  CapturePartitionKey key_;
  QString shownName_;
  QString granteeUid_;
  QString captureDeviceId_;
  bool busy_ = false;
  std::optional<QString> error_;
  QLabel* errorLine_;
  QPushButton* cancel_;
  QPushButton* revoke_;
};

class RemoveUnlistedDialog final : public QDialog {
 public:
  RemoveUnlistedDialog(StateContainer& container, CapturePartitionKey key, UnlistedCapturer device,
                       QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }
  void confirm();
  void reject() override;

 private:
  void refresh();

  StateContainer& container_;
  CapturePartitionKey key_;
  UnlistedCapturer device_;
  bool busy_ = false;
  std::optional<QString> error_;
  QLabel* errorLine_;
  QPushButton* cancel_;
  QPushButton* remove_;
};

// Each opens its dialog over `over`'s window and finishes once it closed.
[[nodiscard]] QFuture<void> showRevokeCapturerDialog(QWidget* over, StateContainer& container,
                                                     const CapturePartitionKey& key, const QString& shownName,
                                                     const QString& granteeUid, const QString& captureDeviceId);
[[nodiscard]] QFuture<void> showRemoveUnlistedDialog(QWidget* over, StateContainer& container,
                                                     const CapturePartitionKey& key, const UnlistedCapturer& device);

}  // namespace pv
