#include "ui/cloud/capture/capturer_approval_wizard.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <type_traits>
#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/frame_source.h"
#include "cloud/blobs/capture_device_list_words.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/live/documents_floor.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/settled_value.h"
#include "cloud/flows/capture/capturer_approval_flow.h"
#include "ui/cloud/capture/capture_section.h"
#include "ui/cloud/devices/device_approvals.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/vertical_stepper.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;


constexpr char16_t kMismatch[] = u"The code you typed does not match — verify it and try again.";
constexpr char16_t kUnreadableScan[] = u"That code couldn't be read. Try scanning again, or paste it instead.";

QString scanWarning() {
  return u"Only scan the code shown on the \"Share your device\" screen of the device you are approving, in the "
         u"capturer's own hands — never one from an email, a message or a web page."_s;
}

QWidget* column(QWidget* parent, QVBoxLayout** inside = nullptr) {
  auto* part = new QWidget(parent);
  auto* layout = new QVBoxLayout(part);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (inside != nullptr) *inside = layout;
  return part;
}

QWidget* spinner(const char* name, int size, QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  busy->setObjectName(QString::fromLatin1(name));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(size, size);
  return busy;
}

}  // namespace

const FutureProvider<bool> capturerApprovalCameraAvailableProvider(
    u"capturerApprovalCameraAvailableProvider"_s, [](Ref& ref) -> std::optional<QFuture<bool>> {
      return isCameraAvailable(ref.watch(frameSourceFactoryProvider));
    });

const SettableProvider<CapturerApprovalScanner> capturerApprovalScanQrCodeOverrideProvider(
    u"capturerApprovalScanQrCodeOverrideProvider"_s, CapturerApprovalScanner{});

QValidator::State CaptureDeviceLabelFormatter::validate(QString& input, int& pos) const {
  const std::optional<CaptureDeviceLabelEdit> edit = filterCaptureDeviceLabelEdit(input, pos);
  if (!edit) return Invalid;
  input = edit->text;
  pos = static_cast<int>(edit->caret);
  return Acceptable;
}

