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
#include "ui/cloud/capture/captured_receipts_section.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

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

QFuture<QString> diagnosisWords(StateContainer& container, const CapturePartitionDiagnosis& diagnosis,
                                const QString& ownerUid) {
  return capturePartitionDiagnosisCopy(diagnosis.reason, container.read(currentUserEmailProvider),
                                       container.read(enrollmentRingTransportProvider), diagnosis.detail, ownerUid);
}

const QString kCouldNotRemove = u"Could not remove this capture device. Try again in a moment."_s;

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
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const CapturePartitionKey key = key_;
  const QString shownName = shownName_;
  const CaptureDeviceOperations operations = container_.read(captureDeviceOperationsProvider);
  const QString granteeUid = granteeUid_;
  const QString captureDeviceId = captureDeviceId_;
  const auto revoke = [=] { return operations.revoke(*state, key, granteeUid, captureDeviceId); };
  QFuture<CapturerRevokeResult> first;
  try {
    first = revoke();
  } catch (...) {
    first = QtFuture::makeExceptionalFuture<CapturerRevokeResult>(std::current_exception());
  }
  // One grant conflict is retried at once; the second is told.
  QFuture<CapturerRevokeResult> revoked = continueOn(app(), first, [=](const QFuture<CapturerRevokeResult>& done) {
    const CapturerRevokeResult result = done.result();
    if (!std::holds_alternative<CapturerRevokeGrantConflictRetry>(result) || self.isNull() || lifetime.expired()) {
      return QtFuture::makeReadyFuture(result);
    }
    return revoke();
  });
  // The words for the dialog, none when it closes.
  QFuture<std::optional<QString>> told =
      continueOn(app(), revoked, [=](const QFuture<CapturerRevokeResult>& done) -> QFuture<std::optional<QString>> {
        const CapturerRevokeResult result = done.result();
        using Words = std::optional<QString>;
        const auto ready = [](Words words) { return QtFuture::makeReadyFuture(std::move(words)); };
        if (self.isNull() || lifetime.expired()) return ready(std::nullopt);
        return std::visit(
            [&](const auto& outcome) -> QFuture<Words> {
              using T = std::decay_t<decltype(outcome)>;
              if constexpr (std::is_same_v<T, CapturerRevokeWritten> ||
                            std::is_same_v<T, CapturerRevokeConflictNoLongerNeeded>) {
                refreshActiveCapturers(*state, key);
                refreshCapturedReceipts(*state, key);
                self->accept();
                if constexpr (std::is_same_v<T, CapturerRevokeWritten>) {
                  if (SnackBarHost* host = under ? nearestSnackBarHost(under) : nullptr) {
                    if (!outcome.additionallyRevoked.isEmpty()) {
                      (void)showFailureSnackBarOnce(
                          *host, capturerAlsoRevokedCopy(u"Revoked."_s, outcome.additionallyRevoked.size()));
                    }
                    if (!outcome.offeredAgain.isEmpty()) {
                      (void)showFailureSnackBarOnce(*host, capturerOfferedAgainCopy());
                    }
                  }
                }
                return ready(std::nullopt);
              } else if constexpr (std::is_same_v<T, CapturerRevokeBusy>) {
                return ready(u"Another key rotation is already in progress for this document — try again in a "
                             u"moment."_s);
              } else if constexpr (std::is_same_v<T, CapturerRevokeDiagnosed>) {
                return thenOn(app(), diagnosisWords(*state, outcome.diagnosis, key.ownerUid),
                              [](const QString& words) { return Words(words); });
              } else if constexpr (std::is_same_v<T, CapturerRevokeLostResumable>) {
                return ready(u"The new key could not be confirmed saved, but nothing is lost: "_s + shownName +
                             u" still captures under its CURRENT key. Use \"Finish revoking\" on the "
                             u"capture-devices card to complete it."_s);
              } else if constexpr (std::is_same_v<T, CapturerRevokeOtherPending>) {
                const QString pendingUid = outcome.granteeUid;
                return thenOn(app(), operations.listGrants(*state, key), [pendingUid](const QList<SpkGrantEntry>& all) {
                  std::optional<SpkGrantEntry> found;
                  for (const SpkGrantEntry& entry : all) {
                    if (entry.granteeUid == pendingUid) {
                      found = entry;
                      break;
                    }
                  }
                  return Words(finishRevokingFirstMessage(found));
                });
              } else if constexpr (std::is_same_v<T, CapturerRevokeGrantConflictRetry>) {
                return ready(u"The key was saved, but another change affected this capturer at the same time. "
                             u"Refresh the list to see its current state."_s);
              } else if constexpr (std::is_same_v<T, CapturerRevokeRejected>) {
                return ready(outcome.reason);
              } else if constexpr (std::is_same_v<T, CapturerRevokeHeadListMissing>) {
                return ready(u"Shared capture for this document was set up before capture devices could be "
                             u"checked, so its devices cannot be changed. Contact support."_s);
              } else {
                return ready(u"This computer can't check this document's list of capture devices, so it will not "
                             u"change it. Try another computer on your account."_s);
              }
            },
            result);
      });
  whenFinished(told, [self, reporter, state, lifetime, key](const QFuture<std::optional<QString>>& done) {
    std::optional<QString> words;
    if (std::exception_ptr error = failureOf(done)) {
      recordCloudError(reporter, error, QString(), u"capturerRevoke"_s);
      words = u"Could not revoke: "_s + captureErrorText(error);
    } else if (holdsValue(done)) {
      words = done.result();
    }
    // A dialog that just closed is still there: the banner follows it too.
    RevokeCapturerDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    dialog->busy_ = false;
    if (words) dialog->error_ = words;
    dialog->refresh();
    if (!lifetime.expired()) refreshPendingCaptureRotation(*state, key);
  });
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
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const CapturePartitionKey key = key_;
  QFuture<CapturerRemoveResult> removed;
  try {
    removed = container_.read(captureDeviceOperationsProvider).removeUnlisted(container_, key, device_);
  } catch (...) {
    removed = QtFuture::makeExceptionalFuture<CapturerRemoveResult>(std::current_exception());
  }
  QFuture<std::optional<QString>> told =
      continueOn(app(), removed, [=](const QFuture<CapturerRemoveResult>& done) -> QFuture<std::optional<QString>> {
        const CapturerRemoveResult result = done.result();
        using Words = std::optional<QString>;
        const auto ready = [](Words words) { return QtFuture::makeReadyFuture(std::move(words)); };
        if (self.isNull() || lifetime.expired()) return ready(std::nullopt);
        if (std::holds_alternative<CapturerRemoved>(result)) {
          refreshActiveCapturers(*state, key);
          self->accept();
          return ready(std::nullopt);
        }
        if (std::holds_alternative<CapturerRemoveNowListed>(result)) {
          refreshActiveCapturers(*state, key);
          return ready(u"This device is now on your approved list. Revoke it there instead."_s);
        }
        if (std::holds_alternative<CapturerRemoveUncheckable>(result)) {
          return ready(u"This computer can't check which capture devices you approved, so it doesn't list them. "
                       u"Manage them from another of your computers."_s);
        }
        if (const auto* diagnosed = std::get_if<CapturerRemoveDiagnosed>(&result)) {
          return thenOn(app(), diagnosisWords(*state, diagnosed->diagnosis, key.ownerUid),
                        [](const QString& words) { return Words(words); });
        }
        if (std::exception_ptr error = std::get<CapturerRemoveFailed>(result).error) {
          recordCloudError(reporter, error, QString(), u"capturerRemoveUnlisted"_s);
        }
        return ready(kCouldNotRemove);
      });
  whenFinished(told, [self, reporter](const QFuture<std::optional<QString>>& done) {
    std::optional<QString> words;
    if (std::exception_ptr error = failureOf(done)) {
      recordCloudError(reporter, error, QString(), u"capturerRemoveUnlisted"_s);
      words = kCouldNotRemove;
    } else if (holdsValue(done)) {
      words = done.result();
    }
    RemoveUnlistedDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    dialog->busy_ = false;
    if (words) dialog->error_ = words;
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
