#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "core/decimal.h"
#include "core/enums.h"
#include "database/engine/result_row.h"
#include "report_widgets_fixture.h"
#include "reports/grid/report_grid.h"
#include "reports/state/favorite_reports_state.h"
#include "reports/state/report_state.h"
#include "ui/foundation/print/report_printer.h"
#include "ui/reports/page/reports_page.h"
#include "ui/reports/view/report_view.h"

namespace pv {
namespace {

using testsupport::child;
using testsupport::whenModal;
using testsupport::spinUntil;

// The page over the fixture's document, spending in March 2025 on a fake
// printer that records what it was asked to print.
class ReportsPageTest : public testsupport::ReportWidgetsTest {
 protected:
  ReportsPageTest() {
    spend(1, 1, 2, "40.00");   // Home:Rent
    spend(2, 1, 3, "10.00");   // Home:Water
    spend(3, 2, 5, "25.00");   // Car:Fuel
  }

  void spend(qint64 id, qint64 account, qint64 category, const char* amount) {
    const QString sql = QStringLiteral(
                            "INSERT INTO transactions (id, account_id, date, type, state, amount, category_id, "
                            "updated_at) VALUES (%1, %2, %3, %4, 0, '%5', %6, 1)")
                            .arg(id)
                            .arg(account)
                            .arg(QDate(2025, 3, 2).startOfDay().toSecsSinceEpoch())
                            .arg(code(TransactionType::withdrawal))
                            .arg(QString::fromLatin1(amount))
                            .arg(category);
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }

  ReportsPage& open(StateContainer& state, int width = 1000) {
    page = std::make_unique<ReportsPage>(state);
    page->resize(width, 700);
    page->show();
    return *page;
  }

  // The rows of the report on screen whose first cell is `label`.
  std::vector<QStringList> rowsLabelled(const QString& label) const {
    std::vector<QStringList> found;
    for (const QStringList& row : page->shown()->data.grid.rows) {
      if (!row.isEmpty() && row.front() == label) found.push_back(row);
    }
    return found;
  }

  // Runs a schema change and tells the document's watches that `table`
  // changed, as a committed write would.
  void alter(const QString& sql, const QString& table) {
    db->run<void>([sql, table](Connection& c) {
        c.prepare(sql).run();
        c.noteWritten(table);
      }).waitForFinished();
  }

  QString scalar(const QString& sql) {
    return db->run<QString>([sql](Connection& c) {
                Statement select = c.prepare(sql);
                return select.step() ? select.row().text(0) : QString();
              })
        .result();
  }

  // A report on screen and no later run holding the controls off: a run
  // started by a late input loses clicks and requests made meanwhile.
  bool reportShown() const {
    const QWidget* content = child<QWidget>(*page, "reports-content");
    return page->shown() != nullptr && page->shown()->status == ReportPageOutcome::Status::shown &&
           child<ReportView>(*page, "report-view") != nullptr && content != nullptr && content->isEnabled();
  }

  std::vector<QString> printed;
  StateContainer printing{
      {Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                           QStringLiteral("homeClockProvider"),
                                           [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
       Override::of(reportPrinterProvider,
                    ComputedProvider<ReportPrinter>(QStringLiteral("reportPrinterProvider"), [this](Ref&) -> ReportPrinter {
                      return [this](QWidget*, const ReportGrid&, const QString& title) { printed.push_back(title); };
                    }))}};
  std::unique_ptr<ReportsPage> page;
};

TEST_F(ReportsPageTest, ShowsTheSelectedKindRecomputedFromTheDocument) {
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  EXPECT_EQ(shown.shown()->kind, ReportKind::category);
  EXPECT_NE(child<QWidget>(shown, "report-catalog"), nullptr);
  EXPECT_TRUE(shown.shown()->data.drillDown);
  testsupport::saveScreenshot(shown, QStringLiteral("reports_page_category"));

  // A kind picked in the catalogue recomputes the page.
  testsupport::click(shown, "report-catalog-kind-payee");
  ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == ReportKind::payee; }));
  EXPECT_FALSE(shown.shown()->data.drillDown);

  // Narrow: the picker on top in place of the catalogue.
  shown.resize(500, 700);
  ASSERT_TRUE(spinUntil([&] { return child<QWidget>(shown, "report-picker") != nullptr; }));
  EXPECT_EQ(child<QWidget>(shown, "report-catalog"), nullptr);
}

