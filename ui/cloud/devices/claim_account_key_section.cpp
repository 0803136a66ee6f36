#include "ui/cloud/devices/claim_account_key_section.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/frame_source.h"
#include "cloud/flows/devices/claim_account_key_flow.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/crypto/secret_bytes.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* claimApp() { return QCoreApplication::instance(); }

constexpr char16_t kCeremonyLine[] =
    u"Could not verify the approval for this device — try the ceremony again from the beginning.";

QLineEdit* claimField(const QString& text, const QString& label, const char* name, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  return field;
}

}  // namespace

const FutureProvider<bool> claimAccountKeyCameraAvailableProvider(
    u"claimAccountKeyCameraAvailableProvider"_s, [](Ref& ref) -> std::optional<QFuture<bool>> {
      return continueOn(claimApp(), isCameraAvailable(ref.watch(frameSourceFactoryProvider)),
                        [](const QFuture<bool>& done) { return holdsValue(done) && done.result(); });
    });

const SettableProvider<ApproveDialogScanner> claimAccountKeyScanQrCodeOverrideProvider(
    u"claimAccountKeyScanQrCodeOverrideProvider"_s, ApproveDialogScanner{});

std::optional<std::int64_t> claimFloorNumber(const QString& typed) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar c : trimmed) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

ClaimScanRead readClaimScan(const QString& scanned) {
  const EnrollmentQrDecodeResult decoded = decodeEnrollmentQr(scanned);
  const auto* code = std::get_if<EnrollmentQrDecoded>(&decoded);
  if (code == nullptr) return {std::nullopt, u"That code couldn't be read. Try scanning again, or type it instead."_s};
  const auto* enrolment = std::get_if<DeviceEnrollmentPayload>(&code->payload);
  if (enrolment == nullptr) {
    return {std::nullopt, u"That code isn't an approver's device code. Scan the code under Cloud Devices ▸ This "
                          u"device on the approver's screen, or type it instead."_s};
  }
  if (!enrolment->escrowFingerprint || enrolment->escrowFingerprint->isEmpty() || !enrolment->documentsFloor) {
    return {std::nullopt, u"That code doesn't include everything needed yet — ask your approver to type their code "
                          u"and floor to you instead."_s};
  }
  return {ClaimScanFill{*enrolment->escrowFingerprint, QString::number(*enrolment->documentsFloor),
                        enrolment->fingerprint},
          QString()};
}

QString claimOutcomeLine(const ClaimAccountKeyOutcome& outcome) {
  if (const auto* other = std::get_if<ClaimNamesOtherApprover>(&outcome)) {
    return u"The approval on record names "_s + other->approverLabel + u". Choose that one and type its 12 words."_s;
  }
  if (const auto* failed = std::get_if<ClaimFailed>(&outcome)) return classifyFault(failed->error).message();
  const auto* refused = std::get_if<ClaimRefused>(&outcome);
  if (refused == nullptr) return QString();
  switch (refused->why) {
    case ClaimRefusal::noApproverOrWords:
      return u"Choose the device that approved this one and type its 12 device words."_s;
    case ClaimRefusal::wordsMismatch:
      return u"Those words don't match that device's code. Do not proceed unless the codes are identical — try "
             u"again."_s;
    case ClaimRefusal::escrowCodeMismatch:
      return u"That code doesn't match this account's cloud-escrow key. Do not proceed unless the codes are "
             u"identical — try again."_s;
    case ClaimRefusal::floorAboveCloud:
      return u"That documents floor is higher than any document list your account holds. Check the number shown "
             u"on the approving device and type it again."_s;
    case ClaimRefusal::noDeliveryYet:
      return u"The code matches, but no approval has reached this device yet — ask your approver to finish, then "
             u"try again."_s;
    case ClaimRefusal::notVerified:
      break;
  }
  return QString::fromUtf16(kCeremonyLine);
}

ClaimAccountKeySection::ClaimAccountKeySection(StateContainer& container, QString userUid, QWidget* parent)
    : QWidget(parent),
      container_(container),
      userUid_(std::move(userUid)),
      reported_(std::make_shared<ReportedErrors>(container.read(crashReporterProvider))) {
  setObjectName(u"claim-account-key-section"_s);
  build();
  const auto again = [this](const auto*, const auto&) { apply(); };
  watches_.push_back(container_.listen(this, heldAccountKeyProvider, userUid_, again));
  watches_.push_back(container_.listen(this, claimAccountKeyCameraAvailableProvider, again));
  watches_.push_back(container_.listen(this, enrollmentDeviceIdProvider, [this](const auto*, const auto&) {
    listenForRing();
    apply();
  }));
  listenForRing();
  apply();
}

