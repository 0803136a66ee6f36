#include "app/state/state_container.h"
#include "ui/home/goals/goals_cards.h"
#include "core/narrow_code.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "app/text/live_catalogue.h"
#include "database/access/money/budgets_and_goals.h"
#include "database/values/accounts/account_money_style.h"
#include "schedule/home/home_layout.h"
#include "ui/foundation/design/budget_gauge.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/home/goals/goals_page.h"
#include "ui/home/goals/progress_strip.h"
#include "ui/home/page/dashboard_figures.h"
#include "ui/home/page/dashboard_page.h"
#include "ui/home/tests/goals_test_fixture.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;

const QColor kGreen(0x4C, 0xAF, 0x50);

class GoalsCardsTest : public testsupport::GoalsDocument {
 protected:
  void open() {
    openDocument(container);
    window = std::make_unique<QWidget>();
    window->resize(900, 1400);
    page = new DashboardPage(container, window.get());
    page->setGeometry(0, 0, 900, 1400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    return page->findChild<W*>(name);
  }
  bool shows(const QString& name) {
    QWidget* found = find(name);
    return found != nullptr && found->isVisibleTo(page);
  }
  QString text(const QString& name) {
    auto* label = find<QLabel>(name);
    return label == nullptr || !label->isVisibleTo(page) ? QStringLiteral("<none>") : label->text();
  }

  StateContainer container{pinned()};
  std::unique_ptr<QWidget> window;
  DashboardPage* page = nullptr;
};

TEST_F(GoalsCardsTest, TheGoalsCardShowsThreeGoalsAndHowManyMore) {
  goal(1, "Invested", GoalType::savings, 3, "1000");   // 400 with the holdings
  goal(2, "Margin", GoalType::debtPayoff, 3, "1000");  // -100 of cash
  goal(3, "Old loan", GoalType::debtPayoff, 4, "1000");  // another portfolio's account
  goal(4, "Lost savings", GoalType::savings, 4, "1000");
  open();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("home-goal-4")); }));
  EXPECT_EQ(text(QStringLiteral("home-goals-title")), QStringLiteral("Goals"));
  EXPECT_EQ(find(QStringLiteral("home-goals-trailing"))->accessibleName(), QStringLiteral("Add goal"));
  // Newest first: 4, 3 and 2; the first goal is the one more.
  EXPECT_EQ(find(QStringLiteral("home-goal-1")), nullptr);
  EXPECT_EQ(text(QStringLiteral("home-goals-more")), QStringLiteral("+1 more"));
  EXPECT_EQ(text(QStringLiteral("home-goal-4-percent")), QStringLiteral("0%"));
  EXPECT_EQ(text(QStringLiteral("home-goal-3-percent")), QStringLiteral("100%"));
  EXPECT_EQ(find<ProgressStrip>(QStringLiteral("home-goal-3-bar"))->fill(), kGreen);
  EXPECT_EQ(text(QStringLiteral("home-goal-2-percent")), QStringLiteral("90%"));
  EXPECT_EQ(find<ProgressStrip>(QStringLiteral("home-goal-2-bar"))->fill(), look.scheme.primary);
  testsupport::saveScreenshot(*window, QStringLiteral("home_goals_card"));

  // With three goals there is no more line; the savings goal counts its holdings.
  deleteGoal(*db, 4).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("home-goal-1")); }));
  EXPECT_EQ(text(QStringLiteral("home-goal-1-percent")), QStringLiteral("40%"));
  EXPECT_EQ(find(QStringLiteral("home-goals-more")), nullptr);

  // The body opens the goals page over the dashboard; back goes home.
  QTest::mouseClick(find(QStringLiteral("home-goals-body")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("goals-page")); }));
  EXPECT_EQ(find(QStringLiteral("goals-page"))->geometry(), page->rect());
  QTest::mouseClick(find<QToolButton>(QStringLiteral("goals-back")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !shows(QStringLiteral("goals-page")); }));
  QTest::mouseClick(find<QPushButton>(QStringLiteral("home-goals-trailing")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("goals-page")); }));

  // The dashboard redrawing its cards underneath leaves the page on top.
  QWidget* goals = find(QStringLiteral("goals-page"));
  const QPointer<QWidget> cards = find(QStringLiteral("dashboard-scroll"));
  ASSERT_FALSE(cards.isNull());
  container.controller(homeLayoutProvider).setVisible(HomeCard::summary, false);
  ASSERT_TRUE(spinUntil([&] {
    const QWidget* const shown = cards.data();
    return shown == nullptr || shown->isHidden();
  }));
  ASSERT_TRUE(testsupport::passQueuedWork());
  const QPoint middle = page->rect().center();
  QWidget* top = page->childAt(middle);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top == goals || goals->isAncestorOf(top)) << top->objectName().toStdString();
}

