#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/preferences/date_format_preference.h"
#include "app/state/state_container.h"
#include "cloud/auth/tests/settable_notice_source.h"
#include "cloud/auth/two_step_reset_cancel.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "core/tests/test_application.h"
#include "ui/cloud/account/two_step_reset_banner.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using S = TwoStepResetNoticeState;
using testsupport::spinUntil;

const QString kLead = u"Support was asked to turn off two-step sign-in on this account."_s;
constexpr const char* kCancelPath = "/account/two-step-reset/cancel";

class TwoStepResetBanner : public ::testing::Test {
 protected:
  TwoStepResetBanner() {
    window.resize(720, 360);
    messages = new SnackBarHost(&window, world.clock);
    auto* column = new QVBoxLayout(&window);
    column_ = column;
    column->addStretch(1);
    AuthSession ada;
    ada.uid = u"u1"_s;
    ada.email = u"ada@example.com"_s;
    world.auth->set(ada);
  }

  void start() {
    std::vector<Override> overrides = world.overrides();
    const auto clock = std::shared_ptr<Clock>(world.clock);
    overrides.push_back(Override::of(twoStepResetNoticeSourceProvider,
                                     ComputedProvider<std::shared_ptr<TwoStepResetNoticeSource>>(
                                         u"twoStepResetNoticeSourceProvider"_s,
                                         [source = source](Ref&) -> std::shared_ptr<TwoStepResetNoticeSource> {
                                           return source;
                                         })));
    overrides.push_back(Override::of(
        twoStepResetNowProvider,
        ComputedProvider<std::shared_ptr<Clock>>(u"twoStepResetNowProvider"_s, [clock](Ref&) { return clock; })));
    overrides.push_back(Override::of(loftdeskDateFormatProvider,
                                     ComputedProvider<LoftdeskDateFormat>(u"loftdeskDateFormatProvider"_s, [](Ref&) {
                                       return LoftdeskDateFormat(DateOrder::monthFirst);
                                     })));
    const QUrl base = functions.url("/");
    auto auth = world.auth;
    auto network = network_;
    overrides.push_back(Override::of(
        twoStepResetCancelClientProvider,
        ComputedProvider<std::shared_ptr<TwoStepResetCancelClient>>(
            u"twoStepResetCancelClientProvider"_s, [base, auth, clock, network](Ref&) {
              return std::make_shared<TwoStepResetCancelClient>(
                  base, [auth] { return auth->forceFreshIdToken(); }, clock, network);
            })));
    overrides.push_back(Override::of(
        showSignInDialogProvider, ComputedProvider<ScreenAction>(u"showSignInDialogProvider"_s, [this](Ref&) {
          return ScreenAction([this](QWidget*) { ++signInDialogs; });
        })));
    const bool loopback = devLoopback;
    overrides.push_back(Override::of(
        twoStepResetCancelIsDevLoopbackProvider,
        ComputedProvider<bool>(u"twoStepResetCancelIsDevLoopbackProvider"_s, [loopback](Ref&) { return loopback; })));
    container = std::make_unique<StateContainer>(std::move(overrides));
    banner = new TwoStepResetNoticeBanner(*container, &window);
    column_->insertWidget(0, banner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  [[nodiscard]] static TwoStepResetNotice notice(S state) {
    TwoStepResetNotice made;
    made.state = state;
    made.updatedAt = twoStepResetTimeOf(QDateTime(QDate(2026, 2, 20), QTime(12, 0)));
    if (state == S::waiting) made.notBefore = twoStepResetTimeOf(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
    return made;
  }
  [[nodiscard]] QString text() const {
    return banner->findChild<QLabel*>(u"two-step-reset-notice-text"_s)->text();
  }
  [[nodiscard]] QPushButton* cancelButton() const {
    return banner->findChild<QPushButton*>(u"two-step-reset-cancel-button"_s);
  }
  [[nodiscard]] bool cancelShown() const { return cancelButton()->isVisible(); }
  // Clicks "Cancel the request" and waits for the confirmation.
  [[nodiscard]] QPointer<QDialog> askToCancel() {
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    QPointer<QDialog> dialog;
    spinUntil([&] {
      dialog = window.findChild<QDialog*>(u"two-step-reset-cancel-dialog"_s);
      return dialog && dialog->isVisible();
    });
    return dialog;
  }
  [[nodiscard]] bool gone(const QPointer<QDialog>& dialog) {
    return testsupport::deletedSoon(dialog);
  }
  [[nodiscard]] QString message() const {
    return messages->current() != nullptr ? messages->current()->content().message : QString();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::SignInWorld world;
  std::shared_ptr<testsupport::SettableNoticeSource> source = std::make_shared<testsupport::SettableNoticeSource>();
  testing::FakeCloudFunctions functions;
  std::shared_ptr<QNetworkAccessManager> network_ = std::make_shared<QNetworkAccessManager>();
  bool devLoopback = false;
  int signInDialogs = 0;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QVBoxLayout* column_ = nullptr;
  SnackBarHost* messages = nullptr;
  TwoStepResetNoticeBanner* banner = nullptr;
};

TEST_F(TwoStepResetBanner, ShowsEachStateInItsWords) {
  start();
  EXPECT_FALSE(banner->isVisible()) << "no notice";

  TwoStepResetNotice resumed = notice(S::requested);
  resumed.resumed = true;
  source->set(resumed);
  ASSERT_TRUE(banner->isVisible());
  EXPECT_EQ(text(), u"<b>"_s + kLead +
                        u"</b> It can happen 7 days after the e-mail we sent is confirmed. Support resumed the request "
                        "after a Cancel, and signed every device out. Wasn't you?"_s);
  EXPECT_TRUE(cancelShown());
  testsupport::saveScreenshot(window, u"two_step_reset_banner_requested"_s);

  source->set(notice(S::waiting));
  EXPECT_EQ(text(), u"<b>"_s + kLead + u"</b> It can happen after Mar 4, 2026. Wasn't you?"_s)
      << "the date in local time, in the user's order";
  EXPECT_TRUE(cancelShown());
  testsupport::saveScreenshot(window, u"two_step_reset_banner_waiting"_s);

  source->set(notice(S::paused));
  EXPECT_EQ(text(), QString::fromUtf8(kTwoStepResetPausedBody));
  EXPECT_FALSE(cancelShown());
  testsupport::saveScreenshot(window, u"two_step_reset_banner_paused"_s);

  source->set(notice(S::done));
  EXPECT_EQ(text(), u"Two-step sign-in was turned off by Pennyvane support on Feb 20, 2026. Turn it on again in "
                    "Settings \u25B8 Account, and add a backup authenticator."_s);
  EXPECT_FALSE(cancelShown());
  testsupport::saveScreenshot(window, u"two_step_reset_banner_done"_s);

  world.auth->set(AuthSession{});
  EXPECT_FALSE(banner->isVisible()) << "signed out, the cached notice is not shown";
}

TEST_F(TwoStepResetBanner, HidesJustAfterItsExpiry) {
  start();
  TwoStepResetNotice expiring = notice(S::requested);
  expiring.expiresAt = twoStepResetTimeOf(world.clock->now());
  source->set(expiring);
  EXPECT_FALSE(banner->isVisible()) << "expiring now is expired";

  expiring.expiresAt = twoStepResetTimeOf(world.clock->now().addSecs(10));
  source->set(expiring);
  ASSERT_TRUE(banner->isVisible());
  world.clock->advance(10s);
  EXPECT_TRUE(banner->isVisible()) << "the timer is set 1 ms past the expiry";
  world.clock->advance(1ms);
  EXPECT_FALSE(banner->isVisible());

  source->set(notice(S::paused));
  world.clock->advance(std::chrono::hours(24 * 365));
  EXPECT_TRUE(banner->isVisible()) << "without an expiry it stays";
}

TEST_F(TwoStepResetBanner, CancellingAsksFirstAndTellsTheOutcome) {
  start();
  source->set(notice(S::requested));
  functions.script(kCancelPath, {{200, R"({"result":"paused"})"}});

  QPointer<QDialog> dialog = askToCancel();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(kTwoStepResetConfirmTitle));
  testsupport::saveScreenshot(*dialog, u"two_step_reset_cancel_confirmation"_s);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"two-step-reset-keep"_s), Qt::LeftButton);
  ASSERT_TRUE(gone(dialog));
  dialog = askToCancel();
  ASSERT_TRUE(dialog);
  dialog->reject();  // dismissed
  ASSERT_TRUE(gone(dialog));
  EXPECT_TRUE(functions.calls(kCancelPath).empty()) << "nothing is sent without a yes";

  dialog = askToCancel();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"two-step-reset-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !message().isEmpty(); }));
  EXPECT_EQ(message(), QString::fromUtf8(kTwoStepResetPausedBody));
  EXPECT_EQ(messages->current()->content().actionLabel, std::nullopt);
  EXPECT_EQ(messages->current()->content().duration, 12s);
  ASSERT_EQ(functions.calls(kCancelPath).size(), 1U);
  EXPECT_EQ(functions.calls(kCancelPath)[0].header("authorization"), "Bearer u1");
  EXPECT_EQ(source->refreshes, 1) << "the notice is read again";
  testsupport::saveScreenshot(window, u"two_step_reset_cancelled_message"_s);

  // A refused token asks to sign in again, over the banner, until acted on.
  functions.script(kCancelPath, {{401, "{}"}});
  dialog = askToCancel();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"two-step-reset-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return message() == u"Sign in again to cancel the request."_s; }));
  const SnackBarContent& content = messages->current()->content();
  EXPECT_EQ(content.actionLabel, u"Sign in"_s);
  EXPECT_TRUE(content.persistent);
  auto* action = messages->current()->findChild<QToolButton*>(u"snackBarAction"_s);
  ASSERT_NE(action, nullptr);
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(signInDialogs, 1);

  functions.script(kCancelPath, {{429, "{}"}});
  dialog = askToCancel();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"two-step-reset-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return message() == u"Too many tries. Wait a few minutes, then try again."_s; }));
}

TEST_F(TwoStepResetBanner, TowardsADevelopmentBackEndItPointsToSupport) {
  devLoopback = true;
  start();
  source->set(notice(S::waiting));
  QPointer<QDialog> dialog = askToCancel();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"two-step-reset-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !message().isEmpty(); }));
  EXPECT_EQ(message(), u"To cancel, contact support: "_s + twoStepResetSupportSiteUrl());
  EXPECT_TRUE(functions.calls(kCancelPath).empty());
  EXPECT_EQ(source->refreshes, 0);
}

TEST(TwoStepResetCancelMessages, EveryOutcomeHasItsMessage) {
  using O = TwoStepResetCancelOutcome;
  EXPECT_EQ(twoStepResetCancelMessage(O::none), u"There's no open request to cancel."_s);
  EXPECT_EQ(twoStepResetCancelMessage(O::tooLate), u"Too late to cancel: support is turning it off now."_s);
  EXPECT_EQ(twoStepResetCancelMessage(O::network),
            u"Could not reach the sign-in server \u2014 check your connection and try again."_s);
  EXPECT_EQ(twoStepResetCancelMessage(O::failed), u"Something went wrong \u2014 it's not you. Try again in a moment."_s);
}

}  // namespace
}  // namespace pv