void ClaimAccountKeySection::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget(this);
  body->setObjectName(u"claim-account-key-body"_s);
  outer->addWidget(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  heldFailed_ = new FailedValueLine(reported_, u"heldAccountKey"_s, body, QPalette::BrightText);
  column->addWidget(heldFailed_);
  loading_ = busySpinner("claim-account-key-loading", 20, body);
  column->addWidget(loading_);
  heldSuccess_ = coloured(smallLine(QString(), "claim-account-key-success", body), QPalette::Highlight);
  column->addWidget(heldSuccess_);

  form_ = new QWidget(body);
  auto* form = new QVBoxLayout(form_);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  column->addWidget(form_);
  scan_ = new ScanChoiceBlock({QString::fromUtf16(kScanFillsTheFieldNote), u"Or type it:"_s,
                               "claim-account-key-scan-note", "claim-account-key-scan", "claim-account-key-or-type"},
                              form_);
  connect(scan_->scanButton(), &QPushButton::clicked, this, [this] { scanCode(); });
  form->addWidget(scan_);

  // The approver picker.
  pickerFailed_ = new FailedValueLine(reported_, u"claimApproverRingDevices"_s, form_);
  form->addWidget(pickerFailed_);
  picker_ = new QWidget(form_);
  auto* picker = new QVBoxLayout(picker_);
  picker->setContentsMargins(0, 0, 0, 0);
  picker->setSpacing(8);
  form->addWidget(picker_);
  picker->addWidget(smallLine(u"Approved by"_s, "claim-approver-label", picker_));
  approvers_ = new QComboBox(picker_);
  approvers_->setObjectName(u"claim-approver-device"_s);
  approvers_->setAccessibleName(u"Approved by"_s);
  approvers_->setPlaceholderText(u"Approved by"_s);
  approvers_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(approvers_, &QComboBox::activated, this,
          [this](int index) { approverDeviceId_ = approvers_->itemData(index).toString(); });
  picker->addWidget(approvers_);
  picker->addWidget(smallLine(u"Approver's 12 device words"_s, "claim-approver-words-label", picker_));
  words_ = claimField(QString(), u"Approver's 12 device words"_s, "claim-approver-words", picker_);
  picker->addWidget(fieldWithDictation(container_, words_, 8, picker_));

  form->addWidget(smallLine(u"Approver's cloud-escrow code"_s, "claim-escrow-code-label", form_));
  escrowCode_ = claimField(QString(), u"Approver's cloud-escrow code"_s, "claim-escrow-code", form_);
  form->addWidget(fieldWithDictation(container_, escrowCode_, 8, form_));
  form->addWidget(smallLine(u"Documents floor"_s, "claim-documents-floor-label", form_));
  floor_ = claimField(QString(), u"Documents floor"_s, "claim-documents-floor", form_);
  floor_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), floor_));
  floor_->setInputMethodHints(Qt::ImhDigitsOnly);
  form->addWidget(floor_);
  verify_ = new QPushButton(form_);
  verify_->setObjectName(u"claim-account-key-verify"_s);
  verify_->setDefault(true);
  connect(verify_, &QPushButton::clicked, this, [this] { claim(); });
  form->addWidget(verify_, 0, Qt::AlignLeft);
  success_ = coloured(smallLine(QString(), "claim-account-key-success", form_), QPalette::Highlight);
  form->addWidget(success_);
  error_ = coloured(smallLine(QString(), "claim-account-key-error", form_), QPalette::BrightText);
  form->addWidget(error_);
  column->addStretch(1);
}

void ClaimAccountKeySection::listenForRing() {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (!id.hasData()) {
    ringWatch_ = StateSubscription();
    listenedFor_.reset();
  } else if (listenedFor_ != id.value()) {
    listenedFor_ = id.value();
    ringWatch_ = container_.listen(this, activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_},
                                   [this](const auto*, const auto&) { apply(); });
  }
}

