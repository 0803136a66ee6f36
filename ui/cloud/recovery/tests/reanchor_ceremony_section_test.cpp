#include "ui/cloud/recovery/reanchor_ceremony_section.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/sync_identity_refresh.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/tests/recovery_fixture.h"
#include "cloud/testing/context_reporter.h"
#include "core/outside_errors.h"
#include "core/resilience.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/parts/support_address.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::awaited;
using testsupport::spinUntil;

constexpr int kWaitMs = 60'000;
const QString kUser = u"user-1"_s;

using testsupport::ContextReporter;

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

QString reason(const char* text) { return QString::fromUtf8(text); }

ReAnchorAffirmationDialog* openAffirmation() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<ReAnchorAffirmationDialog*>(top); found != nullptr && found->isVisible()) {
      return found;
    }
  }
  return nullptr;
}

void closeDialogs() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(top) != nullptr) delete top;
  }
}

TEST(ReAnchorTexts, EachRefusalAndResultHasItsText) {
  const QString address = supportEmailAddress();
  EXPECT_TRUE(address.contains(u'@')) << address.toStdString();
  const struct {
    const char* what;
    ReAnchorPrepared prepared;
    std::optional<QString> text;
  } prepares[] = {
      {"ready", ReAnchorReady{}, std::nullopt},
      {"no anchor key", AccountReAnchorPreconditionsNotMet{reason(reanchor_reason::kNoAnchorKey)},
       u"Re-anchoring is not available yet: "_s + reason(reanchor_reason::kNoAnchorKey) + u"."_s},
      {"no valid beacon", AccountReAnchorNoValidBeacon{},
       u"No recoverable trust point was found for this account. Either approve this device from another signed-in "
       u"device of this account, or contact support at "_s +
           address + u" with the reason code no_valid_beacon."_s},
      {"revoked list unverifiable", AccountReAnchorRevokedListUnverifiable{reason(reanchor_reason::kManifestGone)},
       u"This account's trust point could not be fully verified. Either approve this device from another signed-in "
       u"device of this account, or contact support at "_s +
           address + u" with the reason code revoked_list_unverifiable."_s},
  };
  for (const auto& c : prepares) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reAnchorPrepareErrorText(c.prepared), c.text);
  }
  const struct {
    const char* what;
    AccountReAnchorAffirmResult affirmed;
    std::optional<QString> text;
  } affirms[] = {
      {"completed", AccountReAnchorCompleted{}, std::nullopt},
      {"failed", AccountReAnchorFailed{u"the batch was refused"_s},
       u"Re-anchoring failed: the batch was refused. You can try again."_s},
      {"anchor key gone", AccountReAnchorPreconditionsNotMet{reason(reanchor_reason::kAnchorKeyGone)},
       u"Re-anchoring is not available yet: this device no longer holds a K_anchor."_s},
  };
  for (const auto& c : affirms) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reAnchorAffirmErrorText(c.affirmed), c.text);
  }
  EXPECT_EQ(reAnchorCompletedText(), u"This device is now your account's sole trusted device. Every other device "
                                     u"will need to be set up again from scratch."_s);
}

// The section over scripted actions: each user's flags, and one attempt
// whose steps give what the test set.
class ReAnchorSectionTest : public ::testing::Test {
 protected:
  class ScriptedAttempt final : public ReAnchorAttempt {
   public:
    explicit ScriptedAttempt(ReAnchorSectionTest& test) : test_(test) {}
    QFuture<ReAnchorPrepared> prepare(const QString& userUid) override {
      ++test_.prepares;
      EXPECT_EQ(userUid, kUser);
      if (test_.prepareFails) return QtFuture::makeExceptionalFuture<ReAnchorPrepared>(test_.prepareFails);
      return QtFuture::makeReadyFuture(test_.prepared);
    }
    QFuture<AccountReAnchorAffirmResult> affirm(const QString& userUid) override {
      ++test_.affirms;
      EXPECT_EQ(userUid, kUser);
      if (test_.affirmFails) return QtFuture::makeExceptionalFuture<AccountReAnchorAffirmResult>(test_.affirmFails);
      return QtFuture::makeReadyFuture(test_.affirmed);
    }

   private:
    ReAnchorSectionTest& test_;
  };

  ReAnchorSectionTest() {
    window.resize(640, 360);
    window.show();
  }
  ~ReAnchorSectionTest() override { closeDialogs(); }

