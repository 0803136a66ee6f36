#include "app/state/state_container.h"
#include "ui/home/page/activity_cards.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/platform_values.h"
#include "app/state/shell_values.h"
#include "app/tests/test_documents.h"
#include "app/text/live_catalogue.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/register/register_state.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"
#include "reports/state/report_state.h"
#include "schedule/home/home_clock.h"
#include "ui/charts/chart_geometry.h"
#include "ui/charts/money_bar_chart.h"
#include "ui/charts/money_line_chart.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/home/page/dashboard_figures.h"
#include "ui/home/page/dashboard_page.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using testsupport::storedDay;

// Thirteen months from March 2025 to March 2026.
const QDateTime kCardsNow(QDate(2026, 3, 15), QTime(12, 0));

class ActivityCardsTest : public ::testing::Test {
 protected:
  ActivityCardsTest() {
    testsupport::ensureApplication();
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
                        "(2, 'Other', 'p2', 1)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES "
                        "(1, 'Checking', 'a1', 1, %1, 0, '1000', 0, 1), (2, 'Savings', 'a2', 1, %1, 1, '250', 0, 1), "
                        "(3, 'Elsewhere', 'a3', 2, %1, 0, '5', 0, 1)")
             .arg(code(AccountType::checking)));
    exec(QStringLiteral("INSERT INTO categories (id, name, updated_at) VALUES (1, 'Groceries', 1)"));
    exec(QStringLiteral("INSERT INTO payees (id, name, updated_at) VALUES (1, 'Corner Shop', 1)"));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  struct Entry {
    qint64 id;
    qint64 account;
    const char* on;
    TransactionType type;
    const char* amount;
    std::optional<qint64> payee{};
    std::optional<qint64> category{};
    std::optional<qint64> transferTo{};
  };
  void enter(const Entry& e) {
    const auto orNull = [](std::optional<qint64> id) {
      return id ? QString::number(*id) : QStringLiteral("NULL");
    };
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, category_id, "
                        "transfer_account_id, updated_at) VALUES (%1, %2, %3, %4, 0, '%5', %6, %7, %8, 1)")
             .arg(e.id)
             .arg(e.account)
             .arg(storedDay(e.on))
             .arg(code(e.type))
             .arg(QString::fromLatin1(e.amount), orNull(e.payee), orNull(e.category), orNull(e.transferTo)));
  }

  std::unique_ptr<QWidget> open() {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("home.pvdb")});
    auto window = std::make_unique<QWidget>();
    themed.emplace(AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false));
    window->resize(900, 1400);
    page = new DashboardPage(container, window.get());
    page->setGeometry(0, 0, 900, 1400);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    return page->findChild<W*>(name);
  }
  bool shows(const QString& name) {
    QWidget* found = find(name);
    return found != nullptr && found->isVisibleTo(page);
  }
  QString textOf(const QString& name) {
    auto* label = find<QLabel>(name);
    return label == nullptr ? QStringLiteral("<none>") : label->text();
  }
  // Brings the widget into the scroll area's view, where a click lands on it.
  void reveal(QWidget* widget) {
    if (auto* scroll = find<ScrollableReveal>(QStringLiteral("dashboard-scroll"))) scroll->ensureWidgetVisible(widget);
  }
  DestinationId section() {
    const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
    return ids[static_cast<std::size_t>(container.read(selectedSectionProvider))];
  }
  void expectReport(ReportKind kind, const Period& period) {
    EXPECT_EQ(container.read(selectedReportProvider), kind);
    const ReportCriteria criteria = container.read(reportCriteriaProvider);
    EXPECT_EQ(criteria->period.type(), period.type());
    EXPECT_EQ(criteria->period.customStart(), period.customStart());
    EXPECT_EQ(criteria->period.customEnd(), period.customEnd());
    EXPECT_TRUE(criteria->periodChosen);
    EXPECT_EQ(section(), DestinationId::reports);
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("home.pvdb");
  StateContainer container{{Override::of(
      homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                             QStringLiteral("homeClockProvider"),
                             [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<FakeClock>(kCardsNow); }))}};
  std::optional<testsupport::ScopedAppTheme> themed;
  DashboardPage* page = nullptr;
};

