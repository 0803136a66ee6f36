#include "ui/cloud/devices/this_device_card.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/devices/cloud_devices_seams.h"
#include "ui/cloud/devices/device_display_blocks.h"
#include "ui/cloud/devices/this_device_card_bodies.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/dialog_parts_impl.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

const QColor kCardErrorRed(0xB3, 0x26, 0x1E);

QObject* cardApp() { return QCoreApplication::instance(); }

// The confirmation of a fresh start; a click outside closes it unanswered.
QFuture<bool> askSetUpAgain(QWidget* over) {
  auto* dialog = new QDialog(over != nullptr ? over->window() : nullptr);
  dialog->setObjectName(u"set-up-again-dialog"_s);
  const QString title = u"Set up this device again?"_s;
  dialog->setWindowTitle(title);
  QVBoxLayout* column = fixedWidthColumn(*dialog, 440);
  column->addWidget(dialogTitle(title, "set-up-again-title", dialog));
  column->addWidget(bodyLine(
      u"This clears this computer's sync keys. Your other devices will still list the old record until you remove "
      u"it there. The document itself, and everything in it, stays exactly as it is on this computer — nothing is "
      u"deleted. You'll need another device to approve this one again before sync resumes."_s,
      "set-up-again-text", dialog));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* cancel = dialogActionButton(u"Cancel"_s, "set-up-again-cancel", dialog);
  QPushButton* confirm = dialogActionButton(u"Set up this device again"_s, "set-up-again-confirm", dialog, true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  auto answer = std::make_shared<std::optional<bool>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, answer] {
    *answer = false;
    dialog->reject();
  });
  QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
    *answer = true;
    dialog->accept();
  });
  return openForAnswer<bool>(
      dialog, [answer] { return answer->value_or(false); }, false);
}

void recordTo(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error, const char* context) {
  recordErrorUnder(reporter, error, QString::fromLatin1(context));
}

}  // namespace

ThisDeviceCard::ThisDeviceCard(StateContainer& container, QString userUid,
                               std::function<void(ThisDeviceCardState)> onStateChanged, QWidget* parent)
    : QFrame(parent),
      container_(container),
      userUid_(std::move(userUid)),
      onStateChanged_(std::move(onStateChanged)),
      reporter_(container.read(crashReporterProvider)),
      reported_(std::make_shared<ReportedErrors>(reporter_)) {
  setObjectName(u"this-device-card"_s);
  setFrameShape(QFrame::StyledPanel);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 16, 16, 16);
  const auto again = [this](const auto*, const auto&) { apply(); };
  watches_.push_back(container_.listen(this, heldAccountKeyProvider, userUid_, again));
  watches_.push_back(container_.listen(this, myFingerprintProvider, userUid_, again));
  watches_.push_back(container_.listen(this, accountEscrowFingerprintProvider, userUid_, again));
  watches_.push_back(container_.listen(this, ownRingRecordProvider, userUid_, again));
  watches_.push_back(container_.listen(this, myDocumentsFloorProvider, userUid_, again));
  watches_.push_back(container_.listen(this, enrollmentDeviceIdProvider, again));
  watches_.push_back(container_.listen(this, identityWipeEpochProvider, [this](const int*, const int&) {
    fields_ = ThisDeviceCardFields{};
    statusError_ = nullptr;
    errorText_.clear();
    apply();
    loadStatus();
  }));
  apply();
  loadStatus();
}

ThisDeviceCardState ThisDeviceCard::state() const { return thisDeviceCardStateFor(fields_, heldRead()); }

HeldKeyRead ThisDeviceCard::heldRead() const {
  const AsyncValue<std::optional<HeldAccountKey>> held = container_.read(heldAccountKeyProvider, userUid_);
  if (held.hasError()) return HeldKeyRead::failed;
  if (const auto* value = held.dataOrNull()) return value->has_value() ? HeldKeyRead::held : HeldKeyRead::none;
  return HeldKeyRead::loading;
}

std::optional<QString> ThisDeviceCard::deviceId() const {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (const QString* value = id.dataOrNull()) return *value;
  return std::nullopt;
}

