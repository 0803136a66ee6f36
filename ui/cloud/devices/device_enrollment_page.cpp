#include "ui/cloud/devices/device_enrollment_page.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/devices/cloud_devices_seams.h"
#include "ui/cloud/devices/other_devices_tab.h"
#include "ui/cloud/devices/this_device_card.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QWidget* devicesHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(u"device-enrollment-header"_s);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* title = bodyLine(u"Cloud Devices"_s, "device-enrollment-title", header);
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.8);
  large.setBold(true);
  title->setFont(large);
  column->addWidget(title);
  column->addWidget(mutedLine(u"The computers and phones that can open your synced documents. Every new one is "
                              u"checked by typing a code read from its own screen."_s,
                              "device-enrollment-subtitle", header));
  return header;
}

QWidget* signInBanner(QWidget* parent) {
  auto* banner = new QFrame(parent);
  banner->setObjectName(u"device-enrollment-sign-in-banner"_s);
  banner->setFrameShape(QFrame::StyledPanel);
  banner->setAutoFillBackground(true);
  banner->setBackgroundRole(QPalette::AlternateBase);
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(16, 12, 16, 12);
  auto* info = new QLabel(banner);
  info->setPixmap(banner->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  row->addWidget(info, 0, Qt::AlignTop);
  row->addWidget(bodyLine(u"Sign in to enroll or approve devices for cloud sync."_s, "device-enrollment-sign-in-text",
                          banner),
                 1);
  return banner;
}

// A list in the shared scroll wrapper.
QWidget* scrolledList(const QString& name, const std::vector<QWidget*>& items, QWidget* parent) {
  auto* scroll = new ScrollableReveal(parent);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  for (QWidget* item : items) {
    if (item == nullptr) continue;
    item->setParent(inner);
    column->addWidget(item);
  }
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

QWidget* seamOrBlank(const CloudDevicesSeams::Builder& build, StateContainer& container, const QString& uid,
                     const QString& name, QWidget* parent) {
  QWidget* built = build ? build(container, uid, parent) : nullptr;
  if (built != nullptr) return built;
  auto* blank = new QWidget(parent);
  blank->setObjectName(name);
  return blank;
}

}  // namespace

QString countedTabLabel(const QString& label, int count) {
  return count >= 1 ? label + u" ("_s + QString::number(count) + u")"_s : label;
}

DeviceEnrollmentPage::DeviceEnrollmentPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"DeviceEnrollmentPage"_s);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) { follow(); });
}

void DeviceEnrollmentPage::follow() {
  const AsyncValue<AuthSession> session = container_.read(authSessionProvider);
  if (session.isLoading()) {
    // A reload keeps what the last session showed.
    if (!shown_) present(Shown::loading, std::nullopt);
    return;
  }
  const AuthSession* now = session.dataOrNull();
  if (now == nullptr || !now->uid) return present(Shown::signedOut, std::nullopt);
  present(Shown::signedIn, now->uid);
}

void DeviceEnrollmentPage::present(Shown shown, const std::optional<QString>& uid) {
  if (shown_ == shown && shownUid_ == uid) return;
  shown_ = shown;
  shownUid_ = uid;
  tabs_ = nullptr;
  idWatch_ = StateSubscription();
  countWatches_.clear();
  countedFor_.reset();
  QWidget* next = nullptr;
  const CloudDevicesSeams seams = container_.read(cloudDevicesSeamsProvider);
  if (shown == Shown::loading) {
    auto* busy = new QProgressBar(this);
    busy->setObjectName(u"device-enrollment-loading"_s);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(24, 24);
    next = scrolledList(u"device-enrollment-body"_s, {devicesHeader(this), busy}, this);
  } else if (shown == Shown::signedOut) {
    QWidget* reset = seams.buildResetCloudSetupCard ? seams.buildResetCloudSetupCard(container_, std::nullopt, this)
                                                    : nullptr;
    next = scrolledList(u"device-enrollment-body"_s, {devicesHeader(this), signInBanner(this), reset}, this);
  } else {
    auto* body = new QWidget(this);
    body->setObjectName(u"device-enrollment-signed-in"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(8);
    column->addWidget(devicesHeader(body));
    column->addWidget(seamOrBlank(seams.buildUnexplainedDeviceNoticesHost, container_, *uid,
                                  u"unexplained-device-notices-host"_s, body));
    column->addWidget(
        seamOrBlank(seams.buildVerifyRequestListener, container_, *uid, u"verify-request-listener"_s, body));
    auto* tabs = new QTabWidget(body);
    tabs->setObjectName(u"device-enrollment-tabs"_s);
    tabs->setDocumentMode(true);
    tabs->addTab(new ThisDeviceTab(container_, *uid, tabs), u"This device"_s);
    tabs->addTab(otherDevicesTab(container_, *uid, tabs), u"Other devices"_s);
    tabs->addTab(seamOrBlank(seams.buildApprovalsTab, container_, *uid, u"approvals-tab-body"_s, tabs),
                 u"Approvals"_s);
    tabs->addTab(seamOrBlank(seams.buildRecoveryTab, container_, *uid, u"recovery-tab-body"_s, tabs), u"Recovery"_s);
    tabs->setCurrentIndex(0);
    column->addWidget(tabs, 1);
    tabs_ = tabs;
    next = body;
    idWatch_ = container_.listen(this, enrollmentDeviceIdProvider, [this](const auto*, const auto&) { recount(); });
  }
  if (body_ != nullptr) {
    column_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = next;
  column_->addWidget(body_);
  body_->show();
  if (tabs_ != nullptr) recount();
}

void DeviceEnrollmentPage::recount() {
  if (tabs_ == nullptr || !shownUid_) return;
  const QString uid = *shownUid_;
  const AsyncValue<QString> id = container_.read(enrollmentDeviceIdProvider);
  const std::optional<QString> self = id.hasData() ? std::optional(id.value()) : std::nullopt;
  if (self && countedFor_ != self) {
    countedFor_ = self;
    countWatches_.clear();
    const auto again = [this](const auto*, const auto&) { recount(); };
    countWatches_.push_back(
        container_.listen(this, activeRingDevicesProvider, ActiveRingDevicesKey{*self, uid}, again));
    countWatches_.push_back(container_.listen(this, allRingDevicesProvider, uid, again));
  }
  int others = 0;
  int pending = 0;
  if (self) {
    const auto active = container_.read(activeRingDevicesProvider, ActiveRingDevicesKey{*self, uid});
    if (active.hasData()) others = static_cast<int>(active.value().size());
    const auto all = container_.read(allRingDevicesProvider, uid);
    if (all.hasData()) {
      for (const DeviceEnrollmentRecord& device : all.value()) {
        if (device.status == "pending"_L1 && device.deviceId != *self) ++pending;
      }
    }
  }
  tabs_->setTabText(1, countedTabLabel(u"Other devices"_s, others));
  tabs_->setTabText(2, countedTabLabel(u"Approvals"_s, pending));
}

}  // namespace pv
