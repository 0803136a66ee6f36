#include "ui/cloud/capture/capturer_management_section.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_device_list_words.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "core/future_watch.h"
#include "documents/encryption/settled_value.h"
#include "cloud/flows/capture/capture_start_flow.h"
#include "cloud/flows/capture/capturer_approval_flow.h"
#include "cloud/flows/capture/capturer_revoke_flow.h"
#include "ui/cloud/capture/capture_card_parts.h"
#include "ui/cloud/capture/capture_section.h"
#include "ui/cloud/capture/captured_receipts_section.h"
#include "ui/cloud/capture/capturer_approval_wizard.h"
#include "ui/cloud/capture/capturer_device_rows.h"
#include "ui/cloud/capture/capturer_revoke_dialogs.h"
#include "ui/cloud/devices/device_approvals.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

}  // namespace

CapturerManagementSection::CapturerManagementSection(StateContainer& container, CapturePartitionKey key,
                                                     QWidget* parent)
    : QWidget(parent), container_(container), key_(std::move(key)) {
  setObjectName(u"capturer-management"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout();
  header->addWidget(captureLabelLine(u"Capture devices"_s, "capturer-card-title", this), 1);
  auto* refresh = new QToolButton(this);
  refresh->setObjectName(u"capturer-card-refresh"_s);
  refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  refresh->setAutoRaise(true);
  connect(refresh, &QToolButton::clicked, this, [this] { refreshActiveCapturers(container_, key_); });
  header->addWidget(refresh);
  column->addLayout(header);
  column->addWidget(mutedLine(u"Devices granted access to capture receipts for this document, without access to your "
                              u"ledger."_s,
                              "capturer-card-text", this));
  const auto slot = [&] {
    auto* holder = new QWidget(this);
    auto* inside = new QVBoxLayout(holder);
    inside->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    return inside;
  };
  banner_.emplace(slot());
  column->addWidget(new CaptureShareBlock(container_, key_, this));
  requests_.emplace(slot());
  devices_.emplace(slot());
  add_ = new QPushButton(u"Add a capture device"_s, this);
  add_->setObjectName(u"capturer-add"_s);
  add_->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, [this] { resolveAndShowApproval(); });
  auto* addRow = new QHBoxLayout();
  addRow->addWidget(add_);
  addRow->addStretch(1);
  column->addLayout(addRow);
  error_ = captureInError(bodyLine(QString(), "capturer-add-error", this));
  error_->hide();
  column->addWidget(error_);

  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  using Pending = AsyncValue<std::shared_ptr<const PendingCaptureRotation>>;
  pendingWatch_ = container_.listen(this, pendingCaptureRotationProvider, key_,
                                    [this, reporter](const Pending* previous, const Pending& next) {
                                      recordWhenErrored(reporter, previous, next, u"pendingCaptureRotation"_s);
                                      applyBanner();
                                    });
  using Requests = AsyncValue<QList<JoinRequestEntry>>;
  requestsWatch_ = container_.listen(this, pendingJoinRequestsProvider, key_,
                                     [this, reporter](const Requests* previous, const Requests& next) {
                                       recordWhenErrored(reporter, previous, next, u"pendingJoinRequests"_s);
                                       applyRequests();
                                     });
  using Devices = AsyncValue<std::shared_ptr<const CapturerCardData>>;
  devicesWatch_ = container_.listen(this, activeCapturersProvider, key_,
                                    [this, reporter](const Devices* previous, const Devices& next) {
                                      recordWhenErrored(reporter, previous, next, u"activeCapturers"_s);
                                      applyDevices();
                                    });
  applyBanner();
  applyRequests();
  applyDevices();
  refreshActions();
}

void CapturerManagementSection::refreshActions() {
  add_->setText(state_.preparing ? u"Preparing…"_s : u"Add a capture device"_s);
  add_->setEnabled(!state_.preparing);
  error_->setText(state_.error.value_or(QString()));
  error_->setVisible(state_.error.has_value());
  if (!requestList_.isNull()) requestList_->setPressable(!state_.preparing);
  if (auto* finish = findChild<QPushButton*>(u"capturer-finish-adding"_s)) {
    finish->setText(state_.finishingAdd ? u"Finishing…"_s : u"Finish adding"_s);
    finish->setEnabled(!state_.finishingAdd);
  }
  if (auto* finish = findChild<QPushButton*>(u"capturer-finish-revoking"_s)) {
    finish->setText(state_.finishingRevoke ? u"Finishing…"_s : u"Finish revoking"_s);
    finish->setEnabled(!state_.finishingRevoke);
  }
}

