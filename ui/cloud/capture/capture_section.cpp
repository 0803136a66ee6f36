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
#include "cloud/flows/capture/capture_start_flow.h"
#include "ui/cloud/capture/capture_card_parts.h"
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
  column->addWidget(captureInError(smallLine(text, "capture-error-text", frame)));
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
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);
  auto* body = new QWidget(this);
  outer->addWidget(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(captureBoldLine(u"Capture devices"_s, "capture-start-title", body));
  column->addWidget(mutedLine(u"Set up shared capture to let other devices add receipts to this document without "
                              u"access to your ledger."_s,
                              "capture-start-text", body));
  button_ = new QPushButton(body);
  button_->setObjectName(u"capture-start-button"_s);
  button_->setProperty("filled", true);
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] { start(); });
  auto* row = new QHBoxLayout();
  row->addWidget(button_);
  row->addStretch(1);
  column->addLayout(row);
  error_ = captureInError(bodyLine(QString(), "capture-start-error", body));
  column->addWidget(error_);
  diagnosis_ = errorContainerBox("capture-start-diagnosis", body);
  auto* inside = new QVBoxLayout(diagnosis_);
  inside->setContentsMargins(12, 10, 12, 10);
  diagnosisText_ = bodyLine(QString(), "capture-start-diagnosis-text", diagnosis_);
  inside->addWidget(diagnosisText_);
  column->addWidget(diagnosis_);
  apply();
}

void StartCaptureSection::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

void StartCaptureSection::apply() {
  button_->setText(state_.busy ? u"Starting…"_s : u"Start shared capture"_s);
  button_->setEnabled(!state_.busy);
  button_->setVisible(!state_.diagnosis);
  error_->setText(state_.error.value_or(QString()));
  error_->setVisible(!state_.diagnosis && state_.error.has_value());
  diagnosisText_->setText(state_.diagnosis.value_or(QString()));
  diagnosis_->setVisible(state_.diagnosis.has_value());
  settleLayouts(diagnosis_->parentWidget());
}