CapturerApprovalWizardPage::CapturerApprovalWizardPage(StateContainer& container, CapturerApprovalWizardInputs inputs,
                                                       QWidget* parent)
    : QDialog(parent), container_(container), inputs_(std::move(inputs)) {
  setObjectName(u"capturer-approval-wizard"_s);
  setWindowTitle(u"Approve a capture device"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->addWidget(dialogTitle(u"Approve a capture device"_s, "capturer-wizard-title", this));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll, 1);
  QVBoxLayout* inside = nullptr;
  body_ = column(scroll, &inside);
  body_->setObjectName(u"capturer-wizard-body"_s);
  inside->setAlignment(Qt::AlignTop);
  scroll->setWidget(body_);

  bannerLine_ = bodyLine(QString(), "capturer-wizard-banner", body_);
  bannerLine_->setMargin(10);
  tintAsErrorContainer(*bannerLine_);
  inside->addWidget(bannerLine_);

  stepper_ = new VerticalStepper(body_);
  stepper_->setObjectName(u"capturer-wizard-stepper"_s);
  stepper_->addStep(u"Paste the device code"_s, u"Read it off the capture device's screen"_s,
                    u"capturer-wizard-step-paste"_s);
  stepper_->addStep(u"Verify this device"_s, u"Compare against the capture device's screen"_s,
                    u"capturer-wizard-step-verify"_s);
  stepper_->addStep(u"Name this device"_s, QString(), u"capturer-wizard-step-name"_s);
  stepper_->addStep(u"Approved"_s, QString(), u"capturer-wizard-step-approved"_s);
  inside->addWidget(stepper_);
  for (int i = 0; i < 4; ++i) {
    views_[i] = column(stepper_, &viewColumns_[i]);
    stepper_->setContent(i, views_[i]);
  }
  viewColumns_[0]->addWidget(buildCodeEntry());
  viewColumns_[1]->addWidget(buildCompare());
  viewColumns_[2]->addWidget(buildName());
  viewColumns_[3]->addWidget(buildApproved());

  controls_ = column(views_[0]);
  controls_->setObjectName(u"capturer-wizard-controls"_s);
  auto* buttons = new QHBoxLayout();
  next_ = dialogActionButton(u"Next"_s, "capturer-wizard-next", controls_, true);
  back_ = dialogTextButton(u"Back"_s, "capturer-wizard-back", controls_);
  connect(next_, &QPushButton::clicked, this, [this] { next(); });
  connect(back_, &QPushButton::clicked, this, [this] { back(); });
  buttons->addWidget(next_);
  buttons->addWidget(back_);
  buttons->addStretch(1);
  static_cast<QVBoxLayout*>(controls_->layout())->addLayout(buttons);
  waiting_ = mutedLine(u"This can take several seconds — waiting on the server."_s, "capturer-wizard-waiting",
                       controls_);
  controls_->layout()->addWidget(waiting_);

  uidWatch_ = container_.listen(
      this, currentUserUidProvider,
      [this](const std::optional<QString>*, const std::optional<QString>& uid) {
        if (uid != userUid_) {
          userUid_ = uid;
          floorWatch_ = StateSubscription();
          // Another owner's line starts afresh, its clear action for that owner.
          floorLine_->reset();
          if (uid) {
            floorClear_ = reportingFloorClear(container_, *uid);
            floorWatch_ = container_.listen(this, documentsFloorProvider, *uid,
                                            [this](const auto*, const auto&) { applyFloor(); });
          }
          applyFloor();
        }
        refresh();
      },
      true);
  cameraWatch_ = container_.listen(
      this, capturerApprovalCameraAvailableProvider,
      [this](const AsyncValue<bool>*, const AsyncValue<bool>& next) {
        camera_ = next.hasData() && next.value();
        refresh();
      },
      true);
  sodiumWatch_ = container_.listen(
      this, sodiumProvider, [this](const auto*, const auto&) { sodiumChanged(); }, true);

  if (inputs_.initialCandidate) {
    QPointer<CapturerApprovalWizardPage> self(this);
    whenFinished(settledValueOf(container_, sodiumProvider), [self](const QFuture<std::shared_ptr<const Sodium>>& done) {
      if (self.isNull() || !holdsValue(done)) return;
      self->sodium_ = done.result();
      self->setCandidate(self->inputs_.initialCandidate);
      self->step_ = 2;
      self->refresh();
    });
  }
  refresh();
}

CapturerApprovalWizardPage::~CapturerApprovalWizardPage() = default;

QWidget* CapturerApprovalWizardPage::buildCodeEntry() {
  QVBoxLayout* inside = nullptr;
  QWidget* view = column(views_[0], &inside);
  cryptoLine_ = spinner("capturer-wizard-crypto-loading", 16, view);
  inside->addWidget(cryptoLine_);
  QVBoxLayout* cameraColumn = nullptr;
  cameraBlock_ = column(view, &cameraColumn);
  cameraBlock_->setObjectName(u"capturer-wizard-camera"_s);
  cameraColumn->addWidget(smallLine(u"Scanning a code is the same as typing it by hand — it fills these fields, but the "
                                    u"compare on the next step still runs exactly as if you had typed them."_s,
                                    "capturer-wizard-scan-note", cameraBlock_));
  auto* scanButton = new QPushButton(u"Scan the code"_s, cameraBlock_);
  scanButton->setObjectName(u"capturer-wizard-scan"_s);
  scanButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  scanButton->setAutoDefault(false);
  connect(scanButton, &QPushButton::clicked, this, [this] { scan(); });
  cameraColumn->addWidget(scanButton, 0, Qt::AlignLeft);
  cameraColumn->addWidget(bodyLine(u"Or paste it:"_s, "capturer-wizard-or-paste", cameraBlock_));
  inside->addWidget(cameraBlock_);
  pasted_ = new QLineEdit(view);
  pasted_->setObjectName(u"capturer-wizard-pasted"_s);
  pasted_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  connect(pasted_, &QLineEdit::textChanged, this, [this](const QString& text) {
    setCandidate(CapturerDeviceCode::tryDecode(text));
    refresh();
  });
  inside->addWidget(labelledField(u"Pasted device code"_s, pasted_, view));
  pastedError_ = new InlineFailure(view);
  pastedError_->setObjectName(u"capturer-wizard-pasted-error"_s);
  inside->addWidget(pastedError_);
  return view;
}

