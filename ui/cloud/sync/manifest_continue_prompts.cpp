#include "ui/cloud/sync/manifest_continue_prompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/parts/confirm_dialog.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Devices = std::vector<DeviceEnrollmentRecord>;

// The rounded error-container box with its text and a row for buttons.
QHBoxLayout* promptBox(QFrame& box, const QString& text, const char* name) {
  box.setObjectName(QString::fromLatin1(name));
  box.setAutoFillBackground(true);
  QPalette colours = box.palette();
  colours.setColor(QPalette::Window, QColor(0xF9, 0xDE, 0xDC));
  colours.setColor(QPalette::WindowText, QColor(0x41, 0x0E, 0x0B));
  box.setPalette(colours);
  box.setStyleSheet(u"QFrame#%1 { border-radius: 8px; }"_s.arg(box.objectName()));
  auto* column = new QVBoxLayout(&box);
  column->setContentsMargins(12, 12, 12, 12);
  QLabel* line = smallLine(text, "manifest-prompt-text", &box);
  line->setForegroundRole(QPalette::WindowText);
  column->addWidget(line);
  auto* buttons = new QHBoxLayout();
  column->addLayout(buttons);
  return buttons;
}

// Asks with the title and text; runs `onContinue` with the version only
// when the answer is Continue.
void confirmAndContinue(QWidget* over, const QString& title, const QString& text, std::int64_t version,
                        const ManifestContinueAction& onContinue) {
  whenFinished(askToConfirm(over, {.name = u"manifest-continue-confirm"_s,
                                    .windowTitle = title,
                                    .title = title,
                                    .body = text,
                                    .acceptText = u"Continue"_s}),
               [onContinue, version](const QFuture<bool>& answered) {
                 if (holdsValue(answered) && answered.result() && onContinue) onContinue(version);
               });
}

}  // namespace

UnanchoredContinuePrompt::UnanchoredContinuePrompt(DocumentSyncEnableUnanchored refusal,
                                                   ManifestContinueAction onContinue,
                                                   std::function<void()> openDevices, QWidget* parent)
    : QFrame(parent), refusal_(std::move(refusal)), onContinue_(std::move(onContinue)) {
  const QString ending = refusal_.hasVerifiedManifest
                             ? u" and verify it there. If you do not recognise it, you can continue without it."_s
                             : u" and verify it there."_s;
  QHBoxLayout* buttons = promptBox(
      *this,
      u"Another device on your account made the latest change, and this device has not checked that device yet: "_s +
          refusal_.unanchoredSignerDescription + u". If it is yours, verify it first — open Cloud Devices"_s + ending,
      "manifest-unanchored-prompt");
  QPushButton* verify = dialogActionButton(u"Verify this device"_s, "manifest-prompt-verify", this, true);
  connect(verify, &QPushButton::clicked, this, [openDevices = std::move(openDevices)] {
    if (openDevices) openDevices();
  });
  buttons->addWidget(verify);
  if (refusal_.hasVerifiedManifest) {
    QPushButton* skip = dialogActionButton(u"I don't recognise this device"_s, "manifest-prompt-continue", this);
    connect(skip, &QPushButton::clicked, this, [this] {
      confirmAndContinue(this, u"Continue without verifying this device?"_s,
                         u"Continue without that device's change? If it was one of your devices, the document it "
                         u"added will drop off your account's list."_s,
                         refusal_.headVersion, onContinue_);
    });
    buttons->addWidget(skip);
  }
  buttons->addStretch(1);
}

ForgedContinuePrompt::ForgedContinuePrompt(DocumentSyncEnableForged refusal, ManifestContinueAction onContinue,
                                           QWidget* parent)
    : QFrame(parent), refusal_(std::move(refusal)), onContinue_(std::move(onContinue)) {
  const QString text =
      refusal_.forgedSignerDescription
          ? u"The latest change to your account's document list failed its check. It claims to come from "_s +
                *refusal_.forgedSignerDescription +
                u", a device you trust, but the signature is wrong. You can still make this change; it will not build "
                u"on the version that failed."_s
          : u"The latest change to your account's document list failed its check. You can still make this change; it "
            u"will not build on the version that failed."_s;
  QHBoxLayout* buttons = promptBox(*this, text, "manifest-forged-prompt");
  QPushButton* go = dialogActionButton(u"Continue"_s, "manifest-prompt-continue", this, true);
  connect(go, &QPushButton::clicked, this, [this] {
    confirmAndContinue(this, u"Continue past a failed signature check?"_s,
                       u"This change will be written on the last version that checked out, not on the one that "
                       u"failed. If you don't know why that signature is wrong, stop and check the device it claims "
                       u"to come from."_s,
                       refusal_.headVersion, onContinue_);
  });
  buttons->addWidget(go);
  buttons->addStretch(1);
}

