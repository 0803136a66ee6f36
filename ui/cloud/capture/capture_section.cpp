#include "ui/cloud/capture/capture_section.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/qr_drawing.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/capture/captured_receipts_section.h"
#include "ui/cloud/capture/capturer_management_section.h"
#include "ui/cloud/capture/owner_devices_section.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

// In the theme's error colour.
QLabel* inErrorColour(QLabel* label) {
  label->setForegroundRole(QPalette::BrightText);
  return label;
}

QLabel* strongLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* monospaceLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = smallLine(text, name, parent);
  label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A code reads whole on one line.
  label->setWordWrap(false);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return label;
}

// The error colour laid thinly over the base colour.
QColor errorContainerColour(const QWidget& widget) {
  const QColor error = widget.palette().color(QPalette::BrightText);
  const QColor base = widget.palette().color(QPalette::Base);
  const auto mix = [](int under, int over) { return (under * 85 + over * 15) / 100; };
  return QColor(mix(base.red(), error.red()), mix(base.green(), error.green()), mix(base.blue(), error.blue()));
}

// A rounded box filled with a soft tint of the error colour.
QFrame* errorContainerBox(const char* name, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setStyleSheet(
      u"#%1 { background: %2; border-radius: 8px; }"_s.arg(box->objectName(), errorContainerColour(*box).name()));
  return box;
}

QFrame* card(const char* name, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::StyledPanel);
  return frame;
}

QWidget* copyRow(QLabel* text, QWidget* button, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  text->setParent(row);
  button->setParent(row);
  line->addWidget(text);
  line->addWidget(button, 0, Qt::AlignVCenter);
  line->addStretch(1);
  return row;
}

// Clears the widget's layout of what an earlier build put there.
void replaceIn(QVBoxLayout* column, QWidget*& old, QWidget* next) {
  if (old != nullptr) {
    column->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  old = next;
  if (next != nullptr) column->addWidget(next);
}

}  // namespace

const ComputedProvider<CaptureSectionSeams> captureSectionSeamsProvider(u"captureSectionSeamsProvider"_s, [](Ref&) {
  CaptureSectionSeams seams;
  seams.buildCapturerList = [](StateContainer& container, const CapturePartitionKey& key, QWidget* parent) {
    return new CapturerManagementSection(container, key, parent);
  };
  seams.buildCapturedReceipts = [](StateContainer& container, const CapturePartitionKey& key, QWidget* parent) {
    return new CapturedReceiptsSection(container, key, parent);
  };
  seams.buildOwnerDevices = [](StateContainer& container, const CapturePartitionKey& key, QWidget* parent) {
    return new OwnerDevicesSection(container, key, parent);
  };
  return seams;
});

QWidget* captureErrorCard(const QString& text, QWidget* parent) {
  QFrame* frame = card("capture-error-card", parent);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(16, 12, 16, 12);
  column->addWidget(inErrorColour(smallLine(text, "capture-error-text", frame)));
  return frame;
}

// The section.

CapturerLifecycleSection::CapturerLifecycleSection(StateContainer& container, QString documentUid, QWidget* parent)
    : QWidget(parent), container_(container), documentUid_(std::move(documentUid)) {
  setObjectName(u"cloud-capture-section"_s);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  column_->setAlignment(Qt::AlignTop);
}

void CapturerLifecycleSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window shown again from the task bar is no return to the tab.
  if (event->spontaneous() && followed_) return;
  uidWatch_ = container_.listen(
      this, currentUserUidProvider,
      [this](const std::optional<QString>*, const std::optional<QString>& uid) { follow(uid); }, true);
}

void CapturerLifecycleSection::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  uidWatch_ = StateSubscription();
  recordWatch_ = StateSubscription();
  followed_ = false;
  showBody(nullptr);
}