QWidget* CapturerManagementSection::makeBanner(bool revoke) {
  auto* box = new QFrame(this);
  box->setObjectName(revoke ? u"capturer-revoke-banner"_s : u"capturer-add-banner"_s);
  tintAsErrorContainer(*box);
  auto* inside = new QVBoxLayout(box);
  inside->setContentsMargins(12, 10, 12, 10);
  inside->addWidget(bodyLine(
      revoke ? u"⚠ A capture-device revoke did not finish. That device is still active and keeps capturing under "
               u"its current key — nothing is lost. Finish revoking it to cut its access."_s
             : u"⚠ Adding a capture device did not finish. That device does not have access yet, and nothing is "
               u"lost. Finish adding it to give it access."_s,
      revoke ? "capturer-revoke-banner-text" : "capturer-add-banner-text", box));
  QPushButton* finish = dialogTextButton(revoke ? u"Finish revoking"_s : u"Finish adding"_s,
                                         revoke ? "capturer-finish-revoking" : "capturer-finish-adding", box);
  connect(finish, &QPushButton::clicked, this, [this, revoke] {
    if (!pending_) return;
    const PendingCaptureRotation held = *pending_;
    if (revoke) {
      finishRevoking(held);
    } else {
      finishAdding(held);
    }
  });
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(finish);
  inside->addLayout(row);
  return box;
}

void CapturerManagementSection::applyBanner() {
  enum Kind { none, adding, revoking };
  const AsyncValue<std::shared_ptr<const PendingCaptureRotation>> pending =
      container_.read(pendingCaptureRotationProvider, key_);
  const std::shared_ptr<const PendingCaptureRotation>* marker = pending.dataOrNull();
  pending_ = marker != nullptr ? *marker : nullptr;
  Kind shape = none;
  if (pending_ && pending_->reason == PendingCaptureRotationReason::capturerApprove) shape = adding;
  if (pending_ && pending_->reason == PendingCaptureRotationReason::capturerRevoke) shape = revoking;
  (void)banner_->hold(shape, [this, shape]() -> QWidget* { return shape == none ? nullptr : makeBanner(shape == revoking); });
  refreshActions();
}

void CapturerManagementSection::applyRequests() {
  enum Kind { loading, failed, none, listed };
  const AsyncValue<QList<JoinRequestEntry>> requests = container_.read(pendingJoinRequestsProvider, key_);
  requestList_ = nullptr;
  if (requests.isLoading()) {
    (void)requests_->hold(loading, [this] { return captureSpinner("capturer-requests-loading", this, 20, 20); });
  } else if (const AsyncError* error = requests.errorOrNull()) {
    requests_->hold<QLabel>(failed, [this] {
      return captureInError(bodyLine(QString(), "capturer-requests-error", this));
    })->setText(u"Could not list join requests: "_s + captureErrorText(error->error));
  } else if (requests.value().isEmpty()) {
    (void)requests_->hold(none, [] { return nullptr; });
  } else {
    requestList_ = requests_->hold<JoinRequestList>(listed,
                                [this] {
                                  return new JoinRequestList(
                                      {[this](const CapturerDeviceCode& candidate) { resolveAndShowApproval(candidate); },
                                       [this](const QString& requestId) { dismissRequest(requestId); }},
                                      this);
                                });
    requestList_->apply(requests.value());
  }
  refreshActions();
}

void CapturerManagementSection::dismissRequest(const QString& requestId) {
  QPointer<CapturerManagementSection> self(this);
  StateContainer* const state = &container_;
  const CapturePartitionKey key = key_;
  whenFinished(thenOn(app(), settledValueOf(container_, joinInviteTransportProvider),
                      [key, requestId](const std::shared_ptr<const JoinInviteTransport>& invites) {
                        return thenOn(app(),
                                      invites->deleteJoinRequest(key.documentUid, requestId, key.ownerUid,
                                                                 key.partitionId),
                                      [invites] {});
                      }),
               [self, state, key](const QFuture<void>& done) {
                 // A failed delete leaves the list as it is.
                 if (self.isNull() || !holdsValue(done)) return;
                 refreshPendingJoinRequests(*state, key);
               });
}

