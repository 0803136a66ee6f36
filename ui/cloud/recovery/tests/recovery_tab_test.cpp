#include "app/state/state_container.h"
#include "ui/cloud/recovery/recovery_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/sync_identity_refresh.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/attachment_blob_sync.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/tests/recovery_fixture.h"
#include "core/outside_errors.h"
#include "core/resilience.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/recovery/reanchor_ceremony_section.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::awaited;
using testsupport::spinUntil;
using Outcome = DocumentKeyRecoveryOutcome;
using StoreFault = testing::FakeDocumentStore::Fault;

constexpr int kWaitMs = 60'000;
const QString kUid = u"user-1"_s;
const QString kCode = u"ALPHA-BRAVO-CHARLIE-DELTA"_s;

// Keeps every report with its context and the text of its error.
class RecordingReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr& error, const QString& reason, const CrashReportOptions& options) override {
    contexts.push_back(options.context.value_or(QString()));
    texts.push_back(reason);
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
      texts.push_back(QString::fromUtf8(thrown.what()));
    } catch (...) {
    }
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString& name, const TelemetryParams&) override { texts.push_back(name); }
  std::vector<QString> contexts;
  std::vector<QString> texts;
};

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

template <class T>
Override ready(const FutureProvider<T>& provider, T value) {
  return Override::of(provider, FutureProvider<T>(provider.name(), [value](Ref&) {
                        return std::optional(QtFuture::makeReadyFuture(value));
                      }));
}

std::vector<QString>* loggedLines = nullptr;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (loggedLines != nullptr) loggedLines->push_back(message);
}

TEST(RecoveryOutcomes, EachOutcomeHasItsSuffixAlarmAndAdvice) {
  const QString forgedAlarm =
      u"⚠ The key for \"Home\" failed verification and was refused. Your account recovery succeeded; only this "
      u"document is affected, and its copy on this computer is untouched. Start again to sync it from here. If this "
      u"happens again, it may be interference — contact support."_s;
  const QString unanchoredAlarm =
      u"This document's key on the server can't be checked against your recovery code, so it wasn't used. Start "
      u"again to sync this document from this computer's copy."_s;
  struct Row {
    AccountRecoveryFlowRecovered recovered;
    Outcome outcome;
    QString suffix;
    std::optional<QString> alarm;
    bool advice;
  };
  const std::vector<Row> rows = {
      {{u"doc"_s, u"doc"_s, false, false}, Outcome::recovered,
       u" and is syncing the document it was already bound to"_s, std::nullopt, false},
      {{std::nullopt, std::nullopt, true, true}, Outcome::noLocalDocument,
       u" and isn't bound to a local document yet, so there is nothing to sync until one is opened here"_s,
       std::nullopt, false},
      {{u"doc"_s, std::nullopt, true, true}, Outcome::forged, QString(), forgedAlarm, true},
      {{u"doc"_s, std::nullopt, false, true}, Outcome::unanchored, QString(), unanchoredAlarm, true},
      {{u"doc"_s, std::nullopt, false, false}, Outcome::notYetPublished, QString(), std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.outcome));
    EXPECT_EQ(documentKeyRecoveryOutcomeOf(row.recovered), row.outcome);
    EXPECT_EQ(documentKeyRecoverySuffix(row.outcome), row.suffix);
    EXPECT_EQ(documentKeyRecoveryAlarmText(row.outcome, u"Home"_s), row.alarm);
    const QString text = accountRecoveredText(row.outcome);
    EXPECT_TRUE(text.startsWith(u"Recovered. This device now holds your account key"_s + row.suffix +
                                u". The recovery code you just used is now spent"_s));
    EXPECT_EQ(text.contains(u"re-anchor this account (Cloud Devices ▸ Recovery ▸ Re-anchor this account)"_s),
              row.advice);
  }
}

class RestoreSectionTest : public ::testing::Test {
 protected:
  RestoreSectionTest() {
    loggedLines = &logged;
    previousHandler = qInstallMessageHandler(recordMessage);
    window.resize(720, 720);
    window.show();
  }
  ~RestoreSectionTest() override {
    qInstallMessageHandler(previousHandler);
    loggedLines = nullptr;
  }

