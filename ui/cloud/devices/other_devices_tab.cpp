#include "ui/cloud/devices/other_devices_tab.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <set>
#include <utility>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "core/clock.h"
#include "core/date_format.h"
#include "core/future_limit.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/devices/cloud_devices_seams.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/device_verification.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/dialog_parts_impl.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* devicesApp() { return QCoreApplication::instance(); }

constexpr std::chrono::seconds kRenameBound{15};

QWidget* activeDeviceRow(StateContainer& container, const QString& userUid, const ActiveDeviceRowState& state,
                         QWidget* parent) {
  const DeviceEnrollmentRecord& record = state.record;
  auto* row = new QFrame(parent);
  row->setObjectName(u"active-device-"_s + record.deviceId);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  auto* icon = new QLabel(row);
  icon->setObjectName(u"active-device-icon"_s);
  icon->setPixmap(row->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(24, 24));
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout();
  QLabel* title = bodyLine(removalDeviceLabel(record), "active-device-title", row);
  text->addWidget(title);
  if (const std::optional<QString> subtitle =
          ringDeviceSubtitle(record.appKind, record.model, record.name, record.os)) {
    text->addWidget(mutedLine(*subtitle, "active-device-subtitle", row));
  }
  text->addWidget(mutedLine(enrolledLine(container.read(loftdeskDateFormatProvider), record), "active-device-enrolled",
                            row));
  const bool verifiedKnown = state.verified.has_value();
  const bool verified = state.verified.value_or(false);
  if (verifiedKnown) {
    auto* mark = new QWidget(row);
    mark->setObjectName(u"device-verified-"_s + record.deviceId);
    auto* markRow = new QHBoxLayout(mark);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(4);
    auto* markIcon = new QLabel(mark);
    markIcon->setPixmap(row->style()
                            ->standardIcon(verified ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxQuestion)
                            .pixmap(14, 14));
    markRow->addWidget(markIcon);
    QLabel* word = smallLine(verified ? u"Verified"_s : u"Not verified yet"_s, "device-verified-word", mark);
    word->setForegroundRole(verified ? QPalette::Highlight : QPalette::PlaceholderText);
    markRow->addWidget(word);
    markRow->addStretch(1);
    text->addWidget(mark);
  }
  line->addLayout(text, 1);
  const bool ownActive = state.ownActive;
  if (verifiedKnown && ownActive) {
    auto* verify = new QPushButton(verified ? u"Verify again…"_s : u"Verify…"_s, row);
    verify->setObjectName(u"verify-device-"_s + record.deviceId);
    verify->setFlat(true);
    verify->setAutoDefault(false);
    StateContainer* const held = &container;
    QObject::connect(verify, &QPushButton::clicked, verify, [held, record, userUid, verify] {
      (void)showVerifyDeviceDialog(*held, verify, record, userUid);
    });
    line->addWidget(verify, 0, Qt::AlignVCenter);
  }
  line->addWidget(renameDeviceButton(container, userUid, record, row), 0, Qt::AlignVCenter);
  if (const std::optional<RemoveDeviceEligibility>& known = state.eligibility) {
    if (known->allowed) {
      const CloudDevicesSeams seams = container.read(cloudDevicesSeamsProvider);
      if (seams.buildRemoveDeviceControl) {
        if (QWidget* remove = seams.buildRemoveDeviceControl(container, record, userUid, row)) {
          line->addWidget(remove, 0, Qt::AlignVCenter);
        }
      }
    } else {
      auto* remove = new QPushButton(u"Remove device"_s, row);
      remove->setObjectName(u"remove-device-"_s + record.deviceId);
      remove->setEnabled(false);
      remove->setToolTip(known->reason && !known->reason->isEmpty() ? *known->reason
                                                                      : u"Cannot remove from here."_s);
      line->addWidget(remove, 0, Qt::AlignVCenter);
    }
  }
  return row;
}

}  // namespace

QString enrolledLine(const LoftdeskDateFormat& format, const DeviceEnrollmentRecord& record) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(record.enrolledAt).toLocalTime();
  return u"Enrolled "_s + format.shortDate(at.date()) + at.time().toString(u"' 'HH:mm:ss.zzz"_s);
}

