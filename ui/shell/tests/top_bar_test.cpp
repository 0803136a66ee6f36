#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "database/access/money/investments.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "database/tables/portfolios_table.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "app/state/stream_value.h"
#include "app/tests/event_loop.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/help/help_button.h"
#include "ui/shell/tests/top_bar_fixture.h"
#include "ui/shell/topbar/portfolio_switcher.h"
#include "ui/shell/topbar/top_bar.h"
#include "ui/shell/topbar/top_bar_chips.h"

namespace pv {
namespace {

class TopBarTest : public ::testing::Test {
 protected:
  TopBarTest() { world_.openDocument(QStringLiteral("/home/me/Household.pvdb"), QStringLiteral("Household")); }

  TopBar& bar(int width = 900, bool compact = false) {
    if (!bar_) {
      bar_ = std::make_unique<TopBar>(world_.container(), [this] { ++searches_; }, nullptr);
      bar_->setCompact(compact);
      bar_->setSection(QStringLiteral("Accounts"), QStringLiteral("accounts"));
      bar_->resize(width, bar_->sizeHint().height());
      bar_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(bar_.get()));
    }
    return *bar_;
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    W* found = bar().findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  std::vector<Portfolio> portfolios() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return world_.container().read(portfoliosStreamProvider).hasData(); }));
    return world_.container().read(portfoliosStreamProvider).value();
  }
  qint64 addPortfolioNamed(const char* name) { return addPortfolio(world_.db(), QString::fromUtf8(name)).result(); }
  qint64 active() { return world_.container().read(activePortfolioProvider); }
  // Settles the portfolio stream after a write.
  void waitForPortfolios(std::size_t count) {
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const auto value = world_.container().read(portfoliosStreamProvider);
      return value.hasData() && value.value().size() == count;
    }));
    QApplication::processEvents();
  }
  NewPortfolioDialog* openDialog() {
    NewPortfolioDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      dialog = bar().window()->findChild<NewPortfolioDialog*>();
      return dialog != nullptr && dialog->isVisible();
    }));
    return dialog;
  }

  testsupport::TopBarWorld world_;
  int searches_ = 0;
  std::unique_ptr<TopBar> bar_;
};

TEST_F(TopBarTest, TheDocumentChipNamesTheDocumentAndItsPath) {
  EXPECT_EQ(find<QLabel>(QStringLiteral("documentChipName"))->text(), QStringLiteral("Household"));
  EXPECT_EQ(find(QStringLiteral("documentChip"))->toolTip(), QStringLiteral("/home/me/Household.pvdb"));
  world_.openDocument(QString(), QStringLiteral("Pennyvane Loftdesk"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("documentChipName"))->text(), QStringLiteral("Pennyvane Loftdesk"));
  EXPECT_EQ(find(QStringLiteral("documentChip"))->toolTip(), QStringLiteral("The default document"));
  EXPECT_TRUE(find(QStringLiteral("documentChip"))->isVisible());
  world_.container().controller(documentManagerProvider).setSession({});
  EXPECT_FALSE(find(QStringLiteral("documentChip"))->isVisible()) << "no session yet";
}

TEST_F(TopBarTest, TheBackupChipShowsTheNewestBackupOnlyWhenThereIsOne) {
  auto* chip = find(QStringLiteral("backupChip"));
  EXPECT_FALSE(chip->isVisible()) << "no list loaded";
  world_.container().set(testsupport::shownBackups, std::optional<std::vector<BackupEntry>>(std::vector<BackupEntry>{}));
  QApplication::processEvents();
  EXPECT_FALSE(chip->isVisible()) << "an empty list";

  const QDateTime now = world_.clock_->now().toLocalTime();
  world_.container().set(testsupport::shownBackups,
                         std::optional<std::vector<BackupEntry>>(std::vector<BackupEntry>{
                             {QStringLiteral("/b/new.pvdb"), now.addSecs(-2 * 3600 - 5), QStringLiteral("daily"), 1},
                             {QStringLiteral("/b/old.pvdb"), now.addDays(-9), QStringLiteral("daily"), 1}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return chip->isVisible(); }));
  EXPECT_EQ(find<QLabel>(QStringLiteral("backupChipText"))->text(), QStringLiteral("Backup 2h ago"));
  EXPECT_EQ(chip->toolTip(), QStringLiteral("Most recent local backup"));
  testsupport::saveScreenshot(bar(), QStringLiteral("top_bar_wide"));

  world_.container().set(testsupport::backupsFail, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chip->isVisible(); })) << "an unreadable list shows nothing";
}

