#include "ui/cloud/devices/device_verification.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/frame_source.h"
#include "cloud/flows/devices/verify_device_flow.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/devices/unexplained_device_state.h"
#include "ui/cloud/parts/code_entry.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* verifyApp() { return QCoreApplication::instance(); }

QString quoted(const QString& text) { return u"\""_s + text + u"\""_s; }

}  // namespace

const FutureProvider<bool> verifyApproverCameraAvailableProvider(
    u"verifyApproverCameraAvailableProvider"_s, [](Ref& ref) -> std::optional<QFuture<bool>> {
      return continueOn(verifyApp(), isCameraAvailable(ref.watch(frameSourceFactoryProvider)),
                        [](const QFuture<bool>& done) { return holdsValue(done) && done.result(); });
    });

const SettableProvider<ApproveDialogScanner> verifyApproverScanQrCodeOverrideProvider(
    u"verifyApproverScanQrCodeOverrideProvider"_s, ApproveDialogScanner{});

VerifyDeviceDialog::VerifyDeviceDialog(StateContainer& container, QString userUid, DeviceEnrollmentRecord record,
                                       QWidget* parent)
    : QDialog(parent), container_(container), userUid_(std::move(userUid)), record_(std::move(record)) {
  setObjectName(u"verify-device-dialog"_s);
  setWindowTitle(u"Verify "_s + removalDeviceLabel(record_));
  column_ = fixedWidthColumn(*this, 400);
  build();
  cameraWatch_ = container_.listen(this, verifyApproverCameraAvailableProvider,
                                   [this](const auto*, const auto&) { apply(); });
  apply();
}

void VerifyDeviceDialog::refreshActions() {
  verify_->setEnabled(canVerify());
  verify_->setText(busy_ ? u"Verifying…"_s : u"Verify"_s);
}

void VerifyDeviceDialog::build() {
  const QString name = ringDeviceDisplayName(record_.model, record_.name);
  QVBoxLayout* column = nullptr;
  typing_ = columnPage(u"verify-device-typing"_s, column, this);
  column->addWidget(dialogTitle(windowTitle(), "verify-device-title", typing_));
  column->addWidget(bodyLine(u"Open Cloud Devices ▸ This device on "_s + name +
                                 u" and type the 12 words shown under "_s +
                                 quoted(u"Codes this computer shows to other devices"_s) +
                                 u". Verify each of your devices once, so this computer accepts the documents and "
                                 u"changes they sync."_s,
                             "verify-device-prompt", typing_));
  auto* warning = bodyLine(
      u"You are about to trust this device with access to your financial data — verify the code matches exactly."_s,
      "verify-device-warning", typing_);
  warning->setMargin(8);
  tintAsErrorContainer(*warning);
  column->addWidget(warning);
  scan_ = new ScanChoiceBlock({QString::fromUtf16(kScanFillsTheFieldNote), u"Or type it:"_s, "verify-device-scan-note",
                               "verify-approver-scan", "verify-device-or-type"},
                              typing_);
  connect(scan_->scanButton(), &QPushButton::clicked, this, [this] { scanCode(); });
  column->addWidget(scan_);
  field_ = new QLineEdit(typing_);
  field_->setObjectName(u"verify-device-words"_s);
  field_->setPlaceholderText(u"Its 12 device words"_s);
  field_->setAccessibleName(u"Its 12 device words"_s);
  field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    typed_ = text;
    refreshActions();
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] { verify(); });
  column->addWidget(fieldWithDictation(container_, field_, 8, typing_));
  errorLine_ = coloured(bodyLine(QString(), "verify-device-error", typing_), QPalette::BrightText);
  column->addWidget(errorLine_);
  verify_ = addCancelAndConfirm(column, this, "verify-device-cancel", u"Verify"_s, "verify-device-confirm", typing_);
  connect(verify_, &QPushButton::clicked, this, [this] { verify(); });
  column_->addWidget(typing_);

  verified_ = columnPage(u"verify-device-verified"_s, column, this);
  column->addWidget(dialogTitle(windowTitle(), "verify-device-title", verified_));
  successLine_ = coloured(bodyLine(QString(), "verify-device-success", verified_), QPalette::Highlight);
  column->addWidget(successLine_);
  auto* closeRow = new QHBoxLayout();
  closeRow->addStretch(1);
  QPushButton* close = dialogActionButton(u"Close"_s, "verify-device-close", verified_);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  closeRow->addWidget(close);
  column->addLayout(closeRow);
  column_->addWidget(verified_);
}

void VerifyDeviceDialog::apply() {
  const bool done = verified();
  typing_->setVisible(!done);
  verified_->setVisible(done);
  successLine_->setText(success_);
  const AsyncValue<bool> camera = container_.read(verifyApproverCameraAvailableProvider);
  scan_->setVisible(camera.hasData() && camera.value());
  scan_->scanButton()->setEnabled(!busy_);
  if (field_->text() != typed_) field_->setText(typed_);
  field_->setEnabled(!busy_);
  errorLine_->setText(error_);
  errorLine_->setVisible(!error_.isEmpty());
  refreshActions();
  if (!busy_ && !done) field_->setFocus(Qt::OtherFocusReason);
}

