#include "ui/cloud/sync/manifest_floor_recovery_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/words/word_code.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/queued_call.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Devices = std::vector<DeviceEnrollmentRecord>;

const QString kFloorContext = u"manifestFloorRecovery"_s;

}  // namespace

const ComputedProvider<FloorRecoveryVerify> floorRecoveryVerifyProvider(u"floorRecoveryVerifyProvider"_s, [](Ref&) {
  return FloorRecoveryVerify([](StateContainer& container, const QString& deviceId, const QString& words,
                                const QString& userUid) {
    using Service = std::shared_ptr<const DeviceEnrollmentService>;
    return thenOn(app(), settledValueOf(container, deviceEnrollmentServiceProvider), [=](const Service& service) {
      return thenOn(app(), service->adoptApproverSignKeyIfCodeMatches(deviceId, words, userUid),
                    [service](const std::optional<QByteArray>& key) { return key; });
    });
  });
});

ManifestFloorRecoveryDialog::ManifestFloorRecoveryDialog(StateContainer& container, QString userUid,
                                                         std::int64_t priorVersion,
                                                         std::optional<std::int64_t> candidateVersion,
                                                         std::function<QFuture<void>()> retry, QWidget* parent)
    : QDialog(parent),
      container_(container),
      userUid_(std::move(userUid)),
      priorVersion_(priorVersion),
      candidateVersion_(candidateVersion),
      retry_(std::move(retry)),
      reporter_(container.read(crashReporterProvider)) {
  setObjectName(u"manifest-floor-recovery-dialog"_s);
  setWindowTitle(u"Recover sync"_s);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(dialogTitle(u"Recover sync"_s, "floor-recovery-title", this));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(u"floor-recovery-scroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedWidth(440);
  scroll->setMinimumHeight(360);
  auto* content = new QWidget(scroll);
  content->setObjectName(u"floor-recovery-content"_s);
  content->setFixedWidth(420);
  content_ = new QVBoxLayout(content);
  content_->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  close_ = dialogTextButton(u"Cancel"_s, "floor-recovery-close", this);
  connect(close_, &QPushButton::clicked, this,
          [this] { done(state_.step == Step::recovered ? QDialog::Accepted : QDialog::Rejected); });
  actions->addWidget(close_);
  outer->addLayout(actions);

  QPointer<ManifestFloorRecoveryDialog> self(this);
  watches_.push_back(container.listen(this, enrollmentDeviceIdProvider,
                                      [self](const AsyncValue<QString>*, const AsyncValue<QString>&) {
                                        if (self) self->applySoon_.request();
                                      }));
  buildOnce();
  apply();
}

ManifestFloorRecoveryDialog::~ManifestFloorRecoveryDialog() = default;

void ManifestFloorRecoveryDialog::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

void ManifestFloorRecoveryDialog::rewatch() {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  const QString key = id.hasData() ? id.value() : QString();
  if (key == ringKey_) return;
  ringKey_ = key;
  ringWatch_ = StateSubscription();
  if (key.isEmpty()) return;
  QPointer<ManifestFloorRecoveryDialog> self(this);
  ringWatch_ = container_.listen(this, activeRingDevicesProvider, ActiveRingDevicesKey{key, userUid_},
                                 [self](const AsyncValue<Devices>*, const AsyncValue<Devices>&) {
                                   if (self) self->applySoon_.request();
                                 });
}

QWidget* ManifestFloorRecoveryDialog::page(const char* name) {
  auto* made = new QWidget(this);
  made->setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(made);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  made->hide();
  content_->addWidget(made);
  return made;
}

void ManifestFloorRecoveryDialog::buildOnce() {
  verifyPage_ = page("floor-recovery-verify");
  buildVerify(*static_cast<QVBoxLayout*>(verifyPage_->layout()));
  confirmPage_ = page("floor-recovery-confirm");
  buildConfirm(*static_cast<QVBoxLayout*>(confirmPage_->layout()));
  retryingPage_ = page("floor-recovery-retrying");
  auto* area = new QWidget(retryingPage_);
  area->setFixedHeight(80);
  auto* centred = new QHBoxLayout(area);
  auto* spinner = new QProgressBar(area);
  spinner->setObjectName(u"floor-recovery-spinner"_s);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(32, 32);
  centred->addStretch(1);
  centred->addWidget(spinner);
  centred->addStretch(1);
  retryingPage_->layout()->addWidget(area);
  recoveredPage_ = page("floor-recovery-recovered");
  recoveredPage_->layout()->addWidget(
      bodyLine(u"Recovered — your document list verified successfully and sync has resumed."_s,
               "floor-recovery-recovered-text", recoveredPage_));
  for (QWidget* each : {verifyPage_, confirmPage_, retryingPage_, recoveredPage_}) {
    static_cast<QVBoxLayout*>(each->layout())->addStretch(1);
  }
}

void ManifestFloorRecoveryDialog::apply() {
  rewatch();
  verifyPage_->setVisible(state_.step == Step::verify);
  confirmPage_->setVisible(state_.step == Step::confirmReset);
  retryingPage_->setVisible(state_.step == Step::retrying);
  recoveredPage_->setVisible(state_.step == Step::recovered);
  if (state_.step == Step::verify) applyVerify();
  if (state_.step == Step::confirmReset) {
    if (floorField_->text() != state_.floor) floorField_->setText(state_.floor);
    showError(confirmError_);
  }
  close_->setText(state_.step == Step::recovered ? u"Done"_s : u"Cancel"_s);
}

void ManifestFloorRecoveryDialog::showError(QLabel* line) {
  if (state_.errorLine) line->setText(*state_.errorLine);
  line->setVisible(state_.errorLine.has_value());
}

void ManifestFloorRecoveryDialog::buildVerify(QVBoxLayout& outer) {
  verifyBody_ = new QWidget(verifyPage_);
  outer.addWidget(verifyBody_);
  auto* column = new QVBoxLayout(verifyBody_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QWidget* in = verifyBody_;
  const QString detail = !candidateVersion_ ? u"This device can't verify any document list the server is currently "
                                              u"offering it."_s
                         : *candidateVersion_ < priorVersion_
                             ? u"The newest list this device can verify is older than the one it already confirmed."_s
                             : u"The list the server is offering is missing something this device already confirmed."_s;
  column->addWidget(bodyLine(u"This device can no longer confirm your document list. That can mean its own record is "
                             u"out of date — after a device was removed or a backup was restored, for example — or "
                             u"that someone has tampered with what the server is sending. Verifying another device in "
                             u"your sync ring is how you tell the difference. Specifically: "_s +
                                 detail +
                                 u" Read the 12 device words shown under \"This device\" on that device, and type "
                                 u"them here."_s,
                             "floor-recovery-verify-text", in));
  devicesError_ = failureLine(u"Could not load ring devices."_s, "floor-recovery-devices-error", in);
  column->addWidget(devicesError_);
  deviceLabel_ = smallLine(u"Device to verify"_s, "floor-recovery-device-label", in);
  column->addWidget(deviceLabel_);
  picker_ = new QComboBox(in);
  picker_->setObjectName(u"floor-recovery-device"_s);
  picker_->setAccessibleName(u"Device to verify"_s);
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(picker_, &QComboBox::activated, this, [this](int index) { chooseDevice(picker_->itemData(index).toString()); });
  column->addWidget(picker_);
  wordsField_ = new QLineEdit(in);
  wordsField_->setObjectName(u"floor-recovery-words"_s);
  wordsField_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
  connect(wordsField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.words = text;
    showWords();
    refreshVerifyButton();
  });
  auto* row = new QHBoxLayout();
  row->addWidget(labelledField(u"Its 12 device words"_s, wordsField_, in), 1);
  row->addWidget(new DictationMicButton(container_, wordsField_, in), 0, Qt::AlignBottom);
  column->addLayout(row);
  wordsSlot_ = new QVBoxLayout();
  column->addLayout(wordsSlot_);
  verifyError_ = failureLine(QString(), "floor-recovery-error", in);
  column->addWidget(verifyError_);
  auto* buttons = new QHBoxLayout();
  auto* busy = new QProgressBar(in);
  busy->setObjectName(u"floor-recovery-verifying"_s);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(20, 20);
  verifying_ = busy;
  buttons->addWidget(busy);
  verifyButton_ = dialogActionButton(u"Verify"_s, "floor-recovery-verify-button", in, true);
  connect(verifyButton_, &QPushButton::clicked, this, [this] { verify(); });
  buttons->addWidget(verifyButton_);
  buttons->addStretch(1);
  column->addLayout(buttons);
}

void ManifestFloorRecoveryDialog::applyVerify() {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  verifyBody_->setVisible(id.hasData());
  if (!id.hasData()) return;
  const AsyncValue<Devices> devices = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_});
  const Devices* listed = devices.dataOrNull();
  devicesError_->setVisible(devices.hasError());
  deviceLabel_->setVisible(listed != nullptr);
  picker_->setVisible(listed != nullptr);
  if (listed != nullptr) {
    QStringList ids;
    for (const DeviceEnrollmentRecord& device : *listed) ids << device.deviceId;
    QStringList shownIds;
    for (int i = 0; i < picker_->count(); ++i) shownIds << picker_->itemData(i).toString();
    if (ids != shownIds) {
      picker_->clear();
      for (const DeviceEnrollmentRecord& device : *listed) {
        picker_->addItem(ringDevicePickerLabel(device.deviceId, device.model, device.name), device.deviceId);
      }
    }
    picker_->setCurrentIndex(state_.chosenDeviceId ? picker_->findData(*state_.chosenDeviceId) : -1);
  }
  picker_->setEnabled(!state_.verifying);
  if (wordsField_->text() != state_.words) wordsField_->setText(state_.words);
  wordsField_->setEnabled(!state_.verifying);
  showWords();
  showError(verifyError_);
  verifying_->setVisible(state_.verifying);
  verifyButton_->setVisible(!state_.verifying);
  refreshVerifyButton();
}