TEST_F(TopBarTest, OnePortfolioIsALabelWithAnAddButtonAndMoreArePillWithAMenu) {
  ASSERT_EQ(portfolios().size(), 1u);
  bar();
  QApplication::processEvents();
  EXPECT_TRUE(find(QStringLiteral("portfolioSwitcher"))->isVisible());
  EXPECT_EQ(find<QLabel>(QStringLiteral("portfolioLabel"))->text(), QStringLiteral("Portfolio: Main"));
  EXPECT_TRUE(find(QStringLiteral("newPortfolioButton"))->isVisible());
  EXPECT_EQ(find(QStringLiteral("newPortfolioButton"))->toolTip(), QStringLiteral("New portfolio"));
  EXPECT_FALSE(find(QStringLiteral("portfolio-switcher"))->isVisible());

  const qint64 savings = addPortfolioNamed("Savings & Loans");
  waitForPortfolios(2);
  auto* pill = find<QToolButton>(QStringLiteral("portfolio-switcher"));
  EXPECT_TRUE(pill->isVisible());
  EXPECT_FALSE(find(QStringLiteral("newPortfolioButton"))->isVisible());
  EXPECT_EQ(pill->toolTip(), QStringLiteral("Switch portfolio"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("portfolioSwitcherName"))->text(), QStringLiteral("Main"));

  auto* menu = find<QMenu>(QStringLiteral("portfolioMenu"));
  EXPECT_EQ(pill->menu(), menu);
  menu->popup(pill->mapToGlobal(QPoint(0, pill->height())));
  QStringList items;
  QStringList checked;
  for (QAction* action : menu->actions()) {
    // As the menu draws them: the ampersand in the name is a letter.
    items << (action->isSeparator() ? QStringLiteral("—") : testsupport::drawnText(*menu, *action));
    EXPECT_FALSE(testsupport::grabsMnemonic(action->text())) << action->text().toStdString();
    if (action->data().toBool()) checked << action->text();
  }
  EXPECT_EQ(items, (QStringList{"Main", "Savings & Loans", "—", "New portfolio…"}));
  EXPECT_EQ(checked, QStringList{"Main"});
  testsupport::saveScreenshot(*menu, QStringLiteral("top_bar_portfolio_menu"));

  menu->findChild<QAction*>(QStringLiteral("portfolioItem_%1").arg(savings))->trigger();
  menu->hide();
  EXPECT_EQ(active(), savings);
  EXPECT_EQ(find<QLabel>(QStringLiteral("portfolioSwitcherName"))->text(), QStringLiteral("Savings & Loans"));
}

TEST_F(TopBarTest, AnActiveIdOutsideTheListShowsTheFirstAndChecksNothing) {
  addPortfolioNamed("Savings");
  waitForPortfolios(2);
  world_.container().controller(activePortfolioProvider).set(999);
  bar();
  EXPECT_EQ(find<QLabel>(QStringLiteral("portfolioSwitcherName"))->text(), QStringLiteral("Main"));
  auto* menu = find<QMenu>(QStringLiteral("portfolioMenu"));
  menu->popup(QPoint(0, 0));
  for (QAction* action : menu->actions()) EXPECT_FALSE(action->data().toBool()) << action->text().toStdString();
  menu->hide();
}

TEST_F(TopBarTest, ANewPortfolioIsStoredTrimmedAndMadeActive) {
  ASSERT_EQ(portfolios().size(), 1u);
  QTest::mouseClick(find(QStringLiteral("newPortfolioButton")), Qt::LeftButton);
  NewPortfolioDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New portfolio"));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("portfolioNameField"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
  QTest::keyClicks(field, QStringLiteral("  Retirement  "));
  testsupport::saveScreenshot(*dialog, QStringLiteral("new_portfolio_dialog"));
  QTest::keyClick(field, Qt::Key_Return);
  waitForPortfolios(2);
  const std::vector<Portfolio> list = portfolios();
  EXPECT_EQ(list.back().name, QStringLiteral("Retirement"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return active() == list.back().id; }));
  EXPECT_EQ(find<QLabel>(QStringLiteral("portfolioSwitcherName"))->text(), QStringLiteral("Retirement"));
}

TEST_F(TopBarTest, ABlankOrCancelledNameCreatesNothing) {
  ASSERT_EQ(portfolios().size(), 1u);
  const qint64 before = active();
  const struct {
    const char* typed;
    const char* button;
  } cases[] = {{"   ", "createButton"}, {"", "createButton"}, {"Kept out", "cancelButton"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.button);
    QTest::mouseClick(find(QStringLiteral("newPortfolioButton")), Qt::LeftButton);
    NewPortfolioDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("portfolioNameField")), QString::fromUtf8(c.typed));
    dialog->findChild<QPushButton*>(QString::fromUtf8(c.button))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar().window()->findChild<NewPortfolioDialog*>() == nullptr; }));
  }
  testsupport::settle();
  EXPECT_EQ(portfolios().size(), 1u);
  EXPECT_EQ(active(), before);
}

TEST_F(TopBarTest, TheMenusNewPortfolioItemStartsTheFlow) {
  addPortfolioNamed("Savings");
  waitForPortfolios(2);
  auto* menu = find<QMenu>(QStringLiteral("portfolioMenu"));
  menu->popup(QPoint(0, 0));
  menu->findChild<QAction*>(QStringLiteral("newPortfolioItem"))->trigger();
  menu->hide();
  EXPECT_NE(openDialog(), nullptr);
}