QString ThisDeviceCard::thisLabel(bool withModel) const {
  const AsyncValue<std::optional<DeviceEnrollmentRecord>> own = container_.read(ownRingRecordProvider, userUid_);
  if (const auto* record = own.dataOrNull(); record != nullptr && record->has_value()) {
    return ringDevicePickerLabel((*record)->deviceId, (*record)->model, (*record)->name);
  }
  const std::optional<QString> id = deviceId();
  if (!id) return u"this computer"_s;
  if (withModel) return ringDevicePickerLabel(*id, container_.read(deviceModelNameProvider), std::nullopt);
  return u"this computer (…"_s + shortRingDeviceId(*id) + u")"_s;
}

ThisDeviceEscrowView ThisDeviceCard::escrowView() const {
  const AsyncValue<std::optional<HeldAccountKey>> held = container_.read(heldAccountKeyProvider, userUid_);
  const AsyncValue<std::optional<ServedEscrowProbe>> served =
      container_.read(accountEscrowFingerprintProvider, userUid_);
  std::optional<QString> heldCode;
  std::optional<std::int64_t> heldVersion;
  if (const auto* value = held.dataOrNull(); value != nullptr && value->has_value()) {
    heldCode = (*value)->fingerprint;
    heldVersion = (*value)->accountKeyVersion;
  }
  std::optional<QString> servedCode;
  std::optional<std::int64_t> servedVersion;
  bool slotMatches = true;
  if (const auto* value = served.dataOrNull(); value != nullptr && value->has_value()) {
    servedCode = (*value)->fingerprint;
    servedVersion = (*value)->accountKeyVersion;
    slotMatches = (*value)->slotMatchesVersion;
  }
  return thisDeviceEscrowView(heldCode, held.hasData() || held.hasError(), heldVersion, slotMatches, servedCode,
                              servedVersion);
}

ThisDeviceBodyValues ThisDeviceCard::values() const {
  ThisDeviceBodyValues values;
  values.errorText = errorText_;
  if (statusError_) values.statusErrorText = thisDeviceCardErrorFor(statusError_);
  values.registering = registering_;
  values.checking = checking_;
  values.settingUpAgain = settingUpAgain_;
  values.codesOpen = codesOpen_;
  values.deviceId = deviceId();
  values.labelWithModel = thisLabel(true);
  values.labelWithId = thisLabel(false);
  values.badgeName = container_.read(thisDeviceBadgeProvider).shortName();
  values.view = escrowView();
  values.words = container_.read(myFingerprintProvider, userUid_);
  const AsyncValue<DocumentsFloorDisplayState> floor = container_.read(myDocumentsFloorProvider, userUid_);
  if (const auto* value = floor.dataOrNull()) values.floor = *value;
  return values;
}

void ThisDeviceCard::apply() {
  const ThisDeviceCardState now = state();
  // Only another state kind swaps the body; the rest is brought up to date.
  if (body_ == nullptr || builtFor_ != now) {
    QPointer<ThisDeviceCard> guard(this);
    const auto call = [guard](void (ThisDeviceCard::*action)()) {
      return [guard, action] {
        if (ThisDeviceCard* const self = guard.data()) (self->*action)();
      };
    };
    ThisDeviceBodyActions actions;
    actions.retryStatus = call(&ThisDeviceCard::retryStatus);
    actions.enroll = call(&ThisDeviceCard::enroll);
    actions.checkForApproval = call(&ThisDeviceCard::checkForApproval);
    actions.setUpAgain = call(&ThisDeviceCard::setUpAgain);
    actions.showCodes = [guard](bool open) {
      if (ThisDeviceCard* const self = guard.data()) {
        self->codesOpen_ = open;
        self->apply();
      }
    };
    ThisDeviceBody* next = buildThisDeviceBody(now, {container_, userUid_, reported_, std::move(actions)}, this);
    if (body_ != nullptr) {
      column_->removeWidget(body_);
      body_->hide();
      body_->deleteLater();
    }
    body_ = next;
    builtFor_ = now;
    column_->addWidget(body_);
  }
  body_->apply(values());
  body_->show();
  // Lay out what apply showed or hid now, not at the next turn.
  body_->layout()->activate();
  column_->activate();
  if (lastReported_ != now) {
    lastReported_ = now;
    QPointer<ThisDeviceCard> guard(this);
    QTimer::singleShot(0, this, [guard, now] {
      ThisDeviceCard* const self = guard.data();
      if (self != nullptr && self->onStateChanged_) self->onStateChanged_(now);
    });
  }
}

