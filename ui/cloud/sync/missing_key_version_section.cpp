#include "ui/cloud/sync/missing_key_version_section.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <set>
#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/parts/queued_call.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/cloud/sync/document_access_section.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Devices = std::vector<DeviceEnrollmentRecord>;


}  // namespace

const ComputedProvider<DekVersionFetch> dekVersionFetchProvider(u"dekVersionFetchProvider"_s, [](Ref&) {
  return DekVersionFetch([](StateContainer& container, const QString& approverDeviceId, std::int64_t version,
                            const QString& documentUid, const QString& thisDeviceId, const QString& userUid) {
    using Service = std::shared_ptr<const DekVersionFetchService>;
    return thenOn(app(), settledMemberOf(container, dekVersionFetchServiceProvider, documentUid),
                  [=](const Service& service) {
                    return thenOn(app(),
                                  service->fetchVersion(approverDeviceId, version, documentUid, thisDeviceId, userUid),
                                  [service](const DekVersionFetchResult& result) { return result; });
                  });
  });
});

MissingKeyVersionSection::MissingKeyVersionSection(StateContainer& container, QString documentUid, QString userUid,
                                                   QWidget* parent)
    : QFrame(parent), container_(container), documentUid_(std::move(documentUid)), userUid_(std::move(userUid)) {
  setObjectName(u"missing-key-version-section"_s);
  setFrameShape(QFrame::StyledPanel);
  build();
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  QPointer<MissingKeyVersionSection> self(this);
  watches_.push_back(container.listen(this, enrollmentDeviceIdProvider,
                                      [self, reporter](const AsyncValue<QString>* previous, const AsyncValue<QString>& next) {
                                        recordWhenErrored(reporter, previous, next, u"cloudKeyVersionsDeviceId"_s);
                                        if (self) self->applySoon_.request();
                                      }));
  watches_.push_back(container.listen(this, pullMissingKeyVersionsProvider,
                                      [self](const std::set<qint64>*, const std::set<qint64>&) {
                                        if (self) self->applySoon_.request();
                                      }));
  recordWhenErrored<QString>(reporter, nullptr, container.read(enrollmentDeviceIdProvider),
                             u"cloudKeyVersionsDeviceId"_s);
  apply();
}

MissingKeyVersionSection::~MissingKeyVersionSection() = default;

void MissingKeyVersionSection::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

void MissingKeyVersionSection::rewatch() {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  const QString key = id.hasData() ? id.value() : QString();
  if (key == ringKey_) return;
  ringKey_ = key;
  ringWatch_ = StateSubscription();
  if (key.isEmpty()) return;
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const ActiveRingDevicesKey ring{key, userUid_};
  QPointer<MissingKeyVersionSection> self(this);
  ringWatch_ = container_.listen(this, activeRingDevicesProvider, ring,
                                 [self, reporter](const AsyncValue<Devices>* previous, const AsyncValue<Devices>& next) {
                                   recordWhenErrored(reporter, previous, next, u"cloudKeyVersionsRingDevices"_s);
                                   if (self) self->applySoon_.request();
                                 });
  recordWhenErrored<Devices>(reporter, nullptr, container_.read(activeRingDevicesProvider, ring),
                             u"cloudKeyVersionsRingDevices"_s);
}

void MissingKeyVersionSection::build() {
  auto* slot = new QVBoxLayout(this);
  slot->setContentsMargins(16, 16, 16, 16);
  body_ = new QWidget(this);
  body_->setObjectName(u"missing-key-version-body"_s);
  slot->addWidget(body_);
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  title_ = bodyLine(QString(), "missing-key-version-title", body_);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  column_->addWidget(title_);
  column_->addWidget(mutedLine(u"Some synced records were written under a key version this device doesn't have yet — "
                               u"normal after another device rotates the key. Pick a device that already has it."_s,
                               "missing-key-version-text", body_));
  identityError_ = failureLine(cloudSyncIdentityFailureCopy(), "missing-key-version-identity-error", body_);
  column_->addWidget(identityError_);
  spinner_ = new QProgressBar(body_);
  spinner_->setObjectName(u"missing-key-version-loading"_s);
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(20, 20);
  column_->addWidget(spinner_);
  devicesError_ = failureLine(u"Couldn't load your other devices. Check your connection and try again."_s,
                              "missing-key-version-devices-error", body_);
  column_->addWidget(devicesError_);
  noDevices_ = mutedLine(u"No other active devices in your sync ring yet."_s, "missing-key-version-no-devices", body_);
  column_->addWidget(noDevices_);
  status_ = statusLine(QString(), "missing-key-version-status", body_);
  column_->addWidget(status_);
  error_ = failureLine(QString(), "missing-key-version-error", body_);
  column_->addWidget(error_);
}

void MissingKeyVersionSection::clearChoices() {
  for (QHBoxLayout* row : choiceRows_) {
    column_->removeItem(row);
    delete row;
  }
  choiceRows_.clear();
  for (const auto& [version, button] : fetchButtons_) delete button;
  fetchButtons_.clear();
  delete picker_;
  picker_ = nullptr;
  choicesKey_.clear();
}