void ClaimAccountKeySection::apply() {
  const AsyncValue<std::optional<HeldAccountKey>> held = container_.read(heldAccountKeyProvider, userUid_);
  const AsyncError* heldFailed = held.errorOrNull();
  if (heldFailed != nullptr) heldFailed_->showError(heldFailed->error, heldFailed->stackTrace);
  heldFailed_->setVisible(heldFailed != nullptr);
  loading_->setVisible(heldFailed == nullptr && !held.hasData());
  const bool holds = held.hasData() && held.value().has_value();
  heldSuccess_->setText(successText_);
  heldSuccess_->setVisible(holds && !successText_.isEmpty());
  const bool typing = held.hasData() && !held.value().has_value();
  form_->setVisible(typing);
  if (!typing) return;

  const AsyncValue<bool> camera = container_.read(claimAccountKeyCameraAvailableProvider);
  scan_->setVisible(camera.hasData() && camera.value());
  scan_->scanButton()->setEnabled(!busy_);
  applyPicker();
  for (QLineEdit* field : {words_, escrowCode_, floor_}) field->setEnabled(!busy_);
  verify_->setText(busy_ ? u"Verifying…"_s : u"Verify && claim access"_s);
  verify_->setEnabled(!busy_);
  success_->setText(successText_);
  success_->setVisible(!successText_.isEmpty());
  error_->setText(errorText_);
  error_->setVisible(!errorText_.isEmpty());
}

void ClaimAccountKeySection::applyPicker() {
  pickerFailed_->hide();
  picker_->hide();
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (!id.hasData()) return;
  const AsyncValue<std::vector<DeviceEnrollmentRecord>> devices =
      container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_});
  if (const AsyncError* failed = devices.errorOrNull()) {
    pickerFailed_->showError(failed->error, failed->stackTrace);
    return;
  }
  if (!devices.hasData()) return;
  const std::vector<DeviceEnrollmentRecord>& list = devices.value();
  std::optional<QString> selection;
  for (const DeviceEnrollmentRecord& record : list) {
    if (approverDeviceId_ == record.deviceId) selection = record.deviceId;
  }
  if (!selection && list.size() == 1) selection = list.front().deviceId;
  approverDeviceId_ = selection;
  if (list != listed_) {
    listed_ = list;
    approvers_->clear();
    for (const DeviceEnrollmentRecord& record : list) {
      approvers_->addItem(ringDevicePickerLabel(record.deviceId, record.model, record.name), record.deviceId);
    }
  }
  approvers_->setCurrentIndex(selection ? approvers_->findData(*selection) : -1);
  approvers_->setEnabled(!busy_);
  picker_->show();
}

void ClaimAccountKeySection::finish(const QString& error) {
  busy_ = false;
  errorText_ = error;
  apply();
}

void ClaimAccountKeySection::claim() {
  if (busy_) return;
  // Nothing is read before the floor is known to be a whole number.
  const std::optional<std::int64_t> floor = claimFloorNumber(floor_->text());
  if (!floor) {
    errorText_ = u"Enter the documents floor as a whole number."_s;
    apply();
    return;
  }
  busy_ = true;
  errorText_.clear();
  successText_.clear();
  apply();
  StateContainer* const state = &container_;
  QPointer<ClaimAccountKeySection> guard(this);
  QFuture<ClaimAccountKeyOutcome> ran =
      claimAccountKey(container_, {userUid_, approverDeviceId_, words_->text(), escrowCode_->text(), *floor},
                      [state] { refreshHeldAccountKey(*state); });
  whenFinished(ran, [guard](const QFuture<ClaimAccountKeyOutcome>& ended) {
    ClaimAccountKeySection* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    const ClaimAccountKeyOutcome outcome = ended.result();
    if (std::holds_alternative<ClaimSucceeded>(outcome)) {
      self->successText_ =
          u"Verified. This device now holds your account key and can sync and approve other devices."_s;
    }
    self->finish(claimOutcomeLine(outcome));
  });
}

void ClaimAccountKeySection::scanCode() {
  if (busy_) return;
  const ApproveDialogScanner scanner = container_.read(claimAccountKeyScanQrCodeOverrideProvider);
  const QString warning = QString::fromUtf16(kOwnDeviceScanWarning);
  QFuture<ScanResult> scanned = scanner ? scanner(this, warning) : scanQrCode(this, container_, warning);
  QPointer<ClaimAccountKeySection> guard(this);
  whenFinished(scanned, [guard](const QFuture<ScanResult>& ended) {
    ClaimAccountKeySection* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    const ScanResult result = ended.result();
    const auto* text = std::get_if<ScanScanned>(&result);
    if (text == nullptr) return;
    const ClaimScanRead read = readClaimScan(text->rawValue);
    if (read.fill) {
      self->escrowCode_->setText(read.fill->escrowCode);
      self->floor_->setText(read.fill->floor);
      self->words_->setText(read.fill->words);
    }
    self->errorText_ = read.error;
    self->apply();
  });
}

QWidget* claimAccountKeySection(StateContainer& container, const QString& userUid, QWidget* parent) {
  return new ClaimAccountKeySection(container, userUid, parent);
}

}  // namespace pv