// The typed words, each marked when it is off the list: their shape follows
// the text, so they are made again as it changes.
void ManifestFloorRecoveryDialog::showWords() {
  if (wordsShown_ != nullptr) {
    wordsSlot_->removeWidget(wordsShown_);
    delete wordsShown_;
    wordsShown_ = nullptr;
  }
  const QList<WordCodeToken> tokens = tokenizeWordCode(normalizeWordCode(state_.words));
  if (tokens.isEmpty()) return;
  wordsShown_ = new QWidget(verifyBody_);
  wordsShown_->setObjectName(u"floor-recovery-completed-words"_s);
  auto* lines = new QVBoxLayout(wordsShown_);
  lines->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout();
  bool offList = false;
  for (const WordCodeToken& token : tokens) {
    QLabel* word = smallLine(token.word, token.listed ? "floor-recovery-word" : "floor-recovery-word-off-list",
                             wordsShown_);
    if (!token.listed) {
      offList = true;
      QFont marked = word->font();
      marked.setBold(true);
      marked.setUnderline(true);
      word->setFont(marked);
      paintErrorRed(word);
    }
    row->addWidget(word);
  }
  row->addStretch(1);
  lines->addLayout(row);
  if (offList) {
    lines->addWidget(failureLine(u"A highlighted word is not on the list — check it against the words shown on the "
                                 u"other device."_s,
                                 "floor-recovery-off-list", wordsShown_));
  }
  wordsSlot_->addWidget(wordsShown_);
}