// The picker and one button per missing version above the lines, made anew
// only when the devices listed or the versions missing change.
void MissingKeyVersionSection::showChoices(const Devices& devices, const std::set<qint64>& missing) {
  QStringList shape;
  for (const DeviceEnrollmentRecord& device : devices) {
    shape << device.deviceId + u'\t' + device.model + u'\t' + device.name.value_or(QString());
  }
  for (const qint64 version : missing) shape << QString::number(version);
  const QString key = shape.join(u'\n');
  if (picker_ == nullptr || key != choicesKey_) {
    clearChoices();
    choicesKey_ = key;
    int at = column_->indexOf(status_);
    picker_ = ringDevicePicker(devices, state_.keySourceDeviceId.value_or(QString()), {}, "missing-key-version-source",
                               body_);
    connect(picker_, &QComboBox::activated, this,
            [this](int index) { chooseSource(picker_->itemData(index).toString()); });
    column_->insertWidget(at++, picker_);
    for (const qint64 version : missing) {
      auto* button = new QPushButton(body_);
      button->setObjectName(u"missing-key-version-fetch-"_s + QString::number(version));
      button->setAutoDefault(false);
      button->setProperty("tonal", true);
      connect(button, &QPushButton::clicked, this, [this, version] { fetchVersion(version); });
      auto* row = new QHBoxLayout();
      row->addWidget(button);
      row->addStretch(1);
      column_->insertLayout(at++, row);
      choiceRows_.push_back(row);
      fetchButtons_.emplace_back(version, button);
    }
  }
  const QString chosen = state_.keySourceDeviceId.value_or(QString());
  picker_->setCurrentIndex(chosen.isEmpty() ? -1 : picker_->findData(chosen));
  for (const auto& [version, button] : fetchButtons_) {
    const QString v = QString::number(version);
    button->setText(state_.fetchingKeyVersion == version ? u"Getting version "_s + v + u"…"_s
                                                         : u"Get the new key (version "_s + v + u")"_s);
    button->setEnabled(!state_.fetchingKeyVersion && state_.keySourceDeviceId.has_value());
  }
}

void MissingKeyVersionSection::apply() {
  rewatch();
  const std::set<qint64> missing = container_.read(pullMissingKeyVersionsProvider);
  title_->setText(u"Newer key"_s + (missing.size() >= 2 ? u"s"_s : QString()) + u" needed"_s);
  enum class Shown { identityError, loading, devicesError, none, choices };
  Shown shown = Shown::loading;
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  AsyncValue<Devices> devices = AsyncValue<Devices>::loading();
  if (id.hasError()) {
    shown = Shown::identityError;
  } else if (id.hasData()) {
    devices = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), userUid_});
    if (devices.hasError()) {
      shown = Shown::devicesError;
    } else if (devices.hasData()) {
      shown = devices.value().empty() ? Shown::none : Shown::choices;
    }
  }
  identityError_->setVisible(shown == Shown::identityError);
  spinner_->setVisible(shown == Shown::loading);
  devicesError_->setVisible(shown == Shown::devicesError);
  noDevices_->setVisible(shown == Shown::none);
  if (shown == Shown::choices) {
    showChoices(devices.value(), missing);
  } else {
    clearChoices();
  }
  status_->setText(state_.fetchStatusLine.value_or(QString()));
  status_->setVisible(state_.fetchStatusLine.has_value());
  error_->setText(state_.fetchErrorLine.value_or(QString()));
  error_->setVisible(state_.fetchErrorLine.has_value());
}

void MissingKeyVersionSection::chooseSource(const QString& deviceId) {
  change([&](State& s) { s.keySourceDeviceId = deviceId; });
}

void MissingKeyVersionSection::fetchVersion(std::int64_t version) {
  if (!state_.keySourceDeviceId || state_.fetchingKeyVersion) return;
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (!id.hasData()) return;
  const QString thisDevice = id.value();
  const AsyncValue<Devices> listed = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{thisDevice, userUid_});
  const Devices devices = listed.hasData() ? listed.value() : Devices{};
  change([&](State& s) {
    s.fetchingKeyVersion = version;
    s.fetchStatusLine.reset();
    s.fetchErrorLine.reset();
  });
  const QString source = *state_.keySourceDeviceId;
  const DekVersionFetch fetch = container_.read(dekVersionFetchProvider);
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const QPointer<MissingKeyVersionSection> self(this);
  QFuture<DekVersionFetchResult> fetched;
  try {
    fetched = fetch(container_, source, version, documentUid_, thisDevice, userUid_);
  } catch (...) {
    fetched = QtFuture::makeExceptionalFuture<DekVersionFetchResult>(std::current_exception());
  }
  whenFinished(fetched, [=](const QFuture<DekVersionFetchResult>& ended) {
    std::optional<QString> status;
    std::optional<QString> error;
    const QString v = QString::number(version);
    if (!holdsValue(ended)) {
      recordCloudError(reporter, failureOf(ended), QString(), u"devDekVersionFetch"_s);
      error = u"Couldn't get the new key. Check your connection and try again."_s;
    } else {
      const DekVersionFetchResult result = ended.result();
      if (std::holds_alternative<DekVersionFetchSucceeded>(result)) {
        if (!lifetime.expired()) {
          std::set<qint64> rest = state->read(pullMissingKeyVersionsProvider);
          rest.erase(version);
          state->controller(pullMissingKeyVersionsProvider).publish(std::move(rest));
          takeUpArrivedDocumentKeys(*state);
        }
        status = u"Key received for version "_s + v + u" — sync now to decode those records."_s;
      } else if (const auto* noLane = std::get_if<DekVersionFetchNoLaneYet>(&result)) {
        status = u"No key from "_s + signerDeviceWords(devices, noLane->approverDeviceId) + u" for version "_s + v +
                 u" yet — ask them to grant access, then try again."_s;
      } else if (const auto* unverified = std::get_if<DekVersionFetchApproverNotVerified>(&result)) {
        error = u"This device has not OOB-verified "_s + signerDeviceWords(devices, unverified->approverDeviceId) +
                u" yet — verify it on Cloud Devices first."_s;
      }
    }
    if (!self) return;
    self->change([&](State& s) {
      s.fetchingKeyVersion.reset();
      s.fetchStatusLine = status;
      s.fetchErrorLine = error;
    });
  });
}

}  // namespace pv