void CapturerManagementSection::applyDevices() {
  enum Kind { loading, failed, notice, uncheckable, none, listed };
  const AsyncValue<std::shared_ptr<const CapturerCardData>> value = container_.read(activeCapturersProvider, key_);
  if (value.isLoading()) {
    (void)devices_->hold(loading, [this] { return captureSpinner("capturer-devices-loading", this, 20, 20); });
    return;
  }
  if (const AsyncError* error = value.errorOrNull()) {
    devices_->hold<QLabel>(failed, [this] {
      return captureInError(bodyLine(QString(), "capturer-devices-error", this));
    })->setText(u"Could not list capture devices: "_s + captureErrorText(error->error));
    return;
  }
  const CapturerCardData& cardData = *value.value();
  if (std::holds_alternative<CapturerCardUnavailable>(cardData.card) ||
      std::holds_alternative<CapturerCardDiagnosed>(cardData.card)) {
    devices_->hold<QLabel>(notice, [this] {
      return captureInError(bodyLine(QString(), "capturer-card-notice", this));
    })->setText(cardData.message.value_or(QString()));
  } else if (std::holds_alternative<CapturerCardUncheckable>(cardData.card)) {
    (void)devices_->hold(uncheckable, [this] {
      return mutedLine(u"This computer can't check which capture devices you approved, so it doesn't list them. "
                       u"Manage them from another of your computers."_s,
                       "capturer-card-uncheckable", this);
    });
  } else if (const auto& card = std::get<CapturerCardListed>(cardData.card);
             card.listed.isEmpty() && card.unlisted.isEmpty()) {
    (void)devices_->hold(none, [this] { return mutedLine(u"No capture devices yet."_s, "capturer-devices-none", this); });
  } else {
    devices_
        ->hold<CapturerDeviceList>(listed,
                                   [this] {
                                     return new CapturerDeviceList(
                                         {[this](const QString& title, const QString& granteeUid,
                                                 const QString& deviceId) {
                                            (void)showRevokeCapturerDialog(this, container_, key_, title, granteeUid,
                                                                           deviceId);
                                          },
                                          [this](const UnlistedCapturer& device) {
                                            (void)showRemoveUnlistedDialog(this, container_, key_, device);
                                          }},
                                         this);
                                   })
        ->apply(card);
  }
}

void CapturerManagementSection::failureSnackBar(const QString& message) {
  if (SnackBarHost* host = nearestSnackBarHost(this)) (void)showFailureSnackBarOnce(*host, message);
}

void CapturerManagementSection::resolveAndShowApproval(const std::optional<CapturerDeviceCode>& initialCandidate) {
  if (state_.preparing) return;
  state_.preparing = true;
  state_.error.reset();
  refreshActions();
  QPointer<CapturerManagementSection> self(this);
  StateContainer* const state = &container_;
  const CapturePartitionKey key = key_;
  const CaptureScreenShown shown = [self] { return !self.isNull(); };
  // Opens the wizard once prepared; the error line's words, none when there are none.
  QFuture<std::optional<QString>> words = continueOn(
      app(), prepareCapturerApproval(container_, {key.documentUid, key.ownerUid}, shown),
      [=](const QFuture<CapturerApprovalPrepareOutcome>& done) -> QFuture<std::optional<QString>> {
        using Words = std::optional<QString>;
        const CapturerApprovalPrepareOutcome outcome = done.result();
        if (const auto* prepared = std::get_if<CapturerApprovalPrepared>(&outcome)) {
          QFuture<void> closed = showCapturerApprovalWizard(
              self, *state,
              CapturerApprovalWizardInputs{key.documentUid, key.partitionId, prepared->deviceId, prepared->rotate,
                                           initialCandidate});
          return thenOn(app(), closed, [=] {
            return thenOn(app(), closeCapturerApproval(*state, key, initialCandidate, shown),
                          [](const CapturerApprovalCloseOutcome& closing) -> Words {
                            if (const auto* failed = std::get_if<CaptureFlowFailed>(&closing)) {
                              return u"Could not resolve this partition's key: "_s + captureErrorText(failed->error);
                            }
                            return std::nullopt;
                          });
          });
        }
        if (const auto* failed = std::get_if<CaptureFlowFailed>(&outcome)) {
          return QtFuture::makeReadyFuture(Words(u"Could not resolve this partition's key: "_s +
                                                 captureErrorText(failed->error)));
        }
        if (const auto* diagnosed = std::get_if<CaptureStartDiagnosed>(&outcome)) {
          return QtFuture::makeReadyFuture(Words(diagnosed->words));
        }
        return QtFuture::makeReadyFuture(captureStartRefusalWords(outcome));
      });
  whenFinished(words, [self](const QFuture<std::optional<QString>>& done) {
    CapturerManagementSection* const card = self.data();
    if (card == nullptr) return;
    card->state_.preparing = false;
    if (holdsValue(done) && done.result()) card->state_.error = done.result();
    card->refreshActions();
  });
}

