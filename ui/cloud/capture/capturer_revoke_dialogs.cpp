#include "ui/cloud/capture/capturer_revoke_dialogs.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <type_traits>
#include <utility>
#include <variant>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_device_list_words.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QPushButton* destructiveButton(const QString& text, const char* name, QWidget* parent) {
  QPushButton* button = dialogActionButton(text, name, parent, true);
  button->setProperty("destructive", true);
  return button;
}

QLabel* errorText(const char* name, QWidget* parent) {
  QLabel* line = smallLine(QString(), name, parent);
  line->setForegroundRole(QPalette::BrightText);
  line->setContentsMargins(0, 4, 0, 0);
  line->hide();
  return line;
}

void showError(QLabel* line, const std::optional<QString>& error) {
  line->setText(error.value_or(QString()));
  line->setVisible(error.has_value());
}

}  // namespace

// The revoke dialog.

RevokeCapturerDialog::RevokeCapturerDialog(StateContainer& container, CapturePartitionKey key, QString shownName,
                                           QString granteeUid, QString captureDeviceId, QWidget* parent)
    : QDialog(parent),
      container_(container),
      key_(std::move(key)),
      shownName_(std::move(shownName)),
      granteeUid_(std::move(granteeUid)),
      captureDeviceId_(std::move(captureDeviceId)) {
  setObjectName(u"revoke-capturer-dialog"_s);
  const QString title = u"Revoke this capture device?"_s;
  setWindowTitle(title);
  QVBoxLayout* column = fixedWidthColumn(*this, 420);
  column->addWidget(dialogTitle(title, "revoke-dialog-title", this));
  column->addWidget(bodyLine(u"This device will no longer be able to add new captures to this document. Captures it "
                             u"already sent are not deleted."_s,
                             "revoke-dialog-text", this));
  errorLine_ = errorText("revoke-dialog-error", this);
  column->addWidget(errorLine_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = dialogTextButton(u"Cancel"_s, "revoke-dialog-cancel", this);
  revoke_ = destructiveButton(u"Revoke"_s, "revoke-dialog-confirm", this);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(revoke_, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(cancel_);
  buttons->addWidget(revoke_);
  column->addLayout(buttons);
  refresh();
}

void RevokeCapturerDialog::reject() {
  if (busy_) return;
  QDialog::reject();
}

void RevokeCapturerDialog::refresh() {
  showError(errorLine_, error_);
  cancel_->setEnabled(!busy_);
  revoke_->setEnabled(!busy_);
  revoke_->setText(busy_ ? u"Revoking…"_s : u"Revoke"_s);
}

void RevokeCapturerDialog::confirm() {
  if (busy_) return;
  busy_ = true;
  error_.reset();
  refresh();
  QPointer<RevokeCapturerDialog> self(this);
  QPointer<QWidget> under(parentWidget());
  whenFinished(revokeCapturer(container_, key_, granteeUid_, captureDeviceId_, [self] { return !self.isNull(); }),
               [self, under](const QFuture<CapturerRevokeOutcome>& done) {
                 RevokeCapturerDialog* const dialog = self.data();
                 if (dialog == nullptr || !holdsValue(done)) return;
                 dialog->busy_ = false;
                 const CapturerRevokeOutcome outcome = done.result();
                 if (const auto* revoked = std::get_if<CapturerRevokeDone>(&outcome)) {
                   dialog->accept();
                   if (SnackBarHost* host = under ? nearestSnackBarHost(under) : nullptr) {
                     if (revoked->alsoRevoked > 0) {
                       (void)showFailureSnackBarOnce(*host,
                                                     capturerAlsoRevokedCopy(u"Revoked."_s, revoked->alsoRevoked));
                     }
                     if (revoked->offeredAgain) (void)showFailureSnackBarOnce(*host, capturerOfferedAgainCopy());
                   }
                 } else {
                   dialog->error_ = dialog->wordsOf(outcome);
                 }
                 dialog->refresh();
               });
}

std::optional<QString> RevokeCapturerDialog::wordsOf(const CapturerRevokeOutcome& outcome) const {
  return std::visit(
      [this](const auto& told) -> std::optional<QString> {
        using T = std::decay_t<decltype(told)>;
        if constexpr (std::is_same_v<T, CapturerRevokeBusy>) {
          return u"Another key rotation is already in progress for this document — try again in a moment."_s;
        } else if constexpr (std::is_same_v<T, CapturerRevokeDiagnosedWords>) {
          return told.words;
        } else if constexpr (std::is_same_v<T, CapturerRevokeLostResumable>) {
          return u"The new key could not be confirmed saved, but nothing is lost: "_s + shownName_ +
                 u" still captures under its CURRENT key. Use \"Finish revoking\" on the capture-devices card to "
                 u"complete it."_s;
        } else if constexpr (std::is_same_v<T, CapturerRevokeFinishOtherFirst>) {
          return finishRevokingFirstMessage(told.pending);
        } else if constexpr (std::is_same_v<T, CapturerRevokeGrantConflictRetry>) {
          return u"The key was saved, but another change affected this capturer at the same time. Refresh the list "
                 u"to see its current state."_s;
        } else if constexpr (std::is_same_v<T, CapturerRevokeRejected>) {
          return told.reason;
        } else if constexpr (std::is_same_v<T, CapturerRevokeHeadListMissing>) {
          return u"Shared capture for this document was set up before capture devices could be checked, so its "
                 u"devices cannot be changed. Contact support."_s;
        } else if constexpr (std::is_same_v<T, CapturerRevokeHeadListUnverifiable>) {
          return u"This computer can't check this document's list of capture devices, so it will not change it. "
                 u"Try another computer on your account."_s;
        } else if constexpr (std::is_same_v<T, CaptureFlowFailed>) {
          return u"Could not revoke: "_s + captureErrorText(told.error);
        } else {
          return std::nullopt;
        }
      },
      outcome);
}

// The remove dialog.

RemoveUnlistedDialog::RemoveUnlistedDialog(StateContainer& container, CapturePartitionKey key,
                                           UnlistedCapturer device, QWidget* parent)
    : QDialog(parent), container_(container), key_(std::move(key)), device_(std::move(device)) {
  setObjectName(u"remove-unlisted-dialog"_s);
  const QString title = u"Remove this device?"_s;
  setWindowTitle(title);
  QVBoxLayout* column = fixedWidthColumn(*this, 420);
  column->addWidget(dialogTitle(title, "remove-dialog-title", this));
  QLabel* name = bodyLine(unlistedCapturerTitle(device_.entry), "remove-dialog-name", this);
  QFont strong = name->font();
  strong.setBold(true);
  name->setFont(strong);
  column->addWidget(name);
  column->addWidget(bodyLine(u"It isn't on your approved list, so it holds no current capture key. Removing it stops "
                             u"it sending captures to this document."_s,
                             "remove-dialog-text", this));
  errorLine_ = errorText("remove-dialog-error", this);
  column->addWidget(errorLine_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = dialogTextButton(u"Cancel"_s, "remove-dialog-cancel", this);
  remove_ = destructiveButton(u"Remove"_s, "remove-dialog-confirm", this);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(remove_, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(cancel_);
  buttons->addWidget(remove_);
  column->addLayout(buttons);
  refresh();
}

void RemoveUnlistedDialog::reject() {
  if (busy_) return;
  QDialog::reject();
}

void RemoveUnlistedDialog::refresh() {
  showError(errorLine_, error_);
  cancel_->setEnabled(!busy_);
  remove_->setEnabled(!busy_);
}

void RemoveUnlistedDialog::confirm() {
  if (busy_) return;
  busy_ = true;
  error_.reset();
  refresh();
  QPointer<RemoveUnlistedDialog> self(this);
  whenFinished(removeUnlistedCapturer(container_, key_, device_, [self] { return !self.isNull(); }),
               [self](const QFuture<CapturerRemoveOutcome>& done) {
                 RemoveUnlistedDialog* const dialog = self.data();
                 if (dialog == nullptr || !holdsValue(done)) return;
                 dialog->busy_ = false;
                 const CapturerRemoveOutcome outcome = done.result();
                 if (std::holds_alternative<CapturerRemoved>(outcome)) {
                   dialog->accept();
                 } else if (std::holds_alternative<CapturerRemoveNowListed>(outcome)) {
                   dialog->error_ = u"This device is now on your approved list. Revoke it there instead."_s;
                 } else if (std::holds_alternative<CapturerRemoveUncheckable>(outcome)) {
                   dialog->error_ = u"This computer can't check which capture devices you approved, so it doesn't "
                                    u"list them. Manage them from another of your computers."_s;
                 } else if (const auto* diagnosed = std::get_if<CapturerRemoveDiagnosedWords>(&outcome)) {
                   dialog->error_ = diagnosed->words;
                 } else if (std::holds_alternative<CaptureFlowFailed>(outcome)) {
                   dialog->error_ = u"Could not remove this capture device. Try again in a moment."_s;
                 }
                 dialog->refresh();
               });
}

QFuture<void> showRevokeCapturerDialog(QWidget* over, StateContainer& container, const CapturePartitionKey& key,
                                       const QString& shownName, const QString& granteeUid,
                                       const QString& captureDeviceId) {
  return openUntilClosed(
      new RevokeCapturerDialog(container, key, shownName, granteeUid, captureDeviceId, dialogParent(over)));
}

QFuture<void> showRemoveUnlistedDialog(QWidget* over, StateContainer& container, const CapturePartitionKey& key,
                                       const UnlistedCapturer& device) {
  return openUntilClosed(new RemoveUnlistedDialog(container, key, device, dialogParent(over)));
}

}  // namespace pv
