#include "ui/cloud/sync/document_access_section.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/parts/queued_call.h"
#include "ui/cloud/parts/status_lines.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_words.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace {


using Devices = std::vector<DeviceEnrollmentRecord>;
using Holders = std::set<QString>;


QProgressBar* smallSpinner(const char* name, QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  busy->setObjectName(QString::fromLatin1(name));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(20, 20);
  return busy;
}

QPushButton* tonalButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  button->setProperty("tonal", true);
  return button;
}


}  // namespace

QComboBox* ringDevicePicker(const std::vector<DeviceEnrollmentRecord>& devices, const QString& chosenDeviceId,
                            const std::set<QString>& holders, const char* name, QWidget* parent) {
  auto* picker = new QComboBox(parent);
  picker->setObjectName(QString::fromLatin1(name));
  picker->setPlaceholderText(u"Choose a device"_s);
  picker->setAccessibleName(u"Choose a device"_s);
  picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  picker->setMinimumContentsLength(12);
  picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  picker->view()->setTextElideMode(Qt::ElideRight);
  for (const DeviceEnrollmentRecord& device : devices) {
    QString label = ringDevicePickerLabel(device.deviceId, device.model, device.name);
    if (holders.contains(device.deviceId)) label += u" — already has access"_s;
    picker->addItem(label, device.deviceId);
  }
  picker->setCurrentIndex(chosenDeviceId.isEmpty() ? -1 : picker->findData(chosenDeviceId));
  return picker;
}

DocumentAccessSection::DocumentAccessSection(StateContainer& container, QString documentUid, QString displayName,
                                             QWidget* parent)
    : QFrame(parent), container_(container), documentUid_(std::move(documentUid)), displayName_(std::move(displayName)) {
  setObjectName(u"document-access-section"_s);
  setFrameShape(QFrame::StyledPanel);
  slot_ = new QVBoxLayout(this);
  slot_->setContentsMargins(16, 16, 16, 16);
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  QPointer<DocumentAccessSection> self(this);
  watches_.push_back(container.listen(this, currentUserUidProvider,
                                   [self](const std::optional<QString>*, const std::optional<QString>&) {
                                     if (self) self->applySoon_.request();
                                   }));
  watches_.push_back(container.listen(this, enrollmentDeviceIdProvider,
                                   [self, reporter](const AsyncValue<QString>* previous, const AsyncValue<QString>& next) {
                                     recordWhenErrored(reporter, previous, next, u"documentAccessDeviceId"_s);
                                     if (self) self->applySoon_.request();
                                   }));
  using Held = AsyncValue<std::set<std::int64_t>>;
  watches_.push_back(container.listen(this, heldDekVersionsProvider, documentUid_,
                                   [self, reporter](const Held* previous, const Held& next) {
                                     recordWhenErrored(reporter, previous, next, u"documentAccessHeldKey"_s);
                                     if (self) self->applySoon_.request();
                                   }));
  // A failure already there when the card is made counts as a transition.
  recordWhenErrored<QString>(reporter, nullptr, container.read(enrollmentDeviceIdProvider),
                             u"documentAccessDeviceId"_s);
  recordWhenErrored<std::set<std::int64_t>>(reporter, nullptr, container.read(heldDekVersionsProvider, documentUid_),
                                            u"documentAccessHeldKey"_s);
  buildOnce();
  apply();
}

DocumentAccessSection::~DocumentAccessSection() = default;

std::optional<QString> DocumentAccessSection::deviceId() const {
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  if (const QString* value = id.dataOrNull()) return *value;
  return std::nullopt;
}

std::vector<DeviceEnrollmentRecord> DocumentAccessSection::activeDevices() const {
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const std::optional<QString> self = deviceId();
  if (!user || !self) return {};
  const AsyncValue<Devices> devices = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{*self, *user});
  if (const Devices* listed = devices.dataOrNull()) return *listed;
  return {};
}

