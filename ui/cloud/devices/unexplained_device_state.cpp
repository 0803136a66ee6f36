#include "ui/cloud/devices/unexplained_device_state.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <map>
#include <utility>

#include "app/preferences/document_preferences.h"
#include "app/state/future_value.h"
#include "app/state/platform_values.h"
#include "app/state/read_counter.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;
using Report = std::shared_ptr<const DeviceTrustReport>;

QObject* noticesApp() { return QCoreApplication::instance(); }

Family<QString, ControllerProvider<ReadCounter>> readsFamily(const QString& name) {
  return Family<QString, ControllerProvider<ReadCounter>>(
      name, [](const QString& uid) { return uid; },
      [name](const QString&) {
        return ControllerProvider<ReadCounter>(name, [] { return std::make_unique<ReadCounter>(); });
      });
}

// Raised per user to read the value of that user again.
const Family<QString, ControllerProvider<ReadCounter>> trustReportReads = readsFamily(u"trustReportReads"_s);
const Family<QString, ControllerProvider<ReadCounter>> acknowledgedReads = readsFamily(u"acknowledgedReads"_s);

QString ackKey(const QString& userUid) { return QString::fromLatin1(kUnexplainedDeviceAckPrefix) + userUid; }

// The value of a loaded state value, or why there is none yet.
template <class T, class V>
const V* settledOr(const AsyncValue<V>& value, std::optional<QFuture<T>>& instead) {
  if (const AsyncError* failed = value.errorOrNull()) {
    instead = QtFuture::makeExceptionalFuture<T>(failed->error);
    return nullptr;
  }
  return value.dataOrNull();
}

UnexplainedNoticeButton button(UnexplainedNoticeAction action, UnexplainedNoticeButtonStyle style, QString key,
                               QString text, QString deviceId) {
  UnexplainedNoticeButton made;
  made.action = action;
  made.style = style;
  made.key = std::move(key);
  made.text = std::move(text);
  made.deviceId = std::move(deviceId);
  return made;
}

void addRemoveActions(const UnexplainedNoticeInputs& inputs, const DeviceTrustFinding& finding,
                      QList<UnexplainedNoticeButton>& buttons) {
  if (inputs.removalBlocked || !finding.removable) return;
  const QString& id = finding.device.deviceId;
  UnexplainedNoticeButton remove = button(UnexplainedNoticeAction::remove, UnexplainedNoticeButtonStyle::tonal,
                                          u"unexplained-remove-"_s + id, u"Remove"_s, id);
  remove.record = finding.device;
  UnexplainedNoticeButton everywhere =
      button(UnexplainedNoticeAction::signOutEverywhere, UnexplainedNoticeButtonStyle::outlined,
             u"unexplained-sign-out-everywhere-"_s + id, u"Sign out everywhere"_s, id);
  everywhere.record = finding.device;
  buttons.append(std::move(remove));
  buttons.append(std::move(everywhere));
}

}  // namespace

SharedPreferencesAckStore::SharedPreferencesAckStore(std::shared_ptr<PlatformPreferences> preferences)
    : preferences_(std::move(preferences)) {}

QFuture<std::set<QString>> SharedPreferencesAckStore::read(const QString& userUid) const {
  std::set<QString> ids;
  try {
    if (preferences_ != nullptr) {
      if (const std::optional<QStringList> kept = preferences_->stringList(ackKey(userUid))) {
        ids.insert(kept->begin(), kept->end());
      }
    }
  } catch (...) {
    ids.clear();
  }
  return QtFuture::makeReadyFuture(std::move(ids));
}

QFuture<void> SharedPreferencesAckStore::add(const QString& userUid, const QString& deviceId) const {
  try {
    if (preferences_ != nullptr) {
      QStringList ids = preferences_->stringList(ackKey(userUid)).value_or(QStringList());
      if (!ids.contains(deviceId)) ids.append(deviceId);
      std::sort(ids.begin(), ids.end());
      preferences_->setStringList(ackKey(userUid), ids);
    }
  } catch (...) {
    // Not kept: the notice comes back at the next start.
  }
  return QtFuture::makeReadyFuture();
}

const ComputedProvider<DeviceTrustReportRead> deviceTrustReportReadOverrideProvider(
    u"deviceTrustReportReadOverrideProvider"_s, [](Ref&) { return DeviceTrustReportRead(); });

