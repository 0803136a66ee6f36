#include "ui/cloud/devices/device_approvals.h"

#include <QColor>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <type_traits>
#include <utility>
#include <variant>

#include "app/preferences/date_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/scan/frame_source.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/flows/devices/approve_device_flow.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/crypto/secret_bytes.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/capture/capture_section.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/code_entry.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/qr_scan_view.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

// The context of one build's continuations: it goes when the build is made
// again or its value goes (the container's end among them), so a chain that
// nothing waits for any more calls no service, and no transport, after that.
QObject* buildScope(Ref& ref) {
  QPointer<QObject> scope(new QObject());
  ref.onDispose([scope] { delete scope.data(); });
  return scope.data();
}


template <class T>
QFuture<T> failedWith(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}


QString quoted(const QString& text) { return u"\""_s + text + u"\""_s; }

}  // namespace

const Family<QString, FutureProvider<std::vector<DeviceEnrollmentRecord>>> pendingDevicesProvider(
    u"pendingDevicesProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Devices = std::vector<DeviceEnrollmentRecord>;
      return FutureProvider<Devices>(
          u"pendingDevicesProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<Devices>> {
            const AsyncValue<QString>& id = ref.watch(enrollmentDeviceIdProvider);
            if (const AsyncError* failed = id.errorOrNull()) return failedWith<Devices>(failed->error);
            const AsyncValue<Devices>& all = ref.watch(allRingDevicesProvider, userUid);
            if (const AsyncError* failed = all.errorOrNull()) return failedWith<Devices>(failed->error);
            if (!id.hasData() || !all.hasData()) return std::nullopt;
            Devices pending;
            for (const DeviceEnrollmentRecord& record : all.value()) {
              if (record.status == "pending"_L1 && record.deviceId != id.value()) pending.push_back(record);
            }
            return QtFuture::makeReadyFuture(std::move(pending));
          },
          Lifetime::whileWatched);
    });

const Family<HeldKeyServedKey, FutureProvider<bool>> heldKeyServedProvider(
    u"heldKeyServedProvider"_s,
    [](const HeldKeyServedKey& key) { return key.userUid + QLatin1Char('\n') + QString::number(key.version); },
    [](const HeldKeyServedKey& key) {
      return FutureProvider<bool>(
          u"heldKeyServedProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<bool>> {
            const std::shared_ptr<const AccountKeyStore> store = ref.watch(accountKeyStoreProvider);
            return overEnrollment<bool>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              return thenOn(buildScope(ref), store->read(key.userUid),
                            [kept, store, key](SharedAccountKeyRecord record) -> QFuture<bool> {
                              if (record == nullptr) return QtFuture::makeReadyFuture(false);
                              const QByteArray publicKey = record->publicKey;
                              // The secret key goes before the cloud is asked.
                              record.reset();
                              return kept->isHeldKeyServed(key.version, publicKey, key.userUid);
                            });
            });
          },
          Lifetime::whileWatched);
    });

const FutureProvider<bool> approveDialogCameraAvailableProvider(
    u"approveDialogCameraAvailableProvider"_s, [](Ref& ref) -> std::optional<QFuture<bool>> {
      return isCameraAvailable(ref.watch(frameSourceFactoryProvider));
    });

const SettableProvider<ApproveDialogScanner> approveDialogScanQrCodeOverrideProvider(
    u"approveDialogScanQrCodeOverrideProvider"_s, ApproveDialogScanner{});