QWidget* buildManifestContinuePrompt(const DocumentSyncEnableResult& result, ManifestContinueAction onContinue,
                                     std::function<void()> openDevices, QWidget* parent) {
  if (const auto* unanchored = std::get_if<DocumentSyncEnableUnanchored>(&result)) {
    return new UnanchoredContinuePrompt(*unanchored, std::move(onContinue), std::move(openDevices), parent);
  }
  if (const auto* forged = std::get_if<DocumentSyncEnableForged>(&result)) {
    return new ForgedContinuePrompt(*forged, std::move(onContinue), parent);
  }
  return nullptr;
}

QFuture<QString> resolveSignerWords(StateContainer& container, const QString& signerDeviceId) {
  const std::optional<QString> user = container.read(currentUserUidProvider);
  if (!user) return QtFuture::makeReadyFuture(u"that device"_s);
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const QString userUid = *user;
  QFuture<QString> words = thenOn(app(), settledValueOf(container, enrollmentDeviceIdProvider), [=](const QString& self) {
    if (lifetime.expired()) return QtFuture::makeReadyFuture(u"that device"_s);
    const ActiveRingDevicesKey key{self, userUid};
    // Held while the list loads.
    auto pending = std::make_shared<QPromise<QString>>();
    pending->start();
    auto watch = std::make_shared<StateSubscription>();
    const auto settle = [pending, watch, signerDeviceId](const AsyncValue<Devices>& value) {
      if (value.isLoading() || pending->future().isFinished()) return;
      if (const AsyncError* failed = value.errorOrNull()) {
        pending->setException(failed->error);
      } else {
        pending->addResult(signerDeviceWords(value.value(), signerDeviceId));
      }
      pending->finish();
      QMetaObject::invokeMethod(app(), [watch] { *watch = StateSubscription(); }, Qt::QueuedConnection);
    };
    *watch = state->listen(activeRingDevicesProvider, key,
                           [settle](const AsyncValue<Devices>*, const AsyncValue<Devices>& next) { settle(next); });
    settle(state->read(activeRingDevicesProvider, key));
    return pending->future();
  });
  return continueOn(words, [reporter](const QFuture<QString>& ended) {
    if (holdsValue(ended)) return QtFuture::makeReadyFuture(ended.result());
    recordCloudError(reporter, failureOf(ended), QString(), u"devSyncSignerName"_s);
    return QtFuture::makeReadyFuture(u"that device"_s);
  });
}

SignerNotVerifiedText::SignerNotVerifiedText(StateContainer& container, QString signerDeviceId, QWidget* parent)
    : QLabel(parent), container_(container), signerDeviceId_(std::move(signerDeviceId)) {
  setObjectName(u"signer-not-verified-text"_s);
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QPointer<SignerNotVerifiedText> self(this);
  userWatch_ = container.listen(this, currentUserUidProvider,
                                [self](const std::optional<QString>*, const std::optional<QString>&) {
                                  if (self) self->refresh();
                                });
  idWatch_ = container.listen(this, enrollmentDeviceIdProvider,
                              [self](const AsyncValue<QString>*, const AsyncValue<QString>&) {
                                if (self) self->refresh();
                              });
  refresh();
}

void SignerNotVerifiedText::rewatch() {
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  const QString key = user && id.hasData() ? *user + u'\n' + id.value() : QString();
  if (key == ringKey_) return;
  ringKey_ = key;
  ringWatch_ = StateSubscription();
  if (key.isEmpty()) return;
  QPointer<SignerNotVerifiedText> self(this);
  ringWatch_ = container_.listen(this, activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), *user},
                                 [self](const AsyncValue<Devices>*, const AsyncValue<Devices>&) {
                                   if (self) self->refresh();
                                 });
}

void SignerNotVerifiedText::refresh() {
  rewatch();
  QString label = u"that device"_s;
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (user && id.hasData()) {
    const AsyncValue<Devices> devices = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), *user});
    if (const Devices* listed = devices.dataOrNull()) label = signerDeviceWords(*listed, signerDeviceId_);
  }
  setText(signerNotVerifiedLines(label));
}

}  // namespace pv