TEST_F(ActivityCardsTest, TheNewestEightRowsAreShownAndARowLandsInTheRegister) {
  for (int day = 2; day <= 8; ++day) {
    enter({day, 1, qPrintable(QStringLiteral("2026-02-0%1").arg(day)), TransactionType::withdrawal, "5", 1, 1});
  }
  enter({1, 1, "2026-03-01", TransactionType::withdrawal, "10", 1, 1});
  enter({9, 1, "2026-03-10", TransactionType::transfer, "25", std::nullopt, std::nullopt, 2});
  enter({10, 2, "2026-03-10", TransactionType::deposit, "40"});
  enter({11, 3, "2026-03-14", TransactionType::withdrawal, "99"});  // another portfolio's
  enter({12, 1, "2026-03-12", TransactionType::withdrawal, "7.5", std::nullopt, 1});
  const std::unique_ptr<QWidget> window = open();
  // The amounts take their account's money style once the styles are in.
  ASSERT_TRUE(spinUntil([&] {
    return shows(QStringLiteral("home-recent-row-0")) &&
           textOf(QStringLiteral("home-recent-row-0-amount")).endsWith(QStringLiteral("7.50"));
  }));

  // By date, then by id, both newest first; the eight first only.
  const QStringList titles = {QStringLiteral("Groceries"),   QStringLiteral("Transaction"),
                              QStringLiteral("Transfer"),    QStringLiteral("Corner Shop"),
                              QStringLiteral("Corner Shop"), QStringLiteral("Corner Shop"),
                              QStringLiteral("Corner Shop"), QStringLiteral("Corner Shop")};
  for (int i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(textOf(QStringLiteral("home-recent-row-%1-title").arg(i)), titles[i]) << i;
  }
  EXPECT_EQ(find(QStringLiteral("home-recent-row-8")), nullptr);
  EXPECT_EQ(textOf(QStringLiteral("home-recent-row-7-date")),
            container.read(loftdeskDateFormatProvider).monthDay(QDate(2026, 2, 5)));

  // A category without a payee is both title and subtitle; a deposit with
  // neither has no subtitle; a transfer takes the minus sign.
  EXPECT_EQ(textOf(QStringLiteral("home-recent-row-0-subtitle")), QStringLiteral("Groceries"));
  EXPECT_TRUE(textOf(QStringLiteral("home-recent-row-0-amount")).startsWith(QChar(0x2212)));
  EXPECT_TRUE(textOf(QStringLiteral("home-recent-row-0-amount")).endsWith(QStringLiteral("7.50")));
  EXPECT_EQ(find(QStringLiteral("home-recent-row-1-subtitle")), nullptr);
  EXPECT_TRUE(textOf(QStringLiteral("home-recent-row-1-amount")).startsWith(QLatin1Char('+')));
  EXPECT_TRUE(textOf(QStringLiteral("home-recent-row-2-amount")).startsWith(QChar(0x2212)));
  const FinanceColors& colours = financeColors(Brightness::light, false);
  // The colour the row's button leaves its label to paint in.
  const auto painted = [&](const QString& name) {
    const QLabel* label = find<QLabel>(name);
    return label->palette().color(label->foregroundRole());
  };
  EXPECT_EQ(painted(QStringLiteral("home-recent-row-2-amount")), colours.transfer);
  EXPECT_EQ(painted(QStringLiteral("home-recent-row-1-amount")), colours.positive);
  // The accounts card shows its rebuilt list a turn after the figures.
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("grouped-accounts-body")); }));
  reveal(find(QStringLiteral("home-recent")));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_recent"));

  QTest::mouseClick(find<QPushButton>(QStringLiteral("home-recent-title")), Qt::LeftButton);
  EXPECT_EQ(section(), DestinationId::register_);
  goToDestination(container, DestinationId::accounts);

  QTest::mouseClick(find(QStringLiteral("home-recent-row-2")), Qt::LeftButton);
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(1));
  EXPECT_EQ(container.read(registerFocusRequestProvider), std::optional<RegisterFocusRequest>(RegisterFocusRequest{1, 9}));
  EXPECT_EQ(section(), DestinationId::register_);
}