void StartCaptureSection::start() {
  if (state_.busy) return;
  change([](State& s) {
    s.busy = true;
    s.error.reset();
    s.diagnosis.reset();
  });
  QPointer<StartCaptureSection> self(this);
  whenFinished(startSharedCapture(container_, {documentUid_, ownerUid_}, [self] { return !self.isNull(); }),
               [self](const QFuture<SharedCaptureStartOutcome>& done) {
                 if (self.isNull() || !holdsValue(done)) return;
                 const SharedCaptureStartOutcome outcome = done.result();
                 if (std::holds_alternative<CaptureFlowLeft>(outcome)) return;
                 self->change([&](State& s) {
                   s.busy = false;
                   s.error = captureStartRefusalWords(outcome);
                   if (const auto* failed = std::get_if<CaptureFlowFailed>(&outcome)) {
                     s.error = u"Could not start shared capture: "_s + captureErrorText(failed->error);
                   }
                   if (const auto* diagnosed = std::get_if<CaptureStartDiagnosed>(&outcome)) {
                     s.diagnosis = diagnosed->words;
                   }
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

void CaptureCopyButton::setCopiedText(QString text) { text_ = std::move(text); }

// The invite QR.

CaptureInviteQrBlock::CaptureInviteQrBlock(const QString& qrText, QWidget* parent) : QFrame(parent) {
  setObjectName(u"capture-invite-qr-block"_s);
  const QColor surface = palette().color(QPalette::AlternateBase);
  setStyleSheet(u"#capture-invite-qr-block { background: %1; border-radius: 12px; }"_s.arg(surface.name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  qr_ = new QLabel(this);
  qr_->setObjectName(u"capture-invite-qr"_s);
  qr_->setAccessibleName(u"QR code to invite a capture device"_s);
  qr_->setFixedSize(kQrSize, kQrSize);
  setText(qrText);
  QLabel* qr = qr_;
  column->addWidget(qr, 0, Qt::AlignHCenter);
  QLabel* caption = smallLine(u"Scan this with the phone that will capture receipts."_s, "capture-invite-qr-caption",
                              this);
  caption->setAlignment(Qt::AlignHCenter);
  caption->setFixedWidth(kQrSize);
  column->addWidget(caption, 0, Qt::AlignHCenter);
}

void CaptureInviteQrBlock::setText(const QString& qrText) {
  if (qrText == text_ && !qr_->pixmap().isNull()) return;
  text_ = qrText;
  const qreal ratio = devicePixelRatioF();
  if (std::optional<QImage> drawn = drawQrCode(qrText, static_cast<int>(kQrSize * ratio))) {
    drawn->setDevicePixelRatio(ratio);
    qr_->setPixmap(QPixmap::fromImage(*drawn));
  } else {
    qr_->clear();
  }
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

void ForgedFloorContinuePrompt::setSigner(std::optional<QString> signerDeviceId) {
  if (signer_.has_value() == signerDeviceId.has_value()) signer_ = std::move(signerDeviceId);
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
    line = captureInError(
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
            return captureInError(smallLine(unseeded, "capture-floor-line", parent));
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

ForgedFloorContinuePrompt::Clear reportingFloorClear(StateContainer& container, const QString& ownerUid) {
  StateContainer* const state = &container;
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  // Nothing on screen tells a failed clear; the crash reporter hears of it.
  return [state, ownerUid, reporter](const QString& signer) {
    QFuture<void> cleared = clearStaleFloorSignerAndVerify(*state, ownerUid, signer);
    whenFinished(cleared, [reporter](const QFuture<void>& done) {
      if (std::exception_ptr error = failureOf(done)) {
        recordCloudError(reporter, error, QString(), u"clearStaleFloorSignerAndVerify"_s);
      }
    });
    return cleared;
  };
}

void DocumentsFloorSlot::apply(const AsyncValue<DocumentsFloorDisplayState>& floor,
                               const ForgedFloorContinuePrompt::Clear& clear) {
  // Each kind of state is a shape, a forged floor with a known signer another.
  int shape = 0;
  if (floor.hasError()) {
    shape = 1;
  } else if (!floor.isLoading()) {
    const DocumentsFloorDisplayState& state = floor.value();
    const auto* forged = std::get_if<DocumentsFloorForged>(&state);
    shape = 2 + 2 * static_cast<int>(state.index()) + (forged != nullptr && forged->forgedSignerDeviceId ? 1 : 0);
  }
  QWidget* line = slot_.hold(shape, [&] { return documentsFloorLine(floor, clear, parent_); });
  if (const AsyncError* failed = floor.errorOrNull()) {
    static_cast<QLabel*>(line)->setText(u"Could not read documents floor: "_s + captureErrorText(failed->error));
  } else if (floor.isLoading()) {
    return;
  } else if (const auto* recorded = std::get_if<DocumentsFloorRecorded>(&floor.value())) {
    const QString version = QString::number(recorded->manifestVersion);
    line->findChild<QLabel*>(u"capture-floor-line"_s)->setText(u"Documents floor: "_s + version);
    line->findChild<CaptureCopyButton*>()->setCopiedText(version);
  } else if (const auto* forged = std::get_if<DocumentsFloorForged>(&floor.value())) {
    static_cast<ForgedFloorContinuePrompt*>(line)->setSigner(forged->forgedSignerDeviceId);
  }
}

// The share block.

CaptureShareBlock::CaptureShareBlock(StateContainer& container, CapturePartitionKey key, QWidget* parent)
    : QWidget(parent), container_(container), key_(std::move(key)) {
  setObjectName(u"capture-share"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(captureBoldLine(u"Share with the capture device"_s, "capture-share-title", this));
  column->addWidget(smallLine(u"Owner account id:"_s, "capture-owner-uid-label", this));
  column->addWidget(copyRow(monospaceLine(key_.ownerUid, "capture-owner-uid", this),
                             new CaptureCopyButton(key_.ownerUid, u"Copy account id"_s, "copy-account-id", this),
                             this));
  const QString handoff = CapturerPartitionHandoffCode{key_.documentUid, key_.partitionId}.encode();
  column->addWidget(smallLine(u"Share this code with the capture device:"_s, "capture-handoff-label", this));
  column->addWidget(copyRow(monospaceLine(handoff, "capture-handoff-code", this),
                             new CaptureCopyButton(handoff, u"Copy handoff code"_s, "copy-handoff-code", this), this));
  auto* floorHolder = new QWidget(this);
  auto* floorColumn = new QVBoxLayout(floorHolder);
  floorColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(floorHolder);
  floor_.emplace(floorColumn, floorHolder);
  auto* qrHolder = new QWidget(this);
  auto* qrColumn = new QVBoxLayout(qrHolder);
  qrColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(qrHolder);
  auto* qrRow = new QWidget(qrHolder);
  auto* row = new QHBoxLayout(qrRow);
  row->setContentsMargins(0, 4, 0, 0);
  qr_ = new CaptureInviteQrBlock(QString(), qrRow);
  row->addWidget(qr_);
  row->addStretch(1);
  qrColumn->addWidget(qrRow);
  clear_ = reportingFloorClear(container_, key_.ownerUid);
  std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  using Floor = AsyncValue<DocumentsFloorDisplayState>;
  floorWatch_ = container.listen(this, documentsFloorProvider, key_.ownerUid,
                                 [this, reporter](const Floor* previous, const Floor& next) {
                                   recordWhenErrored(reporter, previous, next, u"documentsFloor"_s);
                                   apply();
                                 });
  using Invite = AsyncValue<QString>;
  inviteWatch_ = container.listen(this, joinInviteProvider, key_,
                                  [this, reporter](const Invite* previous, const Invite& next) {
                                    recordWhenErrored(reporter, previous, next, u"captureJoinInvite"_s);
                                    apply();
                                  });
  // Failures met while the block was made are reported once too.
  recordWhenErrored<DocumentsFloorDisplayState>(reporter, nullptr, container.read(documentsFloorProvider, key_.ownerUid),
                                                u"documentsFloor"_s);
  recordWhenErrored<QString>(reporter, nullptr, container.read(joinInviteProvider, key_), u"captureJoinInvite"_s);
  apply();
}

void CaptureShareBlock::apply() {
  const AsyncValue<DocumentsFloorDisplayState> floor = container_.read(documentsFloorProvider, key_.ownerUid);
  const AsyncValue<QString> invite = container_.read(joinInviteProvider, key_);
  floor_->apply(floor, clear_);
  const QString handoff = CapturerPartitionHandoffCode{key_.documentUid, key_.partitionId}.encode();
  const std::optional<DocumentsFloorDisplayState> floorNow =
      floor.hasData() ? std::optional<DocumentsFloorDisplayState>(floor.value()) : std::nullopt;
  const std::optional<QString> inviteNow = invite.hasData() ? std::optional<QString>(invite.value()) : std::nullopt;
  qr_->setText(captureInviteQrData(floorNow, handoff, inviteNow, key_.ownerUid));
}

}  // namespace pv
