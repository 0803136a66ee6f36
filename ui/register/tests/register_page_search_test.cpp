// The register page with its search bar: the bar stands above the grid and
// the account's query narrows the lines.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/register/register_filters_panel.h"
#include "ledger/register/register_query_state.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_page.h"
#include "ui/register/search/search_filter_bar.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class RegisterPageSearchTest : public ::testing::Test {
 protected:
  RegisterPageSearchTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 1, '100', 1)")
             .arg(code(AccountType::checking)));
    const qint64 day = QDateTime(QDate(2024, 1, 5), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch();
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, comment, updated_at) "
                        "VALUES (1, 2, %1, %2, 0, '50', 'salary', 1), (2, 2, %1, %3, 0, '20', 'rent', 1)")
             .arg(day)
             .arg(code(TransactionType::deposit))
             .arg(code(TransactionType::withdrawal)));
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("search.pvdb")});
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  std::unique_ptr<RegisterPage> open(int width) {
    auto page = std::make_unique<RegisterPage>(container);
    page->resize(width, 600);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
  }
  // By name: the screens have no meta-object of their own to find them by.
  static SearchFilterBar* bar(QWidget& page) {
    return static_cast<SearchFilterBar*>(page.findChild<QWidget*>(QStringLiteral("register-search-bar")));
  }
  int shownLines(QWidget& page) {
    auto* grid = page.findChild<RegisterGrid*>(QStringLiteral("register-grid"));
    auto* area = page.findChild<QStackedWidget*>(QStringLiteral("register-grid-area"));
    return grid != nullptr && area != nullptr && area->currentWidget() == grid ? grid->model().rowCount() : -1;
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("search.pvdb");
  std::shared_ptr<PlatformPreferences> prefs =
      std::make_shared<QSettingsPreferences>(QDir(documents.folder()).filePath(QStringLiteral("prefs.ini")));
  StateContainer container{{Override::of(platformPreferencesProvider,
                                         ComputedProvider<std::shared_ptr<PlatformPreferences>>(
                                             QStringLiteral("platformPreferencesProvider"),
                                             [p = prefs](Ref&) -> std::shared_ptr<PlatformPreferences> { return p; }))}};
};

TEST_F(RegisterPageSearchTest, TheQueryNarrowsTheLinesAndSaysWhenNoneMatch) {
  const std::unique_ptr<RegisterPage> page = open(1000);
  ASSERT_TRUE(spinUntil([&] { return shownLines(*page) == 2; }));
  ASSERT_NE(bar(*page), nullptr);
  EXPECT_EQ(bar(*page)->accountId(), 2);

  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{.text = QStringLiteral("rent")});
  ASSERT_TRUE(spinUntil([&] { return shownLines(*page) == 1; }));
  EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("register-search-field"))->text(), QStringLiteral("rent"));
  testsupport::saveScreenshot(*page, QStringLiteral("register_page_search"));

  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{.text = QStringLiteral("fuel")});
  auto* message = page->findChild<QLabel*>(QStringLiteral("register-grid-message"));
  ASSERT_TRUE(spinUntil([&] { return message->isVisible(); }));
  EXPECT_EQ(message->text(), QStringLiteral("No transactions match the filter."));
}

TEST_F(RegisterPageSearchTest, TheCompactLayoutShowsTheBarOnlyWhileItsPanelIsOpen) {
  const std::unique_ptr<RegisterPage> page = open(580);
  ASSERT_TRUE(spinUntil([&] { return shownLines(*page) == 2; }));
  ASSERT_TRUE(spinUntil([&] { return container.read(registerFiltersPanelOpenProvider).hasData(); }));
  EXPECT_EQ(bar(*page), nullptr);
  container.controller(registerFiltersPanelOpenProvider).set(true);
  ASSERT_TRUE(spinUntil([&] { return bar(*page) != nullptr; }));
  container.controller(registerFiltersPanelOpenProvider).set(false);
  ASSERT_TRUE(spinUntil([&] { return bar(*page) == nullptr; }));
}

}  // namespace
}  // namespace pv
