#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "schedule/reminder_preferences.h"
#include "schedule/reminder_state.h"
#include "schedule/tests/fake_reminder_notifier.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/account/account_tab.h"
#include "ui/settings/connections/connections_tab.h"
#include "ui/settings/tests/settings_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Capability = ReminderNotificationCapability;
using testsupport::FakeReminderNotifier;
using testsupport::spinUntil;

// A sign-in service whose sessions the test sends; none until the first.
class SentSessions final : public AuthService {
 public:
  [[nodiscard]] AuthSession current() const override { return last_.value_or(AuthSession{}); }
  [[nodiscard]] EventSource<AuthSession> watch() const override {
    return [this](std::function<void(const AuthSession&)> onValue, std::function<void(std::exception_ptr)>) {
      auto listener = std::make_shared<std::function<void(const AuthSession&)>>(std::move(onValue));
      listeners_.push_back(listener);
      if (last_) (*listener)(*last_);
      return std::shared_ptr<void>(listener);
    };
  }
  [[nodiscard]] QFuture<std::optional<QString>> freshIdToken() override { return QtFuture::makeReadyFuture(uid()); }
  [[nodiscard]] QFuture<std::optional<QString>> forceFreshIdToken() override {
    return QtFuture::makeReadyFuture(uid());
  }
  void send(AuthSession session) {
    last_ = std::move(session);
    for (const auto& weak : listeners_) {
      if (const auto listener = weak.lock()) (*listener)(*last_);
    }
  }

 private:
  [[nodiscard]] std::optional<QString> uid() const { return last_ ? last_->uid : std::nullopt; }
  std::optional<AuthSession> last_;
  mutable std::vector<std::weak_ptr<std::function<void(const AuthSession&)>>> listeners_;
};