QWidget* CapturerApprovalWizardPage::buildCompare() {
  QVBoxLayout* inside = nullptr;
  compare_ = column(views_[1], &inside);
  QLabel* warning = bodyLine(u"You are about to share this document's capture-partition key with this device — it will "
                             u"NOT be able to read your ledger. Verify the code matches exactly."_s,
                             "capturer-wizard-warning", compare_);
  warning->setMargin(10);
  tintAsErrorContainer(*warning);
  inside->addWidget(warning);
  auto* row = new QHBoxLayout();
  typed_ = new QLineEdit(compare_);
  typed_->setObjectName(u"capturer-wizard-typed"_s);
  typed_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
  row->addWidget(labelledField(u"Type the code shown on the capture device"_s, typed_, compare_), 1);
  row->addWidget(new DictationMicButton(container_, typed_, compare_), 0, Qt::AlignBottom);
  inside->addLayout(row);
  QVBoxLayout* floorColumn = nullptr;
  auto* floorHolder = column(compare_, &floorColumn);
  floorLine_.emplace(floorColumn, compare_);
  inside->addWidget(floorHolder);
  return compare_;
}

QWidget* CapturerApprovalWizardPage::buildName() {
  QVBoxLayout* inside = nullptr;
  nameView_ = column(views_[2], &inside);
  nameBody_ = bodyLine(QString(), "capturer-wizard-name-body", nameView_);
  inside->addWidget(nameBody_);
  nameWords_ = smallLine(QString(), "capturer-wizard-name-words", nameView_);
  inside->addWidget(nameWords_);
  name_ = new QLineEdit(nameView_);
  name_->setObjectName(u"capturer-wizard-name"_s);
  name_->setValidator(new CaptureDeviceLabelFormatter(name_));
  connect(name_, &QLineEdit::textEdited, this, [this] {
    if (!nameError_) return;
    nameError_.reset();
    refresh();
  });
  inside->addWidget(labelledField(u"Device name"_s, name_, nameView_));
  nameErrorLine_ = new InlineFailure(nameView_);
  nameErrorLine_->setObjectName(u"capturer-wizard-name-error"_s);
  inside->addWidget(nameErrorLine_);
  return nameView_;
}

QWidget* CapturerApprovalWizardPage::buildApproved() {
  QVBoxLayout* inside = nullptr;
  QWidget* view = column(views_[3], &inside);
  QLabel* done = bodyLine(u"Capturer approved."_s, "capturer-wizard-approved", view);
  QFont title = done->font();
  title.setPointSizeF(title.pointSizeF() * 1.25);
  title.setBold(true);
  done->setFont(title);
  done->setForegroundRole(QPalette::Highlight);
  inside->addWidget(done);
  handoffIntro_ = bodyLine(u"Share this code with the capturer so it can join the right document:"_s,
                           "capturer-wizard-handoff-intro", view);
  inside->addWidget(handoffIntro_);
  handoffCode_ = smallLine(QString(), "capturer-wizard-handoff", view);
  handoffCode_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  handoffCode_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  inside->addWidget(handoffCode_);
  QPushButton* doneButton = dialogActionButton(u"Done"_s, "capturer-wizard-done", view, true);
  connect(doneButton, &QPushButton::clicked, this, [this] { accept(); });
  inside->addWidget(doneButton, 0, Qt::AlignLeft);
  return view;
}

