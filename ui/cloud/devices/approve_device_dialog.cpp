#include "ui/cloud/devices/device_approvals.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/flows/devices/approve_device_flow.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/code_entry.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/inline_messages.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* inError(QLabel* label) { return coloured(label, QPalette::BrightText); }
QLabel* inPrimary(QLabel* label) { return coloured(label, QPalette::Highlight); }

QString quoted(const QString& text) { return u"\""_s + text + u"\""_s; }

QString deviceName(const DeviceEnrollmentRecord& record) { return ringDeviceDisplayName(record.model, record.name); }

}  // namespace

// The approve dialog.

ApproveDeviceDialog::ApproveDeviceDialog(StateContainer& container, QString userUid, DeviceEnrollmentRecord record,
                                         QWidget* parent)
    : QDialog(parent),
      container_(container),
      userUid_(std::move(userUid)),
      record_(std::move(record)),
      reported_(std::make_shared<ReportedErrors>(container.read(crashReporterProvider))) {
  setObjectName(u"approve-device-dialog"_s);
  column_ = fixedWidthColumn(*this, 400);
  build();
  const auto again = [this](const auto*, const auto&) { apply(); };
  watches_.push_back(container_.listen(this, heldAccountKeyProvider, userUid_, again));
  watches_.push_back(container_.listen(this, ownRingRecordProvider, userUid_, again));
  watches_.push_back(container_.listen(this, myFingerprintProvider, userUid_, again));
  watches_.push_back(container_.listen(this, approveDialogCameraAvailableProvider, again));
  apply();
}

ApproveDeviceDialog::~ApproveDeviceDialog() = default;

std::optional<HeldAccountKey> ApproveDeviceDialog::heldKey() const {
  const AsyncValue<std::optional<HeldAccountKey>> held = container_.read(heldAccountKeyProvider, userUid_);
  const std::optional<HeldAccountKey>* known = held.dataOrNull();
  return known != nullptr ? *known : std::nullopt;
}

std::optional<bool> ApproveDeviceDialog::served() const {
  const std::optional<HeldAccountKey> held = heldKey();
  if (!held) return std::nullopt;
  const AsyncValue<bool> answer =
      container_.read(heldKeyServedProvider, HeldKeyServedKey{userUid_, held->accountKeyVersion});
  const bool* known = answer.dataOrNull();
  return known != nullptr ? std::optional<bool>(*known) : std::nullopt;
}

bool ApproveDeviceDialog::canConfirm() const {
  return !busy_ && !typed_.trimmed().isEmpty() && heldKey().has_value() && served() == true;
}

void ApproveDeviceDialog::refreshActions() {
  confirm_->setEnabled(canConfirm());
  confirm_->setText(busy_ ? u"Checking…"_s : u"Confirm && Approve"_s);
}

namespace {

// The held key's cloud-escrow code, its note and the documents floor line.
QWidget* escrowBlock(StateContainer& container, const QString& userUid, const QString& code, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new CodeBlock(code, "approve-device-escrow-code", block));
  column->addWidget(publicCodeNote(block));
  column->addWidget(ringDocumentsFloorLine(container, userUid, u"approveDialogDocumentsFloor"_s, block));
  return block;
}

// Puts `next` in `slot`'s place in `column`, just after `anchor`.
void replaceIn(QVBoxLayout* column, QWidget*& slot, QWidget* next, QWidget* anchor) {
  if (slot != nullptr) {
    column->removeWidget(slot);
    slot->hide();
    slot->deleteLater();
  }
  slot = next;
  if (slot != nullptr) column->insertWidget(column->indexOf(anchor) + 1, slot);
}

}  // namespace