void ThisDeviceCard::loadStatus() {
  const int load = ++statusLoads_;
  QPointer<ThisDeviceCard> guard(this);
  const QString uid = userUid_;
  QFuture<std::shared_ptr<const DeviceEnrollmentService>> service =
      settledValueOf(container_, deviceEnrollmentServiceProvider);
  QFuture<QString> id = settledValueOf(container_, enrollmentDeviceIdProvider);
  QFuture<std::optional<DeviceEnrollmentRecord>> fetched = thenOn(
      cardApp(), service, [id, uid](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
        return thenOn(cardApp(), id, [kept, uid](const QString& device) {
          return thenOn(cardApp(), kept->ring().fetchDevice(device, uid),
                        [kept](const std::optional<DeviceEnrollmentRecord>& record) { return record; });
        });
      });
  whenFinished(fetched, [guard, load](const QFuture<std::optional<DeviceEnrollmentRecord>>& ended) {
    ThisDeviceCard* const self = guard.data();
    if (self == nullptr || load != self->statusLoads_) return;
    self->fields_.loadingStatus = false;
    if (std::exception_ptr failure = failureOf(ended)) {
      // Not knowing is not "not set up": the line says what went wrong.
      if (!self->fields_.enrolled) {
        self->fields_.statusFailed = true;
        self->statusError_ = failure;
      }
    } else if (holdsValue(ended)) {
      self->fields_.statusFailed = false;
      self->statusError_ = nullptr;
      if (const std::optional<DeviceEnrollmentRecord> record = ended.result()) {
        self->fields_.enrolled = true;
        self->fields_.claimStatus = claimStatusFor(record);
      }
    }
    self->apply();
  });
}

void ThisDeviceCard::fail(const std::exception_ptr& error, const char* context) {
  recordTo(reporter_, error, context);
  errorText_ = thisDeviceCardErrorFor(error);
}

void ThisDeviceCard::enroll() {
  if (registering_) return;
  registering_ = true;
  errorText_.clear();
  apply();
  QPointer<ThisDeviceCard> guard(this);
  StateContainer* const container = &container_;
  const QString uid = userUid_;
  const QString model = container_.read(deviceModelNameProvider);
  QFuture<std::shared_ptr<const DeviceEnrollmentService>> service =
      settledValueOf(container_, deviceEnrollmentServiceProvider);
  QFuture<QString> id = settledValueOf(container_, enrollmentDeviceIdProvider);
  struct Enrolled {
    SelfEnrollResult result;
    QString deviceId;
  };
  QFuture<Enrolled> enrolled =
      thenOn(cardApp(), service, [id, uid, model](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
        return thenOn(cardApp(), id, [kept, uid, model](const QString& device) {
          return thenOn(cardApp(),
                        kept->selfEnroll(device, model, QString::fromUtf16(kThisComputerSystemName), uid),
                        [kept, device](SelfEnrollResult result) { return Enrolled{result, device}; });
        });
      });
  std::weak_ptr<const void> lifetime = container_.lifetime();
  whenFinished(enrolled, [guard, container, lifetime](const QFuture<Enrolled>& ended) {
    if (!lifetime.expired()) refreshOwnRingRecord(*container);
    ThisDeviceCard* const self = guard.data();
    if (self == nullptr) return;
    if (std::exception_ptr failure = failureOf(ended)) {
      self->fail(failure, "deviceEnrollmentRegister");
    } else if (holdsValue(ended)) {
      const Enrolled done = ended.result();
      switch (done.result) {
        case SelfEnrollResult::identityMismatch:
          self->errorText_ =
              u"This device is already registered under different keys. If you reset this install's sync keys, "
              u"revoke the old enrollment first."_s;
          break;
        case SelfEnrollResult::alreadyEnrolled:
          self->fields_.enrolled = true;
          break;
        case SelfEnrollResult::registered:
          self->fields_.enrolled = true;
          self->offerRenameIfNameTaken(done.deviceId);
          break;
      }
    }
    self->registering_ = false;
    self->apply();
  });
}