const Family<QString, FutureProvider<std::optional<QString>>> approvalOnRecordProvider(
    u"approvalOnRecordProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Label = std::optional<QString>;
      return FutureProvider<Label>(
          u"approvalOnRecordProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<Label>> {
            const AsyncValue<QString>& id = ref.watch(enrollmentDeviceIdProvider);
            const auto& probe = ref.watch(accountEscrowFingerprintProvider, userUid);
            const auto& enrollment = ref.watch(deviceEnrollmentServiceProvider);
            const std::shared_ptr<const AccountEscrowTransport> escrow = ref.watch(accountEscrowTransportProvider);
            if (id.errorOrNull() || enrollment.errorOrNull() || escrow == nullptr) {
              return QtFuture::makeReadyFuture(Label());
            }
            if (!id.hasData() || !enrollment.hasData() || probe.isLoading()) return std::nullopt;
            const QString deviceId = id.value();
            const std::shared_ptr<const DeviceEnrollmentService> kept = enrollment.value();
            std::int64_t version = 1;
            if (const auto* served = probe.dataOrNull(); served != nullptr && served->has_value()) {
              version = (*served)->accountKeyVersion;
            }
            QObject* const scope = buildScope(ref);
            QFuture<Label> found;
            try {
              found = thenOn(
                  scope, escrow->fetchWrappedAccountPrivkeyAtVersion(version, deviceId, userUid),
                  [scope, kept, escrow, deviceId, userUid](const std::optional<WrappedAccountPrivkeyWire>& wrap) {
                    if (!wrap || !wrap->approverDeviceId || wrap->approverDeviceId->isEmpty() ||
                        *wrap->approverDeviceId == deviceId) {
                      return QtFuture::makeReadyFuture(Label());
                    }
                    const QString approver = *wrap->approverDeviceId;
                    return thenOn(scope, kept->ring().listDevices(userUid),
                                  [approver](const std::vector<DeviceEnrollmentRecord>& devices) -> Label {
                                    for (const DeviceEnrollmentRecord& record : devices) {
                                      if (record.deviceId == approver && record.status == "active"_L1) {
                                        return ringDevicePickerLabel(record.deviceId, record.model, record.name);
                                      }
                                    }
                                    return std::nullopt;
                                  });
                  });
            } catch (...) {
              return QtFuture::makeReadyFuture(Label());
            }
            return continueOn(scope, found, [](const QFuture<Label>& ended) {
              return holdsValue(ended) ? ended.result() : Label();
            });
          },
          Lifetime::whileWatched);
    });

void refreshPendingDevices(StateContainer& container, const QString& userUid) {
  refreshRingDevices(container, userUid);
}

QString approvalResultLine(DeviceApprovalResult result, const QString& name) {
  using R = DeviceApprovalResult;
  switch (result) {
    case R::success:
      return u"Approved. "_s + name + u" can now sync."_s;
    case R::codeMismatch:
      return u"That code doesn't match this device. Do not approve unless the codes are identical — try again."_s;
    case R::deviceNotFound:
      return u"This device is no longer waiting for approval."_s;
    case R::notPending:
      return u"This device has already been approved or revoked."_s;
    case R::cannotApproveSelf:
      return u"This device can't approve itself."_s;
    case R::refusedTombstoned:
      return u"This device was previously removed from your account and can't be re-approved under the same "
             u"identity. On that device, use "_s +
             quoted(u"Set up this device again"_s) + u" to continue as a new device."_s;
    case R::keysChanged:
      return u"Something changed your phone's keys while it was being added, so it wasn't finished. Remove it, then "
             u"add it again. If this happens again, change your password."_s;
    case R::heldKeyNotServed:
      return QString::fromUtf16(kApprovalNotServedLine);
  }
  return QString();
}

std::optional<QString> scannedApprovalWords(const QString& scanned) {
  const EnrollmentQrDecodeResult decoded = decodeEnrollmentQr(scanned);
  const auto* payload = std::get_if<EnrollmentQrDecoded>(&decoded);
  if (payload == nullptr) return std::nullopt;
  if (const auto* fp = std::get_if<DeviceFingerprintPayload>(&payload->payload)) return fp->fingerprint;
  if (const auto* enroll = std::get_if<DeviceEnrollmentPayload>(&payload->payload)) return enroll->fingerprint;
  return std::nullopt;
}

