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
                                        if (self) self->rebuildSoon_.request();
                                      }));
  rebuild();
}

ManifestFloorRecoveryDialog::~ManifestFloorRecoveryDialog() = default;

void ManifestFloorRecoveryDialog::change(const std::function<void(State&)>& edit) {
  edit(state_);
  rebuild();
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
                                   if (self) self->rebuildSoon_.request();
                                 });
}

void ManifestFloorRecoveryDialog::rebuild() {
  // The field being typed in keeps its focus across a rebuild.
  const QWidget* focused = focusWidget();
  const QString focusedName = focused != nullptr ? focused->objectName() : QString();
  if (body_ != nullptr) {
    content_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  wordsShown_ = nullptr;
  wordsSlot_ = nullptr;
  verifyButton_ = nullptr;
  rewatch();
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  switch (state_.step) {
    case Step::verify:
      body_->setObjectName(u"floor-recovery-verify"_s);
      buildVerify(*column);
      break;
    case Step::confirmReset:
      body_->setObjectName(u"floor-recovery-confirm"_s);
      buildConfirm(*column);
      break;
    case Step::retrying: {
      body_->setObjectName(u"floor-recovery-retrying"_s);
      auto* area = new QWidget(body_);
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
      column->addWidget(area);
      break;
    }
    case Step::recovered:
      body_->setObjectName(u"floor-recovery-recovered"_s);
      column->addWidget(bodyLine(u"Recovered — your document list verified successfully and sync has resumed."_s,
                                 "floor-recovery-recovered-text", body_));
      break;
  }
  column->addStretch(1);
  content_->addWidget(body_);
  close_->setText(state_.step == Step::recovered ? u"Done"_s : u"Cancel"_s);
  if (!focusedName.isEmpty()) {
    if (auto* again = body_->findChild<QWidget*>(focusedName); again != nullptr && again->isEnabled()) {
      again->setFocus();
    }
  }
}

void ManifestFloorRecoveryDialog::buildVerify(QVBoxLayout& column) {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (!id.hasData()) return;
  const QString detail = !candidateVersion_ ? u"This device can't verify any document list the server is currently "
                                              u"offering it."_s
                         : *candidateVersion_ < priorVersion_
                             ? u"The newest list this device can verify is older than the one it already confirmed."_s
                             : u"The list the server is offering is missing something this device already confirmed."_s;
  column.addWidget(bodyLine(u"This device can no longer confirm your document list. That can mean its own record is "
                            u"out of date — after a device was removed or a backup was restored, for example — or "
                            u"that someone has tampered with what the server is sending. Verifying another device in "
                            u"your sync ring is how you tell the difference. Specifically: "_s +
                                detail +
                                u" Read the 12 device words shown under \"This device\" on that device, and type them "
                                u"here."_s,
                            "floor-recovery-verify-text", body_));
  const AsyncValue<Devices> devices = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_});
  if (devices.hasError()) {
    column.addWidget(failureLine(u"Could not load ring devices."_s, "floor-recovery-devices-error", body_));
  } else if (const Devices* listed = devices.dataOrNull()) {
    column.addWidget(smallLine(u"Device to verify"_s, "floor-recovery-device-label", body_));
    auto* picker = new QComboBox(body_);
    picker->setObjectName(u"floor-recovery-device"_s);
    picker->setAccessibleName(u"Device to verify"_s);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const DeviceEnrollmentRecord& device : *listed) {
      picker->addItem(ringDevicePickerLabel(device.deviceId, device.model, device.name), device.deviceId);
    }
    picker->setCurrentIndex(state_.chosenDeviceId ? picker->findData(*state_.chosenDeviceId) : -1);
    picker->setEnabled(!state_.verifying);
    connect(picker, &QComboBox::activated, this,
            [this, picker](int index) { chooseDevice(picker->itemData(index).toString()); });
    column.addWidget(picker);
  }
  auto* field = new QLineEdit(body_);
  field->setObjectName(u"floor-recovery-words"_s);
  field->setText(state_.words);
  field->setEnabled(!state_.verifying);
  field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
  connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.words = text;
    showWords();
    refreshVerifyButton();
  });
  auto* row = new QHBoxLayout();
  row->addWidget(labelledField(u"Its 12 device words"_s, field, body_), 1);
  row->addWidget(new DictationMicButton(container_, field, body_), 0, Qt::AlignBottom);
  column.addLayout(row);
  wordsSlot_ = new QVBoxLayout();
  column.addLayout(wordsSlot_);
  showWords();
  if (state_.errorLine) column.addWidget(failureLine(*state_.errorLine, "floor-recovery-error", body_));
  auto* buttons = new QHBoxLayout();
  if (state_.verifying) {
    auto* spinner = new QProgressBar(body_);
    spinner->setObjectName(u"floor-recovery-verifying"_s);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(20, 20);
    buttons->addWidget(spinner);
  } else {
    verifyButton_ = dialogActionButton(u"Verify"_s, "floor-recovery-verify-button", body_, true);
    connect(verifyButton_, &QPushButton::clicked, this, [this] { verify(); });
    buttons->addWidget(verifyButton_);
    refreshVerifyButton();
  }
  buttons->addStretch(1);
  column.addLayout(buttons);
}