void ThisDeviceCard::offerRenameIfNameTaken(const QString& deviceId) {
  QPointer<ThisDeviceCard> guard(this);
  const QString uid = userUid_;
  QFuture<std::vector<DeviceEnrollmentRecord>> listed = thenOn(
      cardApp(), settledValueOf(container_, deviceEnrollmentServiceProvider),
      [uid](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
        return thenOn(cardApp(), kept->ring().listDevices(uid),
                      [kept](const std::vector<DeviceEnrollmentRecord>& devices) { return devices; });
      });
  std::shared_ptr<CrashReporter> reporter = reporter_;
  whenFinished(listed, [guard, reporter, deviceId, uid](const QFuture<std::vector<DeviceEnrollmentRecord>>& ended) {
    if (std::exception_ptr failure = failureOf(ended)) {
      recordTo(reporter, failure, "enrollSameNameCheck");
      return;
    }
    ThisDeviceCard* const self = guard.data();
    if (self == nullptr || !holdsValue(ended)) return;
    const std::vector<DeviceEnrollmentRecord> devices = ended.result();
    const DeviceEnrollmentRecord* own = nullptr;
    for (const DeviceEnrollmentRecord& device : devices) {
      if (device.deviceId == deviceId) own = &device;
    }
    if (own == nullptr) return;
    const QString name = ringDeviceDisplayName(own->model, own->name);
    bool taken = false;
    for (const DeviceEnrollmentRecord& device : devices) {
      if (device.deviceId == deviceId) continue;
      if (device.status != "active"_L1 && device.status != "pending"_L1) continue;
      if (ringDeviceDisplayName(device.model, device.name) == name) taken = true;
    }
    if (!taken) return;
    StateContainer* const container = &self->container_;
    std::weak_ptr<const void> lifetime = container->lifetime();
    const QString prompt = u"Another of your devices is already called \""_s + name + u"\". Give this one a name:"_s;
    whenFinished(showRenameDeviceDialog(*container, self, uid, *own, prompt),
                 [container, lifetime, uid](const QFuture<bool>& answered) {
                   if (lifetime.expired() || !holdsValue(answered) || !answered.result()) return;
                   refreshRingDeviceLists(*container, uid);
                 });
  });
}

void ThisDeviceCard::checkForApproval() {
  if (checking_) return;
  checking_ = true;
  errorText_.clear();
  apply();
  QPointer<ThisDeviceCard> guard(this);
  StateContainer* const container = &container_;
  std::weak_ptr<const void> lifetime = container_.lifetime();
  const QString uid = userUid_;
  QFuture<QString> id = settledValueOf(container_, enrollmentDeviceIdProvider);
  QFuture<std::optional<DeviceEnrollmentRecord>> fetched =
      thenOn(cardApp(), settledValueOf(container_, deviceEnrollmentServiceProvider),
             [id, uid](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
               return thenOn(cardApp(), id, [kept, uid](const QString& device) {
                 return thenOn(cardApp(), kept->ring().fetchDevice(device, uid),
                               [kept](const std::optional<DeviceEnrollmentRecord>& record) { return record; });
               });
             });
  whenFinished(fetched, [guard, container, lifetime](const QFuture<std::optional<DeviceEnrollmentRecord>>& ended) {
    ThisDeviceCard* const self = guard.data();
    if (self == nullptr) return;
    if (std::exception_ptr failure = failureOf(ended)) {
      self->fail(failure, "deviceEnrollmentCheckForApproval");
    } else if (holdsValue(ended)) {
      self->fields_.claimStatus = claimStatusFor(ended.result());
      if (!lifetime.expired()) {
        // The cloud page's document list is read again through the open
        // document's cloud uid.
        if (self->fields_.claimStatus == ClaimStatus::claimed) refreshSyncDocumentProviders(*container);
        refreshOwnRingRecord(*container);
      }
    }
    self->checking_ = false;
    self->apply();
  });
}