// Sign-in operations that only count the sign-outs.
class CountingSignIn final : public SignInActions {
 public:
  QFuture<void> signIn(const QString&, const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> signUp(const QString&, const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> signInWithGoogle(const QString&, const std::optional<QString>&) override {
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> deleteAccount(const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> signOut() override {
    ++signOuts;
    return QtFuture::makeReadyFuture();
  }
  int signOuts = 0;
};

class CountingDevAuth final : public FirebaseAuthActions {
 public:
  QFuture<void> signInWithEmailAndPassword(const QString&, const QString&) override { return done(); }
  QFuture<void> registerWithEmailAndPassword(const QString&, const QString&) override { return done(); }
  QFuture<void> signInOrLinkWithCredential(const AuthCredential&) override { return done(); }
  QFuture<void> reauthenticateWithPassword(const QString&) override { return done(); }
  QFuture<void> reauthenticateWithCredential(const AuthCredential&) override { return done(); }
  QFuture<void> changePassword(const QString&, const QString&) override { return done(); }
  QFuture<void> resetPassword(const QString&) override { return done(); }
  QFuture<void> sendEmailVerification() override { return done(); }
  QFuture<bool> checkEmailVerified() override { return QtFuture::makeReadyFuture(false); }
  QFuture<void> checkSessionFreshForDeletion() override { return done(); }
  QFuture<void> deleteCurrentAccount() override { return done(); }
  QFuture<void> signOut() override {
    ++signOuts;
    return done();
  }
  QFuture<RecentSignInMethod> recentSignInMethod() override {
    return QtFuture::makeReadyFuture(RecentSignInMethod{});
  }
  QFuture<void> refreshIdToken() override { return done(); }
  [[nodiscard]] std::optional<QString> currentEmail() const override { return std::nullopt; }
  int signOuts = 0;

 private:
  static QFuture<void> done() { return QtFuture::makeReadyFuture(); }
};

// Which operations the graph has, and what the sign-in dialogs were asked.
struct AccountWorld {
  std::shared_ptr<SentSessions> auth = std::make_shared<SentSessions>();
  std::shared_ptr<CountingSignIn> signIn = std::make_shared<CountingSignIn>();
  std::shared_ptr<CountingDevAuth> dev = std::make_shared<CountingDevAuth>();
  std::shared_ptr<FakeReminderNotifier> notifier = std::make_shared<FakeReminderNotifier>();
  std::vector<QWidget*> signInDialogs, devDialogs;
  QTemporaryDir preferences;
};

inline const SettableProvider<bool> withSignIn(u"withSignIn"_s, false);
inline const SettableProvider<bool> withDev(u"withDev"_s, false);
inline const SettableProvider<bool> withDevDialog(u"withDevDialog"_s, false);
inline const SettableProvider<bool> withDeleteButton(u"withDeleteButton"_s, false);

class AccountTabTest : protected AccountWorld, public testsupport::SettingsFixture {
 protected:
  AccountTabTest() : SettingsFixture(overrides(static_cast<AccountWorld*>(this))) {}
  ~AccountTabTest() override { tab.reset(); }

  void show(std::unique_ptr<QWidget> made) {
    tab = std::move(made);
    tab->resize(640, 560);
    tab->show();
  }
  void showAccountTab() { show(std::make_unique<AccountTab>(*container_)); }
  template <class W>
  W* find(const QString& name) const {
    return tab->findChild<W*>(name);
  }
  // The button of that name, once it shows.
  QPushButton* shownButton(const QString& name) {
    QPushButton* button = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      button = find<QPushButton>(name);
      return button != nullptr && button->isVisible();
    })) << name.toStdString();
    return button;
  }
  bool statusReads(const QString& word) {
    return spinUntil([&] { return find<QLabel>(u"reminders-value-status"_s)->text() == word; });
  }
  [[nodiscard]] QString notice() const {
    const auto* text = find<QLabel>(u"reminders-notice-wont-fire-text"_s);
    return text != nullptr && text->isVisible() ? text->text() : QString();
  }
  static AuthSession signedIn(std::optional<QString> email) {
    AuthSession session;
    session.uid = u"u1"_s;
    session.email = std::move(email);
    return session;
  }

  std::unique_ptr<QWidget> tab;

 private:
  static std::vector<Override> overrides(AccountWorld* world) {
    return {
        Override::of(authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                                              u"authServiceProvider"_s,
                                              [world](Ref&) -> std::shared_ptr<AuthService> { return world->auth; })),
        Override::of(signInActionsProvider,
                     ComputedProvider<std::shared_ptr<SignInActions>>(
                         u"signInActionsProvider"_s, [world](Ref& ref) -> std::shared_ptr<SignInActions> {
                           return ref.watch(withSignIn) ? world->signIn : nullptr;
                         })),
        Override::of(devAuthActionsProvider,
                     ComputedProvider<std::shared_ptr<FirebaseAuthActions>>(
                         u"devAuthActionsProvider"_s, [world](Ref& ref) -> std::shared_ptr<FirebaseAuthActions> {
                           return ref.watch(withDev) ? world->dev : nullptr;
                         })),
        Override::of(showSignInDialogProvider,
                     ComputedProvider<ScreenAction>(u"showSignInDialogProvider"_s, [world](Ref&) -> ScreenAction {
                       return [world](QWidget* over) { world->signInDialogs.push_back(over); };
                     })),
        Override::of(accountTabPartsProvider,
                     ComputedProvider<AccountTabParts>(u"accountTabPartsProvider"_s, [world](Ref& ref) {
                       AccountTabParts parts;
                       if (ref.watch(withDevDialog)) {
                         parts.showDevSignInDialog = [world](QWidget* over) { world->devDialogs.push_back(over); };
                       }
                       if (ref.watch(withDeleteButton)) {
                         parts.deleteAccountButton = [](StateContainer&, QWidget* parent) -> QWidget* {
                           auto* button = new QPushButton(u"Delete account…"_s, parent);
                           button->setObjectName(u"delete-account-button"_s);
                           return button;
                         };
                       }
                       return parts;
                     })),
        Override::of(reminderNotifierProvider,
                     ComputedProvider<std::shared_ptr<ReminderNotifier>>(
                         u"reminderNotifierProvider"_s,
                         [world](Ref&) -> std::shared_ptr<ReminderNotifier> { return world->notifier; })),
        Override::of(reminderPreferencesProvider,
                     ComputedProvider<std::shared_ptr<ReminderPreferences>>(
                         u"reminderPreferencesProvider"_s, [world](Ref&) -> std::shared_ptr<ReminderPreferences> {
                           return std::make_shared<QSettingsReminderPreferences>(
                               QDir(world->preferences.path()).filePath(u"reminders.ini"_s));
                         })),
    };
  }
};