  void build() {
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<ReAnchorActions>(reAnchorActionsProvider, ReAnchorActions{
                                                                         [this](StateContainer&, const QString& uid) {
                                                                           return flagsOf(uid);
                                                                         },
                                                                         [this](StateContainer&) {
                                                                           return begin();
                                                                         },
                                                                     }));
    container = std::make_unique<StateContainer>(std::move(all));
    section = new ReAnchorCeremonySection(*container, kUser, &window);
    section->resize(window.size());
  }
  QFuture<bool> flagsOf(const QString& uid) {
    if (checkFails) return QtFuture::makeExceptionalFuture<bool>(checkFails);
    if (const auto held = heldFlags.find(uid); held != heldFlags.end()) return held->second->future();
    return QtFuture::makeReadyFuture(needed);
  }
  QFuture<std::shared_ptr<ReAnchorAttempt>> begin() {
    if (beginFails) return QtFuture::makeExceptionalFuture<std::shared_ptr<ReAnchorAttempt>>(beginFails);
    return QtFuture::makeReadyFuture(std::shared_ptr<ReAnchorAttempt>(std::make_shared<ScriptedAttempt>(*this)));
  }
  // Built and shown, idle.
  void buildShown() {
    build();
    ASSERT_TRUE(spinUntil([&] { return !section->checking(); }, kWaitMs));
    ASSERT_TRUE(section->isVisible());
  }
  void press() {
    auto* button = section->findChild<QPushButton*>(u"reanchor-ceremony-start"_s);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QPointer<ReAnchorAffirmationDialog> waitForAffirmation() {
    EXPECT_TRUE(spinUntil([] { return openAffirmation() != nullptr; }, kWaitMs));
    return openAffirmation();
  }
  bool idle() const { return section != nullptr && !section->busy(); }
  QString buttonText() const { return section->findChild<QPushButton*>(u"reanchor-ceremony-start"_s)->text(); }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  bool needed = true;
  std::map<QString, std::shared_ptr<QPromise<bool>>> heldFlags;
  std::exception_ptr checkFails;
  std::exception_ptr beginFails;
  std::exception_ptr prepareFails;
  std::exception_ptr affirmFails;
  ReAnchorPrepared prepared = ReAnchorReady{};
  AccountReAnchorAffirmResult affirmed = AccountReAnchorCompleted{};
  int prepares = 0;
  int affirms = 0;
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<ReAnchorCeremonySection> section;
};

