#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "ui/cloud/account/confirm_email_step.h"
#include "ui/cloud/account/email_confirmation_notice.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using R = SignInFailureReason;
using testsupport::ActionCall;
using testsupport::SetSession;
using testsupport::spinUntil;

class EmailConfirmation : public ::testing::Test {
 protected:
  EmailConfirmation() {
    window.resize(640, 360);
    column_ = new QVBoxLayout(&window);
    column_->addStretch(1);
  }
  // In the window's column, at its natural height.
  void place(QWidget* widget) { column_->insertWidget(column_->count() - 1, widget); }
  void start() {
    container = std::make_unique<StateContainer>(world.overrides());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  template <class T>
  T* part(const char* name) const {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  [[nodiscard]] bool shown(const char* name) const {
    auto* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
    return widget != nullptr && widget->isVisible();
  }
  [[nodiscard]] bool enabled(const char* name) const { return part<QPushButton>(name)->isEnabled(); }
  [[nodiscard]] std::vector<ActionCall> calls(const char* name) const {
    return world.actions->named(QString::fromLatin1(name));
  }
  // Waits for the watchers of an answered call.
  static void settle() { QCoreApplication::processEvents(); }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::SignInWorld world;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QVBoxLayout* column_;
};

TEST_F(EmailConfirmation, TheStepSendsOnShowAndOffersAnotherLinkAfterSixtySecondsOrAtOnceAfterAFailure) {
  start();
  int done = 0;
  auto* step = new ConfirmEmailStep(SignInScreenParts::of(*container), QStringLiteral("ada@example.com"),
                                    [&done] { ++done; }, QStringLiteral("One more step."), ConfirmEmailStep::kResendDelay,
                                    &window);
  EXPECT_TRUE(calls("sendVerificationEmail").empty()) << "nothing is sent before the step shows";
  place(step);
  ASSERT_TRUE(spinUntil([&] { return step->isVisible(); }));
  ASSERT_EQ(calls("sendVerificationEmail").size(), 1U);
  EXPECT_EQ(part<QLabel>("confirm-email-lead")->text(), QStringLiteral("One more step."));
  EXPECT_FALSE(enabled("confirm-email-send-again"));
  calls("sendVerificationEmail")[0].succeed();
  ASSERT_TRUE(spinUntil([&] { return world.clock->pendingTimers() == 1; }));
  world.clock->advance(59s);
  EXPECT_FALSE(enabled("confirm-email-send-again"));
  world.clock->advance(1s);
  EXPECT_TRUE(enabled("confirm-email-send-again"));
  testsupport::saveScreenshot(*step, QStringLiteral("confirm-email-step"));

  part<QPushButton>("confirm-email-send-again")->click();
  ASSERT_EQ(calls("sendVerificationEmail").size(), 2U);
  EXPECT_FALSE(enabled("confirm-email-send-again"));
  calls("sendVerificationEmail")[1].fail(R::tooManyAttempts);
  ASSERT_TRUE(spinUntil([&] { return enabled("confirm-email-send-again"); })) << "a failed send may be tried again";
  EXPECT_EQ(world.clock->pendingTimers(), 0);
  EXPECT_EQ(part<QLabel>("confirm-email-error")->text(),
            QStringLiteral("Too many tries. Wait a few minutes, then try again."));

  part<QPushButton>("confirm-email-confirmed")->click();
  ASSERT_EQ(calls("checkEmailVerified").size(), 1U);
  EXPECT_FALSE(shown("confirm-email-error")) << "a check clears the error";
  EXPECT_FALSE(enabled("confirm-email-later"));
  EXPECT_FALSE(enabled("confirm-email-confirmed"));
  calls("checkEmailVerified")[0].answer(false);
  ASSERT_TRUE(spinUntil([&] { return shown("confirm-email-not-yet"); }));
  EXPECT_EQ(part<QLabel>("confirm-email-not-yet")->text(),
            QStringLiteral("Your email isn't confirmed yet. Open the link in the email, then try again."));
  EXPECT_EQ(done, 0) << "the step stays open";
  testsupport::saveScreenshot(*step, QStringLiteral("confirm-email-step-not-yet"));

  part<QPushButton>("confirm-email-confirmed")->click();
  calls("checkEmailVerified")[1].answer(true);
  ASSERT_TRUE(spinUntil([&] { return done == 1; }));
  part<QPushButton>("confirm-email-later")->click();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(calls("checkEmailVerified").size(), 2U) << "\"Later\" checks nothing";

  // A link sent just before the step goes leaves no timer behind.
  part<QPushButton>("confirm-email-send-again")->click();
  const ActionCall last = calls("sendVerificationEmail").back();
  delete step;
  last.succeed();
  settle();
  EXPECT_EQ(world.clock->pendingTimers(), 0);
}

TEST_F(EmailConfirmation, TheSettingsRowShowsWhileTheAddressIsUnconfirmedAndChecksQuietlyOnResume) {
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", false));
  start();
  auto* row = new SettingsEmailConfirmationRow(*container, &window);
  place(row);
  ASSERT_TRUE(spinUntil([&] { return row->isVisible(); }));
  EXPECT_EQ(part<QLabel>("email-confirmation-lead")->text(), QStringLiteral("Email not confirmed"));
  // Shown in view: one quiet check; an unconfirmed answer shows nothing.
  ASSERT_EQ(calls("checkEmailVerified").size(), 1U);
  EXPECT_TRUE(enabled("email-confirmation-send-link")) << "a quiet check is never busy";
  calls("checkEmailVerified")[0].answer(false);
  settle();
  EXPECT_FALSE(shown("email-confirmation-not-yet"));
  EXPECT_FALSE(shown("email-confirmation-error"));

  // Resumed while in view: once more, and not twice at a time.
  world.lifecycle->report(AppLifecycleState::inactive);
  world.lifecycle->report(AppLifecycleState::resumed);
  world.lifecycle->report(AppLifecycleState::resumed);
  ASSERT_EQ(calls("checkEmailVerified").size(), 2U);
  calls("checkEmailVerified")[1].fail(R::network);
  settle();
  EXPECT_FALSE(shown("email-confirmation-error")) << "a quiet check's failure is kept quiet";
  // Out of view, a resume checks nothing; back in view, it checks.
  row->hide();
  world.lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(calls("checkEmailVerified").size(), 2U);
  row->show();
  ASSERT_EQ(calls("checkEmailVerified").size(), 3U);
  calls("checkEmailVerified")[2].answer(false);

  part<QPushButton>("email-confirmation-send-link")->click();
  EXPECT_FALSE(enabled("email-confirmation-send-link"));
  EXPECT_FALSE(enabled("email-confirmation-confirmed"));
  calls("sendVerificationEmail").at(0).succeed();
  ASSERT_TRUE(spinUntil([&] { return shown("email-confirmation-body"); }));
  EXPECT_TRUE(part<QLabel>("email-confirmation-body")->text().startsWith(QStringLiteral("We sent a link to ada@example.com.")));
  part<QPushButton>("email-confirmation-send-link")->click();
  calls("sendVerificationEmail").at(1).fail(R::tooManyAttempts);
  ASSERT_TRUE(spinUntil([&] { return shown("email-confirmation-error"); }));
  EXPECT_EQ(part<QLabel>("email-confirmation-error")->text(),
            QStringLiteral("Too many tries. Wait a few minutes, then try again."));
  part<QPushButton>("email-confirmation-confirmed")->click();
  EXPECT_FALSE(shown("email-confirmation-error"));
  calls("checkEmailVerified").back().answer(false);
  ASSERT_TRUE(spinUntil([&] { return shown("email-confirmation-not-yet"); }));
  testsupport::saveScreenshot(*row, QStringLiteral("email-confirmation-row"));

  // Found confirmed: the row goes for this user before the session says so.
  part<QPushButton>("email-confirmation-confirmed")->click();
  calls("checkEmailVerified").back().answer(true);
  ASSERT_TRUE(spinUntil([&] { return !row->isVisible(); }));
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", false));
  EXPECT_FALSE(row->isVisible());

  // Another user still unconfirmed: the row is back; a quiet check that
  // finds the address confirmed hides it.
  world.auth->set(SetSession::signedIn("uid-b", "bo@example.com", false));
  ASSERT_TRUE(spinUntil([&] { return row->isVisible(); }));
  calls("checkEmailVerified").back().answer(true);
  ASSERT_TRUE(spinUntil([&] { return !row->isVisible(); }));
}

TEST_F(EmailConfirmation, TheSettingsRowStaysHiddenForAConfirmedSessionOrWithoutAccountBasics) {
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", true));
  world.basics = false;
  start();
  auto* row = new SettingsEmailConfirmationRow(*container, &window);
  place(row);
  settle();
  EXPECT_FALSE(row->isVisible());
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", false));
  settle();
  EXPECT_FALSE(row->isVisible()) << "no account basics: nothing to send a link with";
  world.auth->set(AuthSession::signedOut());
  settle();
  EXPECT_FALSE(row->isVisible());
  EXPECT_TRUE(world.actions->calls.empty());
}

}  // namespace
}  // namespace pv
