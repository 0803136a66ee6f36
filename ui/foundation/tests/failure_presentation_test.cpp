#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "core/testing/fake_clock.h"
#include "screenshots.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

QString shownText(const SnackBarHost& host) {
  const SnackBar* bar = host.current();
  return bar == nullptr ? QString() : bar->findChild<QLabel*>(QStringLiteral("snackBarMessage"))->text();
}

class FailureBars : public ::testing::Test {
 protected:
  FailureBars() { window.resize(400, 300); }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  QWidget window;
  SnackBarHost* host = new SnackBarHost(&window, clock);
};

TEST_F(FailureBars, OneTextAtATimeUntilClosedAndTheyStayPastTheirTime) {
  const QString failed = QStringLiteral("Couldn't delete this transaction. Nothing was changed.");
  const std::optional<SnackBarController> first = showFailureSnackBarOnce(*host, failed);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(showFailureSnackBarOnce(*host, failed).has_value()) << "already pending";
  const std::optional<SnackBarController> other = showFailureSnackBarOnce(*host, QStringLiteral("Other"));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(shownText(*host), failed);
  testsupport::saveScreenshot(window, QStringLiteral("failure_snack_bar"));

  clock->advance(10s);
  EXPECT_TRUE(isShowingFailureSnackBar(*host, failed)) << "persistent";
  hideCurrentSnackBarUnlessFailure(*host);
  EXPECT_TRUE(isShowingFailureSnackBar(*host));

  host->current()->findChild<QToolButton*>(QStringLiteral("snackBarClose"))->click();
  EXPECT_TRUE(first->closed.isFinished());
  EXPECT_EQ(shownText(*host), QStringLiteral("Other")) << "the next one follows";
  EXPECT_TRUE(showFailureSnackBarOnce(*host, failed).has_value()) << "closed: shown again";
  hideFailureSnackBar(*host, QStringLiteral("Oth"));
  EXPECT_EQ(shownText(*host), QStringLiteral("Other")) << "only the exact text";
  hideFailureSnackBar(*host, QStringLiteral("Other"));
  EXPECT_TRUE(other->closed.isFinished());
  EXPECT_EQ(shownText(*host), failed);
}

TEST_F(FailureBars, APlainConfirmationTimesOutAndGivesWayToNothingUnread) {
  const SnackBarController saved = host->show({.message = QStringLiteral("Saved to report.csv")});
  EXPECT_FALSE(isShowingFailureSnackBar(*host));
  clock->advance(4s);
  EXPECT_TRUE(saved.closed.isFinished());
  EXPECT_EQ(host->current(), nullptr);

  const SnackBarController again = host->show({.message = QStringLiteral("Saved")});
  hideCurrentSnackBarUnlessFailure(*host);
  EXPECT_TRUE(again.closed.isFinished());
}

TEST_F(FailureBars, LeavingThePageEndsItsNoticesShownOrQueuedAndKeepsTheApplicationsOwn) {
  const std::optional<SnackBarController> failed = showFailureSnackBarOnce(*host, QStringLiteral("Couldn't save."));
  ASSERT_TRUE(failed.has_value());
  const SnackBarController queued = host->show({.message = QStringLiteral("Saved")});
  const SnackBarController menu = host->show({.message = QStringLiteral("Couldn't open this document."),
                                              .showCloseIcon = true, .persistent = true, .outlivesPage = true});
  host->endPageNotices();
  EXPECT_TRUE(failed->closed.isFinished());
  EXPECT_TRUE(queued.closed.isFinished());
  EXPECT_EQ(shownText(*host), QStringLiteral("Couldn't open this document.")) << "the application's notice stays";
  EXPECT_TRUE(showFailureSnackBarOnce(*host, QStringLiteral("Couldn't save.")).has_value()) << "no longer pending";
  host->endPageNotices();
  EXPECT_FALSE(menu.closed.isFinished());
  EXPECT_EQ(shownText(*host), QStringLiteral("Couldn't open this document."));
}

TEST(InlineMessages, AnEmptyMessageTakesNoSpaceAndAConfirmationClears) {
  auto clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* failure = new InlineFailure;
  auto* confirmation = new InlineConfirmation(clock);
  layout->addWidget(failure);
  layout->addWidget(confirmation);
  form.show();
  EXPECT_FALSE(failure->isVisible());
  failure->setMessage(QStringLiteral("Enter a name."));
  EXPECT_TRUE(failure->isVisible());
  EXPECT_EQ(failure->foregroundRole(), QPalette::BrightText);
  failure->setMessage(QString());
  EXPECT_FALSE(failure->isVisible());

  confirmation->setMessage(QStringLiteral("Saved."));
  EXPECT_TRUE(confirmation->isVisible());
  clock->advance(3s);
  confirmation->setMessage(QStringLiteral("Saved."));  // the same text: the countdown goes on
  clock->advance(1s);
  EXPECT_FALSE(confirmation->isVisible());
  confirmation->setMessage(QStringLiteral("Saved."));
  EXPECT_FALSE(confirmation->isVisible()) << "cleared stays cleared";
  confirmation->setMessage(QStringLiteral("Saved again."));
  clock->advance(3s);
  EXPECT_TRUE(confirmation->isVisible());
  clock->advance(1s);
  EXPECT_FALSE(confirmation->isVisible());
}

TEST(FriendlyErrors, ShowOnlyTheActionsGivenAndNeverTheErrorsText) {
  int quits = 0;
  FriendlyErrorView full({.title = QStringLiteral("Pennyvane could not start"), .onQuit = [&] { ++quits; }});
  EXPECT_NE(full.findChild<QPushButton*>(QStringLiteral("friendlyErrorQuit")), nullptr);
  EXPECT_EQ(full.findChild<QPushButton*>(QStringLiteral("friendlyErrorRetry")), nullptr);
  full.findChild<QPushButton*>(QStringLiteral("friendlyErrorQuit"))->click();
  EXPECT_EQ(quits, 1);
  full.resize(360, 220);
  testsupport::saveScreenshot(full, QStringLiteral("friendly_error_full"));

  std::exception_ptr reported;
  QWidget panel;
  QWidget* built = buildOrFriendlyError([]() -> QWidget* { throw std::runtime_error("secret detail"); },
                                        [&](std::exception_ptr error) { reported = error; }, &panel);
  ASSERT_NE(reported, nullptr);
  EXPECT_EQ(built->objectName(), QStringLiteral("friendlyErrorView"));
  EXPECT_EQ(built->findChild<QLabel*>(QStringLiteral("friendlyErrorTitle"))->text(), QStringLiteral("Something went wrong"));
  EXPECT_EQ(built->findChild<QLabel*>(QStringLiteral("friendlyErrorMessage"))->text(),
            QStringLiteral("This part of the screen failed to load."));
  EXPECT_TRUE(built->findChildren<QPushButton*>().isEmpty());
  for (const QLabel* label : built->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(QStringLiteral("secret")));
}

}  // namespace
}  // namespace pv