TEST_F(ReAnchorSectionTest, TheCardShowsOnlyWhileTheKeyCameByRecoveryAndIsNotReAnchored) {
  const struct {
    const char* what;
    bool needed;
    bool fails;
    bool shown;
    std::vector<QString> reports;
  } cases[] = {
      {"recovered, not re-anchored", true, false, true, {}},
      {"not recovered, or already re-anchored", false, false, false, {}},
      {"the marks cannot be read", true, true, false, {u"accountReAnchorCheck"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    needed = c.needed;
    checkFails = c.fails ? std::make_exception_ptr(std::runtime_error("keychain locked")) : nullptr;
    reporter->contexts.clear();
    build();
    ASSERT_TRUE(spinUntil([&] { return !section->checking(); }, kWaitMs));
    EXPECT_EQ(section->shown(), c.shown);
    EXPECT_EQ(section->isVisible(), c.shown);
    EXPECT_EQ(reporter->contexts, c.reports);
    if (c.shown) testsupport::saveScreenshot(*section, u"reanchor-card-idle"_s);
    delete section;
  }
}

TEST_F(ReAnchorSectionTest, AnotherUserHidesTheCardWhileTheirFlagsAreRead) {
  buildShown();
  auto other = std::make_shared<QPromise<bool>>();
  other->start();
  heldFlags[u"user-2"_s] = other;
  section->setUserUid(u"user-2"_s);
  EXPECT_TRUE(section->checking());
  EXPECT_FALSE(section->isVisible());
  other->addResult(true);
  other->finish();
  ASSERT_TRUE(spinUntil([&] { return !section->checking(); }, kWaitMs));
  EXPECT_TRUE(section->isVisible());
}

TEST_F(ReAnchorSectionTest, ARefusedPrepareEndsIdleWithItsTextAndNoDialog) {
  const struct {
    ReAnchorPrepared prepared;
    QString shot;
  } cases[] = {
      {AccountReAnchorPreconditionsNotMet{reason(reanchor_reason::kNoAnchorKey)}, u"reanchor-card-no-anchor-key"_s},
      {AccountReAnchorNoValidBeacon{}, u"reanchor-card-no-valid-beacon"_s},
      {AccountReAnchorRevokedListUnverifiable{reason(reanchor_reason::kDigestMismatch)},
       u"reanchor-card-revoked-list-unverifiable"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot.toStdString());
    prepared = c.prepared;
    buildShown();
    press();
    ASSERT_TRUE(spinUntil([&] { return idle() && !section->errorText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(section->errorText(), reAnchorPrepareErrorText(c.prepared));
    EXPECT_TRUE(section->successText().isEmpty());
    EXPECT_EQ(openAffirmation(), nullptr);
    EXPECT_EQ(affirms, 0);
    EXPECT_EQ(buttonText(), u"Start re-anchoring"_s);
    testsupport::saveScreenshot(*section, c.shot);
    delete section;
  }
}

TEST_F(ReAnchorSectionTest, CancellingOrDismissingTheAffirmationReturnsToIdleWithNoText) {
  const std::vector<std::pair<QString, std::function<void(QDialog&)>>> answers = {
      {u"cancel"_s,
       [](QDialog& dialog) {
         QTest::mouseClick(dialog.findChild<QPushButton*>(u"reanchor-affirmation-cancel"_s), Qt::LeftButton);
       }},
      {u"dismiss"_s, [](QDialog& dialog) { dialog.reject(); }},
  };
  for (const auto& [what, answer] : answers) {
    SCOPED_TRACE(what.toStdString());
    buildShown();
    press();
    QPointer<ReAnchorAffirmationDialog> dialog = waitForAffirmation();
    ASSERT_NE(dialog, nullptr);
    // The dialog waits on the user with the card still busy.
    EXPECT_TRUE(section->busy());
    EXPECT_EQ(buttonText(), u"Working…"_s);
    EXPECT_FALSE(section->findChild<QPushButton*>(u"reanchor-ceremony-start"_s)->isEnabled());
    if (what == u"cancel"_s) {
      testsupport::saveScreenshot(*dialog, u"reanchor-affirmation-dialog"_s);
      testsupport::saveScreenshot(*section, u"reanchor-card-working"_s);
    }
    answer(*dialog);
    ASSERT_TRUE(spinUntil([&] { return idle(); }, kWaitMs));
    EXPECT_TRUE(section->errorText().isEmpty());
    EXPECT_TRUE(section->successText().isEmpty());
    EXPECT_EQ(affirms, 0);
    EXPECT_TRUE(spinUntil([&] { return dialog == nullptr; }, kWaitMs));
    delete section;
  }
}

TEST_F(ReAnchorSectionTest, AnAffirmedReAnchorShowsItsResultAndRefreshesTheKeyValuesOnCompletion) {
  const struct {
    AccountReAnchorAffirmResult affirmed;
    QString shot;
  } cases[] = {
      {AccountReAnchorCompleted{}, u"reanchor-card-completed"_s},
      {AccountReAnchorFailed{u"the manifest write was refused"_s}, u"reanchor-card-failed"_s},
      {AccountReAnchorPreconditionsNotMet{reason(reanchor_reason::kAnchorKeyGone)}, u"reanchor-card-anchor-key-gone"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot.toStdString());
    affirmed = c.affirmed;
    buildShown();
    const int before = container->read(syncIdentityRefreshProvider);
    press();
    QPointer<ReAnchorAffirmationDialog> dialog = waitForAffirmation();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"reanchor-affirmation-confirm"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return idle() && affirms > 0; }, kWaitMs));
    const bool completed = std::holds_alternative<AccountReAnchorCompleted>(c.affirmed);
    EXPECT_EQ(section->successText(), completed ? reAnchorCompletedText() : QString());
    EXPECT_EQ(section->errorText(), reAnchorAffirmErrorText(c.affirmed).value_or(QString()));
    EXPECT_EQ(container->read(syncIdentityRefreshProvider) > before, completed);
    // The card stays after completion, with its text.
    EXPECT_TRUE(section->isVisible());
    testsupport::saveScreenshot(*section, c.shot);
    affirms = 0;
    delete section;
  }
}

TEST_F(ReAnchorSectionTest, AFailureAnywhereIsReportedAndShownAsTheFaultsText) {
  enum class Step { begin, prepare, affirm };
  const struct {
    const char* what;
    Step step;
    std::exception_ptr thrown;
  } cases[] = {
      {"building the ceremony", Step::begin, std::make_exception_ptr(std::runtime_error("no ring transport"))},
      {"prepare", Step::prepare, std::make_exception_ptr(TimeoutException("no answer"))},
      {"affirm", Step::affirm, std::make_exception_ptr(std::runtime_error("keychain refused"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    beginFails = c.step == Step::begin ? c.thrown : nullptr;
    prepareFails = c.step == Step::prepare ? c.thrown : nullptr;
    affirmFails = c.step == Step::affirm ? c.thrown : nullptr;
    reporter->contexts.clear();
    buildShown();
    press();
    if (c.step == Step::affirm) {
      QPointer<ReAnchorAffirmationDialog> dialog = waitForAffirmation();
      ASSERT_NE(dialog, nullptr);
      dialog->accept();
    }
    ASSERT_TRUE(spinUntil([&] { return idle() && !section->errorText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(section->errorText(), classifyFault(c.thrown).message());
    EXPECT_EQ(reporter->contexts, std::vector<QString>{u"accountReAnchor"_s});
    EXPECT_TRUE(section->findChild<QPushButton*>(u"reanchor-ceremony-start"_s)->isEnabled());
    testsupport::saveScreenshot(*section, u"reanchor-card-error"_s);
    delete section;
  }
}

TEST_F(ReAnchorSectionTest, ACardThatLeftWhileTheDialogWasOpenDropsTheAnswer) {
  buildShown();
  press();
  QPointer<ReAnchorAffirmationDialog> dialog = waitForAffirmation();
  ASSERT_NE(dialog, nullptr);
  delete section;
  dialog->accept();
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr; }, kWaitMs));
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(affirms, 0);
}

// The real ceremony behind the card, on the fake store: this computer as a
// recovery leaves it, the lost device's beacon in the cloud.
class RealReAnchorTest : public testsupport::RecoveryFixture {
 protected:
  RealReAnchorTest() {
    window.resize(640, 360);
    window.show();
  }
  ~RealReAnchorTest() override { closeDialogs(); }

  void recoveredHere(bool withAnchor) {
    ASSERT_TRUE(awaited(accountKeys->write(1, kUid, others.account().publicKey, others.account().secretKey)));
    awaited(accountKeys->markObtainedViaRecovery(kUid));
    if (withAnchor) {
      ASSERT_TRUE(awaited(anchorKeys->write(kUid, anchorKey, 1)));
    }
    const SharedKeyPair box = awaited(devices->ensureKeyPair(sodium, kUid));
    const SharedKeyPair sign = awaited(devices->ensureSignKeyPair(sodium, kUid));
    awaited(others.enter(deviceId, box->publicKey, sign->publicKey, u"active"_s));
  }
  void build() {
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(ready<std::shared_ptr<const Sodium>>(sodiumProvider, sodium));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, mine.kv));
    all.push_back(ready<QString>(enrollmentDeviceIdProvider, deviceId));
    all.push_back(constant<std::shared_ptr<const RecoveryAnchorTransport>>(recoveryAnchorTransportProvider, anchors));
    all.push_back(constant<std::shared_ptr<const DocumentRegistryTransport>>(documentRegistryTransportProvider, registry));
    all.push_back(constant<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, ring));
    all.push_back(constant<std::optional<QString>>(currentUserUidProvider, kUid));
    container = std::make_unique<StateContainer>(std::move(all));
    section = new ReAnchorCeremonySection(*container, kUid, &window);
    section->resize(window.size());
    ASSERT_TRUE(spinUntil([&] { return !section->checking(); }, kWaitMs));
  }
  void press() {
    QTest::mouseClick(section->findChild<QPushButton*>(u"reanchor-ceremony-start"_s), Qt::LeftButton);
  }
  bool reAnchoredValue() {
    const AsyncValue<bool> value = container->read(accountWasReAnchoredProvider);
    return value.hasData() && value.value();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  QWidget window;
  std::unique_ptr<StateContainer> container;
  QPointer<ReAnchorCeremonySection> section;
};

TEST_F(RealReAnchorTest, TheCeremonyMakesThisDeviceTheSoleTrustedOneAndTheCardNeverShowsAgain) {
  recoveredHere(true);
  putBeacon(1, kDoc, 1, anchorKey);
  build();
  ASSERT_TRUE(section->isVisible());
  EXPECT_FALSE(reAnchoredValue());
  press();
  ASSERT_TRUE(spinUntil([] { return openAffirmation() != nullptr; }, kWaitMs));
  openAffirmation()->accept();
  ASSERT_TRUE(spinUntil([&] { return !section->busy(); }, kWaitMs));
  EXPECT_EQ(section->successText(), reAnchorCompletedText());
  EXPECT_TRUE(section->errorText().isEmpty());
  EXPECT_EQ(reporter->contexts, std::vector<QString>{});
  EXPECT_TRUE(awaited(accountKeys->wasReAnchored(kUid)));
  // The flag the sync section follows was read anew.
  EXPECT_TRUE(spinUntil([&] { return reAnchoredValue(); }, kWaitMs));
  testsupport::saveScreenshot(*section, u"reanchor-card-real-completed"_s);

  delete section;
  build();
  EXPECT_FALSE(section->isVisible());
}

TEST_F(RealReAnchorTest, WithoutAnAnchorKeyTheCeremonysReasonIsShown) {
  recoveredHere(false);
  build();
  ASSERT_TRUE(section->isVisible());
  press();
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !section->errorText().isEmpty(); }, kWaitMs));
  EXPECT_EQ(section->errorText(),
            u"Re-anchoring is not available yet: "_s + reason(reanchor_reason::kNoAnchorKey) + u"."_s);
  EXPECT_EQ(openAffirmation(), nullptr);
  EXPECT_FALSE(awaited(accountKeys->wasReAnchored(kUid)));
}

}  // namespace
}  // namespace pv