const Family<QString, FutureProvider<Report>> deviceTrustReportProvider(
    u"deviceTrustReportProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      return FutureProvider<Report>(
          u"deviceTrustReportProvider"_s,
          [userUid](Ref& ref) -> std::optional<QFuture<Report>> {
            (void)ref.watch(trustReportReads, userUid);
            if (const DeviceTrustReportRead& replacement = ref.watch(deviceTrustReportReadOverrideProvider)) {
              return replacement(userUid);
            }
            std::optional<QFuture<Report>> instead;
            const auto* sodium = settledOr<Report>(ref.watch(sodiumProvider), instead);
            const auto* service = settledOr<Report>(ref.watch(deviceEnrollmentServiceProvider), instead);
            const auto* deviceId = settledOr<Report>(ref.watch(enrollmentDeviceIdProvider), instead);
            if (instead) return instead;
            if (sodium == nullptr || service == nullptr || deviceId == nullptr) return std::nullopt;
            const std::shared_ptr<const Sodium> library = *sodium;
            const std::shared_ptr<const DeviceEnrollmentService> enrollment = *service;
            const QString thisDevice = *deviceId;
            const std::shared_ptr<const AccountKeyStore> accounts = ref.watch(accountKeyStoreProvider);
            const std::shared_ptr<const DeviceKeyStore> deviceKeys = ref.watch(deviceKeyStoreProvider);
            const std::shared_ptr<const EnrollmentRingTransport> ring = ref.watch(enrollmentRingTransportProvider);
            const std::shared_ptr<const AccountEscrowTransport> escrow = ref.watch(accountEscrowTransportProvider);
            if (ring == nullptr || escrow == nullptr) return QtFuture::makeReadyFuture(Report());
            QObject* const app = noticesApp();
            return thenOn(app, accounts->read(userUid), [=](const SharedAccountKeyRecord& record) -> QFuture<Report> {
              // No notices on a computer without the account key.
              if (record == nullptr) return QtFuture::makeReadyFuture(Report());
              // The public half only: the record, secret key and all, goes as this step returns.
              const QByteArray publicKey = record->publicKey;
              const std::int64_t version = record->accountKeyVersion;
              return thenOn(
                  app, enrollment->registry()._readAll(userUid), [=](std::map<QString, QByteArray> checked) {
                    return thenOn(app, deviceKeys->readSignKeyPair(library, userUid),
                                  [=](const SharedKeyPair& own) mutable {
                                    if (own != nullptr) checked[thisDevice] = own->publicKey;
                                    auto walker = std::make_shared<const DeviceTrustWalker>(library, ring, escrow);
                                    return continueOn(
                                        app, walker->walk(publicKey, version, checked, thisDevice, userUid),
                                        [walker, enrollment](const QFuture<std::optional<DeviceTrustReport>>& walked) {
                                          const std::optional<DeviceTrustReport> report = walked.result();
                                          return report ? std::make_shared<const DeviceTrustReport>(*report) : Report();
                                        });
                                  });
                  });
            });
          },
          Lifetime::whileWatched);
    });

const ComputedProvider<std::shared_ptr<const UnexplainedDeviceAckStore>> unexplainedDeviceAckStoreProvider(
    u"unexplainedDeviceAckStoreProvider"_s, [](Ref& ref) -> std::shared_ptr<const UnexplainedDeviceAckStore> {
      return std::make_shared<const SharedPreferencesAckStore>(ref.watch(platformPreferencesProvider));
    });

const Family<QString, FutureProvider<std::set<QString>>> unexplainedDeviceAcknowledgedProvider(
    u"unexplainedDeviceAcknowledgedProvider"_s, [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Ids = std::set<QString>;
      return FutureProvider<Ids>(u"unexplainedDeviceAcknowledgedProvider"_s,
                                 [userUid](Ref& ref) -> std::optional<QFuture<Ids>> {
                                   (void)ref.watch(acknowledgedReads, userUid);
                                   const std::shared_ptr<const UnexplainedDeviceAckStore> store =
                                       ref.watch(unexplainedDeviceAckStoreProvider);
                                   // A failing store reads as an empty one.
                                   QFuture<Ids> read;
                                   try {
                                     read = store->read(userUid);
                                   } catch (...) {
                                     return QtFuture::makeReadyFuture(Ids());
                                   }
                                   return recoverOn(noticesApp(), read, [] { return Ids(); });
                                 });
    });

const SettableProvider<std::set<QString>> unexplainedDeviceNotNowProvider(u"unexplainedDeviceNotNowProvider"_s, {});

void refreshDeviceTrustReport(StateContainer& container, const QString& userUid) {
  container.controller(trustReportReads, userUid).next();
}

void refreshUnexplainedDeviceAcknowledged(StateContainer& container, const QString& userUid) {
  container.controller(acknowledgedReads, userUid).next();
}

void acknowledgeUnexplainedDevice(StateContainer& container, const QString& userUid, const QString& deviceId) {
  const std::shared_ptr<const UnexplainedDeviceAckStore> store = container.read(unexplainedDeviceAckStoreProvider);
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QFuture<void> added;
  try {
    added = store->add(userUid, deviceId);
  } catch (...) {
    added = QtFuture::makeReadyFuture();
  }
  whenFinished(added, [store, state, lifetime, userUid](const QFuture<void>&) {
    if (!lifetime.expired()) refreshUnexplainedDeviceAcknowledged(*state, userUid);
  });
}

void dismissUnexplainedDeviceForNow(StateContainer& container, const QString& deviceId) {
  std::set<QString> dismissed = container.read(unexplainedDeviceNotNowProvider);
  dismissed.insert(deviceId);
  container.set(unexplainedDeviceNotNowProvider, std::move(dismissed));
}