std::optional<RingFloorWords> ringDocumentsFloorWords(const DocumentsFloorDisplayState& floor) {
  return std::visit(
      [](const auto& shown) -> std::optional<RingFloorWords> {
        using T = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<T, DocumentsFloorNotYetSynced>) {
          return RingFloorWords{u"Sync once to record your documents floor."_s, false};
        } else if constexpr (std::is_same_v<T, DocumentsFloorNoneYet>) {
          return RingFloorWords{u"No documents floor recorded yet on this device."_s, false};
        } else if constexpr (std::is_same_v<T, DocumentsFloorNeedsAnchor> ||
                             std::is_same_v<T, DocumentsFloorUnanchored>) {
          return RingFloorWords{u"⚠ Documents floor unseeded — verify a device first."_s, true};
        } else if constexpr (std::is_same_v<T, DocumentsFloorForged>) {
          return std::nullopt;
        } else {
          return RingFloorWords{u"Documents floor: "_s + QString::number(shown.manifestVersion), false};
        }
      },
      floor);
}

namespace {

// Follows the user's floor value: the spinner, the failed line and the
// words are made once; a forged floor's prompt is made for its signer.
class RingDocumentsFloorLine final : public QWidget {
 public:
  RingDocumentsFloorLine(StateContainer& container, QString userUid, QString errorContext, QWidget* parent)
      : QWidget(parent),
        container_(container),
        userUid_(std::move(userUid)),
        reported_(std::make_shared<ReportedErrors>(container.read(crashReporterProvider))) {
    setObjectName(u"ring-documents-floor"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    failed_ = new FailedValueLine(reported_, std::move(errorContext), this, QPalette::BrightText);
    column_->addWidget(failed_);
    loading_ = busySpinner("ring-documents-floor-loading", 14, this);
    column_->addWidget(loading_);
    line_ = smallLine(QString(), "ring-documents-floor-line", this);
    column_->addWidget(line_);
    watch_ = container_.listen(this, myDocumentsFloorProvider, userUid_,
                               [this](const auto*, const auto&) { apply(); });
    apply();
  }

 private:
  void apply() {
    const AsyncValue<DocumentsFloorDisplayState> floor = container_.read(myDocumentsFloorProvider, userUid_);
    const AsyncError* failed = floor.errorOrNull();
    if (failed != nullptr) failed_->showError(failed->error, failed->stackTrace);
    failed_->setVisible(failed != nullptr);
    loading_->setVisible(failed == nullptr && !floor.hasData());
    std::optional<RingFloorWords> words;
    const DocumentsFloorForged* forged = nullptr;
    if (floor.hasData()) {
      words = ringDocumentsFloorWords(floor.value());
      if (!words) forged = &std::get<DocumentsFloorForged>(floor.value());
    }
    if (words) {
      line_->setText(words->text);
      line_->setForegroundRole(words->alarm ? QPalette::BrightText : QPalette::WindowText);
    }
    line_->setVisible(words.has_value());
    if (forged != nullptr && (prompt_ == nullptr || promptSigner_ != forged->forgedSignerDeviceId)) {
      if (prompt_ != nullptr) {
        prompt_->hide();
        prompt_->deleteLater();
      }
      promptSigner_ = forged->forgedSignerDeviceId;
      prompt_ = forgedPrompt(forged->forgedSignerDeviceId);
      column_->addWidget(prompt_);
    }
    if (prompt_ != nullptr) prompt_->setVisible(forged != nullptr);
  }

  QWidget* forgedPrompt(const std::optional<QString>& signer) {
    StateContainer* const state = &container_;
    const QString uid = userUid_;
    std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
    return new ForgedFloorContinuePrompt(
        signer,
        [state, uid, reporter](const QString& signerId) {
          QFuture<void> cleared = clearStaleFloorSignerAndVerify(*state, uid, signerId);
          whenFinished(cleared, [reporter](const QFuture<void>& done) {
            if (std::exception_ptr error = failureOf(done)) {
              recordErrorUnder(reporter, error, u"clearStaleFloorSignerAndVerify"_s);
            }
          });
          return cleared;
        },
        this);
  }

  StateContainer& container_;
  QString userUid_;
  std::shared_ptr<ReportedErrors> reported_;
  StateSubscription watch_;
  QVBoxLayout* column_;
  FailedValueLine* failed_;
  QWidget* loading_;
  QLabel* line_;
  QWidget* prompt_ = nullptr;
  std::optional<QString> promptSigner_;
};

class ApprovedBySentence final : public QLabel {
 public:
  ApprovedBySentence(StateContainer& container, const QString& userUid, QWidget* parent) : QLabel(parent) {
    setObjectName(u"approved-by-sentence"_s);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    const auto show = [this](const AsyncValue<std::optional<QString>>& value) {
      const std::optional<QString>* label = value.dataOrNull();
      setText(approvedBySentenceText(label != nullptr ? *label : std::nullopt));
    };
    show(container.read(approvalOnRecordProvider, userUid));
    watch_ = container.listen(this, approvalOnRecordProvider, userUid,
                              [show](const auto*, const AsyncValue<std::optional<QString>>& next) { show(next); });
  }

