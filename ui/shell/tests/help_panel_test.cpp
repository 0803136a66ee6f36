#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/state/state_container.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/help/help_button.h"
#include "ui/shell/help/help_sheet.h"
#include "ui/shell/help/spotlight_tour.h"
#include "ui/shell/tests/top_bar_fixture.h"
#include "ui/shell/topbar/reduce_motion.h"

namespace pv {
namespace {

class HelpPanelTest : public ::testing::Test {
 protected:
  QWidget& window(int width = 900) {
    if (!window_) {
      window_ = std::make_unique<QWidget>();
      window_->resize(width, 600);
      window_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    return *window_;
  }
  HelpSheet* sheet() {
    HelpSheet* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      found = window().findChild<HelpSheet*>(QStringLiteral("HelpSheet"));
      return found != nullptr && found->isVisible();
    }));
    return found;
  }
  QStringList texts(QWidget* in) {
    QStringList all;
    for (QLabel* label : in->findChildren<QLabel*>()) {
      if (!label->text().isEmpty() && label->objectName().startsWith(QStringLiteral("help"))) all << label->text();
    }
    return all;
  }

  testsupport::TopBarWorld world_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(HelpPanelTest, TheHelpButtonOpensThePagesHelpBesideTheWindowsRightEdge) {
  HelpButton button(world_.container(), 20, &window());
  button.setTopic(QStringLiteral("accounts"), QStringLiteral("Accounts"));
  button.show();
  EXPECT_EQ(button.toolTip(), QStringLiteral("Help: Accounts"));
  EXPECT_EQ(button.iconSize(), QSize(20, 20));
  QTest::mouseClick(&button, Qt::LeftButton);
  HelpSheet* shown = sheet();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("helpPanelTitle"))->text(), QStringLiteral("Accounts"));
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("helpHeading1"))->text(), QStringLiteral("Accounts"));
  EXPECT_FALSE(shown->findChildren<QWidget*>(QStringLiteral("helpBullet")).isEmpty());

  QPropertyAnimation* slide = shown->slide();
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->duration(), 220);
  EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::OutCubic);
  EXPECT_TRUE(QTest::qWaitFor([&] { return slide->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(shown->page()->geometry(), QRect(900 - 380, 0, 380, 600));
  testsupport::saveScreenshot(*shown, QStringLiteral("help_panel"));

  auto* close = shown->findChild<QToolButton*>(QStringLiteral("closeHelpButton"));
  EXPECT_EQ(close->toolTip(), QStringLiteral("Close help"));
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window().findChild<HelpSheet*>(QStringLiteral("HelpSheet")) == nullptr; }));
}

TEST_F(HelpPanelTest, AMissingHelpFileGivesTheComingSoonTextUnderThePageTitle) {
  const QFuture<void> closed = openHelp(&window(), world_.container(), QStringLiteral("nowhere"), QStringLiteral("Vault"));
  HelpSheet* shown = sheet();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(texts(shown), (QStringList{"Vault", "Vault", "Help for this screen is coming soon."}));
  EXPECT_FALSE(closed.isFinished());
  shown->dismiss();
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isFinished(); }));
}

TEST_F(HelpPanelTest, HelpForAPageNoLongerShownDoesNotOpen) {
  auto* page = new QWidget(&window());
  page->hide();
  const QFuture<void> done = openHelp(page, world_.container(), QStringLiteral("accounts"), QStringLiteral("Accounts"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }));
  EXPECT_EQ(window().findChild<HelpSheet*>(QStringLiteral("HelpSheet")), nullptr);
}

TEST_F(HelpPanelTest, ANarrowWindowShowsThePanelAcrossItsWidthAndReducedMotionDoesNotSlide) {
  world_.container().controller(reduceMotionProvider).set(true);
  EXPECT_EQ(world_.prefs_->values.at(QStringLiteral("reduce_motion")), true);
  (void)showHelpSheet(&window(500), world_.container(), QStringLiteral("# Tags\n\nA **bold** word."),
                      QStringLiteral("Tags"));
  HelpSheet* shown = sheet();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->slide(), nullptr);
  EXPECT_EQ(shown->page()->geometry(), QRect(0, 0, 500, 600));
  window().resize(800, 500);
  EXPECT_EQ(shown->page()->geometry(), QRect(800 - 380, 0, 380, 500)) << "the panel follows the window";
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("helpParagraph"))->text(),
            QStringLiteral("A <span style=\"font-weight:700\">bold</span> word."));
  testsupport::saveScreenshot(*shown, QStringLiteral("help_panel_narrow"));
  shown->dismiss();
}