bool ManifestFloorRecoveryDialog::anyWordOffList() const {
  for (const WordCodeToken& token : tokenizeWordCode(normalizeWordCode(state_.words))) {
    if (!token.listed) return true;
  }
  return false;
}

void ManifestFloorRecoveryDialog::refreshVerifyButton() {
  verifyButton_->setEnabled(!state_.verifying && state_.chosenDeviceId.has_value() && !anyWordOffList());
}

void ManifestFloorRecoveryDialog::buildConfirm(QVBoxLayout& column) {
  QWidget* in = confirmPage_;
  column.addWidget(bodyLine(u"Verified — that only confirms you have physical access to two devices in your sync ring. "
                            u"It does NOT confirm this alarm was a false alarm: this can still mean either your own "
                            u"device's record is genuinely stale, or that the server is serving you a rolled-back "
                            u"copy. If this change is unexpected — you did not recently lose a device, restore a "
                            u"backup, or otherwise expect your document list to change — STOP here and contact support "
                            u"instead of continuing."_s,
                            "floor-recovery-confirm-warning", in));
  column.addWidget(bodyLine(u"If you're confident this is expected: resetting clears this device's record of what it "
                            u"previously confirmed (nothing is deleted from your documents) and sets it to the floor you "
                            u"enter below, read from the device you just verified. If the retry below then fails, this "
                            u"device's prior record is restored automatically — nothing is left reset. If it succeeds, "
                            u"this device will accept any list at or above the floor you entered from then on."_s,
                            "floor-recovery-confirm-text", in));
  floorField_ = new QLineEdit(in);
  floorField_->setObjectName(u"floor-recovery-floor"_s);
  floorField_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), floorField_));
  floorField_->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(floorField_, &QLineEdit::textChanged, this, [this](const QString& text) { state_.floor = text; });
  connect(floorField_, &QLineEdit::returnPressed, this, [this] { resetAndRetry(); });
  column.addWidget(labelledField(u"Documents floor (required)"_s, floorField_, in));
  confirmError_ = failureLine(QString(), "floor-recovery-error", in);
  column.addWidget(confirmError_);
  auto* buttons = new QHBoxLayout();
  QPushButton* reset = dialogActionButton(u"Reset and retry"_s, "floor-recovery-reset", in, true);
  QPushButton* back = dialogTextButton(u"Verify a different device"_s, "floor-recovery-back", in);
  connect(reset, &QPushButton::clicked, this, [this] { resetAndRetry(); });
  connect(back, &QPushButton::clicked, this, [this] { backToVerify(); });
  buttons->addWidget(reset);
  buttons->addWidget(back);
  buttons->addStretch(1);
  column.addLayout(buttons);
}