void CapturerApprovalWizardPage::sodiumChanged() {
  const AsyncValue<std::shared_ptr<const Sodium>> value = container_.read(sodiumProvider);
  sodiumError_.reset();
  if (const AsyncError* failed = value.errorOrNull()) sodiumError_ = captureErrorText(failed->error);
  if (const std::shared_ptr<const Sodium>* library = value.dataOrNull()) sodium_ = *library;
  // A code pasted before the library loaded gets its words now.
  if (candidate_ && !candidateWords_) setCandidate(candidate_);
  refresh();
}

void CapturerApprovalWizardPage::setCandidate(std::optional<CapturerDeviceCode> code) {
  candidate_ = std::move(code);
  candidateWords_.reset();
  if (candidate_ && sodium_) {
    candidateWords_ = deviceKeyFingerprint(*sodium_, candidate_->devicePubKey, FingerprintContext::capturer);
  }
}

void CapturerApprovalWizardPage::applyFloor() {
  if (userUid_) floorLine_->apply(container_.read(documentsFloorProvider, *userUid_), floorClear_);
}

void CapturerApprovalWizardPage::placeControls() {
  const int at = step_ - 1;
  if (controls_->parentWidget() != views_[at]) {
    controls_->setParent(views_[at]);
    viewColumns_[at]->addWidget(controls_);
  }
  controls_->setVisible(!approved_);
}

void CapturerApprovalWizardPage::refresh() {
  const bool signedIn = userUid_.has_value();
  body_->setVisible(signedIn);
  bannerLine_->setText(banner_.value_or(QString()));
  bannerLine_->setVisible(banner_.has_value());
  for (int i = 0; i < 4; ++i) {
    const int number = i + 1;
    stepper_->setState(i, step_ >= number, number <= 2 ? step_ > number : approved_);
  }
  stepper_->setCurrent(step_ - 1);

  // The code entry waits for the crypto library.
  cryptoLine_->setVisible(!sodium_ && !sodiumError_);
  QLabel* cryptoError = views_[0]->findChild<QLabel*>(u"capturer-wizard-crypto-error"_s);
  if (sodiumError_) {
    if (cryptoError == nullptr) {
      cryptoError = bodyLine(QString(), "capturer-wizard-crypto-error", views_[0]);
      cryptoError->setForegroundRole(QPalette::BrightText);
      viewColumns_[0]->insertWidget(0, cryptoError);
    }
    cryptoError->setText(u"Could not load crypto: "_s + *sodiumError_);
    cryptoError->show();
  } else if (cryptoError != nullptr) {
    cryptoError->hide();
  }
  const bool ready = sodium_ != nullptr;
  cameraBlock_->setVisible(ready && camera_);
  pasted_->parentWidget()->setVisible(ready);
  pastedError_->setMessage(ready && !pasted_->text().isEmpty() && !candidate_
                               ? u"That doesn't look like a valid device code"_s
                               : QString());

  compare_->setVisible(candidateWords_.has_value());

  const bool nameShown = candidate_.has_value() && step_ >= 3;
  nameView_->setVisible(nameShown);
  if (nameShown) {
    const QString suggested = cleanCaptureDeviceLabel(candidate_->suggestedName).value_or(QString());
    nameBody_->setText(suggested.isEmpty() ? u"This is the name you'll see for this device."_s
                                           : nameStepBodyWithSuggestion(suggested));
    nameWords_->setVisible(ready);
    if (ready) nameWords_->setText(nameStepWordsLine(capturerKeyWords(*sodium_, candidate_->devicePubKey)));
  }
  name_->setEnabled(!approving_);
  nameErrorLine_->setMessage(nameError_.value_or(QString()));

  handoffIntro_->setVisible(!inputs_.initialCandidate.has_value());
  handoffCode_->setVisible(!inputs_.initialCandidate.has_value());
  handoffCode_->setText(handoff_.value_or(QString()));

  next_->setText(step_ == 3 ? (approving_ ? u"Approving…"_s : u"Approve"_s) : u"Next"_s);
  next_->setEnabled(!approving_);
  back_->setVisible(step_ >= 2);
  waiting_->setVisible(approving_);
  placeControls();
}