QString DocumentAccessSection::thisDeviceLabel() const {
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const std::optional<QString> self = deviceId();
  if (user && self) {
    const AsyncValue<Devices> all = container_.read(allRingDevicesProvider, *user);
    if (const Devices* listed = all.dataOrNull()) {
      for (const DeviceEnrollmentRecord& device : *listed) {
        if (device.deviceId == *self) return ringDevicePickerLabel(device.deviceId, device.model, device.name);
      }
    }
  }
  return u"this computer"_s;
}

KnownDekHoldersKey DocumentAccessSection::holdersKey(const std::vector<DeviceEnrollmentRecord>& devices) const {
  QStringList ids;
  for (const DeviceEnrollmentRecord& device : devices) ids << device.deviceId;
  return KnownDekHoldersKey{ids.join(u','), documentUid_, container_.read(currentUserUidProvider).value_or(QString())};
}

void DocumentAccessSection::change(const std::function<void(State&)>& edit) {
  edit(state_);
  apply();
}

// The values keyed by this device's id, the user and the devices listed.
void DocumentAccessSection::rewatch() {
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  const std::optional<QString> self = deviceId();
  const QString ringKey = user && self ? *user + u'\n' + *self : QString();
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  QPointer<DocumentAccessSection> guard(this);
  if (ringKey != ringKey_) {
    ringKey_ = ringKey;
    ringWatch_ = StateSubscription();
    allRingWatch_ = StateSubscription();
    if (!ringKey.isEmpty()) {
      const ActiveRingDevicesKey key{*self, *user};
      ringWatch_ = container_.listen(this, activeRingDevicesProvider, key,
                                     [guard, reporter](const AsyncValue<Devices>* previous, const AsyncValue<Devices>& next) {
                                       recordWhenErrored(reporter, previous, next, u"documentAccessRingDevices"_s);
                                       if (guard) guard->applySoon_.request();
                                     });
      recordWhenErrored<Devices>(reporter, nullptr, container_.read(activeRingDevicesProvider, key),
                                 u"documentAccessRingDevices"_s);
      allRingWatch_ = container_.listen(this, allRingDevicesProvider, *user,
                                        [guard](const AsyncValue<Devices>*, const AsyncValue<Devices>&) {
                                          if (guard) guard->applySoon_.request();
                                        });
    }
  }
  const std::vector<DeviceEnrollmentRecord> devices = activeDevices();
  const QString holders = devices.empty() ? QString() : knownDekHoldersKeyText(holdersKey(devices));
  if (holders != holdersKey_) {
    holdersKey_ = holders;
    holdersWatch_ = StateSubscription();
    lastHolders_.reset();
    if (!holders.isEmpty()) {
      holdersWatch_ = container_.listen(this, knownDekHoldersProvider, holdersKey(devices),
                                        [guard](const AsyncValue<Holders>*, const AsyncValue<Holders>&) {
                                          if (guard) guard->applySoon_.request();
                                        });
    }
  }
}

namespace {

// A row holding `button` at its start.
QWidget* accessButtonRow(QPushButton* button, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  button->setParent(row);
  line->addWidget(button);
  line->addStretch(1);
  return row;
}

// Puts `devices` in `picker` when they changed, and chooses `chosen`.
void refillPicker(QComboBox* picker, const std::vector<DeviceEnrollmentRecord>& devices, const QString& chosen,
                  const std::set<QString>& holders) {
  QStringList labels;
  QStringList ids;
  for (const DeviceEnrollmentRecord& device : devices) {
    QString label = ringDevicePickerLabel(device.deviceId, device.model, device.name);
    if (holders.contains(device.deviceId)) label += u" — already has access"_s;
    labels << label;
    ids << device.deviceId;
  }
  QStringList shownLabels;
  QStringList shownIds;
  for (int i = 0; i < picker->count(); ++i) {
    shownLabels << picker->itemText(i);
    shownIds << picker->itemData(i).toString();
  }
  if (labels != shownLabels || ids != shownIds) {
    picker->clear();
    for (qsizetype i = 0; i < labels.size(); ++i) picker->addItem(labels[i], ids[i]);
  }
  picker->setCurrentIndex(chosen.isEmpty() ? -1 : picker->findData(chosen));
}

void showLine(QLabel* label, const std::optional<QString>& text) {
  if (text) label->setText(*text);
  label->setVisible(text.has_value());
}

}  // namespace