void CapturerManagementSection::finishAdding(const PendingCaptureRotation& pending) {
  if (state_.finishingAdd) return;
  state_.finishingAdd = true;
  refreshActions();
  QPointer<CapturerManagementSection> self(this);
  whenFinished(finishAddingCapturer(container_, key_, pending, [self] { return !self.isNull(); }),
               [self](const QFuture<CapturerFinishAddOutcome>& done) {
                 CapturerManagementSection* const card = self.data();
                 if (card == nullptr || !holdsValue(done)) return;
                 const CapturerFinishAddOutcome outcome = done.result();
                 if (const auto* finished = std::get_if<CapturerApprovalDone>(&outcome)) {
                   card->tellDone(u"Finished."_s, finished->alsoRevoked, finished->offeredAgain);
                 } else if (const auto* refused = std::get_if<CapturerApprovalRefused>(&outcome)) {
                   card->failureSnackBar(refused->words);
                 } else if (const auto* failed = std::get_if<CapturerFinishAddFailed>(&outcome)) {
                   card->failureSnackBar(failed->syncIdentityWipeStuck
                                             ? u"This device could not finish removing its old sync identity. Use "
                                               u"\"Set up this device again\" in Settings to clear it and continue."_s
                                             : u"Could not finish adding this capture device. Try again in a moment."_s);
                 }
                 card->state_.finishingAdd = false;
                 card->refreshActions();
               });
}

void CapturerManagementSection::finishRevoking(const PendingCaptureRotation& pending) {
  if (!capturerRevokeResumable(pending) || state_.finishingRevoke) return;
  state_.finishingRevoke = true;
  refreshActions();
  QPointer<CapturerManagementSection> self(this);
  whenFinished(finishRevokingCapturer(container_, key_, pending, [self] { return !self.isNull(); }),
               [self](const QFuture<CapturerFinishRevokeOutcome>& done) {
                 CapturerManagementSection* const card = self.data();
                 if (card == nullptr || !holdsValue(done)) return;
                 const CapturerFinishRevokeOutcome outcome = done.result();
                 if (const auto* finished = std::get_if<CapturerRevokeDone>(&outcome)) {
                   card->tellDone(u"Finished."_s, finished->alsoRevoked, finished->offeredAgain);
                 } else if (std::holds_alternative<CapturerFinishRevokeNotYet>(outcome)) {
                   card->failureSnackBar(u"Still could not finish — try again shortly."_s);
                 } else if (std::holds_alternative<CaptureFlowFailed>(outcome)) {
                   card->failureSnackBar(u"Could not finish revoking this capture device. Try again in a moment."_s);
                 }
                 card->state_.finishingRevoke = false;
                 card->refreshActions();
               });
}

void CapturerManagementSection::tellDone(const QString& prefix, qsizetype alsoRevoked, bool offeredAgain) {
  if (alsoRevoked > 0) failureSnackBar(capturerAlsoRevokedCopy(prefix, alsoRevoked));
  if (offeredAgain) failureSnackBar(capturerOfferedAgainCopy());
}

}  // namespace pv