void ManifestFloorRecoveryDialog::chooseDevice(const QString& deviceId) {
  if (state_.verifying) return;
  change([&](State& s) { s.chosenDeviceId = deviceId; });
}

void ManifestFloorRecoveryDialog::verify() {
  if (state_.step != Step::verify || state_.verifying || !state_.chosenDeviceId || anyWordOffList()) return;
  change([](State& s) {
    s.verifying = true;
    s.errorLine.reset();
  });
  const QString words = completeWordCode(normalizeWordCode(state_.words));
  const FloorRecoveryVerify check = container_.read(floorRecoveryVerifyProvider);
  QFuture<std::optional<QByteArray>> checked;
  try {
    checked = check(container_, *state_.chosenDeviceId, words, userUid_);
  } catch (...) {
    checked = QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(std::current_exception());
  }
  const QPointer<ManifestFloorRecoveryDialog> self(this);
  const std::shared_ptr<CrashReporter> reporter = reporter_;
  whenFinished(checked, [self, reporter](const QFuture<std::optional<QByteArray>>& ended) {
    const std::exception_ptr failure = failureOf(ended);
    if (failure) recordCloudError(reporter, failure, QString(), kFloorContext);
    if (!self) return;
    self->change([&](State& s) {
      s.verifying = false;
      if (failure) {
        s.errorLine = u"Verification failed — check the code and try again."_s;
      } else if (!ended.result()) {
        s.errorLine = u"Those words don't match that device's code. Do not proceed unless the codes are identical — "
                      u"try again."_s;
      } else {
        s.step = Step::confirmReset;
      }
    });
  });
}