TEST_F(ReportsPageTest, DrillDownOpensTheTransactionsOfTheCategoryAndThoseBelowIt) {
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  const ReportCriteria before = shown.shown()->effective;
  shown.drillDown(QStringLiteral("Nowhere"));
  EXPECT_EQ(printing.read(selectedReportProvider), ReportKind::category);

  shown.drillDown(QStringLiteral("Home"));
  EXPECT_EQ(printing.read(selectedReportProvider), ReportKind::transactions);
  const ReportCriteria stored = printing.read(reportCriteriaProvider);
  EXPECT_TRUE(stored->useCategoriesFilter);
  EXPECT_EQ(stored->categoryIds, (std::set<qint64>{1, 2, 3, 4}));
  EXPECT_TRUE(stored->periodChosen);
  EXPECT_EQ(stored->period, before->period);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == ReportKind::transactions; }));
  testsupport::saveScreenshot(shown, QStringLiteral("reports_page_drill_down"));
}

TEST(ReportDrillDown, MatchesByKind) {
  std::vector<Category> categories;
  for (auto [id, name] : std::vector<std::pair<qint64, const char*>>{
           {1, "Home"}, {2, "Home:Rent"}, {3, "Homeward"}, {4, "Home"}, {5, "Car"}}) {
    Category c;
    c.id = id;
    c.name = QString::fromLatin1(name);
    categories.push_back(c);
  }
  const QString home = QStringLiteral("Home");
  EXPECT_EQ(drillDownCategoryIds(ReportKind::category, home, categories), (std::set<qint64>{1, 2, 4}));
  EXPECT_EQ(drillDownCategoryIds(ReportKind::budgetCategory, home, categories), (std::set<qint64>{1, 2, 4}));
  EXPECT_EQ(drillDownCategoryIds(ReportKind::budgetSubcategory, home, categories), (std::set<qint64>{1, 4}));
  EXPECT_EQ(drillDownCategoryIds(ReportKind::subcategory, home, categories), (std::set<qint64>{1}));
  EXPECT_TRUE(drillDownCategoryIds(ReportKind::category, QStringLiteral("Boat"), categories).empty());
}

TEST_F(ReportsPageTest, AnswersEachPrintRequestOnceAndLosesThoseRaisedWhileWaiting) {
  // No document yet: the page waits, and a request now is lost.
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return child<QProgressBar>(shown, "reports-loading") != nullptr; }));
  testsupport::saveScreenshot(shown, QStringLiteral("reports_page_waiting"));
  printing.set(reportsPrintRequestProvider, printing.read(reportsPrintRequestProvider) + 1);
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  testsupport::settle();
  EXPECT_TRUE(printed.empty());

  // A late input may have started another run meanwhile: the request is
  // made once none holds the controls off.
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  printing.set(reportsPrintRequestProvider, printing.read(reportsPrintRequestProvider) + 1);
  testsupport::settle();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed.front(), shown.shown()->data.title);
}

TEST_F(ReportsPageTest, AFailingLedgerValueShowsItsError) {
  exec("DROP TABLE transaction_tags");
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return child<QLabel>(shown, "reports-error") != nullptr; }));
  EXPECT_TRUE(child<QLabel>(shown, "reports-error")->text().startsWith(QStringLiteral("Error: ")));
  testsupport::saveScreenshot(shown, QStringLiteral("reports_page_error"));
}


TEST_F(ReportsPageTest, AFailingValueShowsItsErrorAndTheNextValueRecovers) {
  const struct {
    const char* name;
    ReportKind kind;
    const char* table;
  } cases[] = {
      {"ledger", ReportKind::category, "transaction_tags"},
      {"budget", ReportKind::budgetCategory, "budget_limit_history"},
      {"investment", ReportKind::performanceByInvestments, "investment_transactions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QString::fromLatin1(c.table);
    const QString create =
        scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(table));
    ASSERT_FALSE(create.isEmpty());
    StateContainer state{{Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                             QStringLiteral("homeClockProvider"),
                                                             [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; }))}};
    state.set(selectedReportProvider, c.kind);
    state.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
    ReportsPage& shown = open(state);
    ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == c.kind; }));

    alter(QStringLiteral("DROP TABLE ") + table, table);
    ASSERT_TRUE(spinUntil([&] { return child<QLabel>(shown, "reports-error") != nullptr; }));
    const QString error = child<QLabel>(shown, "reports-error")->text();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(table)) << error.toStdString();
    EXPECT_EQ(child<QWidget>(shown, "reports-content"), nullptr);
    testsupport::saveScreenshot(shown, QStringLiteral("reports_page_error_%1").arg(QString::fromLatin1(c.name)));

    alter(create, table);
    ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == c.kind; }));
    EXPECT_EQ(child<QLabel>(shown, "reports-error"), nullptr);
    page.reset();
  }
}