DocumentAccessSection::TabParts DocumentAccessSection::buildTab(QWidget* tab) {
  auto* column = new QVBoxLayout(tab);
  TabParts parts;
  parts.loading = smallSpinner("document-access-devices-loading", tab);
  parts.error = failureLine(u"Couldn't load your other devices. Check your connection and try again."_s,
                            "document-access-devices-error", tab);
  parts.none = mutedLine(u"No other active devices in your sync ring yet."_s, "document-access-no-devices", tab);
  parts.content = new QWidget(tab);
  auto* content = new QVBoxLayout(parts.content);
  content->setContentsMargins(0, 0, 0, 0);
  for (QWidget* line : {parts.loading, static_cast<QWidget*>(parts.error), static_cast<QWidget*>(parts.none),
                        parts.content}) {
    column->addWidget(line);
  }
  column->addStretch(1);
  return parts;
}

void DocumentAccessSection::buildOnce() {
  body_ = new QWidget(this);
  body_->setObjectName(u"document-access-body"_s);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  slot_->addWidget(body_);
  identityError_ = failureLine(cloudSyncIdentityFailureCopy(), "document-access-identity-error", body_);
  column->addWidget(identityError_);

  tabs_ = new QTabWidget(body_);
  tabs_->setDocumentMode(true);
  auto* share = new QWidget(tabs_);
  share->setObjectName(u"document-access-share"_s);
  auto* get = new QWidget(tabs_);
  get->setObjectName(u"document-access-get"_s);
  tabs_->addTab(share, u"Share this document"_s);
  tabs_->addTab(get, u"Get this document's key"_s);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (state_.initialTab) state_.shownTab = index;
  });
  column->addWidget(tabs_);

  shareTab_ = buildTab(share);
  QWidget* in = shareTab_.content;
  auto* shareColumn = static_cast<QVBoxLayout*>(in->layout());
  shareColumn->addWidget(mutedLine(u"Grant or receive this document's decryption key with other devices already in "
                                   u"your sync ring."_s,
                                   "document-access-intro", in));
  shareText_ = bodyLine(QString(), "document-access-share-text", in);
  shareColumn->addWidget(shareText_);
  target_ = ringDevicePicker({}, QString(), {}, "document-access-target", in);
  connect(target_, &QComboBox::activated, this, [this](int index) { chooseTarget(target_->itemData(index).toString()); });
  shareColumn->addWidget(target_);
  grant_ = tonalButton(QString(), "document-access-grant", in);
  connect(grant_, &QPushButton::clicked, this, [this] { grant(); });
  shareColumn->addWidget(accessButtonRow(grant_, in));
  grantSucceeded_ = statusLine(QString(), "document-access-grant-result", in);
  grantFailed_ = failureLine(QString(), "document-access-grant-result", in);
  grantError_ = failureLine(QString(), "document-access-grant-error", in);
  for (QLabel* line : {grantSucceeded_, grantFailed_, grantError_}) shareColumn->addWidget(line);

  getTab_ = buildTab(get);
  in = getTab_.content;
  auto* getColumn = static_cast<QVBoxLayout*>(in->layout());
  getText_ = bodyLine(QString(), "document-access-get-text", in);
  getColumn->addWidget(getText_);
  getColumn->addWidget(smallLine(u"Receive document key from…"_s, "document-access-source-label", in));
  source_ = ringDevicePicker({}, QString(), {}, "document-access-source", in);
  connect(source_, &QComboBox::activated, this, [this](int index) { chooseSource(source_->itemData(index).toString()); });
  getColumn->addWidget(source_);
  receive_ = tonalButton(QString(), "document-access-receive", in);
  connect(receive_, &QPushButton::clicked, this, [this] { receive(); });
  getColumn->addWidget(accessButtonRow(receive_, in));
  receiveSucceeded_ = statusLine(QString(), "document-access-receive-result", in);
  receiveFailed_ = failureLine(QString(), "document-access-receive-result", in);
  receiveError_ = failureLine(QString(), "document-access-receive-error", in);
  for (QLabel* line : {receiveSucceeded_, receiveFailed_, receiveError_}) getColumn->addWidget(line);
}