TEST_F(AccountTabTest, WithoutCloudFeaturesSignInIsOffAndThereIsNoSignOut) {
  auth->send(AuthSession::signedOut());
  showAccountTab();
  QPushButton* signInButton = shownButton(u"account-sign-in"_s);
  ASSERT_NE(signInButton, nullptr);
  EXPECT_EQ(signInButton->text(), u"Sign in"_s);
  EXPECT_FALSE(signInButton->isEnabled());
  EXPECT_FALSE(find<QPushButton>(u"account-sign-out"_s)->isVisible());
  testsupport::saveScreenshot(*tab, u"settings_account_no_cloud"_s);

  // Developer operations alone are not enough without their dialog.
  container_->set(withDev, true);
  EXPECT_FALSE(signInButton->isEnabled());
  container_->set(withDevDialog, true);
  EXPECT_TRUE(signInButton->isEnabled());
  signInButton->click();
  ASSERT_EQ(devDialogs.size(), 1u);
  EXPECT_TRUE(signInDialogs.empty());
}

TEST_F(AccountTabTest, TheSignInStateFollowsTheSessionAndItsOperations) {
  container_->set(withSignIn, true);
  container_->set(withDev, true);
  container_->set(withDevDialog, true);
  container_->set(withDeleteButton, true);
  showAccountTab();
  // No session yet: the ring.
  EXPECT_TRUE(find<QWidget>(u"account-session-loading"_s)->isVisible());
  EXPECT_FALSE(find<QPushButton>(u"account-sign-in"_s)->isVisible());
  EXPECT_FALSE(find<QPushButton>(u"delete-account-button"_s)->isVisible());
  testsupport::saveScreenshot(*tab, u"settings_account_loading"_s);

  auth->send(AuthSession::signedOut());
  QPushButton* signInButton = shownButton(u"account-sign-in"_s);
  ASSERT_NE(signInButton, nullptr);
  ASSERT_TRUE(signInButton->isEnabled());
  signInButton->click();
  ASSERT_EQ(signInDialogs.size(), 1u) << "the sign-in dialog, ahead of the developer one";
  EXPECT_TRUE(devDialogs.empty());
  EXPECT_FALSE(find<QPushButton>(u"delete-account-button"_s)->isVisible());
  testsupport::saveScreenshot(*tab, u"settings_account_signed_out"_s);

  const struct {
    std::optional<QString> email;
    const char16_t* shown;
  } sessions[] = {{u"ada@example.com"_s, u"ada@example.com"}, {std::nullopt, u"Signed in"}};
  for (const auto& c : sessions) {
    SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString());
    auth->send(signedIn(c.email));
    QPushButton* signOutButton = shownButton(u"account-sign-out"_s);
    ASSERT_NE(signOutButton, nullptr);
    EXPECT_EQ(find<QLabel>(u"account-email"_s)->text(), QString::fromUtf16(c.shown));
    EXPECT_FALSE(signInButton->isVisible());
    EXPECT_TRUE(find<QPushButton>(u"delete-account-button"_s)->isVisible());
  }
  testsupport::saveScreenshot(*tab, u"settings_account_signed_in"_s);

  find<QPushButton>(u"account-sign-out"_s)->click();
  EXPECT_EQ(signIn->signOuts, 1);
  EXPECT_EQ(dev->signOuts, 0);
  container_->set(withSignIn, false);
  find<QPushButton>(u"account-sign-out"_s)->click();
  EXPECT_EQ(dev->signOuts, 1) << "the developer operations sign out when they are all there is";
  container_->set(withDev, false);
  EXPECT_FALSE(find<QPushButton>(u"account-sign-out"_s)->isEnabled());
}