void ThisDeviceCard::setUpAgain() {
  if (settingUpAgain_) return;
  QPointer<ThisDeviceCard> guard(this);
  whenFinished(askSetUpAgain(this), [guard](const QFuture<bool>& answered) {
    ThisDeviceCard* const self = guard.data();
    if (self == nullptr || !holdsValue(answered) || !answered.result()) return;
    self->settingUpAgain_ = true;
    self->errorText_.clear();
    self->apply();
    whenFinished(wipeThisDeviceSyncIdentity(self->container_), [guard](const QFuture<void>& wiped) {
      ThisDeviceCard* const card = guard.data();
      if (card == nullptr) return;
      if (std::exception_ptr failure = failureOf(wiped)) {
        recordTo(card->reporter_, failure, "thisDeviceSetUpAgain");
        card->errorText_ = u"Couldn't set up this device again. Try again."_s;
      } else {
        refreshMyFingerprint(card->container_);
        card->fields_ = ThisDeviceCardFields{};
        card->statusError_ = nullptr;
        card->loadStatus();
      }
      card->settingUpAgain_ = false;
      card->apply();
    });
  });
}

void ThisDeviceCard::retryStatus() {
  fields_ = ThisDeviceCardFields{};
  statusError_ = nullptr;
  apply();
  loadStatus();
}

ThisDeviceTab::ThisDeviceTab(StateContainer& container, QString userUid, QWidget* parent)
    : QWidget(parent), container_(container), userUid_(std::move(userUid)) {
  setObjectName(u"this-device-tab"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(u"this-device-tab-body"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(0);
  QPointer<ThisDeviceTab> tab(this);
  card_ = new ThisDeviceCard(container_, userUid_, [tab](ThisDeviceCardState state) {
    ThisDeviceTab* const self = tab.data();
    if (self == nullptr || self->reported_ == state) return;
    self->reported_ = state;
    self->placeNote();
  }, inner);
  column_->addWidget(card_);
  column_->addSpacing(16);
  const CloudDevicesSeams seams = container_.read(cloudDevicesSeamsProvider);
  if (seams.buildResetCloudSetupCard) {
    if (QWidget* reset = seams.buildResetCloudSetupCard(container_, userUid_, inner)) column_->addWidget(reset);
  }
  column_->addStretch(1);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
}

void ThisDeviceTab::placeNote() {
  noteWatch_ = StateSubscription();
  if (note_ != nullptr) {
    column_->removeWidget(note_);
    note_->hide();
    note_->deleteLater();
    note_ = nullptr;
  }
  if (reported_ != ThisDeviceCardState::setUp) return;
  auto* note = new QWidget(card_->parentWidget());
  note->setObjectName(u"this-device-removal-note"_s);
  auto* column = new QVBoxLayout(note);
  column->setContentsMargins(0, 8, 0, 0);
  const QString uid = userUid_;
  QPointer<QWidget> held(note);
  const auto show = [held, column](const AsyncValue<RemoveDeviceEligibility>& value) {
    if (!held) return;
    while (QLayoutItem* item = column->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    const RemoveDeviceEligibility* eligibility = value.dataOrNull();
    if (eligibility == nullptr || eligibility->allowed) return;
    const QString reason =
        eligibility->reason && !eligibility->reason->isEmpty() ? *eligibility->reason : u"Cannot remove from here."_s;
    QLabel* line = smallLine(reason, "this-device-removal-reason", held);
    QPalette red = line->palette();
    red.setColor(QPalette::WindowText, kCardErrorRed);
    line->setPalette(red);
    column->addWidget(line);
  };
  noteWatch_ = container_.listen(
      note, removeDeviceEligibilityProvider, uid,
      [show](const AsyncValue<RemoveDeviceEligibility>*, const AsyncValue<RemoveDeviceEligibility>& next) {
        show(next);
      },
      true);
  note_ = note;
  column_->insertWidget(1, note_);
  note_->show();
}

}  // namespace pv