void ManifestFloorRecoveryDialog::backToVerify() {
  if (state_.step != Step::confirmReset) return;
  change([](State& s) {
    s.step = Step::verify;
    s.errorLine.reset();
    s.chosenDeviceId.reset();
    s.words.clear();
    s.floor.clear();
  });
}

void ManifestFloorRecoveryDialog::resetAndRetry() {
  if (state_.step != Step::confirmReset) return;
  bool whole = false;
  const QString typed = state_.floor.trimmed();
  const qlonglong floor = typed.toLongLong(&whole);
  if (!whole || floor < 0) {
    change([](State& s) {
      s.errorLine = u"Enter the documents floor shown on the device you just verified, as a whole number."_s;
    });
    return;
  }
  change([](State& s) {
    s.step = Step::retrying;
    s.errorLine.reset();
  });
  const std::shared_ptr<const DocumentManifestFloorStore> floors = container_.read(documentManifestFloorStoreProvider);
  const QString user = userUid_;
  const std::function<QFuture<void>()> retry = retry_;
  const std::shared_ptr<CrashReporter> reporter = reporter_;
  const QPointer<ManifestFloorRecoveryDialog> self(this);
  const auto back = [self](const QString& line) {
    if (!self) return;
    self->change([&](State& s) {
      s.step = Step::confirmReset;
      s.errorLine = line;
    });
  };
  QFuture<std::optional<ManifestFloor>> read;
  try {
    read = floors->read(user);
  } catch (...) {
    read = QtFuture::makeExceptionalFuture<std::optional<ManifestFloor>>(std::current_exception());
  }
  whenFinished(read, [=](const QFuture<std::optional<ManifestFloor>>& readEnded) {
    if (const std::exception_ptr failure = failureOf(readEnded)) {
      // Nothing was reset: the user may try again.
      recordCloudError(reporter, failure, QString(), kFloorContext);
      back(u"Couldn't read this device's record of your document list, so nothing was reset. Try again, or contact "
           u"support."_s);
      return;
    }
    const std::optional<ManifestFloor> prior = readEnded.result();
    QFuture<void> ran = continueOn(floors->reset(user, floor), [retry](const QFuture<void>& resetEnded) {
      if (const std::exception_ptr failure = failureOf(resetEnded)) return QtFuture::makeExceptionalFuture<void>(failure);
      return retry ? retry() : QtFuture::makeReadyFuture();
    });
    whenFinished(ran, [=](const QFuture<void>& ranEnded) {
      const std::exception_ptr failure = failureOf(ranEnded);
      if (!failure) {
        if (self) self->change([](State& s) { s.step = Step::recovered; });
        return;
      }
      recordCloudError(reporter, failure, QString(), kFloorContext);
      const QString restoredLine =
          u"Still could not verify your document list after reset — this device's prior record has been restored, "
          u"nothing was left reset. The device you just verified may not be the one that published the list, or the "
          u"floor you entered may be wrong — try again, verify a different device, or contact support."_s;
      const QString lostLine = u"Still could not verify your document list after reset, and this device's prior "
                               u"record could not be restored — contact support before trying anything else on this "
                               u"device."_s;
      if (!prior) {
        back(lostLine);
        return;
      }
      whenFinished(floors->restore(user, *prior), [=](const QFuture<void>& restored) {
        if (const std::exception_ptr lost = failureOf(restored)) {
          recordCloudError(reporter, lost, QString(), kFloorContext);
          back(lostLine);
          return;
        }
        back(restoredLine);
      });
    });
  });
}

QFuture<bool> showManifestFloorRecoveryDialog(StateContainer& container, QWidget* over,
                                              std::optional<std::int64_t> candidateVersion, std::int64_t priorVersion,
                                              std::function<QFuture<void>()> retry, const QString& userUid) {
  auto* dialog = new ManifestFloorRecoveryDialog(container, userUid, priorVersion, candidateVersion, std::move(retry),
                                                 dialogParent(over));
  return openForAnswer<bool>(
      dialog, [dialog] { return dialog->result() == QDialog::Accepted; }, false);
}

}  // namespace pv