void ApproveDeviceDialog::build() {
  QVBoxLayout* column = nullptr;
  typing_ = columnPage(u"approve-device-typing"_s, column, this);
  typingColumn_ = column;
  column->addWidget(dialogTitle(QString(), "approve-device-title", typing_));
  column->addWidget(smallLine(QString::fromUtf16(kApprovalUnverifiedNote), "approve-device-unverified", typing_));
  warning_ = new QLabel(typing_);
  warning_->setObjectName(u"approve-device-warning"_s);
  warning_->setTextFormat(Qt::PlainText);
  warning_->setWordWrap(true);
  warning_->setMargin(8);
  tintAsErrorContainer(*warning_);
  column->addWidget(warning_);
  scan_ = new ScanChoiceBlock({QString::fromUtf16(kScanFillsTheFieldNote), u"Type it instead:"_s,
                               "approve-device-scan-note", "approve-device-scan", "approve-device-type-instead", true,
                               true},
                              typing_);
  connect(scan_->scanButton(), &QPushButton::clicked, this, [this] { scanCode(); });
  column->addWidget(scan_);
  scanError_ = inError(bodyLine(QString(), "approve-device-scan-error", typing_));
  column->addWidget(scanError_);
  column->addWidget(bodyLine(u"Type the 12-word code shown on the new device:"_s, "approve-device-type-prompt", typing_));
  field_ = new QLineEdit(typing_);
  field_->setObjectName(u"approve-device-code"_s);
  field_->setPlaceholderText(u"the 12 words shown on the new device"_s);
  field_->setAccessibleName(u"the 12 words shown on the new device"_s);
  field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    typed_ = text;
    refreshActions();
  });
  column->addWidget(fieldWithDictation(container_, field_, 8, typing_));
  escrowPrompt_ = smallLine(u"Your cloud-escrow key (must match the new device's "_s + quoted(u"Cloud-escrow key"_s) +
                                u" code):"_s,
                            "approve-device-escrow-prompt", typing_);
  column->addWidget(escrowPrompt_);
  notServed_ = inError(bodyLine(QString::fromUtf16(kApprovalNotServedLine), "approve-device-not-served", typing_));
  column->addWidget(notServed_);
  resultLine_ = inError(bodyLine(QString(), "approve-device-result", typing_));
  column->addWidget(resultLine_);
  failure_ = new InlineFailure(typing_);
  failure_->setObjectName(u"approve-device-failure"_s);
  column->addWidget(failure_);
  confirm_ = addCancelAndConfirm(column, this, "approve-device-cancel", u"Confirm && Approve"_s,
                                 "approve-device-confirm", typing_);
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  column_->addWidget(typing_);
}

// Made once the approval succeeded: the page has no way back.
void ApproveDeviceDialog::buildApproved() {
  QVBoxLayout* column = nullptr;
  approved_ = columnPage(u"approve-device-approved"_s, column, this);
  approvedColumn_ = column;
  column->addWidget(dialogTitle(QString(), "approve-device-title", approved_));
  QLabel* done = inPrimary(bodyLine(approvalResultLine(*result_, deviceName(record_)), "approve-device-result", approved_));
  QFont strong = done->font();
  strong.setBold(true);
  done->setFont(strong);
  column->addWidget(done);
  next_ = bodyLine(QString(), "approve-device-next", approved_);
  column->addWidget(next_);
  column->addWidget(smallLine(u"Approver's 12 device words"_s, "approve-device-words-label", approved_));
  wordsFailed_ = new FailedValueLine(reported_, u"approveDialogOwnFingerprint"_s, approved_);
  column->addWidget(wordsFailed_);
  wordsLoading_ = busySpinner("approve-device-words-loading", 20, approved_);
  column->addWidget(wordsLoading_);
  approvedEscrowLabel_ = smallLine(u"Approver's cloud-escrow code"_s, "approve-device-escrow-label", approved_);
  column->addWidget(approvedEscrowLabel_);
  auto* approvedFailure = new InlineFailure(approved_);
  approvedFailure->setObjectName(u"approve-device-failure"_s);
  column->addWidget(approvedFailure);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* close = dialogActionButton(u"Close"_s, "approve-device-close", approved_);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(close);
  column->addLayout(buttons);
  column_->addWidget(approved_);
  typing_->hide();
}

void ApproveDeviceDialog::apply() {
  const std::optional<HeldAccountKey> held = heldKey();
  if (held && servedFor_ != held->accountKeyVersion) {
    servedFor_ = held->accountKeyVersion;
    servedWatch_ = container_.listen(this, heldKeyServedProvider, HeldKeyServedKey{userUid_, held->accountKeyVersion},
                                     [this](const auto*, const auto&) { apply(); });
  } else if (!held) {
    servedFor_.reset();
    servedWatch_ = StateSubscription();
  }
  const bool approved = result_ == DeviceApprovalResult::success;
  const QString title = (approved ? u"Approved "_s : u"Approve "_s) + removalDeviceLabel(record_);
  setWindowTitle(title);
  if (approved && approved_ == nullptr) buildApproved();
  if (approved) {
    applyApproved(held);
  } else {
    applyTyping(held);
  }
  for (auto* line : findChildren<QLabel*>(u"approve-device-title"_s)) line->setText(title);
}

void ApproveDeviceDialog::applyTyping(const std::optional<HeldAccountKey>& held) {
  const AsyncValue<bool> camera = container_.read(approveDialogCameraAvailableProvider);
  warning_->setText(held ? u"You are about to share your financial data encryption key with this device — verify the "
                           u"code matches exactly. Approving also shares your account's cloud-escrow key with this "
                           u"device — verify BOTH codes below match what the new device shows."_s
                         : u"This device doesn't hold your account's cloud-escrow key yet, so it cannot approve new "
                           u"devices. Obtain the account key on this device first."_s);
  scan_->setVisible(held && camera.hasData() && camera.value());
  scan_->scanButton()->setEnabled(!busy_);
  scanError_->setText(scanErrorText_);
  scanError_->setVisible(!scanErrorText_.isEmpty());
  if (field_->text() != typed_) field_->setText(typed_);
  field_->setEnabled(held.has_value());
  escrowPrompt_->setVisible(held.has_value());
  const std::optional<QString> code = held ? std::optional(held->fingerprint) : std::nullopt;
  if (code != escrowShown_) {
    escrowShown_ = code;
    replaceIn(typingColumn_, escrow_, code ? escrowBlock(container_, userUid_, *code, typing_) : nullptr, escrowPrompt_);
  }
  notServed_->setVisible(served() == false && !result_);
  if (result_) resultLine_->setText(approvalResultLine(*result_, deviceName(record_)));
  resultLine_->setVisible(result_.has_value());
  failure_->setMessage(failureText_);
  refreshActions();
}

