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
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* verifyApp() { return QCoreApplication::instance(); }

constexpr char16_t kScanWarning[] =
    u"Only scan the code shown in Pennyvane on the device you are adding, in your own hands — never one from an "
    u"email, a message or a web page. It's under Cloud Devices ▸ This device on that device.";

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
  cameraWatch_ = container_.listen(this, verifyApproverCameraAvailableProvider,
                                   [this](const auto*, const auto&) { rebuild(); });
  rebuild();
}

void VerifyDeviceDialog::refreshActions() {
  if (verify_ == nullptr) return;
  verify_->setEnabled(canVerify());
  verify_->setText(busy_ ? u"Verifying…"_s : u"Verify"_s);
}

void VerifyDeviceDialog::rebuild() {
  const QString name = ringDeviceDisplayName(record_.model, record_.name);
  const bool done = verified();
  auto* body = new QWidget(this);
  body->setObjectName(done ? u"verify-device-verified"_s : u"verify-device-typing"_s);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(dialogTitle(windowTitle(), "verify-device-title", body));
  verify_ = nullptr;
  QLineEdit* field = nullptr;
  if (done) {
    column->addWidget(coloured(bodyLine(success_, "verify-device-success", body), QPalette::Highlight));
  } else {
    column->addWidget(bodyLine(u"Open Cloud Devices ▸ This device on "_s + name +
                                   u" and type the 12 words shown under "_s +
                                   quoted(u"Codes this computer shows to other devices"_s) +
                                   u". Verify each of your devices once, so this computer accepts the documents and "
                                   u"changes they sync."_s,
                               "verify-device-prompt", body));
    auto* warning = bodyLine(
        u"You are about to trust this device with access to your financial data — verify the code matches exactly."_s,
        "verify-device-warning", body);
    warning->setMargin(8);
    tintAsErrorContainer(*warning);
    column->addWidget(warning);
    const AsyncValue<bool> camera = container_.read(verifyApproverCameraAvailableProvider);
    if (camera.hasData() && camera.value()) {
      column->addWidget(smallLine(u"Scanning a code is the same as typing it by hand — it fills the field, but the "
                                  u"compare below still runs exactly as if you had typed it."_s,
                                  "verify-device-scan-note", body));
      auto* scan = new QPushButton(u"Scan the code"_s, body);
      scan->setObjectName(u"verify-approver-scan"_s);
      scan->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
      scan->setAutoDefault(false);
      scan->setEnabled(!busy_);
      connect(scan, &QPushButton::clicked, this, [this] { scanCode(); });
      column->addWidget(scan, 0, Qt::AlignLeft);
      column->addWidget(smallLine(u"Or type it:"_s, "verify-device-or-type", body));
    }
    auto* row = new QHBoxLayout();
    field = new QLineEdit(typed_, body);
    field->setObjectName(u"verify-device-words"_s);
    field->setPlaceholderText(u"Its 12 device words"_s);
    field->setAccessibleName(u"Its 12 device words"_s);
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setEnabled(!busy_);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
      typed_ = text;
      refreshActions();
    });
    connect(field, &QLineEdit::returnPressed, this, [this] { verify(); });
    row->addWidget(field, 1);
    row->addWidget(new DictationMicButton(container_, field, body));
    column->addLayout(row);
    if (!error_.isEmpty()) {
      column->addWidget(coloured(bodyLine(error_, "verify-device-error", body), QPalette::BrightText));
    }
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* close =
      dialogActionButton(done ? u"Close"_s : u"Cancel"_s, done ? "verify-device-close" : "verify-device-cancel", body);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(close);
  if (!done) {
    verify_ = dialogActionButton(u"Verify"_s, "verify-device-confirm", body, true);
    connect(verify_, &QPushButton::clicked, this, [this] { verify(); });
    buttons->addWidget(verify_);
  }
  column->addLayout(buttons);
  if (body_ != nullptr) {
    column_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = body;
  column_->addWidget(body_);
  body_->show();
  refreshActions();
  if (field != nullptr && !busy_) field->setFocus(Qt::OtherFocusReason);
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
  rebuild();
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
    self->rebuild();
  });
}

void VerifyDeviceDialog::scanCode() {
  if (busy_) return;
  const ApproveDialogScanner scanner = container_.read(verifyApproverScanQrCodeOverrideProvider);
  const QString warning = QString::fromUtf16(kScanWarning);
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
    self->rebuild();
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