 private:
  StateSubscription watch_;
};

}  // namespace

QWidget* ringDocumentsFloorLine(StateContainer& container, const QString& userUid, const QString& errorContext,
                                QWidget* parent) {
  return new RingDocumentsFloorLine(container, userUid, errorContext, parent);
}

QString approvedBySentenceText(const std::optional<QString>& approverLabel) {
  if (approverLabel && !approverLabel->isEmpty()) {
    return *approverLabel + u" approved this computer. Type the three values shown on it to finish."_s;
  }
  return u"A device that already syncs approved this computer. Type the three values shown on it to finish."_s;
}

QWidget* approvedBySentence(StateContainer& container, const QString& userUid, QWidget* parent) {
  return new ApprovedBySentence(container, userUid, parent);
}

void tintAsErrorContainer(QWidget& widget) {
  const QColor error = widget.palette().color(QPalette::BrightText);
  const QColor base = widget.palette().color(QPalette::Base);
  const auto mix = [](int under, int over) { return (under * 85 + over * 15) / 100; };
  const QColor tint(mix(base.red(), error.red()), mix(base.green(), error.green()), mix(base.blue(), error.blue()));
  widget.setStyleSheet(u"#%1 { background: %2; border-radius: 8px; }"_s.arg(widget.objectName(), tint.name()));
}

// The Approvals tab.

namespace {

QWidget* pendingDeviceRow(StateContainer& container, const QString& userUid, const DeviceEnrollmentRecord& record,
                          QWidget* parent) {
  auto* row = new QFrame(parent);
  row->setObjectName(u"pending-device-"_s + record.deviceId);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  auto* icon = new QLabel(row);
  icon->setPixmap(row->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(24, 24));
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout();
  text->addWidget(bodyLine(removalDeviceLabel(record), "pending-device-title", row));
  text->addWidget(mutedLine(QString::fromUtf16(kApprovalUnverifiedNote), "pending-device-unverified", row));
  if (const std::optional<QString> subtitle =
          ringDeviceSubtitle(record.appKind, record.model, record.name, record.os)) {
    text->addWidget(mutedLine(*subtitle, "pending-device-subtitle", row));
  }
  text->addWidget(mutedLine(enrolledLine(container.read(loftdeskDateFormatProvider), record), "pending-device-enrolled",
                            row));
  line->addLayout(text, 1);
  line->addWidget(renameDeviceButton(container, userUid, record, row), 0, Qt::AlignVCenter);
  auto* approve = new QPushButton(u"Approve"_s, row);
  approve->setObjectName(u"approve-device-"_s + record.deviceId);
  approve->setAutoDefault(false);
  StateContainer* const state = &container;
  QObject::connect(approve, &QPushButton::clicked, approve,
                   [state, userUid, record, approve] { showApproveDialog(*state, approve, userUid, record); });
  line->addWidget(approve, 0, Qt::AlignVCenter);
  return row;
}

class PendingApprovalsCard final : public QFrame {
 public:
  PendingApprovalsCard(StateContainer& container, QString userUid, QWidget* parent)
      : QFrame(parent),
        container_(container),
        userUid_(std::move(userUid)),
        reported_(std::make_shared<ReportedErrors>(container.read(crashReporterProvider))) {
    setObjectName(u"pending-approvals-card"_s);
    setFrameShape(QFrame::StyledPanel);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    QHBoxLayout* header = refreshableHeader(
        u"Awaiting approval"_s, "pending-approvals-title", "pending-approvals-refresh",
        [this] {
          refreshPendingDevices(container_, userUid_);
          refreshAccountEscrowFingerprint(container_);
        },
        this);
    column_->addLayout(header);
    build();
    watch_ = container_.listen(this, pendingDevicesProvider, userUid_, [this](const auto*, const auto&) { apply(); });
    apply();
  }

