#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/session_state.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/tests/scripted_auth_service.h"
#include "cloud/auth/tests/settable_notice_source.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "core/tests/test_application.h"
#include "ui/shell/duties/account_notices.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

using testsupport::ScriptedAuthService;

AuthSession signedIn() {
  AuthSession session;
  session.uid = QStringLiteral("u1");
  session.email = QStringLiteral("ada@example.com");
  return session;
}
AuthSession refused() { return AuthSession::refusedSignOut(); }

const QDateTime kUpdated(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

TwoStepResetNotice notice(TwoStepResetNoticeState state, const QDateTime& updated = kUpdated) {
  TwoStepResetNotice made;
  made.state = state;
  made.updatedAt = twoStepResetTimeOf(updated);
  if (state == TwoStepResetNoticeState::waiting) made.notBefore = twoStepResetTimeOf(updated.addDays(7));
  made.expiresAt = twoStepResetTimeOf(QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC));
  return made;
}

class AccountNoticesTest : public ::testing::Test {
 protected:
  AccountNoticesTest()
      : container_(std::vector<Override>{
            Override::of(authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                                                  QStringLiteral("authServiceProvider"),
                                                  [auth = auth_](Ref&) -> std::shared_ptr<AuthService> { return auth; })),
            Override::of(loftdeskDateFormatProvider,
                         ComputedProvider<LoftdeskDateFormat>(QStringLiteral("loftdeskDateFormatProvider"), [](Ref&) {
                           return LoftdeskDateFormat(DateOrder::dayFirst);
                         })),
            Override::of(twoStepResetNowProvider,
                         ComputedProvider<std::shared_ptr<Clock>>(
                             QStringLiteral("twoStepResetNowProvider"),
                             [clock = clock_](Ref&) -> std::shared_ptr<Clock> { return clock; })),
            Override::of(showSignInDialogProvider,
                         ComputedProvider<ScreenAction>(QStringLiteral("showSignInDialogProvider"),
                                                        [this](Ref&) -> ScreenAction {
                                                          return [this](QWidget* over) {
                                                            ++signInDialogs_;
                                                            EXPECT_EQ(over, shell_);
                                                          };
                                                        })),
            Override::of(twoStepResetNoticeSourceProvider,
                         ComputedProvider<std::shared_ptr<TwoStepResetNoticeSource>>(
                             QStringLiteral("twoStepResetNoticeSourceProvider"),
                             [source = source_](Ref&) -> std::shared_ptr<TwoStepResetNoticeSource> { return source; })),
        }) {
    window_.resize(720, 480);
    messages_ = new SnackBarHost(&window_, clock_);
    shell_ = new QWidget(&window_);
    auto* column = new QVBoxLayout(&window_);
    column->addWidget(shell_);
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    notices_ = std::make_unique<AccountNotices>(shell_, container_);
    notices_->start();
  }

  // What the message area shows once the current frame is over.
  [[nodiscard]] QString shown() {
    QApplication::processEvents();
    return messages_->current() != nullptr ? messages_->current()->content().message : QString();
  }
  void dismiss() {
    messages_->hideCurrent();
    QApplication::processEvents();
  }
  void act() {
    ASSERT_NE(messages_->current(), nullptr);
    auto* action = messages_->current()->findChild<QToolButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton);
    QApplication::processEvents();
  }
  void setNotice(std::optional<TwoStepResetNotice> next) { source_->set(std::move(next)); }

  std::shared_ptr<ScriptedAuthService> auth_ = std::make_shared<ScriptedAuthService>();
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(QDateTime(QDate(2024, 3, 20), QTime(9, 0), Qt::UTC));
  int signInDialogs_ = 0;
  std::shared_ptr<testsupport::SettableNoticeSource> source_ = std::make_shared<testsupport::SettableNoticeSource>();
  StateContainer container_;
  QWidget window_;
  SnackBarHost* messages_ = nullptr;
  QWidget* shell_ = nullptr;
  std::unique_ptr<AccountNotices> notices_;
};