TEST_F(HelpPanelTest, TheLayerDimsTheWindowsOwnDrawingWithoutATranslucentWindow) {
  QWidget& shown = window();
  shown.setAutoFillBackground(true);
  QPalette white = shown.palette();
  white.setColor(QPalette::Window, Qt::white);
  shown.setPalette(white);
  world_.container().controller(reduceMotionProvider).set(true);
  const QFuture<void> closed = showHelpSheet(&shown, world_.container(), QStringLiteral("# Home"), QStringLiteral("Home"));
  HelpSheet* layer = sheet();
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->isWindow()) << "a child of the window, painted with it";
  EXPECT_EQ(layer->parentWidget(), &shown);
  EXPECT_EQ(layer->geometry(), shown.rect());
  // Beside the panel the white page shows through, darkened, never black.
  const QColor beside = shown.grab().toImage().pixelColor(100, 300);
  EXPECT_GT(beside.red(), 140) << beside.name().toStdString();
  EXPECT_LT(beside.red(), 210) << beside.name().toStdString();
  testsupport::saveScreenshot(shown, QStringLiteral("help_panel_over_window"));

  // Escape closes it and gives the focus back.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isFinished(); }));
}

TEST_F(HelpPanelTest, AClickBesideThePanelClosesIt) {
  (void)showHelpSheet(&window(), world_.container(), QStringLiteral("# Home"), QStringLiteral("Home"));
  HelpSheet* shown = sheet();
  ASSERT_NE(shown, nullptr);
  QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(100, 300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window().findChild<HelpSheet*>(QStringLiteral("HelpSheet")) == nullptr; }));
}

TEST_F(HelpPanelTest, TheTourStepsThroughFiveStepsAndClosesOnDoneOrSkip) {
  const QFuture<void> closed = showSpotlightTour(&window());
  SpotlightTourDialog* tour = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    tour = window().findChild<SpotlightTourDialog*>();
    return tour != nullptr && tour->isVisible();
  }));
  EXPECT_TRUE(tour->isModal());
  auto* title = tour->findChild<QLabel*>(QStringLiteral("tourTitle"));
  auto* body = tour->findChild<QLabel*>(QStringLiteral("tourBody"));
  auto* back = tour->findChild<QPushButton*>(QStringLiteral("tourBackButton"));
  auto* next = tour->findChild<QPushButton*>(QStringLiteral("tourNextButton"));
  EXPECT_EQ(title->text(), QStringLiteral("1 of 5 — The register"));
  EXPECT_EQ(body->width(), 380);
  EXPECT_FALSE(back->isVisible());
  EXPECT_EQ(next->text(), QStringLiteral("Next"));
  testsupport::saveScreenshot(*tour, QStringLiteral("spotlight_tour_first"));

  const char* const titles[] = {"2 of 5 — Reports", "3 of 5 — Scheduled transactions", "4 of 5 — Quick search",
                                "5 of 5 — Backups"};
  for (const char* expected : titles) {
    next->click();
    EXPECT_EQ(title->text(), QString::fromUtf8(expected));
    EXPECT_TRUE(back->isVisible());
  }
  EXPECT_EQ(next->text(), QStringLiteral("Done"));
  EXPECT_EQ(body->text(), tourSteps()[4].body);
  back->click();
  EXPECT_EQ(title->text(), QStringLiteral("4 of 5 — Quick search"));
  next->click();
  EXPECT_FALSE(closed.isFinished());
  next->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isFinished(); }));

  const QFuture<void> skipped = showSpotlightTour(&window());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    tour = window().findChild<SpotlightTourDialog*>();
    return tour != nullptr && tour->isVisible();
  }));
  tour->findChild<QPushButton*>(QStringLiteral("tourSkipButton"))->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return skipped.isFinished(); }));
}

}  // namespace
}  // namespace pv