void CapturerLifecycleSection::follow(const std::optional<QString>& ownerUid) {
  if (followed_ && ownerUid == ownerUid_) return;
  followed_ = true;
  ownerUid_ = ownerUid;
  recordWatch_ = StateSubscription();
  if (!ownerUid) return showBody(nullptr);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const CaptureDocumentKey key{documentUid_, *ownerUid};
  using Record = AsyncValue<std::optional<CapturePartitionRecord>>;
  recordWatch_ = container_.listen(
      this, capturePartitionRecordProvider, key,
      [this, reporter, key](const Record* previous, const Record& next) {
        recordWhenErrored(reporter, previous, next, u"capturePartitionRecord"_s);
        if (next.isLoading()) return showBody(nullptr);
        if (const AsyncError* failed = next.errorOrNull()) {
          return showBody(
              captureErrorCard(u"Could not load capture-partition state: "_s + captureErrorText(failed->error), this));
        }
        const std::optional<CapturePartitionRecord>& record = next.value();
        if (!record) return showBody(new StartCaptureSection(container_, key.ownerUid, key.documentUid, this));
        const CapturePartitionKey partition{key.documentUid, key.ownerUid, record->partitionId};
        const CaptureSectionSeams seams = container_.read(captureSectionSeamsProvider);
        auto* view = new QWidget(this);
        view->setObjectName(u"capture-management-view"_s);
        auto* column = new QVBoxLayout(view);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        QFrame* management = card("capture-management", view);
        auto* inside = new QVBoxLayout(management);
        inside->setContentsMargins(16, 12, 16, 12);
        inside->setSpacing(8);
        // The device list places the share block among its own parts.
        if (seams.buildCapturerList) {
          if (QWidget* list = seams.buildCapturerList(container_, partition, management)) inside->addWidget(list);
        } else {
          inside->addWidget(new CaptureShareBlock(container_, partition, management));
        }
        column->addWidget(management);
        for (const CaptureSectionSeams::Build& build : {seams.buildCapturedReceipts, seams.buildOwnerDevices}) {
          if (!build) continue;
          if (QWidget* made = build(container_, partition, view)) column->addWidget(made);
        }
        showBody(view);
      },
      true);
}

void CapturerLifecycleSection::showBody(QWidget* next) { replaceIn(column_, body_, next); }

// The start card.

StartCaptureSection::StartCaptureSection(StateContainer& container, QString ownerUid, QString documentUid,
                                         QWidget* parent)
    : QFrame(parent), container_(container), ownerUid_(std::move(ownerUid)), documentUid_(std::move(documentUid)) {
  setObjectName(u"capture-start-card"_s);
  setFrameShape(QFrame::StyledPanel);
  slot_ = new QVBoxLayout(this);
  slot_->setContentsMargins(16, 12, 16, 12);
  rebuild();
}

void StartCaptureSection::change(const std::function<void(State&)>& edit) {
  edit(state_);
  rebuild();
}

void StartCaptureSection::rebuild() {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(strongLine(u"Capture devices"_s, "capture-start-title", body));
  column->addWidget(mutedLine(u"Set up shared capture to let other devices add receipts to this document without "
                              u"access to your ledger."_s,
                              "capture-start-text", body));
  if (!state_.diagnosis) {
    auto* button = new QPushButton(state_.busy ? u"Starting…"_s : u"Start shared capture"_s, body);
    button->setObjectName(u"capture-start-button"_s);
    button->setProperty("filled", true);
    button->setAutoDefault(false);
    button->setEnabled(!state_.busy);
    connect(button, &QPushButton::clicked, this, [this] { start(); });
    auto* row = new QHBoxLayout();
    row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    if (state_.error) column->addWidget(inErrorColour(bodyLine(*state_.error, "capture-start-error", body)));
  } else {
    QFrame* box = errorContainerBox("capture-start-diagnosis", body);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(12, 10, 12, 10);
    inside->addWidget(bodyLine(*state_.diagnosis, "capture-start-diagnosis-text", box));
    column->addWidget(box);
  }
  replaceIn(slot_, body_, body);
}