TEST_F(ReportsPageTest, ThePerformanceReportAndTheAmountsFollowTheDocumentsInvestmentsAndCurrencies) {
  exec("INSERT INTO currencies (id, code, name, symbol) VALUES (1, 'USD', 'US Dollar', '$'), "
       "(2, 'CHF', 'Swiss franc', 'Fr')");
  exec("UPDATE accounts SET currency_id = 2 WHERE id = 1");
  exec("INSERT INTO investments (id, symbol, name, currency_id, uid, updated_at) "
       "VALUES (1, 'ACME', 'Acme Corp', 2, 'i1', 1)");
  const qint64 day = QDate(2025, 3, 1).startOfDay().toSecsSinceEpoch();
  const QString trade = QStringLiteral(
                            "INSERT INTO investment_transactions (investment_id, account_id, date, type, count, price, "
                            "uid, updated_at) VALUES (1, 1, %1, %2, '3', '10', 'x1', 1)")
                            .arg(day)
                            .arg(code(InvestmentTransactionType::buy));
  db->run<void>([trade](Connection& c) { c.prepare(trade).run(); }).waitForFinished();
  exec("INSERT INTO investment_prices (investment_id, date, price, uid, updated_at) VALUES (1, 1740787200, '12', 'q1', 1)");
  printing.set(selectedReportProvider, ReportKind::performanceByInvestments);
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && !rowsLabelled(QStringLiteral("Acme Corp")).empty(); }));
  const auto acmeAt = [&](const QString& price) {
    const std::vector<QStringList> rows = rowsLabelled(QStringLiteral("Acme Corp"));
    return !rows.empty() && rows.front().size() > 3 && rows.front()[2] == price;
  };
  // The three shares at the latest price.
  ASSERT_TRUE(acmeAt(QStringLiteral("12.0000"))) << rowsLabelled(QStringLiteral("Acme Corp")).front().join(u'|').toStdString();
  EXPECT_EQ(rowsLabelled(QStringLiteral("Acme Corp")).front()[3], QStringLiteral("3.0000"));
  testsupport::saveScreenshot(shown, QStringLiteral("reports_page_performance"));

  // A newer price recomputes the report.
  alter(QStringLiteral("INSERT INTO investment_prices (investment_id, date, price, uid, updated_at) "
                       "VALUES (1, 1741046400, '20', 'q2', 1)"),
        QStringLiteral("investment_prices"));
  ASSERT_TRUE(spinUntil([&] { return reportShown() && acmeAt(QStringLiteral("20.0000")); }));

  // The account balances carry each account's own currency, and the
  // investments' value: 60 held less the 50 spent.
  printing.set(selectedReportProvider, ReportKind::account);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && !rowsLabelled(QStringLiteral("Savings")).empty(); }));
  EXPECT_TRUE(rowsLabelled(QStringLiteral("Savings")).front().join(u'|').contains(QStringLiteral("Fr 10.00")))
      << rowsLabelled(QStringLiteral("Savings")).front().join(u'|').toStdString();
}

TEST_F(ReportsPageTest, TheCashOfABuyIsNoOnesSpending) {
  spend(4, 1, 2, "250.00");
  exec("UPDATE transactions SET category_id = NULL WHERE id = 4");
  exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', 'i1', 1)");
  const QString trade = QStringLiteral(
                            "INSERT INTO investment_transactions (investment_id, account_id, date, type, count, price, "
                            "linked_transaction_id, uid, updated_at) VALUES (1, 1, %1, %2, '10', '25', 4, 'x1', 1)")
                            .arg(QDate(2025, 3, 2).startOfDay().toSecsSinceEpoch())
                            .arg(code(InvestmentTransactionType::buy));
  db->run<void>([trade](Connection& c) { c.prepare(trade).run(); }).waitForFinished();
  printing.set(selectedReportProvider, ReportKind::payee);
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && !rowsLabelled(QStringLiteral("(No payee)")).empty(); }));
  const QString row = rowsLabelled(QStringLiteral("(No payee)")).front().join(u'|');
  EXPECT_TRUE(row.contains(QStringLiteral("75.00"))) << row.toStdString();
  EXPECT_FALSE(row.contains(QStringLiteral("325.00"))) << row.toStdString();
}

