#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "reports/state/report_state.h"
#include "ui/reports/page/report_page_state.h"
#include "ui/reports/page/reports_page.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/layout/global_search_presenter.h"
#include "ui/shell/search/global_search_dialog.h"
#include "ui/shell/search/search_state.h"
#include "ui/shell/tests/document_sql.h"

namespace pv {
namespace {

using testsupport::runSql;
using testsupport::spinUntil;

class SearchOverDocument : public ::testing::Test {
 protected:
  SearchOverDocument() {
    testsupport::ensureApplication();
    runSql(*db, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    runSql(*db, "INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1)");
    runSql(*db, "INSERT INTO payees (id, name, uid, updated_at) VALUES (1, 'Bakery', 'y1', 1)");
    runSql(*db,
           "INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, updated_at) "
           "VALUES (1, 1, 1709632800, 1, '-4.5', 1, 't1', 1)");
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("search.pvdb")});
    window.resize(900, 700);
    window.show();
  }

  GlobalSearchDialog* open() {
    container.read(globalSearchPresenterProvider)->present(&window, [this](int section) { chosen.push_back(section); });
    return window.findChild<GlobalSearchDialog*>(QStringLiteral("globalSearchDialog"));
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("search.pvdb");
  std::vector<int> chosen;
  StateContainer container;
  QWidget window;
};

TEST_F(SearchOverDocument, FindsTheDocumentsRowsOnceTheyLoad) {
  GlobalSearchDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->geometry().top(), window.geometry().top() + 80);
  EXPECT_LE(dialog->width(), 560);
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("globalSearchField"));
  auto* list = dialog->findChild<QListWidget*>(QStringLiteral("globalSearchResults"));
  QTest::keyClicks(field, QStringLiteral("bake"));
  ASSERT_TRUE(spinUntil([&] { return list->count() == 2; }));  // the payee and its transaction
  EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("Payee")));
  EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("-$4.50 · Uncategorized · 03/05/2024")));
}

TEST_F(SearchOverDocument, AReportResultSelectsTheReportAndOpensReports) {
  GlobalSearchDialog* dialog = open();
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("globalSearchField"));
  auto* list = dialog->findChild<QListWidget*>(QStringLiteral("globalSearchResults"));
  QTest::keyClicks(field, QStringLiteral("cash flow"));
  ASSERT_TRUE(spinUntil([&] { return list->count() == 1; }));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::cashflow);
  EXPECT_EQ(chosen, std::vector<int>{5});  // Reports
}

TEST_F(SearchOverDocument, AChosenReportShowsOnTheReportsPageOfTheShell) {
  auto* column = new QVBoxLayout(&window);
  auto* shell = new AppShell(container, &window);
  column->addWidget(shell);
  // Not shown yet, the page is not made and nothing is computed.
  EXPECT_EQ(shell->page(DestinationId::reports), nullptr);
  testsupport::settle();
  EXPECT_FALSE(container.holds(reportPageProvider));

  container.read(globalSearchPresenterProvider)->present(&window, [this](int section) {
    container.set(selectedSectionProvider, section);
  });
  auto* dialog = window.findChild<GlobalSearchDialog*>(QStringLiteral("globalSearchDialog"));
  ASSERT_NE(dialog, nullptr);
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("globalSearchField"));
  auto* list = dialog->findChild<QListWidget*>(QStringLiteral("globalSearchResults"));
  QTest::keyClicks(field, QStringLiteral("cash flow"));
  ASSERT_TRUE(spinUntil([&] { return list->count() == 1; }));
  QTest::keyClick(field, Qt::Key_Return);
  auto* page = dynamic_cast<ReportsPage*>(shell->page(DestinationId::reports));
  ASSERT_NE(page, nullptr);
  const auto cashFlowShown = [&] {
    return page->isVisible() && page->shown() != nullptr &&
           page->shown()->status == ReportPageOutcome::Status::shown && page->shown()->kind == ReportKind::cashflow;
  };
  ASSERT_TRUE(spinUntil(cashFlowShown));

  // Another document while the report is on screen: the switch completes
  // and the report follows it.
  std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  EXPECT_NO_THROW(container.controller(documentManagerProvider).setSession({other, QStringLiteral("other.pvdb")}));
  EXPECT_TRUE(spinUntil([&] { return cashFlowShown() && page->shown()->accountsInScope.empty(); }));

  // Left for Home, the page stops computing.
  container.set(selectedSectionProvider, 0);
  EXPECT_FALSE(page->isVisible());
  EXPECT_FALSE(container.holds(reportPageProvider));
}

}  // namespace
}  // namespace pv
