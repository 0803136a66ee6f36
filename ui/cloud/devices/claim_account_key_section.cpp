#include "ui/cloud/devices/claim_account_key_section.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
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
constexpr char16_t kScanWarning[] =
    u"Only scan the code shown in Pennyvane on the device you are adding, in your own hands — never one from an "
    u"email, a message or a web page. It's under Cloud Devices ▸ This device on that device.";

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
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  const auto again = [this](const auto*, const auto&) { rebuild(); };
  watches_.push_back(container_.listen(this, heldAccountKeyProvider, userUid_, again));
  watches_.push_back(container_.listen(this, claimAccountKeyCameraAvailableProvider, again));
  watches_.push_back(container_.listen(this, enrollmentDeviceIdProvider, [this](const auto*, const auto&) {
    listenForRing();
    rebuild();
  }));
  listenForRing();
  rebuild();
}

void ClaimAccountKeySection::listenForRing() {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (!id.hasData()) {
    ringWatch_ = StateSubscription();
    listenedFor_.reset();
  } else if (listenedFor_ != id.value()) {
    listenedFor_ = id.value();
    ringWatch_ = container_.listen(this, activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_},
                                   [this](const auto*, const auto&) { rebuild(); });
  }
}

void ClaimAccountKeySection::rebuild() {
  QString focused;
  if (QWidget* had = focusWidget(); had != nullptr && isAncestorOf(had)) focused = had->objectName();
  auto* body = new QWidget(this);
  body->setObjectName(u"claim-account-key-body"_s);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  const AsyncValue<std::optional<HeldAccountKey>> held = container_.read(heldAccountKeyProvider, userUid_);
  if (const AsyncError* failed = held.errorOrNull()) {
    auto* line = new AsyncErrorText(reported_, failed->error, failed->stackTrace, u"heldAccountKey"_s, body);
    column->addWidget(coloured(line, QPalette::BrightText));
  } else if (!held.hasData()) {
    auto* busy = new QProgressBar(body);
    busy->setObjectName(u"claim-account-key-loading"_s);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(20, 20);
    column->addWidget(busy);
  } else if (held.value().has_value()) {
    if (!successText_.isEmpty()) {
      column->addWidget(coloured(smallLine(successText_, "claim-account-key-success", body), QPalette::Highlight));
    }
  } else {
    const AsyncValue<bool> camera = container_.read(claimAccountKeyCameraAvailableProvider);
    if (camera.hasData() && camera.value()) {
      column->addWidget(smallLine(u"Scanning a code is the same as typing it by hand — it fills the field, but the "
                                  u"compare below still runs exactly as if you had typed it."_s,
                                  "claim-account-key-scan-note", body));
      auto* scan = new QPushButton(u"Scan the code"_s, body);
      scan->setObjectName(u"claim-account-key-scan"_s);
      scan->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
      scan->setAutoDefault(false);
      scan->setEnabled(!busy_);
      connect(scan, &QPushButton::clicked, this, [this] { scanCode(); });
      column->addWidget(scan, 0, Qt::AlignLeft);
      column->addWidget(smallLine(u"Or type it:"_s, "claim-account-key-or-type", body));
    }
    // The approver picker.
    const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
    if (id.hasData()) {
      const AsyncValue<std::vector<DeviceEnrollmentRecord>> devices =
          container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_});
      if (const AsyncError* listFailed = devices.errorOrNull()) {
        column->addWidget(new AsyncErrorText(reported_, listFailed->error, listFailed->stackTrace,
                                             u"claimApproverRingDevices"_s, body));
      } else if (devices.hasData()) {
        const std::vector<DeviceEnrollmentRecord>& list = devices.value();
        std::optional<QString> selection;
        for (const DeviceEnrollmentRecord& record : list) {
          if (approverDeviceId_ == record.deviceId) selection = record.deviceId;
        }
        if (!selection && list.size() == 1) selection = list.front().deviceId;
        approverDeviceId_ = selection;
        column->addWidget(smallLine(u"Approved by"_s, "claim-approver-label", body));
        auto* picker = new QComboBox(body);
        picker->setObjectName(u"claim-approver-device"_s);
        picker->setAccessibleName(u"Approved by"_s);
        picker->setPlaceholderText(u"Approved by"_s);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        for (const DeviceEnrollmentRecord& record : list) {
          picker->addItem(ringDevicePickerLabel(record.deviceId, record.model, record.name), record.deviceId);
        }
        picker->setCurrentIndex(selection ? picker->findData(*selection) : -1);
        picker->setEnabled(!busy_);
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
          approverDeviceId_ = picker->itemData(index).toString();
        });
        column->addWidget(picker);
        column->addWidget(smallLine(u"Approver's 12 device words"_s, "claim-approver-words-label", body));
        auto* wordsRow = new QHBoxLayout();
        QLineEdit* words = claimField(words_, u"Approver's 12 device words"_s, "claim-approver-words", body);
        words->setEnabled(!busy_);
        connect(words, &QLineEdit::textChanged, this, [this](const QString& text) { words_ = text; });
        wordsRow->addWidget(words, 1);
        wordsRow->addWidget(new DictationMicButton(container_, words, body));
        column->addLayout(wordsRow);
      }
    }
    column->addWidget(smallLine(u"Approver's cloud-escrow code"_s, "claim-escrow-code-label", body));
    auto* escrowRow = new QHBoxLayout();
    QLineEdit* escrow = claimField(escrowCode_, u"Approver's cloud-escrow code"_s, "claim-escrow-code", body);
    escrow->setEnabled(!busy_);
    connect(escrow, &QLineEdit::textChanged, this, [this](const QString& text) { escrowCode_ = text; });
    escrowRow->addWidget(escrow, 1);
    escrowRow->addWidget(new DictationMicButton(container_, escrow, body));
    column->addLayout(escrowRow);
    column->addWidget(smallLine(u"Documents floor"_s, "claim-documents-floor-label", body));
    QLineEdit* floor = claimField(floor_, u"Documents floor"_s, "claim-documents-floor", body);
    floor->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), floor));
    floor->setInputMethodHints(Qt::ImhDigitsOnly);
    floor->setEnabled(!busy_);
    connect(floor, &QLineEdit::textChanged, this, [this](const QString& text) { floor_ = text; });
    column->addWidget(floor);
    auto* verify = new QPushButton(busy_ ? u"Verifying…"_s : u"Verify && claim access"_s, body);
    verify->setObjectName(u"claim-account-key-verify"_s);
    verify->setDefault(true);
    verify->setEnabled(!busy_);
    connect(verify, &QPushButton::clicked, this, [this] { claim(); });
    column->addWidget(verify, 0, Qt::AlignLeft);
    if (!successText_.isEmpty()) {
      column->addWidget(coloured(smallLine(successText_, "claim-account-key-success", body), QPalette::Highlight));
    }
    if (!errorText_.isEmpty()) {
      column->addWidget(coloured(smallLine(errorText_, "claim-account-key-error", body), QPalette::BrightText));
    }
  }

  column->addStretch(1);
  if (body_ != nullptr) {
    column_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = body;
  column_->addWidget(body_);
  body_->show();
  if (!focused.isEmpty()) {
    if (auto* again = body->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
  }
}

void ClaimAccountKeySection::finish(const QString& error) {
  busy_ = false;
  errorText_ = error;
  rebuild();
}

void ClaimAccountKeySection::claim() {
  if (busy_) return;
  // Nothing is read before the floor is known to be a whole number.
  const std::optional<std::int64_t> floor = claimFloorNumber(floor_);
  if (!floor) {
    errorText_ = u"Enter the documents floor as a whole number."_s;
    rebuild();
    return;
  }
  busy_ = true;
  errorText_.clear();
  successText_.clear();
  rebuild();
  StateContainer* const state = &container_;
  QPointer<ClaimAccountKeySection> guard(this);
  QFuture<ClaimAccountKeyOutcome> ran =
      claimAccountKey(container_, {userUid_, approverDeviceId_, words_, escrowCode_, *floor},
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
  const QString warning = QString::fromUtf16(kScanWarning);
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
      self->escrowCode_ = read.fill->escrowCode;
      self->floor_ = read.fill->floor;
      self->words_ = read.fill->words;
    }
    self->errorText_ = read.error;
    self->rebuild();
  });
}

QWidget* claimAccountKeySection(StateContainer& container, const QString& userUid, QWidget* parent) {
  return new ClaimAccountKeySection(container, userUid, parent);
}

}  // namespace pv