void ManifestFloorRecoveryDialog::showWords() {
  if (wordsSlot_ == nullptr) return;
  if (wordsShown_ != nullptr) {
    wordsSlot_->removeWidget(wordsShown_);
    wordsShown_->hide();
    wordsShown_->deleteLater();
    wordsShown_ = nullptr;
  }
  const QList<WordCodeToken> tokens = tokenizeWordCode(normalizeWordCode(state_.words));
  if (tokens.isEmpty()) return;
  wordsShown_ = new QWidget(body_);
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
  if (verifyButton_ == nullptr) return;
  verifyButton_->setEnabled(!state_.verifying && state_.chosenDeviceId.has_value() && !anyWordOffList());
}

void ManifestFloorRecoveryDialog::buildConfirm(QVBoxLayout& column) {
  column.addWidget(bodyLine(u"Verified — that only confirms you have physical access to two devices in your sync ring. "
                            u"It does NOT confirm this alarm was a false alarm: this can still mean either your own "
                            u"device's record is genuinely stale, or that the server is serving you a rolled-back "
                            u"copy. If this change is unexpected — you did not recently lose a device, restore a "
                            u"backup, or otherwise expect your document list to change — STOP here and contact support "
                            u"instead of continuing."_s,
                            "floor-recovery-confirm-warning", body_));
  column.addWidget(bodyLine(u"If you're confident this is expected: resetting clears this device's record of what it "
                            u"previously confirmed (nothing is deleted from your documents) and sets it to the floor you "
                            u"enter below, read from the device you just verified. If the retry below then fails, this "
                            u"device's prior record is restored automatically — nothing is left reset. If it succeeds, "
                            u"this device will accept any list at or above the floor you entered from then on."_s,
                            "floor-recovery-confirm-text", body_));
  auto* field = new QLineEdit(body_);
  field->setObjectName(u"floor-recovery-floor"_s);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), field));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  field->setText(state_.floor);
  connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { state_.floor = text; });
  connect(field, &QLineEdit::returnPressed, this, [this] { resetAndRetry(); });
  column.addWidget(labelledField(u"Documents floor (required)"_s, field, body_));
  if (state_.errorLine) column.addWidget(failureLine(*state_.errorLine, "floor-recovery-error", body_));
  auto* buttons = new QHBoxLayout();
  QPushButton* reset = dialogActionButton(u"Reset and retry"_s, "floor-recovery-reset", body_, true);
  QPushButton* back = dialogTextButton(u"Verify a different device"_s, "floor-recovery-back", body_);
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
