#include <gmock/gmock.h>

#include <QLabel>
#include <QProgressBar>
#include <QTableView>

#include "app/navigation/shell_inputs.h"
#include "app/state/report_state.h"
#include "core/enums.h"
#include "app/tests/event_loop.h"
#include "report_widgets_fixture.h"
#include "reports/grid/report_grid.h"
#include "ui/reports/page/report_printer.h"
#include "ui/reports/page/reports_page.h"
#include "ui/reports/view/report_view.h"

namespace pv {
namespace {

using testsupport::child;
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
    testsupport::applyTheme(*page);
    page->show();
    return *page;
  }

  bool reportShown() const {
    return page->shown() != nullptr && page->shown()->status == ReportPageOutcome::Status::shown &&
           child<ReportView>(*page, "report-view") != nullptr;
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

}  // namespace
}  // namespace pv