QFuture<bool> startDictation(StateContainer& container) {
  MethodChannel* channel = container.read(hostChannelsProvider).find(QString::fromLatin1(kDictationChannel));
  if (channel == nullptr) return QtFuture::makeReadyFuture(false);
  QFuture<MethodReply> reply;
  try {
    reply = channel->invokeMethod(u"startDictation"_s);
  } catch (...) {
    return QtFuture::makeReadyFuture(false);
  }
  QFuture<bool> answered = thenOn(devicesApp(), reply, [](const MethodReply& got) {
    const QVariant* value = std::get_if<QVariant>(&got);
    return value != nullptr && value->typeId() == QMetaType::Bool && value->toBool();
  });
  return recoverOn(devicesApp(), answered, [] { return false; });
}

DictationMicButton::DictationMicButton(StateContainer& container, QWidget* field, QWidget* parent)
    : QWidget(parent), container_(container), field_(field) {
  setObjectName(u"dictation-mic"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* mic = new QToolButton(this);
  mic->setObjectName(u"dictation-mic-button"_s);
  mic->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
  const QString tip = u"Read the words aloud from the other device's screen"_s;
  mic->setToolTip(tip);
  mic->setAccessibleName(tip);
  column->addWidget(mic, 0, Qt::AlignLeft);
  note_ = smallLine(u"Dictation did not start."_s, "dictation-did-not-start", this);
  note_->setContentsMargins(4, 0, 0, 0);
  note_->setVisible(false);
  column->addWidget(note_);
  connect(mic, &QToolButton::clicked, this, [this] { start(); });
}

void DictationMicButton::start() {
  if (field_ != nullptr) field_->setFocus(Qt::OtherFocusReason);
  QPointer<DictationMicButton> guard(this);
  whenFinished(startDictation(container_), [guard](const QFuture<bool>& ended) {
    DictationMicButton* const self = guard.data();
    if (self == nullptr) return;
    self->didNotStart_ = !(holdsValue(ended) && ended.result());
    self->note_->setVisible(self->didNotStart_);
  });
}

QWidget* fieldWithDictation(StateContainer& container, QLineEdit* field, int spacing, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(spacing);
  field->setParent(row);
  line->addWidget(field, 1);
  line->addWidget(new DictationMicButton(container, field, row));
  return row;
}

RenameDeviceDialog::RenameDeviceDialog(StateContainer& container, QString userUid, DeviceEnrollmentRecord record,
                                       const std::optional<QString>& prompt, QWidget* parent)
    : QDialog(parent),
      container_(container),
      userUid_(std::move(userUid)),
      record_(std::move(record)),
      current_(ringDeviceDisplayName(record_.model, record_.name)) {
  setObjectName(u"rename-device-dialog"_s);
  const QString title = u"Rename "_s + removalDeviceLabel(record_);
  setWindowTitle(title);
  QVBoxLayout* column = fixedWidthColumn(*this, 360);
  column->addWidget(dialogTitle(title, "rename-device-title", this));
  if (prompt) column->addWidget(bodyLine(*prompt, "rename-device-prompt", this));
  field_ = new QLineEdit(current_, this);
  field_->setObjectName(u"rename-device-field"_s);
  field_->setMaxLength(64);
  field_->setPlaceholderText(u"Device name"_s);
  field_->setAccessibleName(u"Device name"_s);
  field_->selectAll();
  column->addWidget(labelledField(u"Device name"_s, field_, this));
  QString about = record_.model + u" ("_s + record_.os + u")"_s;
  if (record_.appKind) about += u" · "_s + ringAppKindLabel(*record_.appKind).toString();
  column->addWidget(mutedLine(about, "rename-device-about", this));
  failure_ = new InlineFailure(this);
  failure_->setObjectName(u"rename-device-failure"_s);
  column->addWidget(failure_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = dialogActionButton(u"Cancel"_s, "rename-device-cancel", this);
  save_ = dialogActionButton(u"Save"_s, "rename-device-save", this, true);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(field_, &QLineEdit::textEdited, this, [this] {
    failure_->setMessage(QString());
    refresh();
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
  field_->setFocus(Qt::OtherFocusReason);
  refresh();
}

std::optional<QString> RenameDeviceDialog::newName() const { return ringDeviceNameFromInput(field_->text()); }

bool RenameDeviceDialog::canSave() const {
  const std::optional<QString> name = newName();
  return !busy_ && name.has_value() && *name != current_;
}

void RenameDeviceDialog::refresh() {
  field_->setEnabled(!busy_);
  cancel_->setEnabled(!busy_);
  save_->setEnabled(canSave());
}

void RenameDeviceDialog::reject() {
  if (busy_) return;
  QDialog::reject();
}

void RenameDeviceDialog::save() {
  if (!canSave()) return;
  const QString name = *newName();
  busy_ = true;
  failure_->setMessage(QString());
  refresh();
  QPointer<RenameDeviceDialog> guard(this);
  const QString deviceId = record_.deviceId;
  const QString uid = userUid_;
  std::shared_ptr<Clock> clock = container_.read(cloudDevicesClockProvider);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  QFuture<void> renamed = thenOn(devicesApp(), settledValueOf(container_, deviceEnrollmentServiceProvider),
                                 [deviceId, name, uid](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
                                   return thenOn(devicesApp(), kept->renameDevice(deviceId, name, uid), [kept] {});
                                 });
  whenFinished(boundedOn(*clock, renamed, kRenameBound), [guard, clock, reporter](const QFuture<void>& ended) {
    RenameDeviceDialog* const self = guard.data();
    if (std::exception_ptr failure = failureOf(ended)) {
      recordErrorUnder(reporter, failure, u"renameRingDevice"_s);
      if (self == nullptr) return;
      self->busy_ = false;
      self->failure_->setMessage(u"Couldn't rename this device. Try again."_s);
      self->refresh();
      return;
    }
    if (self != nullptr) {
      self->busy_ = false;
      self->accept();
    }
  });
}

QFuture<bool> showRenameDeviceDialog(StateContainer& container, QWidget* over, const QString& userUid,
                                     const DeviceEnrollmentRecord& record, const std::optional<QString>& prompt) {
  auto* dialog = new RenameDeviceDialog(container, userUid, record, prompt, over != nullptr ? over->window() : nullptr);
  QPointer<RenameDeviceDialog> held(dialog);
  return openForAnswer<bool>(
      dialog, [held] { return held && held->result() == QDialog::Accepted; }, false);
}

QWidget* renameDeviceButton(StateContainer& container, const QString& userUid, const DeviceEnrollmentRecord& record,
                            QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(u"rename-device-"_s + record.deviceId);
  button->setIcon(appIcon(AppIcon::edit));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(u"Rename this device"_s);
  button->setAccessibleName(u"Rename this device"_s);
  StateContainer* const state = &container;
  QObject::connect(button, &QToolButton::clicked, button, [state, userUid, record, button] {
    // The rows are drawn anew as their values arrive, so the button may be
    // gone by then while its screen is still shown.
    QPointer<QWidget> shown(button->window());
    std::weak_ptr<const void> lifetime = state->lifetime();
    whenFinished(showRenameDeviceDialog(*state, button, userUid, record),
                 [state, lifetime, shown, userUid](const QFuture<bool>& answered) {
                   if (lifetime.expired() || !shown || !holdsValue(answered) || !answered.result()) return;
                   refreshRingDeviceLists(*state, userUid);
                 });
  });
  return button;
}

ActiveDevicesCard::ActiveDevicesCard(StateContainer& container, QString userUid, QWidget* parent)
    : QFrame(parent),
      container_(container),
      userUid_(std::move(userUid)),
      reported_(std::make_shared<ReportedErrors>(container.read(crashReporterProvider))) {
  setObjectName(u"active-devices-card"_s);
  setFrameShape(QFrame::StyledPanel);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 16, 16, 16);
  build();
  const auto again = [this](const auto*, const auto&) { apply(); };
  eligibilityWatch_ = container_.listen(this, removeDeviceEligibilityProvider, userUid_, again);
  trustedWatch_ = container_.listen(this, trustedDeviceIdsProvider, userUid_, again);
  ownWatch_ = container_.listen(this, ownRingRecordProvider, userUid_, again);
  container_.observe(this, enrollmentDeviceIdProvider, [this](const AsyncValue<QString>&) { apply(); });
}

void ActiveDevicesCard::build() {
  body_ = new QWidget(this);
  body_->setObjectName(u"active-devices-body"_s);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* header = refreshableHeader(u"Other devices"_s, "active-devices-title", "active-devices-refresh",
                                          [this] { refreshRingDevices(container_, userUid_); }, body_);
  column->addLayout(header);
  failed_ = new FailedValueLine(reported_, u"activeDevicesForRemoval"_s, body_);
  column->addWidget(failed_);
  loading_ = busySpinner("active-devices-loading", 20, body_);
  column->addWidget(loading_);
  empty_ = mutedLine(u"No other devices yet. To add one: on the new device, sign in, open Cloud Devices and click "
                     u"Make this device discoverable; then approve it here under Approvals."_s,
                     "active-devices-empty", body_);
  column->addWidget(empty_);
  rowsBox_ = new QWidget(body_);
  auto* rows = new QVBoxLayout(rowsBox_);
  rows->setContentsMargins(0, 0, 0, 0);
  column->addWidget(rowsBox_);
  rows_ = std::make_unique<KeyedRows<ActiveDeviceRowState>>(
      rows, rowsBox_, [](const ActiveDeviceRowState& row) { return row.record.deviceId; },
      [this](const ActiveDeviceRowState& row, QWidget* parent) {
        return activeDeviceRow(container_, userUid_, row, parent);
      });
  column_->addWidget(body_);
}

void ActiveDevicesCard::apply() {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (!id.hasData()) {
    listWatch_ = StateSubscription();
    listenedFor_.reset();
  } else if (listenedFor_ != id.value()) {
    listenedFor_ = id.value();
    listWatch_ = container_.listen(this, activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_},
                                   [this](const auto*, const auto&) { apply(); });
  }
  // Nothing while this device's ring id is unknown.
  body_->setVisible(id.hasData());
  if (!id.hasData()) return;
  const AsyncValue<std::vector<DeviceEnrollmentRecord>> devices =
      container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_});
  const AsyncError* failed = devices.errorOrNull();
  if (failed != nullptr) failed_->showError(failed->error, failed->stackTrace);
  failed_->setVisible(failed != nullptr);
  loading_->setVisible(failed == nullptr && !devices.hasData());
  const bool listed = failed == nullptr && devices.hasData();
  empty_->setVisible(listed && devices.value().empty());
  rowsBox_->setVisible(listed && !devices.value().empty());
  if (!listed) return;
  const AsyncValue<std::set<QString>> trusted = container_.read(trustedDeviceIdsProvider, userUid_);
  const AsyncValue<std::optional<DeviceEnrollmentRecord>> own = container_.read(ownRingRecordProvider, userUid_);
  const AsyncValue<RemoveDeviceEligibility> eligibility = container_.read(removeDeviceEligibilityProvider, userUid_);
  std::vector<ActiveDeviceRowState> states;
  for (const DeviceEnrollmentRecord& record : devices.value()) {
    ActiveDeviceRowState row{record, std::nullopt, false, std::nullopt};
    if (trusted.hasData()) row.verified = trusted.value().contains(record.deviceId);
    row.ownActive = own.hasData() && own.value().has_value() && own.value()->status == "active"_L1;
    if (const RemoveDeviceEligibility* known = eligibility.dataOrNull()) row.eligibility = *known;
    states.push_back(std::move(row));
  }
  rows_->apply(states);
}

QWidget* otherDevicesTab(StateContainer& container, const QString& userUid, QWidget* parent) {
  auto* scroll = new ScrollableReveal(parent);
  scroll->setObjectName(u"other-devices-tab-body"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(new ActiveDevicesCard(container, userUid, inner));
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

}  // namespace pv