QString unexplainedDeviceName(const DeviceEnrollmentRecord& record) {
  if (record.name) {
    if (const std::optional<QString> name = ringDeviceNameFromInput(*record.name)) return *name;
  }
  if (const std::optional<QString> model = ringDeviceNameFromInput(record.model)) return *model;
  return u"a device"_s;
}

QString unexplainedDeviceLabel(const DeviceEnrollmentRecord& record) {
  return u"\""_s + unexplainedDeviceName(record) + u"\" (…"_s + shortRingDeviceId(record.deviceId) + u")"_s;
}

QString UnexplainedNotice::text() const {
  QString out;
  for (const UnexplainedNoticeSpan& span : spans) out += span.text;
  return out;
}

QList<UnexplainedNotice> unexplainedDeviceNotices(const UnexplainedNoticeInputs& inputs) {
  using Action = UnexplainedNoticeAction;
  using Style = UnexplainedNoticeButtonStyle;
  QList<UnexplainedNotice> notices;
  if (inputs.report == nullptr) return notices;
  const DeviceTrustReport& report = *inputs.report;
  const QString yours = u"your "_s + inputs.shortName;
  if (report.activeDeviceCount > kTrustWalkDeviceLimit) {
    UnexplainedNotice overflow;
    overflow.key = u"unexplained-notice-overflow"_s;
    overflow.spans.append({u"Your account lists "_s + QString::number(report.activeDeviceCount) +
                               u" active devices; "_s + yours + u" checks "_s + QString::number(kTrustWalkDeviceLimit) +
                               u". Remove the ones you no longer use. Removing a device doesn't change your keys."_s,
                           false});
    overflow.buttons.append(
        button(Action::reviewDevices, Style::text, u"unexplained-review-devices"_s, u"Review devices"_s, QString()));
    notices.append(std::move(overflow));
  }
  std::set<QString> addedBy;
  std::set<QString> signers;
  for (const DeviceTrustFinding& finding : report.notices()) {
    const QString& id = finding.device.deviceId;
    const QString label = unexplainedDeviceLabel(finding.device);
    DeviceTrustOutcome outcome = finding.outcome;
    if (outcome == DeviceTrustOutcome::checkedViaGenesisSigner && (!finding.via || !finding.checkTargetDeviceId)) {
      outcome = DeviceTrustOutcome::unexplained;
    }
    UnexplainedNotice notice;
    switch (outcome) {
      case DeviceTrustOutcome::checkedHere:
        continue;
      case DeviceTrustOutcome::checkedViaGenesisSigner: {
        const QString& target = *finding.checkTargetDeviceId;
        if (!addedBy.insert(target).second) continue;
        notice.key = u"unexplained-notice-added-by-"_s + target;
        notice.spans.append(
            {u"Added by "_s + unexplainedDeviceLabel(*finding.via) + u"; "_s + yours + u" hasn't checked it."_s, false});
        notice.buttons.append(button(Action::check, Style::text, u"unexplained-check-"_s + target, u"Check"_s, target));
        break;
      }
      case DeviceTrustOutcome::genesisSigner:
        if (!signers.insert(id).second) continue;
        notice.key = u"unexplained-notice-signer-"_s + id;
        notice.spans.append({u"A device called "_s + label + u" set up sync for your account; "_s + yours +
                                 u" hasn't checked it."_s,
                             false});
        notice.buttons.append(button(Action::check, Style::text, u"unexplained-check-"_s + id, u"Check"_s, id));
        break;
      case DeviceTrustOutcome::selfSetUp:
        if (inputs.acknowledged.contains(id)) continue;
        notice.key = u"unexplained-notice-self-"_s + id;
        notice.spans.append(
            {u"A device called "_s + label + u" set itself up without another of your devices adding it."_s, true});
        notice.spans.append({u" That is what restoring with your recovery code looks like. It is also what someone "
                             u"with your password could do. If you didn't restore a device, remove it, sign out "
                             u"everywhere, then change your password."_s,
                             false});
        addRemoveActions(inputs, finding, notice.buttons);
        notice.buttons.append(
            button(Action::thisWasMe, Style::text, u"unexplained-this-was-me-"_s + id, u"This was me"_s, id));
        break;
      case DeviceTrustOutcome::unexplained:
        if (inputs.notNow.contains(id)) continue;
        notice.key = u"unexplained-notice-unconfirmed-"_s + id;
        notice.spans.append({u"Your "_s + inputs.shortName + u" can't confirm who added a device called "_s + label +
                                 u"."_s,
                             true});
        notice.spans.append({u" If you don't recognise it, someone may have your password. Remove it, sign out "
                             u"everywhere, then change your password. Removing it doesn't change your keys."_s,
                             false});
        addRemoveActions(inputs, finding, notice.buttons);
        notice.buttons.append(button(Action::notNow, Style::text, u"unexplained-not-now-"_s + id, u"Not now"_s, id));
        break;
    }
    notices.append(std::move(notice));
  }
  return notices;
}

int unexplainedNoticeAreaMaxHeight(int windowHeight) {
  return std::clamp(static_cast<int>(windowHeight * 0.35), 160, 360);
}

}  // namespace pv