TEST_F(TopBarTest, TheButtonsSearchHelpToggleTheThemeAndOpenAbout) {
  auto* search = find<QToolButton>(QStringLiteral("searchButton"));
  EXPECT_EQ(search->toolTip(), QStringLiteral("Search (⌘K)"));
  QTest::mouseClick(search, Qt::LeftButton);
  EXPECT_EQ(searches_, 1);
  EXPECT_EQ(find(QStringLiteral("helpButton"))->toolTip(), QStringLiteral("Help: Accounts"));
  bar().setSection(QStringLiteral("Payees"), QStringLiteral("payees"));
  EXPECT_EQ(find(QStringLiteral("helpButton"))->accessibleName(), QStringLiteral("Help: Payees"));

  auto* theme = find<QToolButton>(QStringLiteral("themeButton"));
  EXPECT_EQ(theme->toolTip(), QStringLiteral("Toggle theme"));
  ThemeController& controller = world_.container().controller(themeControllerProvider);
  const ThemeMode start = controller.state().mode;
  std::vector<ThemeMode> seen;
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(theme, Qt::LeftButton);
    seen.push_back(controller.state().mode);
    EXPECT_EQ(theme->property("mode").toInt(), static_cast<int>(seen.back()));
  }
  EXPECT_EQ(seen, (std::vector<ThemeMode>{ThemeMode::light, ThemeMode::dark, ThemeMode::system}));
  EXPECT_EQ(controller.state().mode, start);
  controller.lastWrite().waitForFinished();
  EXPECT_EQ(find(QStringLiteral("aboutButton"))->toolTip(), QStringLiteral("About Pennyvane Loftdesk"));
}

TEST_F(TopBarTest, OnANarrowWindowTheChipsWrapBelowTheTitleRow) {
  const QString longName = QStringLiteral("A rather long household ledger name, kept for the whole family since 2009");
  world_.openDocument(QStringLiteral("/home/me/ledger.pvdb"), longName);
  addPortfolioNamed("Savings");
  waitForPortfolios(2);
  world_.container().set(testsupport::shownBackups,
                         std::optional<std::vector<BackupEntry>>(std::vector<BackupEntry>{
                             {QStringLiteral("/b/new.pvdb"), world_.clock_->now().addSecs(-30), QStringLiteral("daily"), 1}}));
  TopBar& narrow = bar(300, true);
  auto* backup = find(QStringLiteral("backupChip"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return backup->isVisible(); }));
  narrow.resize(300, narrow.heightForWidth(300) > 0 ? narrow.heightForWidth(300) : narrow.sizeHint().height());
  QApplication::processEvents();

  auto* title = find(QStringLiteral("topBarTitle"));
  auto* document = find(QStringLiteral("documentChip"));
  auto* switcher = find(QStringLiteral("portfolioSwitcher"));
  const auto top = [&](QWidget* w) { return w->mapTo(&narrow, QPoint(0, 0)).y(); };
  EXPECT_GT(top(document), top(title) + title->height()) << "chips sit under the title row";
  EXPECT_GT(top(switcher), top(document)) << "the chips wrap onto further lines";
  EXPECT_LE(document->width(), 300 - 32) << "a long name is cut to the line";
  EXPECT_TRUE(find<ElidedLabel>(QStringLiteral("documentChipName"))->shownText().endsWith(u'…'));
  for (const char* name : {"searchButton", "helpButton", "themeButton", "aboutButton"}) {
    auto* button = find(QString::fromLatin1(name));
    EXPECT_TRUE(button->isVisible()) << name;
    EXPECT_EQ(top(button) / 56, 0) << name << " stays in the title row";
  }
  testsupport::saveScreenshot(narrow, QStringLiteral("top_bar_compact"));
}

TEST_F(TopBarTest, OnAWideBarTooNarrowForEverythingTheChipsScrollOutToTheLeft) {
  world_.openDocument(QStringLiteral("/home/me/A rather long household ledger name.pvdb"),
                      QStringLiteral("A rather long household ledger name for the year"));
  addPortfolioNamed("Savings and the rainy day fund");
  waitForPortfolios(2);
  TopBar& wide = bar(620);
  QApplication::processEvents();
  auto* scroll = find<QScrollArea>(QStringLiteral("topBarScroll"));
  QScrollBar* sideways = scroll->horizontalScrollBar();
  EXPECT_GT(sideways->maximum(), 0) << "the row does not fit";
  EXPECT_EQ(sideways->value(), sideways->maximum());
  const QRect shown(scroll->viewport()->mapTo(&wide, QPoint(0, 0)), scroll->viewport()->size());
  for (const char* name : {"searchButton", "helpButton", "themeButton", "aboutButton"}) {
    auto* button = find(QString::fromLatin1(name));
    EXPECT_TRUE(shown.contains(QRect(button->mapTo(&wide, QPoint(0, 0)), button->size()))) << name;
  }
  auto* document = find(QStringLiteral("documentChip"));
  EXPECT_LT(document->mapTo(&wide, QPoint(0, 0)).x(), shown.left()) << "the first chip is cut off";
  EXPECT_EQ(wide.height(), 56);
  testsupport::saveScreenshot(wide, QStringLiteral("top_bar_wide_scrolled"));
}

}  // namespace
}  // namespace pv
