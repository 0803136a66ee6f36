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

QLabel* inError(QLabel* label) {
  label->setForegroundRole(QPalette::BrightText);
  return label;
}

QLabel* labelLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

QWidget* spinner(const char* name, QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  busy->setObjectName(QString::fromLatin1(name));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(20, 20);
  return busy;
}

void replaceIn(QVBoxLayout* column, QWidget*& old, QWidget* next) {
  if (old != nullptr) {
    column->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  old = next;
  if (next != nullptr) column->addWidget(next);
}

QWidget* iconLabel(QStyle::StandardPixmap icon, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(parent->style()->standardIcon(icon).pixmap(24, 24));
  return label;
}

// A row with an icon, its lines and a trailing control.
QFrame* deviceRow(const QString& name, QStyle::StandardPixmap icon, QWidget* parent, QVBoxLayout** lines,
                  QHBoxLayout** line) {
  auto* row = new QFrame(parent);
  row->setObjectName(name);
  auto* across = new QHBoxLayout(row);
  across->setContentsMargins(0, 4, 0, 4);
  across->setSpacing(12);
  across->addWidget(iconLabel(icon, row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  across->addLayout(texts, 1);
  *lines = texts;
  *line = across;
  return row;
}

// A join request row: a press anywhere but its dismiss button asks to approve it.
class JoinRequestRow final : public QFrame {
 public:
  JoinRequestRow(std::function<void()> onPress, QWidget* parent) : QFrame(parent), onPress_(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
  }
  void setPressable(bool pressable) {
    pressable_ = pressable;
    setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (pressable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onPress_();
  }

 private:
  std::function<void()> onPress_;
  bool pressable_ = true;
};

}  // namespace

CapturerManagementSection::CapturerManagementSection(StateContainer& container, CapturePartitionKey key,
                                                     QWidget* parent)
    : QWidget(parent), container_(container), key_(std::move(key)) {
  setObjectName(u"capturer-management"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout();
  header->addWidget(labelLine(u"Capture devices"_s, "capturer-card-title", this), 1);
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
  bannerSlot_ = slot();
  column->addWidget(new CaptureShareBlock(container_, key_, this));
  requestsSlot_ = slot();
  devicesSlot_ = slot();
  add_ = new QPushButton(u"Add a capture device"_s, this);
  add_->setObjectName(u"capturer-add"_s);
  add_->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, [this] { resolveAndShowApproval(); });
  auto* addRow = new QHBoxLayout();
  addRow->addWidget(add_);
  addRow->addStretch(1);
  column->addLayout(addRow);
  error_ = inError(bodyLine(QString(), "capturer-add-error", this));
  error_->hide();
  column->addWidget(error_);

  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  using Pending = AsyncValue<std::shared_ptr<const PendingCaptureRotation>>;
  pendingWatch_ = container_.listen(this, pendingCaptureRotationProvider, key_,
                                    [this, reporter](const Pending* previous, const Pending& next) {
                                      recordWhenErrored(reporter, previous, next, u"pendingCaptureRotation"_s);
                                      rebuildBanner();
                                    });
  using Requests = AsyncValue<QList<JoinRequestEntry>>;
  requestsWatch_ = container_.listen(this, pendingJoinRequestsProvider, key_,
                                     [this, reporter](const Requests* previous, const Requests& next) {
                                       recordWhenErrored(reporter, previous, next, u"pendingJoinRequests"_s);
                                       rebuildRequests();
                                     });
  using Devices = AsyncValue<std::shared_ptr<const CapturerCardData>>;
  devicesWatch_ = container_.listen(this, activeCapturersProvider, key_,
                                    [this, reporter](const Devices* previous, const Devices& next) {
                                      recordWhenErrored(reporter, previous, next, u"activeCapturers"_s);
                                      rebuildDevices();
                                    });
  rebuildBanner();
  rebuildRequests();
  rebuildDevices();
  refreshActions();
}

void CapturerManagementSection::refreshActions() {
  add_->setText(state_.preparing ? u"Preparing…"_s : u"Add a capture device"_s);
  add_->setEnabled(!state_.preparing);
  error_->setText(state_.error.value_or(QString()));
  error_->setVisible(state_.error.has_value());
  // The row type has no meta-object of its own, so findChildren would take any frame.
  for (QFrame* frame : findChildren<QFrame*>()) {
    if (auto* row = dynamic_cast<JoinRequestRow*>(frame)) row->setPressable(!state_.preparing);
  }
  if (auto* finish = findChild<QPushButton*>(u"capturer-finish-adding"_s)) {
    finish->setText(state_.finishingAdd ? u"Finishing…"_s : u"Finish adding"_s);
    finish->setEnabled(!state_.finishingAdd);
  }
  if (auto* finish = findChild<QPushButton*>(u"capturer-finish-revoking"_s)) {
    finish->setText(state_.finishingRevoke ? u"Finishing…"_s : u"Finish revoking"_s);
    finish->setEnabled(!state_.finishingRevoke);
  }
}

void CapturerManagementSection::rebuildBanner() {
  const AsyncValue<std::shared_ptr<const PendingCaptureRotation>> pending =
      container_.read(pendingCaptureRotationProvider, key_);
  const std::shared_ptr<const PendingCaptureRotation>* marker = pending.dataOrNull();
  QWidget* banner = nullptr;
  if (marker != nullptr && *marker != nullptr &&
      ((*marker)->reason == PendingCaptureRotationReason::capturerApprove ||
       (*marker)->reason == PendingCaptureRotationReason::capturerRevoke)) {
    const bool revoke = (*marker)->reason == PendingCaptureRotationReason::capturerRevoke;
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
    QPushButton* finish =
        dialogTextButton(revoke ? u"Finish revoking"_s : u"Finish adding"_s,
                         revoke ? "capturer-finish-revoking" : "capturer-finish-adding", box);
    const PendingCaptureRotation held = **marker;
    connect(finish, &QPushButton::clicked, this, [this, held, revoke] {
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
    banner = box;
  }
  replaceIn(bannerSlot_, banner_, banner);
  refreshActions();
}

void CapturerManagementSection::rebuildRequests() {
  const AsyncValue<QList<JoinRequestEntry>> requests = container_.read(pendingJoinRequestsProvider, key_);
  QWidget* shown = nullptr;
  if (requests.isLoading()) {
    shown = spinner("capturer-requests-loading", this);
  } else if (const AsyncError* failed = requests.errorOrNull()) {
    shown = inError(bodyLine(u"Could not list join requests: "_s + captureErrorText(failed->error),
                             "capturer-requests-error", this));
  } else if (!requests.value().isEmpty()) {
    auto* list = new QWidget(this);
    list->setObjectName(u"capturer-requests"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(labelLine(u"Asking to join"_s, "capturer-requests-title", list));
    for (const JoinRequestEntry& request : requests.value()) {
      CapturerDeviceCode candidate{request.requestId, request.devicePubKey, request.deviceName};
      auto* row = new JoinRequestRow([this, candidate] { resolveAndShowApproval(candidate); }, list);
      row->setObjectName(u"join-request-"_s + request.requestId);
      auto* across = new QHBoxLayout(row);
      across->setContentsMargins(0, 4, 0, 4);
      across->setSpacing(12);
      auto* person = new QLabel(row);
      person->setPixmap(symbolIcon(Symbol::personAdd, palette().color(QPalette::WindowText), 24).pixmap(24, 24));
      across->addWidget(person, 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout();
      texts->setSpacing(2);
      texts->addWidget(bodyLine(reportedCapturerTitle(request.email, request.deviceName), "join-request-title", row));
      texts->addWidget(mutedLine(u"As reported by the device — not verified yet"_s, "join-request-subtitle", row));
      across->addLayout(texts, 1);
      auto* dismiss = new QToolButton(row);
      dismiss->setObjectName(u"join-request-dismiss"_s);
      dismiss->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
      dismiss->setToolTip(u"Dismiss this request"_s);
      dismiss->setAccessibleName(u"Dismiss this request"_s);
      dismiss->setAutoRaise(true);
      const QString requestId = request.requestId;
      connect(dismiss, &QToolButton::clicked, this, [this, requestId] {
        QPointer<CapturerManagementSection> self(this);
        StateContainer* const state = &container_;
        const CapturePartitionKey key = key_;
        whenFinished(thenOn(app(), settledValueOf(container_, joinInviteTransportProvider),
                            [key, requestId](const std::shared_ptr<const JoinInviteTransport>& invites) {
                              return thenOn(app(), invites->deleteJoinRequest(key.documentUid, requestId,
                                                                              key.ownerUid, key.partitionId),
                                            [invites] {});
                            }),
                     [self, state, key](const QFuture<void>& done) {
                       // A failed delete leaves the list as it is.
                       if (self.isNull() || !holdsValue(done)) return;
                       refreshPendingJoinRequests(*state, key);
                     });
      });
      across->addWidget(dismiss, 0, Qt::AlignVCenter);
      column->addWidget(row);
    }
    shown = list;
  }
  replaceIn(requestsSlot_, requests_, shown);
  refreshActions();
}

void CapturerManagementSection::rebuildDevices() {
  const AsyncValue<std::shared_ptr<const CapturerCardData>> value = container_.read(activeCapturersProvider, key_);
  QWidget* shown = nullptr;
  if (value.isLoading()) {
    shown = spinner("capturer-devices-loading", this);
  } else if (const AsyncError* failed = value.errorOrNull()) {
    shown = inError(bodyLine(u"Could not list capture devices: "_s + captureErrorText(failed->error),
                             "capturer-devices-error", this));
  } else {
    const CapturerCardData& cardData = *value.value();
    if (std::holds_alternative<CapturerCardUnavailable>(cardData.card) ||
        std::holds_alternative<CapturerCardDiagnosed>(cardData.card)) {
      shown = inError(bodyLine(cardData.message.value_or(QString()), "capturer-card-notice", this));
    } else if (std::holds_alternative<CapturerCardUncheckable>(cardData.card)) {
      shown = mutedLine(u"This computer can't check which capture devices you approved, so it doesn't list them. "
                        u"Manage them from another of your computers."_s,
                        "capturer-card-uncheckable", this);
    } else {
      const CapturerCardListed& card = std::get<CapturerCardListed>(cardData.card);
      if (card.listed.isEmpty() && card.unlisted.isEmpty()) {
        shown = mutedLine(u"No capture devices yet."_s, "capturer-devices-none", this);
      } else {
        auto* list = new QWidget(this);
        list->setObjectName(u"capturer-devices"_s);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        const QList<bool> shared = capturerSharedNameFlags(card.listed);
        for (qsizetype i = 0; i < card.listed.size(); ++i) {
          const ListedCapturer& device = card.listed.at(i);
          QVBoxLayout* lines = nullptr;
          QHBoxLayout* line = nullptr;
          QFrame* row = deviceRow(u"listed-capturer-"_s + device.captureDeviceId, QStyle::SP_DesktopIcon, list,
                                  &lines, &line);
          const QString title = capturerShownName(device.grantee.label);
          lines->addWidget(bodyLine(title, "listed-capturer-title", row));
          lines->addWidget(mutedLine(capturerRowWordsLine(device.keyWords), "listed-capturer-words", row));
          const QString email =
              cleanCaptureDeviceLabel(device.liveGrant ? device.liveGrant->email : std::nullopt).value_or(QString());
          if (!email.isEmpty()) lines->addWidget(mutedLine(capturerRowAccountLine(email), "listed-capturer-account", row));
          if (shared.at(i)) {
            lines->addWidget(mutedLine(u"Two devices have this name — check their words."_s,
                                       "listed-capturer-shared-name", row));
          }
          if (device.revoked) {
            lines->addWidget(inError(smallLine(u"Removed: it can no longer send captures, but it keeps the current "
                                               u"capture key until the key next changes. Revoke it to change the key "
                                               u"now."_s,
                                               "listed-capturer-removed", row)));
          }
          auto* revoke = new QPushButton(u"Revoke"_s, row);
          revoke->setObjectName(u"listed-capturer-revoke"_s);
          revoke->setAutoDefault(false);
          const QString granteeUid = device.grantee.granteeUid;
          const QString deviceId = device.captureDeviceId;
          connect(revoke, &QPushButton::clicked, this, [this, title, granteeUid, deviceId] {
            (void)showRevokeCapturerDialog(this, container_, key_, title, granteeUid, deviceId);
          });
          line->addWidget(revoke, 0, Qt::AlignVCenter);
          column->addWidget(row);
        }
        if (!card.unlisted.isEmpty()) {
          column->addWidget(labelLine(u"Not on your approved list"_s, "unlisted-capturers-title", list));
          column->addWidget(mutedLine(u"Your approved list doesn't include these devices, so they hold no current "
                                      u"capture key. Remove them to stop them sending captures."_s,
                                      "unlisted-capturers-text", list));
          for (const UnlistedCapturer& device : card.unlisted) {
            QVBoxLayout* lines = nullptr;
            QHBoxLayout* line = nullptr;
            QFrame* row = deviceRow(u"unlisted-capturer-"_s + device.captureDeviceId,
                                    QStyle::SP_MessageBoxQuestion, list, &lines, &line);
            lines->addWidget(bodyLine(unlistedCapturerTitle(device.entry), "unlisted-capturer-title", row));
            lines->addWidget(mutedLine(u"As reported — not verified"_s, "unlisted-capturer-subtitle", row));
            auto* remove = new QPushButton(u"Remove"_s, row);
            remove->setObjectName(u"unlisted-capturer-remove"_s);
            remove->setAutoDefault(false);
            connect(remove, &QPushButton::clicked, this, [this, device] {
              (void)showRemoveUnlistedDialog(this, container_, key_, device);
            });
            line->addWidget(remove, 0, Qt::AlignVCenter);
            column->addWidget(row);
          }
        }
        shown = list;
      }
    }
  }
  replaceIn(devicesSlot_, devices_, shown);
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