void DocumentAccessSection::apply() {
  rewatch();
  const std::optional<QString> user = container_.read(currentUserUidProvider);
  // Signed out the card shows nothing at all.
  setFrameShape(user ? QFrame::StyledPanel : QFrame::NoFrame);
  body_->setVisible(user.has_value());
  if (!user) return;

  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  identityError_->setVisible(id.hasError());
  tabs_->setVisible(id.hasData());
  if (!id.hasData()) return;

  // The opening tab, fixed once the held versions are known or failed.
  if (!state_.initialTab) {
    const AsyncValue<std::set<std::int64_t>> held = container_.read(heldDekVersionsProvider, documentUid_);
    if (held.hasError() || held.hasData()) {
      const bool none = held.hasError() || held.value().empty();
      state_.initialTab = none ? 1 : 0;
      state_.shownTab = *state_.initialTab;
    }
  }
  tabs_->setObjectName(state_.initialTab ? u"document-access-tabs-"_s + QString::number(*state_.initialTab)
                                         : u"document-access-tabs-pending"_s);
  {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(state_.initialTab ? state_.shownTab : 0);
  }

  const AsyncValue<Devices> devices = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{id.value(), *user});
  const bool listed = devices.hasData() && !devices.value().empty();
  for (const TabParts* tab : {&shareTab_, &getTab_}) {
    tab->loading->setVisible(devices.isLoading());
    tab->error->setVisible(!devices.isLoading() && devices.hasError());
    tab->none->setVisible(devices.hasData() && devices.value().empty());
    tab->content->setVisible(listed);
  }
  if (!listed) return;
  applyShareTab(devices.value());
  applyGetTab(devices.value());
}

void DocumentAccessSection::applyShareTab(const std::vector<DeviceEnrollmentRecord>& devices) {
  shareText_->setText(u"This computer can open "_s + displayName_ +
                      u". Choose another of your devices to let it open this document too. Then finish on that "
                      u"device: Cloud ▸ Sync ▸ Get this document's key."_s);
  const AsyncValue<Holders> holders = container_.read(knownDekHoldersProvider, holdersKey(devices));
  if (const Holders* known = holders.dataOrNull()) lastHolders_ = *known;
  if (holders.hasError()) lastHolders_.reset();
  refillPicker(target_, devices, state_.targetDeviceId, lastHolders_.value_or(Holders{}));
  grant_->setText(state_.granting ? u"Granting…"_s : u"Grant access"_s);
  grant_->setEnabled(!state_.targetDeviceId.isEmpty() && !state_.granting);
  showLine(grantSucceeded_, state_.grantSucceeded ? state_.grantResultLine : std::nullopt);
  showLine(grantFailed_, state_.grantSucceeded ? std::nullopt : state_.grantResultLine);
  showLine(grantError_, state_.grantErrorLine);
}

void DocumentAccessSection::applyGetTab(const std::vector<DeviceEnrollmentRecord>& devices) {
  getText_->setText(u"This computer can't open "_s + displayName_ +
                    u" yet. First, on a device that can: Cloud ▸ Sync ▸ Share this document ▸ choose this computer ("_s +
                    thisDeviceLabel() + u"). Then choose that device here."_s);
  refillPicker(source_, devices, state_.sourceDeviceId, {});
  receive_->setText(state_.receiving ? u"Receiving…"_s : u"Receive document key"_s);
  receive_->setEnabled(!state_.sourceDeviceId.isEmpty() && !state_.receiving);
  showLine(receiveSucceeded_, state_.receiveSucceeded ? state_.receiveResultLine : std::nullopt);
  showLine(receiveFailed_, state_.receiveSucceeded ? std::nullopt : state_.receiveResultLine);
  showLine(receiveError_, state_.receiveErrorLine);
}

void DocumentAccessSection::chooseTarget(const QString& deviceId) {
  change([&](State& s) { s.targetDeviceId = deviceId; });
}

void DocumentAccessSection::chooseSource(const QString& deviceId) {
  change([&](State& s) { s.sourceDeviceId = deviceId; });
}

}  // namespace pv