TEST_F(GoalsCardsTest, NoGoalsAskForOneAndABudgetShowsItsCard) {
  exec(QStringLiteral("INSERT INTO categories (id, portfolio_id, name, budget_limit, uid, updated_at) VALUES "
                      "(1, 1, 'Dining', '-100', 'c1', 1), (2, 1, 'Dining:Out', '0', 'c2', 1), "
                      "(3, 1, 'Spare', '0', 'c3', 1)"));
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, category_id, updated_at) "
                      "VALUES (1, 1, %1, %2, %3, '130', 2, 1)")
           .arg(testsupport::storedDay("2026-03-04"))
           .arg(code(TransactionType::withdrawal))
           .arg(code(TransactionState::uncleared)));
  open();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("home-goals-empty")); }));
  EXPECT_EQ(text(QStringLiteral("home-goals-empty")),
            QStringLiteral("Set a savings or debt-payoff goal linked to an account."));
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("home-budget-goals")); }));
  // Only the top-level category with a budget.
  EXPECT_EQ(find<QPushButton>(QStringLiteral("home-budget-goals-title"))->accessibleName(),
            QStringLiteral("Budget goals — this month"));
  EXPECT_EQ(text(QStringLiteral("home-budget-0-name")), QStringLiteral("Dining"));
  EXPECT_EQ(find(QStringLiteral("home-budget-1")), nullptr);
  EXPECT_TRUE(text(QStringLiteral("home-budget-0-amounts")).contains(QStringLiteral("130.00 / ")));
  // The accounts card shows its rebuilt list a turn after the figures.
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("grouped-accounts-body")); }));
  testsupport::saveScreenshot(*window, QStringLiteral("home_budget_goals_card"));
}

BudgetFigure figure(const char* name, BudgetPeriod period, const char* budget, const char* actual) {
  return BudgetFigure{QString::fromLatin1(name), period, *Decimal::parse(std::string_view(budget)),
                      *Decimal::parse(std::string_view(actual))};
}