void ApproveDeviceDialog::applyApproved(const std::optional<HeldAccountKey>& held) {
  const AsyncValue<std::optional<DeviceEnrollmentRecord>> own = container_.read(ownRingRecordProvider, userUid_);
  const std::optional<DeviceEnrollmentRecord>* ownRecord = own.dataOrNull();
  QString approver = u"this computer"_s;
  if (ownRecord != nullptr && ownRecord->has_value()) {
    const DeviceEnrollmentRecord& mine = **ownRecord;
    approver = ringDevicePickerLabel(mine.deviceId, mine.model, mine.name);
  }
  next_->setText(u"Next, on "_s + deviceName(record_) + u": open Cloud Devices, then This device, and in "_s +
                 quoted(u"Verify & claim access"_s) + u" choose "_s + approver + u" as the approver and enter:"_s);
  const AsyncValue<QString> words = container_.read(myFingerprintProvider, userUid_);
  const AsyncError* failed = words.errorOrNull();
  if (failed != nullptr) wordsFailed_->showError(failed->error, failed->stackTrace);
  wordsFailed_->setVisible(failed != nullptr);
  wordsLoading_->setVisible(failed == nullptr && !words.hasData());
  const std::optional<QString> shownWords = words.hasData() ? std::optional(words.value()) : std::nullopt;
  if (shownWords != wordsShown_) {
    wordsShown_ = shownWords;
    replaceIn(approvedColumn_, words_,
              shownWords ? new CodeBlock(*shownWords, "approve-device-words", approved_) : nullptr, wordsLoading_);
  }
  approvedEscrowLabel_->setVisible(held.has_value());
  const std::optional<QString> code = held ? std::optional(held->fingerprint) : std::nullopt;
  if (code != approvedEscrowShown_) {
    approvedEscrowShown_ = code;
    replaceIn(approvedColumn_, approvedEscrow_,
              code ? escrowBlock(container_, userUid_, *code, approved_) : nullptr, approvedEscrowLabel_);
  }
}

void ApproveDeviceDialog::confirm() {
  if (!canConfirm()) return;
  QPointer<ApproveDeviceDialog> guard(this);
  busy_ = true;
  result_.reset();
  failureText_.clear();
  // The button about to be disabled keeps its focus from passing to the field.
  if (confirm_->hasFocus()) setFocus(Qt::OtherFocusReason);
  apply();
  // The flow is the container's, so it goes on when the dialog closes.
  QFuture<ApproveDeviceOutcome> approved = approveDevice(container_, {userUid_, record_.deviceId, typed_});
  whenFinished(approved, [guard](const QFuture<ApproveDeviceOutcome>& ended) {
    ApproveDeviceDialog* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    self->busy_ = false;
    self->result_.reset();
    self->failureText_.clear();
    const ApproveDeviceOutcome outcome = ended.result();
    if (const auto* answered = std::get_if<ApprovalAnswered>(&outcome)) {
      self->result_ = answered->result;
    } else if (const auto* failed = std::get_if<ApprovalFailed>(&outcome)) {
      self->failureText_ = classifyFault(failed->error).message();
    }
    self->apply();
  });
}

void ApproveDeviceDialog::scanCode() {
  if (busy_) return;
  const ApproveDialogScanner scanner = container_.read(approveDialogScanQrCodeOverrideProvider);
  const QString warning = QString::fromUtf16(kOwnDeviceScanWarning);
  QFuture<ScanResult> scanned = scanner ? scanner(this, warning) : scanQrCode(this, container_, warning);
  QPointer<ApproveDeviceDialog> guard(this);
  whenFinished(scanned, [guard](const QFuture<ScanResult>& ended) {
    ApproveDeviceDialog* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    const ScanResult result = ended.result();
    const auto* text = std::get_if<ScanScanned>(&result);
    if (text == nullptr) return;
    if (const std::optional<QString> words = scannedApprovalWords(text->rawValue)) {
      self->scanErrorText_.clear();
      self->typed_ = *words;
    } else {
      self->scanErrorText_ = u"That code couldn't be read. Try scanning again, or type the words instead."_s;
    }
    self->apply();
  });
}

void showApproveDialog(StateContainer& container, QWidget* over, const QString& userUid,
                       const DeviceEnrollmentRecord& record) {
  auto* dialog = new ApproveDeviceDialog(container, userUid, record, over != nullptr ? over->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace pv
