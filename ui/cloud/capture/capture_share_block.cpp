#include "ui/cloud/capture/capture_share_block.h"

#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/qr_drawing.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/settled_value.h"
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

}  // namespace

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
  setStyleSheet(u"#forged-floor-prompt { background: %1; border-radius: 8px; }"_s.arg(captureErrorContainerColour(*this).name()));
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
    line = captureSpinner("capture-floor-loading", parent, 14, 14);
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
  const DocumentsFloorDisplayState* state = floor.isLoading() ? nullptr : floor.dataOrNull();
  const auto* forged = state != nullptr ? std::get_if<DocumentsFloorForged>(state) : nullptr;
  int shape = floor.isLoading() ? 0 : 1;
  if (state != nullptr && !floor.hasError()) {
    shape = 2 + 2 * static_cast<int>(state->index()) + (forged != nullptr && forged->forgedSignerDeviceId ? 1 : 0);
  }
  QWidget* line = slot_.hold(shape, [&] { return documentsFloorLine(floor, clear, parent_); });
  if (shape == 0) return;
  if (const AsyncError* failed = floor.errorOrNull()) {
    static_cast<QLabel*>(line)->setText(u"Could not read documents floor: "_s + captureErrorText(failed->error));
  } else if (const auto* recorded = state != nullptr ? std::get_if<DocumentsFloorRecorded>(state) : nullptr) {
    const QString version = QString::number(recorded->manifestVersion);
    line->findChild<QLabel*>(u"capture-floor-line"_s)->setText(u"Documents floor: "_s + version);
    line->findChild<CaptureCopyButton*>()->setCopiedText(version);
  } else if (forged != nullptr) {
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