TEST(BudgetGoalsPanel, OverBudgetIsRedAndAnIncomeBudgetIsNeverOver) {
  testsupport::ensureApplication();
  StateContainer container;
  const FinanceColors& colours = financeColors(Brightness::light, false);
  MoneyStyle style;
  style.symbol = QStringLiteral("$");
  EXPECT_EQ(budgetGoalsPanel(container, {}, colours, style, {}), nullptr);

  const std::vector<BudgetFigure> rows{figure("Dining", BudgetPeriod::oneMonth, "-100", "-130"),
                                       figure("Salary", BudgetPeriod::oneMonth, "500", "200"),
                                       figure("Coffee", BudgetPeriod::oneWeek, "-20", "-5"),
                                       figure("Bonus", BudgetPeriod::oneMonth, "300", "450")};
  int opened = 0;
  QWidget window;
  const testsupport::ThemedApplication themed;
  window.resize(520, 900);
  QWidget* panel = budgetGoalsPanel(container, rows, colours, style, [&opened] { ++opened; }, &window);
  ASSERT_NE(panel, nullptr);
  panel->setGeometry(0, 0, 520, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto get = [&](const char* name) { return panel->findChild<QWidget*>(QString::fromLatin1(name)); };
  const auto label = [&](const char* name) { return panel->findChild<QLabel*>(QString::fromLatin1(name)); };
  const auto bar = [&](const char* name) { return panel->findChild<ProgressStrip*>(QString::fromLatin1(name)); };
  const QColor error = themed.look.scheme.error;

  // Periods differ: a plain title, a suffix on the weekly row only.
  EXPECT_EQ(label("home-budget-goals-title"), nullptr);  // a button, with its action
  auto* title = panel->findChild<QPushButton*>(QStringLiteral("home-budget-goals-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->accessibleName(), QStringLiteral("Budget goals"));
  QTest::mouseClick(title, Qt::LeftButton);
  EXPECT_EQ(opened, 1);

  EXPECT_EQ(label("home-budget-0-amounts")->text(), QStringLiteral("$130.00 / $100.00"));
  EXPECT_TRUE(label("home-budget-0-amounts")->font().bold());
  EXPECT_EQ(label("home-budget-0-amounts")->palette().color(QPalette::WindowText), error);
  EXPECT_DOUBLE_EQ(bar("home-budget-0-bar")->fraction(), 1);
  EXPECT_EQ(bar("home-budget-0-bar")->fill(), error);
  EXPECT_EQ(bar("home-budget-0-bar")->accessibleName(), QStringLiteral("Dining budget"));
  EXPECT_EQ(bar("home-budget-0-bar")->accessibleDescription(), QStringLiteral("100%"));

  EXPECT_EQ(label("home-budget-1-amounts")->text(), QStringLiteral("$200.00 / $500.00"));
  EXPECT_FALSE(label("home-budget-1-amounts")->font().bold());
  EXPECT_DOUBLE_EQ(bar("home-budget-1-bar")->fraction(), 0.4);
  EXPECT_EQ(bar("home-budget-1-bar")->fill(), colours.positive);
  EXPECT_EQ(bar("home-budget-1-bar")->accessibleDescription(), QStringLiteral("40%"));

  EXPECT_EQ(label("home-budget-2-amounts")->text(),
            QStringLiteral("$5.00 / $20.00 /") + budgetPeriodShortLabel(BudgetPeriod::oneWeek));
  EXPECT_EQ(bar("home-budget-2-bar")->fill(), colours.negative);
  // More received than budgeted is not over.
  EXPECT_FALSE(label("home-budget-3-amounts")->font().bold());
  EXPECT_EQ(bar("home-budget-3-bar")->fill(), colours.positive);
  EXPECT_DOUBLE_EQ(bar("home-budget-3-bar")->fraction(), 1);

  // The gauges' lines are centred: as much room left of the first as right
  // of the last of a line.
  QWidget* gauges = get("home-budget-gauges");
  QWidget* first = get("home-budget-gauge-0");
  QWidget* third = get("home-budget-gauge-2");
  QWidget* fourth = get("home-budget-gauge-3");
  ASSERT_NE(dynamic_cast<BudgetGauge*>(first), nullptr);
  EXPECT_EQ(first->y(), third->y());
  EXPECT_GT(fourth->y(), first->y());
  EXPECT_LE(std::abs(first->x() - (gauges->width() - (third->x() + third->width()))), 1);
  EXPECT_LE(std::abs(fourth->x() - (gauges->width() - (fourth->x() + fourth->width()))), 1);
  testsupport::saveScreenshot(window, QStringLiteral("home_budget_goals_panel"));

  // Too narrow for the amounts beside the name: they go below it.
  auto* row = dynamic_cast<BudgetGoalRow*>(get("home-budget-0"));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->amountsBeside());
  const int natural = QFontMetrics(label("home-budget-0-amounts")->font()).horizontalAdvance(
      label("home-budget-0-amounts")->text());
  row->resize(natural + 8 + 96, row->height());
  EXPECT_TRUE(row->amountsBeside());
  row->resize(natural + 8 + 95, row->height());
  EXPECT_FALSE(row->amountsBeside());
}


TEST(DashboardBudgetRows, TheTopLevelBudgetsOnceCategoriesAndMonthAmountsHaveLoaded) {
  DashboardSnapshot snapshot;
  snapshot.now = testsupport::kGoalsNow;
  Account checking;
  checking.id = 1;
  snapshot.accounts = {checking};
  LedgerTransaction spent;
  spent.id = 1;
  spent.accountId = 1;
  spent.date = QDate(2026, 3, 4);
  spent.type = narrowCode(code(TransactionType::withdrawal));
  spent.amount = Decimal(130);
  spent.categoryId = 2;
  LedgerTransaction lastMonth = spent;
  lastMonth.id = 2;
  lastMonth.date = QDate(2026, 2, 27);
  snapshot.transactions =
      std::make_shared<const SharedRows<LedgerTransaction>>(std::vector<LedgerTransaction>{spent, lastMonth});
  const auto category = [](qint64 id, const char* name, int limit) {
    Category c;
    c.id = id;
    c.name = QString::fromLatin1(name);
    c.budgetLimit = Decimal(limit);
    return c;
  };
  snapshot.budgetCategories = std::vector<Category>{category(1, "Dining", -100), category(2, "Dining:Out", 0),
                                                    category(3, "Spare", 0), category(4, "auto", -50)};
  // While the month amounts load there is no row.
  EXPECT_TRUE(computeDashboardFigures(snapshot).budgetRows.empty());

  snapshot.budgetMonthAmounts = std::vector<BudgetLimitHistoryData>{};
  const std::vector<BudgetFigure> rows = computeDashboardFigures(snapshot).budgetRows;
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].name, QStringLiteral("auto"));  // by name ignoring case
  EXPECT_EQ(rows[1].name, QStringLiteral("Dining"));
  EXPECT_EQ(rows[1].actual, Decimal(-130));  // the sub-category's spending, this month only
  EXPECT_TRUE(rows[1].isOver());
}

}  // namespace
}  // namespace pv