TEST_F(AccountNoticesTest, AForcedSignOutAsksOnceToSignInAgainUntilTheNextSignIn) {
  const QString signInAgain = QString::fromUtf8(kSignInAgainMessage);
  EXPECT_EQ(shown(), QString()) << "signed out from the start, by nobody";
  auth_->push(signedIn());
  EXPECT_EQ(shown(), QString());

  auth_->push(refused());
  ASSERT_EQ(shown(), signInAgain);
  const SnackBarContent& content = messages_->current()->content();
  EXPECT_EQ(content.actionLabel, QStringLiteral("Sign in"));
  EXPECT_EQ(content.duration, 12s);
  clock_->advance(30s);
  EXPECT_EQ(shown(), signInAgain) << "stays until the user acts or dismisses it";
  testsupport::saveScreenshot(window_, QStringLiteral("sign_in_again_notice"));
  dismiss();

  auth_->push(refused());
  EXPECT_EQ(shown(), QString()) << "one notice per sign-out";

  auth_->push(signedIn());
  auth_->push(AuthSession{});
  EXPECT_EQ(shown(), QString()) << "the user's own sign-out";
  auth_->push(signedIn());
  auth_->push(refused());
  ASSERT_EQ(shown(), signInAgain);
  act();
  EXPECT_EQ(signInDialogs_, 1);
  EXPECT_EQ(shown(), QString()) << "acting closes the notice";
}

TEST_F(AccountNoticesTest, TwoStepResetNoticesThatShowNothing) {
  struct Case {
    const char* name;
    bool signIn;
    TwoStepResetNotice notice;
  };
  TwoStepResetNotice expired = notice(TwoStepResetNoticeState::requested);
  expired.expiresAt = twoStepResetTimeOf(clock_->now());
  for (const Case& each : {Case{"paused", true, notice(TwoStepResetNoticeState::paused)},
                           Case{"expired", true, expired},
                           Case{"nobody signed in", false, notice(TwoStepResetNoticeState::requested)}}) {
    auth_->push(each.signIn ? signedIn() : AuthSession{});
    setNotice(each.notice);
    EXPECT_EQ(shown(), QString()) << each.name;
    EXPECT_EQ(container_.read(twoStepResetShownKeyProvider), std::nullopt) << each.name;
    setNotice(std::nullopt);
  }
}

TEST_F(AccountNoticesTest, TwoStepResetNoticeShowsOncePerUpdate) {
  const QString asked = QStringLiteral("Support was asked to turn off two-step sign-in on this account.");
  auth_->push(signedIn());
  setNotice(notice(TwoStepResetNoticeState::requested));
  ASSERT_EQ(shown(), asked);
  EXPECT_EQ(messages_->current()->content().actionLabel, QStringLiteral("Cancel the request"));
  EXPECT_EQ(container_.read(twoStepResetShownKeyProvider),
            QStringLiteral("requested|%1").arg(kUpdated.toMSecsSinceEpoch() * 1000));
  clock_->advance(30s);
  EXPECT_EQ(shown(), asked) << "stays until the user acts or dismisses it";
  act();
  EXPECT_EQ(shown(), QString());
  // The action asks to confirm the cancellation; keeping the request sends nothing.
  QPointer<QDialog> confirm;
  ASSERT_TRUE(testsupport::spinUntil([&] {
    confirm = window_.findChild<QDialog*>(QStringLiteral("two-step-reset-cancel-dialog"));
    return confirm && confirm->isVisible();
  }));
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("two-step-reset-keep")), Qt::LeftButton);
  ASSERT_TRUE(testsupport::spinUntil([&] { return confirm.isNull() || !confirm->isVisible(); }));
  EXPECT_EQ(source_->refreshes, 0);

  setNotice(std::nullopt);
  setNotice(notice(TwoStepResetNoticeState::requested));
  EXPECT_EQ(shown(), QString()) << "the same notice again";
  // A rebuilt shell shares the shown key.
  notices_ = std::make_unique<AccountNotices>(shell_, container_);
  notices_->start();
  EXPECT_EQ(shown(), QString());

  setNotice(notice(TwoStepResetNoticeState::waiting, kUpdated.addSecs(3600)));
  EXPECT_EQ(shown(), asked) << "a newer update";
  dismiss();

  setNotice(notice(TwoStepResetNoticeState::done, kUpdated.addDays(2)));
  EXPECT_EQ(shown(), QStringLiteral("Two-step sign-in was turned off by Pennyvane support on 7 Mar 2024. Turn it on "
                                    "again in Settings ▸ Account, and add a backup authenticator."));
  EXPECT_EQ(messages_->current()->content().actionLabel, std::nullopt);
  testsupport::saveScreenshot(window_, QStringLiteral("two_step_reset_done_notice"));
  clock_->advance(12s);
  EXPECT_EQ(shown(), QString()) << "closes after 12 s";
}

}  // namespace
}  // namespace pv