  void build(bool gateOpen = true) {
    std::vector<Override> all;
    all.push_back(Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                                          crashReporterProvider.name(),
                                                          [r = reporter](Ref&) -> std::shared_ptr<CrashReporter> {
                                                            return r;
                                                          })));
    all.push_back(Override::of(loftdeskSyncGateOpenProvider,
                               ComputedProvider<bool>(loftdeskSyncGateOpenProvider.name(),
                                                      [gateOpen](Ref&) { return gateOpen; })));
    all.push_back(Override::of(
        accountRecoveryRunProvider,
        ComputedProvider<AccountRecoveryRun>(accountRecoveryRunProvider.name(), [this](Ref&) -> AccountRecoveryRun {
          return [this](StateContainer&, const QString& code, const QString& uid) {
            codes.push_back(code);
            EXPECT_EQ(uid, kUid);
            if (failure) return QtFuture::makeExceptionalFuture<AccountRecoveryFlowResult>(failure);
            return QtFuture::makeReadyFuture(result);
          };
        })));
    // The re-anchor card below stays hidden.
    ReAnchorActions reAnchor;
    reAnchor.needed = [](StateContainer&, const QString&) { return QtFuture::makeReadyFuture(false); };
    all.push_back(constant<ReAnchorActions>(reAnchorActionsProvider, reAnchor));
    container = std::make_unique<StateContainer>(std::move(all));
    tab = recoveryTab(*container, kUid, &window);
    tab->resize(window.size());
    tab->show();
  }

  template <class T>
  T* find(const QString& name) const {
    return tab->findChild<T*>(name);
  }
  QLineEdit* field() const { return find<QLineEdit>(u"account-recovery-code"_s); }
  AccountRecoveryRestoreSection* section() const {
    return find<AccountRecoveryRestoreSection>(u"account-recovery-restore-section"_s);
  }
  void restoreWith(const QString& typed) {
    QTest::keyClicks(field(), typed);
    QTest::mouseClick(find<QPushButton>(u"account-recovery-restore"_s), Qt::LeftButton);
  }
  bool settled() const { return section() != nullptr && !section()->busy(); }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::vector<QString> logged;
  QtMessageHandler previousHandler = nullptr;
  AccountRecoveryFlowResult result = AccountRecoveryFlowQuarantined{u"invalid"_s};
  std::exception_ptr failure;
  std::vector<QString> codes;
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<QWidget> tab;
};

TEST_F(RestoreSectionTest, AClosedGateShowsAnEmptyList) {
  build(false);
  EXPECT_EQ(section(), nullptr);
}

TEST_F(RestoreSectionTest, AnEmptyCodeAsksForItAndMakesNoCall) {
  build();
  restoreWith(u"   "_s);
  EXPECT_EQ(section()->alarmText(), u"Enter your account recovery code."_s);
  EXPECT_TRUE(codes.empty());
  EXPECT_FALSE(section()->busy());
  testsupport::saveScreenshot(*tab, u"recovery-tab-empty-code"_s);
}

TEST_F(RestoreSectionTest, AWrongCodeIsQuarantinedAndStaysInTheField) {
  build();
  restoreWith(u"  "_s + kCode + u" "_s);
  ASSERT_TRUE(spinUntil([&] { return settled() && !section()->alarmText().isEmpty(); }, kWaitMs));
  EXPECT_EQ(codes, std::vector<QString>{kCode});
  EXPECT_EQ(section()->alarmText(), u"That recovery code didn't work. Check it and try again — a used or invalid code "
                                    u"cannot be retried indefinitely."_s);
  EXPECT_TRUE(section()->resultText().isEmpty());
  EXPECT_EQ(field()->text().trimmed(), kCode);
  EXPECT_TRUE(find<QPushButton>(u"account-recovery-restore"_s)->isEnabled());
  testsupport::saveScreenshot(*tab, u"recovery-tab-quarantined"_s);
}

TEST_F(RestoreSectionTest, AnIdentityMismatchPointsAtTheSectionAbove) {
  result = AccountRecoveryFlowIdentityMismatch{};
  build();
  restoreWith(kCode);
  ASSERT_TRUE(spinUntil([&] { return settled() && !section()->alarmText().isEmpty(); }, kWaitMs));
  EXPECT_EQ(section()->alarmText(),
            u"This device is already registered under different keys — see the section above."_s);
  testsupport::saveScreenshot(*tab, u"recovery-tab-identity-mismatch"_s);
}