void StartCaptureSection::start() {
  if (state_.busy) return;
  change([](State& s) {
    s.busy = true;
    s.error.reset();
    s.diagnosis.reset();
  });
  struct Told {
    std::optional<QString> error;
    std::optional<QString> diagnosis;
  };
  QPointer<StartCaptureSection> self(this);
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const CaptureDocumentKey key{documentUid_, ownerUid_};
  QFuture<CapturePartitionStartResult> started;
  try {
    started = container_.read(capturePartitionStartProvider)(container_, documentUid_, ownerUid_);
  } catch (...) {
    started = QtFuture::makeExceptionalFuture<CapturePartitionStartResult>(std::current_exception());
  }
  QFuture<Told> told = continueOn(app(), started, [=](const QFuture<CapturePartitionStartResult>& done) {
    const CapturePartitionStartResult result = done.result();
    if (self.isNull() || lifetime.expired()) return QtFuture::makeReadyFuture(Told{});
    return std::visit(
        [&](const auto& outcome) -> QFuture<Told> {
          using T = std::decay_t<decltype(outcome)>;
          if constexpr (std::is_same_v<T, CapturePartitionMinted> || std::is_same_v<T, CapturePartitionAdopted>) {
            refreshCapturePartitionRecord(*state, key);
            return QtFuture::makeReadyFuture(Told{});
          } else if constexpr (std::is_same_v<T, CapturePartitionPreconditionFailed>) {
            return QtFuture::makeReadyFuture(Told{capturePartitionPreconditionCopy(outcome.precondition), {}});
          } else if constexpr (std::is_same_v<T, CapturePartitionGenesisIncomplete>) {
            return QtFuture::makeReadyFuture(Told{captureStillFinishingSetupCopy(), {}});
          } else {
            std::shared_ptr<const EnrollmentRingTransport> ring = state->read(enrollmentRingTransportProvider);
            return thenOn(app(),
                          capturePartitionDiagnosisCopy(outcome.reason, state->read(currentUserEmailProvider), ring,
                                                        outcome.detail, key.ownerUid),
                          [](const QString& words) { return Told{{}, words}; });
          }
        },
        result);
  });
  whenFinished(told, [self, reporter](const QFuture<Told>& done) {
    Told shown;
    if (std::exception_ptr error = failureOf(done)) {
      recordCloudError(reporter, error, QString(), u"startCapturePartition"_s);
      shown.error = u"Could not start shared capture: "_s + captureErrorText(error);
    } else if (holdsValue(done)) {
      shown = done.result();
    }
    if (self.isNull()) return;
    self->change([&](State& s) {
      s.busy = false;
      s.error = shown.error;
      s.diagnosis = shown.diagnosis;
    });
  });
}

// The copy button.

CaptureCopyButton::CaptureCopyButton(QString text, const QString& label, const char* name, QWidget* parent)
    : QToolButton(parent), text_(std::move(text)) {
  setObjectName(QString::fromLatin1(name));
  setIcon(symbolIcon(Symbol::copy, palette().color(QPalette::WindowText), 16));
  setIconSize(QSize(16, 16));
  setAutoRaise(true);
  setMinimumSize(28, 28);
  setContentsMargins(0, 0, 0, 0);
  setToolTip(label);
  setAccessibleName(label);
  connect(this, &QToolButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(text_);
    if (SnackBarHost* host = nearestSnackBarHost(this)) (void)host->show({.message = u"Copied."_s});
  });
}

// The invite QR.