 protected:
  // A device may have asked to join while the card was out of sight (the
  // listing it follows may have been read long before): each time it shows,
  // the ring is read again.
  void showEvent(QShowEvent* event) override {
    QFrame::showEvent(event);
    if (!container_.read(pendingDevicesProvider, userUid_).isLoading()) refreshPendingDevices(container_, userUid_);
  }

 private:
  void build() {
    auto* body = new QWidget(this);
    body->setObjectName(u"pending-approvals-body"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    loading_ = busySpinner("pending-approvals-loading", 20, body);
    column->addWidget(loading_, 0, Qt::AlignLeft);
    failed_ = new FailedValueLine(reported_, u"pendingDevices"_s, body);
    column->addWidget(failed_);
    empty_ = mutedLine(u"No devices are waiting. On the new device, open Cloud Devices ▸ This device and click Make "
                       u"this device discoverable."_s,
                       "pending-approvals-empty", body);
    column->addWidget(empty_);
    auto* rows = new QWidget(body);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows);
    rows_ = std::make_unique<KeyedRows<DeviceEnrollmentRecord>>(
        rowColumn, rows, [](const DeviceEnrollmentRecord& record) { return record.deviceId; },
        [this](const DeviceEnrollmentRecord& record, QWidget* parent) {
          return pendingDeviceRow(container_, userUid_, record, parent);
        });
    rowsBox_ = rows;
    column_->addWidget(body);
  }

  void apply() {
    const AsyncValue<std::vector<DeviceEnrollmentRecord>> devices = container_.read(pendingDevicesProvider, userUid_);
    const AsyncError* failed = devices.errorOrNull();
    if (failed != nullptr) failed_->showError(failed->error, failed->stackTrace);
    failed_->setVisible(failed != nullptr);
    loading_->setVisible(devices.isLoading());
    // While loading or failed the rows are hidden, not dropped.
    const bool listed = !devices.isLoading() && failed == nullptr;
    if (listed) rows_->apply(devices.value());
    empty_->setVisible(listed && devices.value().empty());
    rowsBox_->setVisible(listed && !devices.value().empty());
  }

  StateContainer& container_;
  QString userUid_;
  std::shared_ptr<ReportedErrors> reported_;
  StateSubscription watch_;
  QVBoxLayout* column_;
  QWidget* loading_ = nullptr;
  FailedValueLine* failed_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  std::unique_ptr<KeyedRows<DeviceEnrollmentRecord>> rows_;
};

}  // namespace

QWidget* approvalsTab(StateContainer& container, const QString& userUid, QWidget* parent) {
  auto* scroll = new ScrollableReveal(parent);
  scroll->setObjectName(u"approvals-tab-body"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(new PendingApprovalsCard(container, userUid, inner));
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

}  // namespace pv