TEST_F(AccountTabTest, EachCapabilityHasItsStatusWordButtonAndNotice) {
  const struct {
    Capability capability;
    const char16_t* status;
    bool button;
    const char16_t* notice;
  } cases[] = {
      {Capability::available, u"Enabled", false, u""},
      {Capability::notRequested, u"Not yet enabled", true, u""},
      {Capability::denied, u"Declined", false,
       u"Reminders won't fire \u2014 notifications for Pennyvane Loftdesk were declined. Enable them in your operating "
       u"system's notification settings to turn reminders back on."},
      {Capability::unavailable, u"Unavailable on this system", false,
       u"Reminders won't fire \u2014 this system has no notification service Pennyvane Loftdesk can reach right now."},
      {Capability::notInstalled, u"Not installed", false,
       u"Reminders won't fire \u2014 this copy of Pennyvane Loftdesk was not installed the normal way. Install it "
       u"from the setup file to enable them."},
  };
  const testsupport::ScopedAppTheme applied(ThemeChoice().light());
  notifier->holdAvailability = true;
  showAccountTab();
  EXPECT_EQ(find<QLabel>(u"reminders-value-status"_s)->text(), u"Checking…"_s);
  notifier->failAvailability();
  EXPECT_TRUE(statusReads(u"Could not check"_s));
  EXPECT_FALSE(find<QPushButton>(u"reminders-enable"_s)->isVisible());
  EXPECT_TRUE(notice().isEmpty());
  notifier->holdAvailability = false;

  for (const auto& c : cases) {
    const QString status = QString::fromUtf16(c.status);
    SCOPED_TRACE(status.toStdString());
    notifier->capability = c.capability;
    refreshReminderNotificationCapability(*container_);
    ASSERT_TRUE(statusReads(status));
    EXPECT_EQ(find<QPushButton>(u"reminders-enable"_s)->isVisible(), c.button);
    EXPECT_EQ(notice(), QString::fromUtf16(c.notice));
    testsupport::saveScreenshot(*tab, u"settings_reminders_"_s + status.toLower().replace(u' ', u'_'));
  }
}

TEST_F(AccountTabTest, EnablingRemindersAsksFirstAndThenReadsTheAnswer) {
  const struct {
    Capability answer;
    const char16_t* status;
    bool notice;
  } answers[] = {{Capability::available, u"Enabled", false}, {Capability::denied, u"Declined", true}};
  notifier->capability = Capability::notRequested;
  showAccountTab();
  for (const auto& a : answers) {
    SCOPED_TRACE(QString::fromUtf16(a.status).toStdString());
    notifier->capability = Capability::notRequested;
    notifier->afterRequest = a.answer;
    refreshReminderNotificationCapability(*container_);
    QPushButton* enable = shownButton(u"reminders-enable"_s);
    ASSERT_NE(enable, nullptr);
    enable->click();
    QPointer<QDialog> disclosure;
    ASSERT_TRUE(spinUntil([&] {
      disclosure = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return disclosure && disclosure->objectName() == u"reminder-disclosure-dialog"_s && disclosure->isVisible();
    }));
    auto* go = disclosure->findChild<QPushButton*>(u"reminder-disclosure-continue"_s);
    ASSERT_NE(go, nullptr);
    go->click();
    EXPECT_TRUE(statusReads(QString::fromUtf16(a.status)));
    EXPECT_FALSE(find<QPushButton>(u"reminders-enable"_s)->isVisible());
    EXPECT_EQ(!notice().isEmpty(), a.notice);
  }
  EXPECT_EQ(notifier->permissionAsked, 2);
}

TEST_F(AccountTabTest, TheConnectionsTabHoldsTheBankFeedAndTheAggregatorSection) {
  show(std::make_unique<ConnectionsTab>(*container_));
  EXPECT_NE(find<QWidget>(u"bank-feed-section"_s), nullptr);
  const auto* line = find<QLabel>(u"aggregator-not-available"_s);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), u"Connected bank feeds are coming to Pennyvane Cloud. Not available in this build yet."_s);
  testsupport::saveScreenshot(*tab, u"settings_connections_tab"_s);

  // A build with the aggregator puts its section there.
  auto other = folder_.container({Override::of(
      aggregatorConnectSectionFactoryProvider,
      ComputedProvider<SettingsSectionFactory>(u"aggregatorConnectSectionFactoryProvider"_s, [](Ref&) {
        return SettingsSectionFactory([](StateContainer&, QWidget* parent) -> QWidget* {
          auto* section = new QWidget(parent);
          section->setObjectName(u"aggregator-section"_s);
          return section;
        });
      }))});
  ConnectionsTab with(*other);
  EXPECT_NE(with.findChild<QWidget*>(u"aggregator-section"_s), nullptr);
  EXPECT_EQ(with.findChild<QWidget*>(u"aggregator-not-available"_s), nullptr);
}