void CapturerApprovalWizardPage::next() {
  if (approving_ || approved_ || !userUid_) return;
  const QString uid = *userUid_;
  banner_.reset();
  if (step_ == 1) {
    if (!candidate_) {
      banner_ = u"Paste a valid device code first."_s;
    } else {
      step_ = 2;
    }
  } else if (step_ == 2) {
    if (typed_->text().trimmed().isEmpty()) {
      banner_ = u"Type the code shown on the capture device first."_s;
    } else {
      leaveCompareStep(uid);
    }
  } else if (step_ == 3) {
    const QString cleaned = cleanCaptureDeviceLabel(name_->text()).value_or(QString());
    if (cleaned.isEmpty()) {
      nameError_ = u"Enter a name for this device."_s;
    } else {
      name_->setText(cleaned);
      nameError_.reset();
      confirm(uid);
    }
  }
  refresh();
}

void CapturerApprovalWizardPage::back() {
  if (step_ <= 1 || approved_) return;
  --step_;
  refresh();
}

void CapturerApprovalWizardPage::leaveCompareStep(const QString&) {
  if (!candidate_) return;
  const CapturerDeviceCode code = *candidate_;
  const QString typed = typed_->text().trimmed();
  QPointer<CapturerApprovalWizardPage> self(this);
  whenFinished(settledValueOf(container_, sodiumProvider), [self, code, typed](const QFuture<std::shared_ptr<const Sodium>>& done) {
    if (self.isNull()) return;
    if (!holdsValue(done)) {
      self->banner_ = u"Could not load crypto: "_s + captureErrorText(failureOf(done));
    } else if (!capturerEnrollmentCodeMatches(*done.result(), code.devicePubKey, typed)) {
      self->banner_ = QString::fromUtf16(kMismatch);
    } else {
      const QString keyText = QString::fromLatin1(code.devicePubKey.toBase64());
      if (self->nameFilledFor_ != keyText) {
        self->name_->setText(cleanCaptureDeviceLabel(code.suggestedName).value_or(QString()));
        self->nameFilledFor_ = keyText;
      }
      self->nameError_.reset();
      self->step_ = 3;
    }
    self->refresh();
  });
}

void CapturerApprovalWizardPage::confirm(const QString& userUid) {
  if (!candidate_ || approving_) return;
  approving_ = true;
  banner_.reset();
  CapturerApprovalAsk ask{.code = *candidate_,
                          .deviceId = inputs_.deviceId,
                          .documentUid = inputs_.documentUid,
                          .typedWords = typed_->text().trimmed(),
                          .label = cleanCaptureDeviceLabel(name_->text()).value_or(QString()),
                          .userUid = userUid,
                          .partitionId = inputs_.partitionId,
                          .rotate = inputs_.rotate};
  QPointer<CapturerApprovalWizardPage> self(this);
  whenFinished(approveCapturer(container_, ask, [self] { return !self.isNull(); }),
               [self, ask](const QFuture<CapturerApprovalOutcome>& done) {
                 CapturerApprovalWizardPage* const page = self.data();
                 if (page == nullptr || !holdsValue(done)) return;
                 page->approving_ = false;
                 page->told(done.result(), ask);
                 page->refresh();
               });
  refresh();
}