TEST_F(ActivityCardsTest, ABarOpensItsMonthsTransactionsAndAPointItsMonthsCashFlow) {
  exec(QStringLiteral("INSERT INTO investments (id, symbol, updated_at) VALUES (1, 'FUND', 1)"));
  enter({1, 1, "2025-05-10", TransactionType::deposit, "300"});
  enter({2, 1, "2025-11-03", TransactionType::withdrawal, "120"});
  enter({3, 2, "2026-03-02", TransactionType::deposit, "50"});
  enter({20, 2, "2025-10-10", TransactionType::withdrawal, "500"});  // the cash of ten shares at 50
  exec(QStringLiteral("INSERT INTO investment_transactions (id, investment_id, account_id, date, type, count, price, "
                      "linked_transaction_id, updated_at) VALUES (1, 1, 2, %1, %2, '10', '50', 20, 1)")
           .arg(storedDay("2025-10-10"))
           .arg(code(InvestmentTransactionType::buy)));
  exec(QStringLiteral("INSERT INTO investment_prices (id, investment_id, date, price, updated_at) VALUES "
                      "(1, 1, %1, '50', 1), (2, 1, %2, '70', 1)")
           .arg(storedDay("2025-10-10"))
           .arg(storedDay("2026-01-05")));
  const std::unique_ptr<QWidget> window = open();
  // Cash 980 and the shares at 70; at the end of October cash 1050 and the
  // shares at 50.
  ASSERT_TRUE(spinUntil([&] {
    const std::shared_ptr<const DashboardFigures> figures = page->figures();
    if (!figures || figures->activity.netWorthTrend.size() != 13) return false;
    return figures->activity.netWorthTrend.back().opening == Decimal(1680) &&
           figures->activity.netWorthTrend[7].opening == Decimal(1550) && shows(QStringLiteral("home-net-worth"));
  }));
  EXPECT_EQ(page->figures()->ledger.summary.total, std::optional<Decimal>(Decimal(1680)));

  auto* bars = find(QStringLiteral("home-cashflow"))->findChild<MoneyBarChart*>(QStringLiteral("moneyBarChart"));
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->accessibleName(), QStringLiteral("Cash flow bar chart for the last 12 months"));
  EXPECT_EQ(bars->height(), 200);
  // Two bars named "03": a year of thirteen months.
  ASSERT_EQ(bars->data().labels.size(), 13);
  EXPECT_EQ(bars->data().labels.front(), QStringLiteral("03"));
  EXPECT_EQ(bars->data().labels.back(), QStringLiteral("03"));
  EXPECT_EQ(bars->data().values[8], -120.0);
  EXPECT_EQ(bars->data().values[7], 0.0);  // the shares' cash is no outflow
  auto* line = find(QStringLiteral("home-net-worth"))->findChild<MoneyLineChart*>(QStringLiteral("moneyLineChart"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->accessibleName(), QStringLiteral("Net worth trend line chart for the last 12 months"));
  EXPECT_EQ(line->data().values.back(), 1680.0);
  // The accounts card shows its rebuilt list a turn after the figures.
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("grouped-accounts-body")); }));
  reveal(bars);
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_cash_flow"));
  reveal(line);
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_net_worth"));

  // November 2025, the ninth bar.
  reveal(bars);
  const charts::BarChartLayout shape = charts::barChartLayout(bars->size(), bars->data().values, 2);
  QTest::mouseClick(bars, Qt::LeftButton, {}, shape.bars[8].rect.center().toPoint());
  expectReport(ReportKind::transactions, monthPeriod(QDate(2025, 11, 1)));

  QTest::mouseClick(find<QPushButton>(QStringLiteral("home-cashflow-title")), Qt::LeftButton);
  expectReport(ReportKind::cashflow, Period(PeriodType::last12Months));

  // May 2025, the third point.
  reveal(line);
  const charts::LineChartLayout curve = charts::lineChartLayout(line->size(), line->data().values);
  QTest::mouseClick(line, Qt::LeftButton, {}, curve.points[2].toPoint());
  expectReport(ReportKind::cashflow, monthPeriod(QDate(2025, 5, 1)));

  goToDestination(container, DestinationId::accounts);
  QTest::mouseClick(find<QPushButton>(QStringLiteral("home-net-worth-panel-title")), Qt::LeftButton);
  expectReport(ReportKind::cashflow, Period(PeriodType::last12Months));
}

TEST_F(ActivityCardsTest, WithoutTransactionsTheCardsSaySoAndAnEmptyTrendTakesNoRoom) {
  const std::unique_ptr<QWidget> window = open();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("home-cashflow-empty")); }));
  EXPECT_EQ(textOf(QStringLiteral("home-cashflow-empty")), QStringLiteral("No activity yet"));
  EXPECT_EQ(find(QStringLiteral("home-cashflow"))->findChild<QWidget*>(QStringLiteral("moneyBarChart")), nullptr);
  EXPECT_EQ(textOf(QStringLiteral("home-recent-empty")), QStringLiteral("No transactions yet"));
  // One currency: the trend is the opening balances, flat.
  ASSERT_TRUE(shows(QStringLiteral("home-net-worth")));
  auto* line = find<MoneyLineChart>(QStringLiteral("moneyLineChart"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->data().values, std::vector<double>(13, 1250.0));
  reveal(find(QStringLiteral("home-cashflow")));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_no_activity"));

  QWidget holder;
  auto* column = new QVBoxLayout(&holder);
  auto* empty = new NetWorthPanel({}, *container.read(liveCatalogueProvider), {}, {}, &holder);
  column->addWidget(empty);
  holder.show();
  EXPECT_FALSE(empty->isVisible());
  EXPECT_EQ(empty->size(), QSize(0, 0));
  EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("moneyLineChart")), nullptr);
}

}  // namespace
}  // namespace pv