TEST_F(ReportsPageTest, AFavouriteRequestOpensTheAddDialogOnceAndNoneWhileFailing) {
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  int opened = 0;
  whenModal([&opened](QWidget& modal) {
    if (modal.objectName() == QStringLiteral("favorite-add-dialog")) ++opened;
    testsupport::click(modal, "favorite-cancel");
  });
  printing.set(reportsAddFavoriteRequestProvider, printing.read(reportsAddFavoriteRequestProvider) + 1);
  EXPECT_EQ(opened, 1);
  testsupport::settle();
  EXPECT_EQ(opened, 1);

  // While the page shows an error, requests are lost, then and later.
  alter(QStringLiteral("DROP TABLE transaction_tags"), QStringLiteral("transaction_tags"));
  ASSERT_TRUE(spinUntil([&] { return child<QLabel>(shown, "reports-error") != nullptr; }));
  printing.set(reportsAddFavoriteRequestProvider, printing.read(reportsAddFavoriteRequestProvider) + 1);
  printing.set(reportsPrintRequestProvider, printing.read(reportsPrintRequestProvider) + 1);
  testsupport::settle();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(printed.empty());
}

// Counts the windows other than `page` that show.
class WindowShows final : public QObject {
 public:
  explicit WindowShows(const QWidget* page) : page_(page) { qApp->installEventFilter(this); }
  std::vector<QString> shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow() && widget != page_) {
      shown.push_back(widget->objectName());
    }
    return false;
  }

 private:
  const QWidget* page_;
};

TEST_F(ReportsPageTest, ItsControlsNeverShowAsWindowsOfTheirOwn) {
  // Two portfolios show the scope bar, a filter the active filter line.
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
  printing.controller(reportCriteriaProvider)
      .set(printing.read(reportCriteriaProvider)->copyWith({.usePayeesFilter = true, .payeeIds = {{1}}}));
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  page = std::make_unique<ReportsPage>(printing);
  WindowShows windows(page.get());
  page->resize(1000, 700);
  page->show();
  ASSERT_TRUE(spinUntil([&] { return reportShown() && child<QWidget>(*page, "report-scope") != nullptr; }));
  printing.set(selectedReportProvider, ReportKind::payee);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && page->shown()->kind == ReportKind::payee; }));
  // The scope bar follows the portfolios' list, which may arrive later.
  EXPECT_TRUE(spinUntil([&] {
    auto* scope = child<QWidget>(*page, "report-scope");
    return scope != nullptr && scope->isVisible();
  }));
  testsupport::settle();
  EXPECT_TRUE(windows.shown.empty()) << windows.shown.front().toStdString();
}

TEST_F(ReportsPageTest, AReportReplacedWhileItIsBuiltNeverShows) {
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  std::vector<ReportKind> told;
  StateSubscription watching = printing.listen(
      reportPageProvider, [&told](const AsyncValue<ReportPageValue>*, const AsyncValue<ReportPageValue>& value) {
        if (const ReportPageValue* outcome = value.dataOrNull()) told.push_back((*outcome)->kind);
      });
  // The second choice comes before the first's report is built: only the
  // second's arrives, and the page shows it.
  printing.set(selectedReportProvider, ReportKind::payee);
  printing.set(selectedReportProvider, ReportKind::cashflow);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == ReportKind::cashflow; }));
  testsupport::settle();
  EXPECT_EQ(told, std::vector<ReportKind>{ReportKind::cashflow});
}