TEST_F(RestoreSectionTest, ARecoveryClearsTheFieldAndRefreshesTheKeyValues) {
  const std::vector<std::pair<AccountRecoveryFlowRecovered, QString>> rows = {
      {{std::nullopt, std::nullopt, false, false}, u"recovery-tab-recovered-no-document"_s},
      {{u"doc"_s, std::nullopt, true, false}, u"recovery-tab-recovered-forged"_s},
  };
  for (const auto& [recovered, shot] : rows) {
    SCOPED_TRACE(shot.toStdString());
    result = recovered;
    build();
    const int before = container->read(syncIdentityRefreshProvider);
    restoreWith(kCode);
    ASSERT_TRUE(spinUntil([&] { return settled() && !section()->resultText().isEmpty(); }, kWaitMs));
    const Outcome outcome = documentKeyRecoveryOutcomeOf(recovered);
    EXPECT_EQ(section()->resultText(), accountRecoveredText(outcome));
    EXPECT_EQ(section()->alarmText().isEmpty(), outcome != Outcome::forged);
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_GT(container->read(syncIdentityRefreshProvider), before);
    testsupport::saveScreenshot(*tab, shot);
    delete tab;
  }
}

TEST_F(RestoreSectionTest, AFailureShowsTheFaultsTextAndReportsItWithoutTheCode) {
  const std::vector<std::exception_ptr> failures = {
      std::make_exception_ptr(std::runtime_error("escrow read failed")),
      std::make_exception_ptr(TimeoutException("no answer")),
  };
  for (const std::exception_ptr& thrown : failures) {
    failure = thrown;
    reporter->contexts.clear();
    build();
    restoreWith(kCode);
    ASSERT_TRUE(spinUntil([&] { return settled() && !section()->alarmText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(section()->alarmText(), classifyFault(thrown).message());
    EXPECT_EQ(reporter->contexts, std::vector<QString>{u"accountRecoveryRestore"_s});
    EXPECT_EQ(field()->text(), kCode);
    testsupport::saveScreenshot(*tab, u"recovery-tab-failed"_s);
    delete tab;
  }
  for (const QString& text : reporter->texts) EXPECT_FALSE(text.contains(kCode)) << text.toStdString();
  for (const QString& line : logged) EXPECT_FALSE(line.contains(kCode)) << line.toStdString();
}

// The real recovery flow behind the section, on the fake store with the
// lost device's escrows. Argon2id is the cheap recording hash, which aborts
// the program when it runs on the UI thread.
class RealRecoveryRunTest : public testsupport::RecoveryFixture {
 protected:
  RealRecoveryRunTest() {
    loggedLines = &logged;
    previousHandler = qInstallMessageHandler(recordMessage);
    window.resize(720, 900);
    window.show();
  }
  ~RealRecoveryRunTest() override {
    qInstallMessageHandler(previousHandler);
    loggedLines = nullptr;
  }

  void build() {
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<bool>(loftdeskSyncGateOpenProvider, true));
    all.push_back(ready<std::shared_ptr<const Sodium>>(sodiumProvider, sodium));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, mine.kv));
    all.push_back(ready<QString>(enrollmentDeviceIdProvider, deviceId));
    all.push_back(constant<std::shared_ptr<const AccountEscrowTransport>>(accountEscrowTransportProvider, escrow));
    all.push_back(constant<std::shared_ptr<const RecoveryAnchorTransport>>(recoveryAnchorTransportProvider, anchors));
    all.push_back(constant<std::shared_ptr<const DocumentDekLaneTransport>>(documentDekLaneTransportProvider, lanes));
    all.push_back(constant<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, ring));
    all.push_back(constant<QString>(deviceModelNameProvider, kModel));
    // Made when the pending uploads are started: notes the key refreshes
    // raised by then.
    all.push_back(Override::of(attachmentUploadQueueProvider,
                               ComputedProvider<std::shared_ptr<AttachmentUploadQueue>>(
                                   attachmentUploadQueueProvider.name(), [this](Ref& ref) {
                                     keyRefreshesAtUpload = ref.read(syncKeyRefreshProvider);
                                     return std::make_shared<AttachmentUploadQueue>();
                                   })));
    container = std::make_unique<StateContainer>(std::move(all));
    makeTab();
  }
  void makeTab() {
    delete tab;
    tab = recoveryTab(*container, kUid, &window);
    tab->resize(window.size());
    tab->show();
  }
  template <class T>
  T* find(const QString& name) const {
    return tab->findChild<T*>(name);
  }
  AccountRecoveryRestoreSection* section() const {
    return find<AccountRecoveryRestoreSection>(u"account-recovery-restore-section"_s);
  }
  ReAnchorCeremonySection* reAnchor() const { return find<ReAnchorCeremonySection>(u"reanchor-ceremony-section"_s); }
  void restoreWith(const QString& typed) {
    QTest::keyClicks(find<QLineEdit>(u"account-recovery-code"_s), typed);
    QTest::mouseClick(find<QPushButton>(u"account-recovery-restore"_s), Qt::LeftButton);
  }
  bool restored() const {
    return section() != nullptr && !section()->busy() &&
           (!section()->resultText().isEmpty() || !section()->alarmText().isEmpty());
  }
  bool derivedOffTheUiThread() const {
    const std::vector<testing::PasswordHashCall> calls = hash->calls();
    for (const testing::PasswordHashCall& call : calls) {
      if (call.thread == std::this_thread::get_id()) return false;
    }
    return !calls.empty();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::vector<QString> logged;
  QtMessageHandler previousHandler = nullptr;
  std::optional<int> keyRefreshesAtUpload;
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<QWidget> tab;
};