void VerifyDeviceDialog::verify() {
  if (!canVerify()) return;
  StateContainer* const state = &container_;
  QPointer<VerifyDeviceDialog> guard(this);
  const QString uid = userUid_;
  const QString name = ringDeviceDisplayName(record_.model, record_.name);
  busy_ = true;
  error_.clear();
  success_.clear();
  apply();
  QFuture<VerifyDeviceOutcome> verified = verifyDevice(container_, {uid, record_.deviceId, typed_},
                                                       [state, uid] { refreshDeviceTrustReport(*state, uid); });
  whenFinished(verified, [guard, name](const QFuture<VerifyDeviceOutcome>& ended) {
    VerifyDeviceDialog* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    self->busy_ = false;
    const VerifyDeviceOutcome outcome = ended.result();
    if (std::holds_alternative<DeviceVerified>(outcome)) {
      self->success_ = u"Verified. This computer now accepts the documents and changes "_s + name + u" syncs."_s;
      self->typed_.clear();
    } else if (const auto* failed = std::get_if<VerifyFailed>(&outcome)) {
      self->error_ = classifyFault(failed->error).message();
    } else {
      self->error_ =
          u"Those words don't match that device's code. Do not proceed unless the codes are identical — try again."_s;
    }
    self->apply();
  });
}

void VerifyDeviceDialog::scanCode() {
  if (busy_) return;
  const ApproveDialogScanner scanner = container_.read(verifyApproverScanQrCodeOverrideProvider);
  const QString warning = QString::fromUtf16(kOwnDeviceScanWarning);
  QFuture<ScanResult> scanned = scanner ? scanner(this, warning) : scanQrCode(this, container_, warning);
  QPointer<VerifyDeviceDialog> guard(this);
  whenFinished(scanned, [guard](const QFuture<ScanResult>& ended) {
    VerifyDeviceDialog* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    const ScanResult result = ended.result();
    const auto* text = std::get_if<ScanScanned>(&result);
    if (text == nullptr) return;
    if (const std::optional<QString> words = scannedApprovalWords(text->rawValue)) {
      self->error_.clear();
      self->typed_ = *words;
    } else {
      self->error_ = u"That code couldn't be read. Try scanning again, or type the words instead."_s;
    }
    self->apply();
  });
}

QFuture<void> showVerifyDeviceDialog(StateContainer& container, QWidget* over, const DeviceEnrollmentRecord& record,
                                     const QString& userUid) {
  return openUntilClosed(
      new VerifyDeviceDialog(container, userUid, record, over != nullptr ? over->window() : nullptr));
}

namespace {

class VerifyRequestListener final : public QWidget {
 public:
  VerifyRequestListener(StateContainer& container, QString userUid, QWidget* parent)
      : QWidget(parent), container_(container), userUid_(std::move(userUid)) {
    setObjectName(u"verify-request-listener"_s);
    setFixedSize(0, 0);
    watch_ = container_.listen(this, verifyApproverRequestProvider,
                               [this](const auto*, const std::optional<QString>&) { take(); });
    // A request made before the page was built, once the page is laid out.
    QPointer<VerifyRequestListener> guard(this);
    QTimer::singleShot(0, this, [guard] {
      if (guard) guard->take();
    });
  }

 private:
  void take() {
    const std::optional<QString> request = container_.read(verifyApproverRequestProvider);
    if (!request || request->isEmpty()) return;
    // Consumed whatever follows.
    container_.set(verifyApproverRequestProvider, std::optional<QString>());
    if (QWidget* page = parentWidget()) {
      auto* tabs = page->findChild<QTabWidget*>(u"device-enrollment-tabs"_s);
      if (tabs != nullptr && tabs->count() > 1) {
        tabs->setCurrentIndex(1);
      }
    }
    StateContainer* const state = &container_;
    const QString uid = userUid_;
    const QString wanted = *request;
    QPointer<VerifyRequestListener> guard(this);
    std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
    const auto open = [=](const QString& id) -> QFuture<void> {
      return thenOn(
          verifyApp(), settledMemberOf(*state, activeRingDevicesProvider, ActiveRingDevicesKey{id, uid}),
          [=](const std::vector<DeviceEnrollmentRecord>& devices) -> QFuture<void> {
            VerifyRequestListener* const self = guard.data();
            if (self == nullptr) return QtFuture::makeReadyFuture();
            for (const DeviceEnrollmentRecord& record : devices) {
              if (record.deviceId == wanted) return showVerifyDeviceDialog(*state, self, record, uid);
            }
            return QtFuture::makeReadyFuture();
          });
    };
    QFuture<void> handled =
        thenOn(verifyApp(), settledValueOf(container_, enrollmentDeviceIdProvider), [=](const QString& id) {
          return thenOn(verifyApp(), settledMemberOf(*state, ownRingRecordProvider, uid),
                        [=](const std::optional<DeviceEnrollmentRecord>& own) -> QFuture<void> {
                          // Only an active device verifies others.
                          if (!own || own->status != "active"_L1 || guard == nullptr) {
                            return QtFuture::makeReadyFuture();
                          }
                          return open(id);
                        });
        });
    whenFinished(handled, [reporter](const QFuture<void>& ended) {
      if (std::exception_ptr error = failureOf(ended)) recordErrorUnder(reporter, error, u"verifyRequest"_s);
    });
  }

  StateContainer& container_;
  QString userUid_;
  StateSubscription watch_;
};

}  // namespace

QWidget* verifyRequestListener(StateContainer& container, const QString& userUid, QWidget* parent) {
  return new VerifyRequestListener(container, userUid, parent);
}

}  // namespace pv