void CapturerApprovalWizardPage::told(const CapturerApprovalOutcome& outcome, const CapturerApprovalAsk& ask) {
  if (const auto* success = std::get_if<CapturerApprovalDone>(&outcome)) {
    handoff_ = CapturerPartitionHandoffCode{ask.documentUid, ask.partitionId}.encode();
    approved_ = true;
    step_ = 4;
    if (SnackBarHost* host = nearestSnackBarHost(this)) {
      if (success->alsoRevoked > 0) {
        (void)showFailureSnackBarOnce(*host, capturerAlsoRevokedCopy(u"Approved."_s, success->alsoRevoked));
      }
      if (success->offeredAgain) (void)showFailureSnackBarOnce(*host, capturerOfferedAgainCopy());
    }
  } else if (std::holds_alternative<CapturerApprovalCodeMismatch>(outcome)) {
    step_ = 2;
    banner_ = QString::fromUtf16(kMismatch);
  } else if (const auto* taken = std::get_if<CapturerApprovalNameTaken>(&outcome)) {
    nameError_ = nameStepTakenRefusal(taken->label);
  } else if (std::holds_alternative<CapturerApprovalNoAnchorKey>(outcome)) {
    banner_ = u"This device hasn't received the account's anchor key yet, so it cannot approve a capture "
              u"device. Verify another ring device from Cloud Devices, then try again."_s;
  } else if (const auto* refused = std::get_if<CapturerApprovalRefused>(&outcome)) {
    banner_ = refused->words;
  } else if (const auto* failed = std::get_if<CaptureFlowFailed>(&outcome)) {
    banner_ = u"Could not approve: "_s + captureErrorText(failed->error);
  }
}

void CapturerApprovalWizardPage::scan() {
  if (approving_ || approved_) return;
  const CapturerApprovalScanner scanner = container_.read(capturerApprovalScanQrCodeOverrideProvider);
  QFuture<ScanResult> scanned = scanner ? scanner(this, scanWarning()) : scanQrCode(this, container_, scanWarning());
  QPointer<CapturerApprovalWizardPage> self(this);
  whenFinished(scanned, [self](const QFuture<ScanResult>& ended) {
    if (self.isNull() || !holdsValue(ended)) return;
    const ScanResult result = ended.result();
    const auto* text = std::get_if<ScanScanned>(&result);
    if (text == nullptr) return;
    const EnrollmentQrDecodeResult decoded = decodeEnrollmentQr(text->rawValue);
    const auto* read = std::get_if<EnrollmentQrDecoded>(&decoded);
    if (read == nullptr) {
      self->banner_ = QString::fromUtf16(kUnreadableScan);
      return self->refresh();
    }
    const auto* device = std::get_if<CaptureDevicePayload>(&read->payload);
    if (device == nullptr) {
      self->banner_ = u"That code isn't a capture-device code. Scan the code on the capturer's own \"Share your "
                      u"device\" screen, or paste it instead."_s;
      return self->refresh();
    }
    const std::optional<CapturerDeviceCode> code = CapturerDeviceCode::tryDecode(device->captureDeviceCode);
    if (!code) {
      self->banner_ = QString::fromUtf16(kUnreadableScan);
      return self->refresh();
    }
    const CaptureDevicePayload payload = *device;
    whenFinished(settledValueOf(self->container_, sodiumProvider),
                 [self, payload, code](const QFuture<std::shared_ptr<const Sodium>>& done) {
                   if (self.isNull() || !holdsValue(done)) return;
                   self->sodium_ = done.result();
                   self->banner_.reset();
                   {
                     const QSignalBlocker quiet(self->pasted_);
                     self->pasted_->setText(payload.captureDeviceCode);
                   }
                   self->setCandidate(code);
                   self->typed_->setText(payload.fingerprint);
                   self->step_ = 2;
                   self->refresh();
                 });
  });
}

QFuture<void> showCapturerApprovalWizard(QWidget* over, StateContainer& container, CapturerApprovalWizardInputs inputs) {
  QWidget* parent = dialogParent(over);
  auto* page = new CapturerApprovalWizardPage(container, std::move(inputs), parent);
  if (parent != nullptr) page->setGeometry(parent->window()->geometry());
  return openUntilClosed(page);
}

}  // namespace pv