TEST_F(ReportsPageTest, ANewerReportOfTheSameKindTakesTheBodyOnScreenAndAnotherKindANewOne) {
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  auto* view = child<ReportView>(shown, "report-view");
  auto* chart = child<QWidget>(shown, "report-chart");
  ASSERT_NE(chart, nullptr);
  const bool transfers = shown.shown()->effective->includeTransfers;

  // A filter stored: the same view and chart show the new report, beside
  // bars that tell its criteria.
  const ReportPageValue before = shown.shown();
  auto* toggle = child<QCheckBox>(shown, "report-toggle-transfers");
  ASSERT_NE(toggle, nullptr);
  toggle->click();
  ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown() != before; }));
  testsupport::settle();
  EXPECT_EQ(shown.shown()->effective->includeTransfers, !transfers);
  EXPECT_EQ(child<ReportView>(shown, "report-view"), view);
  EXPECT_EQ(child<QWidget>(shown, "report-chart"), chart);
  EXPECT_EQ(shown.findChildren<QWidget*>(QStringLiteral("report-filter-bar")).size(), 1);
  EXPECT_EQ(child<QCheckBox>(shown, "report-toggle-transfers")->isChecked(), !transfers);
  auto* table = child<QTableView>(shown, "report-table");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isVisible());
  EXPECT_EQ(table->model()->rowCount(), static_cast<int>(shown.shown()->data.grid.rows.size()) +
                                            (shown.shown()->data.grid.totals ? 1 : 0));
  EXPECT_EQ(shown.findChildren<QTableView*>(QStringLiteral("report-table")).size(), 1);
  EXPECT_TRUE(child<QWidget>(shown, "reports-content")->isEnabled());
  testsupport::saveScreenshot(shown, QStringLiteral("reports_page_refreshed"));

  // Another kind: a view of its own.
  printing.set(selectedReportProvider, ReportKind::transactions);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == ReportKind::transactions; }));
  EXPECT_NE(child<ReportView>(shown, "report-view"), view);
  EXPECT_EQ(child<QWidget>(shown, "report-chart"), nullptr);
}

TEST_F(ReportsPageTest, WhileANewReportIsBuiltTheOldOneWaitsWithItsControlsAndRequests) {
  printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportsPage& shown = open(printing);
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  printing.set(selectedReportProvider, ReportKind::payee);
  // The category report stays on screen, its controls off; a print request
  // now is lost.
  EXPECT_EQ(shown.shown()->kind, ReportKind::category);
  auto* content = child<QWidget>(shown, "reports-content");
  ASSERT_NE(content, nullptr);
  EXPECT_FALSE(content->isEnabled());
  printing.set(reportsPrintRequestProvider, printing.read(reportsPrintRequestProvider) + 1);
  ASSERT_TRUE(spinUntil([&] { return reportShown() && shown.shown()->kind == ReportKind::payee; }));
  EXPECT_TRUE(child<QWidget>(shown, "reports-content")->isEnabled());
  testsupport::settle();
  EXPECT_TRUE(printed.empty());
  ASSERT_TRUE(spinUntil([&] { return reportShown(); }));
  printing.set(reportsPrintRequestProvider, printing.read(reportsPrintRequestProvider) + 1);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed.front(), shown.shown()->data.title);
}

TEST_F(ReportsPageTest, ADocumentSwitchCompletesWhileThePageAndItsBarsWatchTheState) {
  // Two portfolios, so that the scope bar holds the portfolios' list when
  // the switch resets it.
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
  std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  other
      ->run<void>([](Connection& c) {
        c.execute("INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Wallet', 'w1', 1)");
        c.execute("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Travel', 'c1', 1)");
        c.prepare(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, category_id, "
                                 "updated_at) VALUES (1, 1, %1, %2, 0, '7.00', 1, 1)")
                      .arg(QDate(2025, 3, 2).startOfDay().toSecsSinceEpoch())
                      .arg(code(TransactionType::withdrawal)))
            .run();
      })
      .waitForFinished();
  // Wide, the catalogue; narrow, the picker: both follow the favourites.
  for (const int width : {1000, 500}) {
    SCOPED_TRACE(width);
    printing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
    ReportsPage& shown = open(printing, width);
    ASSERT_TRUE(spinUntil([&] {
      auto* scope = child<QWidget>(shown, "report-scope");
      return reportShown() && !rowsLabelled(QStringLiteral("Home")).empty() && scope != nullptr &&
             scope->isVisible() && printing.read(favoriteReportsProvider).hasData();
    }));

    EXPECT_NO_THROW(printing.controller(documentManagerProvider).setSession({other, QStringLiteral("other.pvdb")}));
    ASSERT_TRUE(spinUntil([&] { return reportShown() && !rowsLabelled(QStringLiteral("Travel")).empty(); }));
    EXPECT_TRUE(rowsLabelled(QStringLiteral("Home")).empty());
    // One portfolio in the new document: no scope to choose.
    EXPECT_TRUE(spinUntil([&] {
      auto* scope = child<QWidget>(shown, "report-scope");
      return scope != nullptr && !scope->isVisible();
    }));
  }
}

}  // namespace
}  // namespace pv
