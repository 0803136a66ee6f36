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
#include "ui/cloud/capture/capture_share_block.h"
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

QFrame* card(const char* name, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::StyledPanel);
  return frame;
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
  diagnosis_ = captureErrorContainerBox("capture-start-diagnosis", body);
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

}  // namespace pv