// Basics whose checks never answer: the row's quiet check stays in flight.
class SilentBasics final : public AccountBasics {
 public:
  QFuture<void> sendPasswordReset(const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> changeSignInPassword(const QString&, const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> sendVerificationEmail() override { return QtFuture::makeReadyFuture(); }
  QFuture<bool> checkEmailVerified() override {
    ++checks;
    return pending.future();
  }
  QPromise<bool> pending;
  int checks = 0;
};

TEST_F(AccountTabTest, TheTabsOwnPartsShowTheEmailConfirmationRowForAnUnconfirmedAddress) {
  AuthSession session = signedIn(u"ada@example.com"_s);
  session.emailVerified = false;
  auth->send(session);
  auto basics = std::make_shared<SilentBasics>();
  basics->pending.start();
  auto other = folder_.container(
      {Override::of(authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                                             u"authServiceProvider"_s,
                                             [this](Ref&) -> std::shared_ptr<AuthService> { return auth; })),
       Override::of(accountBasicsProvider, ComputedProvider<std::shared_ptr<AccountBasics>>(
                                               u"accountBasicsProvider"_s,
                                               [basics](Ref&) -> std::shared_ptr<AccountBasics> { return basics; }))});
  show(std::make_unique<AccountTab>(*other));
  ASSERT_TRUE(spinUntil([&] {
    const auto* row = find<QWidget>(u"settings-email-confirmation-row"_s);
    return row != nullptr && row->isVisible();
  }));
  EXPECT_EQ(find<QLabel>(u"email-confirmation-lead"_s)->text(), u"Email not confirmed"_s);
  EXPECT_EQ(basics->checks, 1);
  testsupport::saveScreenshot(*tab, u"settings_account_email_unconfirmed"_s);
  tab.reset();
  basics->pending.finish();
}


// The tab's own parts: "Delete account…" while signed in with operations
// that can delete, and the development dialog from "Sign in" when only
// development operations exist.
TEST_F(AccountTabTest, TheTabsOwnPartsOfferDeletionAndTheDevelopmentSignIn) {
  auth->send(signedIn(u"ada@example.com"_s));
  const auto with = [this](bool signInActions) {
    std::vector<Override> overrides{Override::of(
        authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                                 u"authServiceProvider"_s, [this](Ref&) -> std::shared_ptr<AuthService> { return auth; }))};
    if (signInActions) {
      overrides.push_back(Override::of(signInActionsProvider, ComputedProvider<std::shared_ptr<SignInActions>>(
                                                                  u"signInActionsProvider"_s,
                                                                  [this](Ref&) -> std::shared_ptr<SignInActions> {
                                                                    return signIn;
                                                                  })));
    } else {
      overrides.push_back(Override::of(devAuthActionsProvider, ComputedProvider<std::shared_ptr<FirebaseAuthActions>>(
                                                                   u"devAuthActionsProvider"_s,
                                                                   [this](Ref&) -> std::shared_ptr<FirebaseAuthActions> {
                                                                     return dev;
                                                                   })));
    }
    return folder_.container(std::move(overrides));
  };
  auto cloud = with(true);
  show(std::make_unique<AccountTab>(*cloud));
  ASSERT_NE(shownButton(u"delete-account-button"_s), nullptr);
  testsupport::saveScreenshot(*tab, u"settings_account_delete_account"_s);
  auth->send(AuthSession::signedOut());
  EXPECT_TRUE(spinUntil([&] { return !find<QPushButton>(u"delete-account-button"_s)->isVisible(); }));
  tab.reset();

  auto development = with(false);
  show(std::make_unique<AccountTab>(*development));
  shownButton(u"account-sign-in"_s)->click();
  QPointer<QDialog> dialog;
  ASSERT_TRUE(spinUntil([&] {
    dialog = tab->window()->findChild<QDialog*>(u"dev-sign-in-dialog"_s);
    return !dialog.isNull() && dialog->isVisible();
  }));
  delete dialog.data();
  tab.reset();
}

}  // namespace
}  // namespace pv