TEST_F(RealRecoveryRunTest, TheCodeRestoresTheKeyOffTheUiThreadThenRefreshesKeysBeforeTheUploads) {
  build();
  ASSERT_TRUE(spinUntil([&] { return !reAnchor()->checking(); }, kWaitMs));
  EXPECT_FALSE(reAnchor()->shown());
  const int keyRefreshesBefore = container->read(syncKeyRefreshProvider);
  restoreWith(code);
  ASSERT_TRUE(spinUntil([&] { return restored(); }, boundMs()));
  EXPECT_EQ(section()->resultText(), accountRecoveredText(Outcome::noLocalDocument));
  EXPECT_TRUE(section()->alarmText().isEmpty());
  EXPECT_TRUE(derivedOffTheUiThread());
  EXPECT_TRUE(awaited(accountKeys->wasObtainedViaRecovery(kUid)));
  EXPECT_EQ(awaited(ring->fetchDevice(deviceId, kUid))->status, u"active"_s);
  // The uploads waiting for a key start only once the key values were read anew.
  ASSERT_TRUE(keyRefreshesAtUpload.has_value());
  EXPECT_GT(*keyRefreshesAtUpload, keyRefreshesBefore);
  testsupport::saveScreenshot(*tab, u"recovery-tab-real-run-recovered"_s);

  // The re-anchor card reads its flags when it is made: not on this screen,
  // but on the next one.
  EXPECT_FALSE(reAnchor()->shown());
  makeTab();
  ASSERT_TRUE(spinUntil([&] { return !reAnchor()->checking(); }, kWaitMs));
  EXPECT_TRUE(reAnchor()->shown());
  for (const QString& line : logged) EXPECT_FALSE(line.contains(code)) << line.toStdString();
}

TEST_F(RealRecoveryRunTest, AStoreFailureMidRunIsReportedWithoutTheCode) {
  build();
  store.failNext({StoreFault::Kind::serverError, std::chrono::milliseconds(0), 403}, 1000);
  restoreWith(code);
  ASSERT_TRUE(spinUntil([&] { return restored(); }, boundMs()));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"accountRecoveryRestore"_s});
  EXPECT_FALSE(section()->alarmText().isEmpty());
  EXPECT_TRUE(section()->resultText().isEmpty());
  EXPECT_FALSE(awaited(accountKeys->wasObtainedViaRecovery(kUid)));
  for (const QString& text : reporter->texts) EXPECT_FALSE(text.contains(code)) << text.toStdString();
  for (const QString& line : logged) EXPECT_FALSE(line.contains(code)) << line.toStdString();
}

}  // namespace
}  // namespace pv