CaptureInviteQrBlock::CaptureInviteQrBlock(const QString& qrText, QWidget* parent) : QFrame(parent) {
  setObjectName(u"capture-invite-qr-block"_s);
  const QColor surface = palette().color(QPalette::AlternateBase);
  setStyleSheet(u"#capture-invite-qr-block { background: %1; border-radius: 12px; }"_s.arg(surface.name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* qr = new QLabel(this);
  qr->setObjectName(u"capture-invite-qr"_s);
  qr->setAccessibleName(u"QR code to invite a capture device"_s);
  qr->setFixedSize(kQrSize, kQrSize);
  const qreal ratio = devicePixelRatioF();
  if (std::optional<QImage> drawn = drawQrCode(qrText, static_cast<int>(kQrSize * ratio))) {
    drawn->setDevicePixelRatio(ratio);
    qr->setPixmap(QPixmap::fromImage(*drawn));
  }
  column->addWidget(qr, 0, Qt::AlignHCenter);
  QLabel* caption = smallLine(u"Scan this with the phone that will capture receipts."_s, "capture-invite-qr-caption",
                              this);
  caption->setAlignment(Qt::AlignHCenter);
  caption->setFixedWidth(kQrSize);
  column->addWidget(caption, 0, Qt::AlignHCenter);
}

// The forged floor prompt.

ForgedFloorContinuePrompt::ForgedFloorContinuePrompt(std::optional<QString> signerDeviceId, Clear clear,
                                                     QWidget* parent)
    : QFrame(parent), signer_(std::move(signerDeviceId)), clear_(std::move(clear)) {
  setObjectName(u"forged-floor-prompt"_s);
  setStyleSheet(u"#forged-floor-prompt { background: %1; border-radius: 8px; }"_s.arg(errorContainerColour(*this).name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);
  column->addWidget(bodyLine(u"⚠ This account's documents floor cannot be verified — the newest published version "
                             u"does not verify against any device this install trusts. Do not proceed — contact "
                             u"support."_s,
                             "forged-floor-alarm", this));
  if (signer_) {
    auto* button = new QPushButton(u"Clear this device's stale trust record…"_s, this);
    button->setObjectName(u"forged-floor-clear"_s);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { confirm(); });
    auto* row = new QHBoxLayout();
    row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
  }
}

void ForgedFloorContinuePrompt::confirm() {
  if (!signer_) return;
  auto* dialog = new QDialog(dialogParent(this));
  dialog->setObjectName(u"forged-floor-clear-dialog"_s);
  const QString title = u"Clear this device's stale trust record?"_s;
  dialog->setWindowTitle(title);
  QVBoxLayout* column = fixedWidthColumn(*dialog, 460);
  column->addWidget(dialogTitle(title, "forged-floor-clear-title", dialog));
  column->addWidget(bodyLine(
      u"This clears only THIS device's own local record of having previously verified that signer — nothing is "
      u"deleted from your account, and no other device is affected. You will then need to verify that device again "
      u"the normal way, with Verify… on its row under Cloud Devices ▸ Other devices, before this account's documents "
      u"floor can be confirmed. Do this only if you recognise the device history on this install — if you are not "
      u"sure why this alarm appeared, stop and contact support instead."_s,
      "forged-floor-clear-text", dialog));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* cancel = dialogActionButton(u"Cancel"_s, "forged-floor-clear-cancel", dialog);
  QPushButton* accept = dialogActionButton(u"Clear and verify again"_s, "forged-floor-clear-accept", dialog, true);
  buttons->addWidget(cancel);
  buttons->addWidget(accept);
  column->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  const QString signer = *signer_;
  Clear clear = clear_;
  whenFinished(openForAnswer<bool>(
                   dialog, [dialog] { return dialog->result() == QDialog::Accepted; }, false),
               [clear, signer](const QFuture<bool>& answered) {
                 if (!holdsValue(answered) || !answered.result() || !clear) return;
                 (void)clear(signer);
               });
}

QFuture<void> clearStaleFloorSignerAndVerify(StateContainer& container, const QString& ownerUid,
                                             const QString& signerDeviceId) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  return thenOn(app(), settledValueOf(container, documentManifestServiceProvider),
                [=](const std::shared_ptr<const DocumentManifestService>& service) {
                  std::shared_ptr<const TrustedDeviceRegistry> registry = service->trustedDeviceRegistry();
                  return thenOn(app(), registry->revoke(ownerUid, signerDeviceId), [=] {
                    (void)registry;
                    if (!lifetime.expired()) refreshDocumentsFloor(*state, ownerUid);
                  });
                });
}

QWidget* documentsFloorLine(const AsyncValue<DocumentsFloorDisplayState>& floor,
                            const ForgedFloorContinuePrompt::Clear& clear, QWidget* parent) {
  QWidget* line = nullptr;
  if (floor.isLoading()) {
    auto* busy = new QProgressBar(parent);
    busy->setObjectName(u"capture-floor-loading"_s);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(14, 14);
    line = busy;
  } else if (const AsyncError* failed = floor.errorOrNull()) {
    line = inErrorColour(
        smallLine(u"Could not read documents floor: "_s + captureErrorText(failed->error), "capture-floor-line", parent));
  } else {
    line = std::visit(
        [&](const auto& shown) -> QWidget* {
          using T = std::decay_t<decltype(shown)>;
          const QString unseeded = u"⚠ Documents floor unseeded — verify a device first."_s;
          if constexpr (std::is_same_v<T, DocumentsFloorNotYetSynced>) {
            return smallLine(u"Sync once to record a documents floor."_s, "capture-floor-line", parent);
          } else if constexpr (std::is_same_v<T, DocumentsFloorNoneYet>) {
            return smallLine(u"No documents floor recorded yet."_s, "capture-floor-line", parent);
          } else if constexpr (std::is_same_v<T, DocumentsFloorNeedsAnchor>) {
            return smallLine(unseeded, "capture-floor-line", parent);
          } else if constexpr (std::is_same_v<T, DocumentsFloorUnanchored>) {
            return inErrorColour(smallLine(unseeded, "capture-floor-line", parent));
          } else if constexpr (std::is_same_v<T, DocumentsFloorForged>) {
            return new ForgedFloorContinuePrompt(shown.forgedSignerDeviceId, clear, parent);
          } else {
            const QString version = QString::number(shown.manifestVersion);
            return copyRow(smallLine(u"Documents floor: "_s + version, "capture-floor-line", parent),
                           new CaptureCopyButton(version, u"Copy documents floor"_s, "copy-documents-floor", parent),
                           parent);
          }
        },
        floor.value());
  }
  return line;
}

// The share block.

CaptureShareBlock::CaptureShareBlock(StateContainer& container, CapturePartitionKey key, QWidget* parent)
    : QWidget(parent), container_(container), key_(std::move(key)) {
  setObjectName(u"capture-share"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(strongLine(u"Share with the capture device"_s, "capture-share-title", this));
  column->addWidget(smallLine(u"Owner account id:"_s, "capture-owner-uid-label", this));
  column->addWidget(copyRow(monospaceLine(key_.ownerUid, "capture-owner-uid", this),
                             new CaptureCopyButton(key_.ownerUid, u"Copy account id"_s, "copy-account-id", this),
                             this));
  const QString handoff = CapturerPartitionHandoffCode{key_.documentUid, key_.partitionId}.encode();
  column->addWidget(smallLine(u"Share this code with the capture device:"_s, "capture-handoff-label", this));
  column->addWidget(copyRow(monospaceLine(handoff, "capture-handoff-code", this),
                             new CaptureCopyButton(handoff, u"Copy handoff code"_s, "copy-handoff-code", this), this));
  const auto slot = [&] {
    auto* holder = new QWidget(this);
    auto* inside = new QVBoxLayout(holder);
    inside->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    return inside;
  };
  floorSlot_ = slot();
  qrSlot_ = slot();
  std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  using Floor = AsyncValue<DocumentsFloorDisplayState>;
  floorWatch_ = container.listen(this, documentsFloorProvider, key_.ownerUid,
                                 [this, reporter](const Floor* previous, const Floor& next) {
                                   recordWhenErrored(reporter, previous, next, u"documentsFloor"_s);
                                   rebuild();
                                 });
  using Invite = AsyncValue<QString>;
  inviteWatch_ = container.listen(this, joinInviteProvider, key_,
                                  [this, reporter](const Invite* previous, const Invite& next) {
                                    recordWhenErrored(reporter, previous, next, u"captureJoinInvite"_s);
                                    rebuild();
                                  });
  // Failures met while the block was made are reported once too.
  recordWhenErrored<DocumentsFloorDisplayState>(reporter, nullptr, container.read(documentsFloorProvider, key_.ownerUid),
                                                u"documentsFloor"_s);
  recordWhenErrored<QString>(reporter, nullptr, container.read(joinInviteProvider, key_), u"captureJoinInvite"_s);
  rebuild();
}

void CaptureShareBlock::rebuild() {
  const AsyncValue<DocumentsFloorDisplayState> floor = container_.read(documentsFloorProvider, key_.ownerUid);
  const AsyncValue<QString> invite = container_.read(joinInviteProvider, key_);
  StateContainer* const state = &container_;
  const QString owner = key_.ownerUid;
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  // Nothing on screen tells a failed clear; the crash reporter hears of it.
  QWidget* line = documentsFloorLine(
      floor,
      [state, owner, reporter](const QString& signer) {
        QFuture<void> cleared = clearStaleFloorSignerAndVerify(*state, owner, signer);
        whenFinished(cleared, [reporter](const QFuture<void>& done) {
          if (std::exception_ptr error = failureOf(done)) {
            recordCloudError(reporter, error, QString(), u"clearStaleFloorSignerAndVerify"_s);
          }
        });
        return cleared;
      },
      this);
  replaceIn(floorSlot_, floorLine_, line);
  const QString handoff = CapturerPartitionHandoffCode{key_.documentUid, key_.partitionId}.encode();
  const std::optional<DocumentsFloorDisplayState> floorNow =
      floor.hasData() ? std::optional<DocumentsFloorDisplayState>(floor.value()) : std::nullopt;
  const std::optional<QString> inviteNow = invite.hasData() ? std::optional<QString>(invite.value()) : std::nullopt;
  auto* qr = new CaptureInviteQrBlock(captureInviteQrData(floorNow, handoff, inviteNow, key_.ownerUid), this);
  auto* holder = new QWidget(this);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 4, 0, 0);
  qr->setParent(holder);
  row->addWidget(qr);
  row->addStretch(1);
  replaceIn(qrSlot_, qr_, holder);
}

}  // namespace pv
