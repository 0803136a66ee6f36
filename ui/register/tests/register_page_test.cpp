#include "ui/register/page/register_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/resilience.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_column_prefs.h"
#include "ledger/register/register_filters_panel.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_sort_state.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_cell_delegate.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/grid/register_grid_style.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class RegisterPageTest : public ::testing::Test {
 protected:
  RegisterPageTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    // The brokerage comes first in the list's order but is an investment account.
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, updated_at) VALUES (1, 'Brokerage', 'a1', 1, %1, 0, '0', 1), "
                        "(2, 'Checking', 'a2', 1, %2, 1, '100', 1), (3, 'Savings', 'a3', 1, %2, 2, '-10', 1)")
             .arg(code(AccountType::investment))
             .arg(code(AccountType::checking)));
    transaction(1, 2, "2024-01-05", TransactionType::deposit, "50", TransactionState::reconciled);
    transaction(2, 2, "2024-01-10", TransactionType::withdrawal, "20", TransactionState::cleared);
    transaction(3, 2, "2024-01-11", TransactionType::withdrawal, "5", TransactionState::uncleared);
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  void transaction(qint64 id, qint64 account, const char* on, TransactionType type, const char* amount,
                   TransactionState state) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                        "VALUES (%1, %2, %3, %4, %5, '%6', 1)")
             .arg(id)
             .arg(account)
             .arg(testsupport::storedDay(on))
             .arg(code(type))
             .arg(code(state))
             .arg(QString::fromLatin1(amount)));
  }

  // A page over the document in a window of `width` pixels.
  std::unique_ptr<RegisterPage> open(StateContainer& container, int width = 1000) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("page.pvdb")});
    auto page = std::make_unique<RegisterPage>(container);
    page->resize(width, 600);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
  }
  template <class W>
  static W* find(QWidget& page, const char* name) {
    return page.findChild<W*>(QString::fromLatin1(name));
  }
  // Waits until the page shows an account's lines.
  static bool showsLines(QWidget& page) {
    return spinUntil([&page] {
      const auto* grid = find<RegisterGrid>(page, "register-grid");
      const auto* area = find<QStackedWidget>(page, "register-grid-area");
      return grid != nullptr && area != nullptr && area->currentWidget() == grid && grid->model().rowCount() > 0;
    });
  }
  std::optional<QString> lastAccountSetting() {
    return db->getSetting(QString::fromLatin1(kLastRegisterAccountSetting)).result();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("page.pvdb");
};

TEST_F(RegisterPageTest, OpensOnThePlainAccountAndReopensOnTheOneChosen) {
  {
    StateContainer container;
    const std::unique_ptr<RegisterPage> page = open(container);
    ASSERT_TRUE(showsLines(*page));
    auto* picker = find<QComboBox>(*page, "register-account-picker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Checking"));
    EXPECT_EQ(find<RegisterGrid>(*page, "register-grid")->model().rowCount(), 3);
    EXPECT_EQ(find<QLabel>(*page, "register-summary-label")->text(), QStringLiteral("Balance "));
    // Amounts are empty until the money style is there.
    ASSERT_TRUE(spinUntil([&] { return !find<QLabel>(*page, "register-summary-amount")->text().isEmpty(); }));
    testsupport::saveScreenshot(*page, QStringLiteral("register_page_wide"));

    picker->setCurrentIndex(picker->findText(QStringLiteral("Savings")));
    emit picker->activated(picker->currentIndex());
    EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(3));
    ASSERT_TRUE(spinUntil([&] { return lastAccountSetting() == QStringLiteral("a3"); }));
    // The hints are read again once the choice is stored.
    ASSERT_TRUE(spinUntil([&] {
      const AsyncValue<RegisterAccountHints> hints = container.read(registerAccountHintsProvider);
      return hints.hasData() && hints.value().lastAccountUid == QStringLiteral("a3");
    }));
    ASSERT_TRUE(spinUntil([&] { return find<QComboBox>(*page, "register-account-picker") != nullptr; }));
    EXPECT_EQ(find<QComboBox>(*page, "register-account-picker")->currentText(), QStringLiteral("Savings"));
    EXPECT_EQ(find<QLabel>(*page, "register-grid-message")->text(),
              QStringLiteral("No transactions yet — use New to add one."));
  }
  StateContainer reopened;
  const std::unique_ptr<RegisterPage> page = open(reopened);
  ASSERT_TRUE(spinUntil([&] {
    auto* picker = find<QComboBox>(*page, "register-account-picker");
    return picker != nullptr && picker->currentText() == QStringLiteral("Savings");
  }));
  // Savings starts below zero: its balance is drawn in the negative colour.
  ASSERT_TRUE(spinUntil([&] { return !find<QLabel>(*page, "register-summary-amount")->text().isEmpty(); }));
  auto* amount = find<QLabel>(*page, "register-summary-amount");
  EXPECT_TRUE(amount->text().contains(QStringLiteral("10")));
  EXPECT_NE(amount->palette().color(QPalette::WindowText), page->palette().color(QPalette::WindowText));
}

TEST_F(RegisterPageTest, SummaryFollowsHideReconciledAndTheSelection) {
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  auto* label = find<QLabel>(*page, "register-summary-label");
  // Reconciled 50 on 100; cleared -20, uncleared -5, nothing imported.
  // The tooltip's figures follow the lines once the money style is there.
  EXPECT_TRUE(spinUntil([&] { return label->toolTip().startsWith(QStringLiteral("Reconciled  ")); }))
      << label->toolTip().toStdString();
  EXPECT_TRUE(label->toolTip().contains(QStringLiteral("\nCleared       ")));
  // The money style is part of the grid's identity: its arrival builds a new
  // grid, which keeps the current line but not a selection made before.
  ASSERT_TRUE(spinUntil([&] { return !find<QLabel>(*page, "register-summary-amount")->text().isEmpty(); }));
  auto* status = find<QLabel>(*page, "register-selection-status");
  EXPECT_TRUE(status->isHidden());

  auto* table = page->findChild<QTableView*>(QStringLiteral("registerGridTable"));
  ASSERT_NE(table, nullptr);
  table->selectAll();
  ASSERT_TRUE(spinUntil([&] { return status->isVisible(); }));
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("3 selected   ·   sum ")));
  EXPECT_TRUE(spinUntil([&] { return status->text().contains(QStringLiteral("25")); })) << status->text().toStdString();

  auto* hide = find<QCheckBox>(*page, "register-hide-reconciled");
  hide->click();
  ASSERT_TRUE(spinUntil([&] {
    auto* shown = find<QLabel>(*page, "register-summary-label");
    return shown != nullptr && shown->text() == QStringLiteral("Reconciled total ");
  }));
  EXPECT_TRUE(spinUntil(
      [&] { return find<QLabel>(*page, "register-summary-amount")->text().contains(QStringLiteral("150")); }));
}

TEST_F(RegisterPageTest, BelowSixHundredPixelsTheCompactHeaderStandsForPickerAndToolbar) {
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container, 600);
  ASSERT_TRUE(showsLines(*page));
  EXPECT_NE(find<QWidget>(*page, "register-toolbar"), nullptr);
  EXPECT_EQ(find<QWidget>(*page, "register-compact-header"), nullptr);
  auto* goTo = find<QPushButton>(*page, "register-go-to-account");
  ASSERT_NE(goTo, nullptr);
  EXPECT_FALSE(goTo->isEnabled());
  EXPECT_EQ(goTo->toolTip(), QStringLiteral("Select a transfer row first."));
  // The toolbar wraps onto further lines rather than widening the page.
  EXPECT_GT(find<QWidget>(*page, "register-toolbar")->height(), goTo->height() * 2);
  // A command that is not there yet does nothing.
  QTest::mouseClick(find<QPushButton>(*page, "register-new"), Qt::LeftButton);
  testsupport::saveScreenshot(*page, QStringLiteral("register_page_600"));

  page->resize(599, 600);
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(*page, "register-compact-header") != nullptr; }));
  EXPECT_EQ(find<QWidget>(*page, "register-toolbar"), nullptr);
  EXPECT_EQ(find<QWidget>(*page, "register-account-bar"), nullptr);
  auto* picker = find<QComboBox>(*page, "register-account-picker");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentText(), QStringLiteral("Checking"));
  for (const char* key : {"register-new", "register-filters-toggle", "register-more-actions"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(find<QWidget>(*page, key), nullptr);
  }
  EXPECT_EQ(find<QToolButton>(*page, "register-filters-toggle")->toolTip(), QStringLiteral("Show filters"));
  QStringList menu;
  for (QAction* action : find<QToolButton>(*page, "register-more-actions")->menu()->actions()) {
    menu << action->text();
  }
  EXPECT_EQ(menu, (QStringList{"Edit", "Duplicate", "Add to schedule…", "Delete", "Go to account", "Split bill",
                               "Reconcile", "Set state", "Both sides", "Export", "Print"}));
  ASSERT_TRUE(showsLines(*page));
  testsupport::saveScreenshot(*page, QStringLiteral("register_page_599"));

  picker->setCurrentIndex(picker->findText(QStringLiteral("Savings")));
  emit picker->activated(picker->currentIndex());
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(3));
}

TEST_F(RegisterPageTest, WithoutAccountsSaysHowToAddOne) {
  exec("DELETE FROM transactions");
  exec("DELETE FROM accounts");
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(*page, "register-no-accounts") != nullptr; }));
  EXPECT_EQ(find<QLabel>(*page, "register-no-accounts")->text(),
            QStringLiteral("No accounts yet — add one in the Accounts section."));
}

TEST_F(RegisterPageTest, AFilterShowsItsResultLineAndTheSummarySaysItIsTheWholeAccount) {
  exec("UPDATE transactions SET comment = 'Rent for May' WHERE id = 2");
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  auto* result = find<QLabel>(*page, "register-result-line");
  auto* notice = find<QWidget>(*page, "register-summary-notice");
  EXPECT_TRUE(result->isHidden());
  EXPECT_TRUE(notice->isHidden());

  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{.text = QStringLiteral("rent")});
  auto* grid = find<RegisterGrid>(*page, "register-grid");
  ASSERT_TRUE(spinUntil([&] { return grid->model().rowCount() == 1; }));
  ASSERT_TRUE(spinUntil([&] { return result->isVisible() && result->text().contains(QStringLiteral("20")); }))
      << result->text().toStdString();
  EXPECT_TRUE(result->text().startsWith(QStringLiteral("Showing 1 of 3   ·   Σ "))) << result->text().toStdString();
  EXPECT_TRUE(result->text().contains(QStringLiteral("-"))) << result->text().toStdString();
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(find<QLabel>(*page, "register-summary-notice-text")->toolTip(),
            QStringLiteral("Full account (filter not applied)"));
  // One selected line is no selection worth a status line.
  grid->selectAt(0);
  find<QTableView>(*page, "registerGridTable")->selectRow(0);
  EXPECT_TRUE(find<QLabel>(*page, "register-selection-status")->isHidden());
  testsupport::saveScreenshot(*page, QStringLiteral("register_page_filtered"));

  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{.text = QStringLiteral("nothing like it")});
  ASSERT_TRUE(spinUntil([&] {
    return find<QStackedWidget>(*page, "register-grid-area")->currentWidget() ==
           find<QLabel>(*page, "register-grid-message");
  }));
  EXPECT_EQ(find<QLabel>(*page, "register-grid-message")->text(), QStringLiteral("No transactions match the filter."));
  EXPECT_TRUE(result->text().startsWith(QStringLiteral("Showing 0 of 3"))) << result->text().toStdString();

  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{});
  ASSERT_TRUE(showsLines(*page));
  EXPECT_EQ(grid->model().rowCount(), 3);
  EXPECT_TRUE(result->isHidden());
  EXPECT_TRUE(notice->isHidden());
}

TEST_F(RegisterPageTest, TheCompactFiltersToggleFlipsThePanelAndItsBadgeCountsTheFilters) {
  // The panel's flag is a user preference: kept in a file of the test's own.
  const auto prefs =
      std::make_shared<QSettingsPreferences>(QDir(documents.folder()).filePath(QStringLiteral("prefs.ini")));
  StateContainer container{{Override::of(platformPreferencesProvider,
                                         ComputedProvider<std::shared_ptr<PlatformPreferences>>(
                                             QStringLiteral("platformPreferencesProvider"),
                                             [prefs](Ref&) -> std::shared_ptr<PlatformPreferences> { return prefs; }))}};
  const std::unique_ptr<RegisterPage> page = open(container, 420);
  ASSERT_TRUE(showsLines(*page));
  ASSERT_TRUE(spinUntil([&] { return container.read(registerFiltersPanelOpenProvider).hasData(); }));
  const auto panelOpen = [&] { return container.read(registerFiltersPanelOpenProvider).value(); };
  // The compact body is built anew when the panel opens or closes.
  const auto toggle = [&] { return find<QToolButton>(*page, "register-filters-toggle"); };
  const auto badge = [&] { return find<QLabel>(*page, "register-filters-badge"); };
  ASSERT_TRUE(spinUntil([&] { return toggle() != nullptr; }));
  EXPECT_TRUE(badge()->isHidden());
  EXPECT_FALSE(toggle()->icon().isNull());

  QTest::mouseClick(toggle(), Qt::LeftButton);
  EXPECT_TRUE(panelOpen());
  ASSERT_TRUE(spinUntil([&] { return toggle() != nullptr && toggle()->toolTip() == QStringLiteral("Hide filters"); }));
  EXPECT_EQ(toggle()->accessibleName(), QStringLiteral("Hide filters"));
  QTest::mouseClick(toggle(), Qt::LeftButton);
  EXPECT_FALSE(panelOpen());
  ASSERT_TRUE(spinUntil([&] { return toggle() != nullptr && toggle()->toolTip() == QStringLiteral("Show filters"); }));

  // Two filters, a search text and hiding reconciled lines: four.
  RegisterQuery query;
  query.text = QStringLiteral("  x ");
  query.states = {TransactionState::cleared};
  query.unreconciledOnly = true;
  container.controller(registerQueryProvider, qint64{2}).set(query);
  container.controller(hideReconciledProvider, qint64{2}).set(true);
  ASSERT_TRUE(spinUntil([&] { return badge() != nullptr && badge()->isVisible() && badge()->text() == QStringLiteral("4"); }))
      << badge()->text().toStdString();
  testsupport::saveScreenshot(*page, QStringLiteral("register_page_compact_badge"));
  query.text = QStringLiteral("   ");
  container.controller(registerQueryProvider, qint64{2}).set(query);
  ASSERT_TRUE(spinUntil([&] { return badge() != nullptr && badge()->text() == QStringLiteral("3"); }))
      << badge()->text().toStdString();
}

TEST_F(RegisterPageTest, ANarrowAccountBarGivesTheDropDownItsLineAndWrapsTheSwitch) {
  exec("UPDATE accounts SET name = 'Checking account with a name far too long to fit in one narrow bar' "
       "WHERE id = 2");
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container, 1000);
  ASSERT_TRUE(showsLines(*page));
  auto* bar = find<QWidget>(*page, "register-account-bar");
  auto* picker = find<QComboBox>(*page, "register-account-picker");
  auto* hide = find<QCheckBox>(*page, "register-hide-reconciled");
  // Wide enough: both groups on one line.
  EXPECT_LT(std::abs(hide->mapTo(bar, QPoint()).y() - picker->mapTo(bar, QPoint()).y()), picker->height());

  bar->setFixedWidth(400);
  ASSERT_TRUE(spinUntil([&] { return hide->mapTo(bar, QPoint()).y() > picker->mapTo(bar, QPoint()).y() + 10; }));
  EXPECT_LE(picker->mapTo(bar, QPoint(picker->width(), 0)).x(), 400 - 12);
  EXPECT_GT(picker->width(), 250);
  testsupport::saveScreenshot(*bar, QStringLiteral("register_account_bar_narrow"));
}

TEST_F(RegisterPageTest, AFailedAccountListShowsTheCompactErrorWithTheFaultsText) {
  const StreamProvider<std::vector<Account>> failing(
      QStringLiteral("failingAccounts"), [](Ref& ref) -> std::optional<Watch<std::vector<Account>>> {
        AppDatabase* const document = ref.watch(databaseProvider);
        if (document == nullptr) return std::nullopt;
        return document->watches().watch<std::vector<Account>>(
            {QStringLiteral("accounts")},
            [](Connection&) -> std::vector<Account> { throw std::runtime_error("accounts unreadable"); });
      });
  StateContainer container({Override::of(scopedAccountsProvider, failing)});
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(spinUntil([&] { return find<FriendlyErrorView>(*page, "register-accounts-error") != nullptr; }));
  auto* error = find<FriendlyErrorView>(*page, "register-accounts-error");
  bool saysWhy = false;
  for (const QLabel* label : error->findChildren<QLabel*>()) {
    saysWhy = saysWhy || label->text() == classifyFault(std::make_exception_ptr(std::runtime_error("accounts unreadable")))
                                              .message();
  }
  EXPECT_TRUE(saysWhy);
  EXPECT_EQ(find<RegisterGrid>(*page, "register-grid"), nullptr);
}

TEST_F(RegisterPageTest, TheGridFollowsTheDarkTheme) {
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  const ThemeChoice choice = container.read(themeControllerProvider);
  auto* grid = find<RegisterGrid>(*page, "register-grid");
  container.controller(themeControllerProvider).setMode(ThemeMode::dark);
  const QColor dark = registerGridStyle(choice.dark()).background;
  ASSERT_TRUE(spinUntil([&] { return grid->delegate().gridStyle().background == dark; }));
  container.controller(themeControllerProvider).setMode(ThemeMode::light);
  const QColor light = registerGridStyle(choice.light()).background;
  EXPECT_NE(dark, light);
  ASSERT_TRUE(spinUntil([&] { return grid->delegate().gridStyle().background == light; }));
}

TEST_F(RegisterPageTest, AFocusRequestLandsOnItsTransactionWaitsForItsAccountAndIsDroppedWhenFilteredAway) {
  exec("UPDATE transactions SET comment = 'Rent' WHERE id = 2");
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  auto* grid = find<RegisterGrid>(*page, "register-grid");

  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{3, 99});
  bool turned = false;
  grid->afterFrame([&turned] { turned = true; });
  ASSERT_TRUE(spinUntil([&turned] { return turned; }));
  // Savings is not shown: the request waits.
  EXPECT_TRUE(container.read(registerFocusRequestProvider).has_value());

  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{2, 2});
  ASSERT_TRUE(spinUntil([&] { return !container.read(registerFocusRequestProvider).has_value(); }));
  EXPECT_EQ(grid->currentRowId(), std::optional<qint64>(2));
  EXPECT_TRUE(find<QTableView>(*page, "registerGridTable")->hasFocus());

  // One the filter hides is dropped when the grid loads anew.
  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{.text = QStringLiteral("nothing")});
  ASSERT_TRUE(spinUntil([&] { return grid->model().rowCount() == 0; }));
  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{2, 3});
  container.controller(registerQueryProvider, qint64{2}).set(RegisterQuery{.text = QStringLiteral("rent")});
  ASSERT_TRUE(spinUntil([&] { return !container.read(registerFocusRequestProvider).has_value(); }));
  EXPECT_NE(grid->currentRowId(), std::optional<qint64>(3));
}

// Put aside for another page, the register lets go of its lines, its view
// and all it was built from, and comes back where it stood.
TEST_F(RegisterPageTest, AHiddenPageLetsGoOfItsLinesAndComesBackWhereItStood) {
  StateContainer container;
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("page.pvdb")});
  QStackedWidget stack;
  auto* page = new RegisterPage(container, &stack);
  auto* other = new QWidget(&stack);
  stack.addWidget(page);
  stack.addWidget(other);
  stack.resize(1000, 600);
  stack.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
  ASSERT_TRUE(showsLines(*page));
  auto* grid = find<RegisterGrid>(*page, "register-grid");
  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{2, 2});
  ASSERT_TRUE(spinUntil([&] { return !container.read(registerFocusRequestProvider).has_value(); }));
  ASSERT_EQ(grid->currentRowId(), std::optional<qint64>(2));

  stack.setCurrentWidget(other);
  EXPECT_FALSE(container.holds(registerViewProvider, qint64{2}));
  EXPECT_EQ(grid->model().rowCount(), 0);

  // Made while the page was away: there when it is back, the current line kept.
  transaction(4, 2, "2024-01-12", TransactionType::deposit, "7", TransactionState::uncleared);
  stack.setCurrentWidget(page);
  EXPECT_TRUE(container.holds(registerViewProvider, qint64{2}));
  ASSERT_TRUE(showsLines(*page));
  EXPECT_EQ(grid->model().rowCount(), 4);
  EXPECT_EQ(grid->currentRowId(), std::optional<qint64>(2));
  EXPECT_EQ(find<RegisterGrid>(*page, "register-grid"), grid);

  // A request made while it is away lands once the lines are back.
  stack.setCurrentWidget(other);
  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{2, 4});
  stack.setCurrentWidget(page);
  ASSERT_TRUE(spinUntil([&] { return !container.read(registerFocusRequestProvider).has_value(); }));
  EXPECT_EQ(grid->currentRowId(), std::optional<qint64>(4));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

class RegisterColumnsTest : public RegisterPageTest {
 protected:
  RegisterColumnsTest() {
    exec("UPDATE transactions SET comment = 'beta' WHERE id = 1");
    exec("UPDATE transactions SET comment = 'Alpha' WHERE id = 2");
    exec("UPDATE transactions SET comment = 'gamma' WHERE id = 3");
  }
  static std::vector<qint64> shownIds(QWidget& page) {
    const RegisterGridModel& model = find<RegisterGrid>(page, "register-grid")->model();
    std::vector<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row) ids.push_back(model.rowAt(row).id);
    return ids;
  }
  static QStringList visibleTitles(QWidget& page) {
    auto* table = find<QTableView>(page, "registerGridTable");
    QStringList titles;
    const QHeaderView& header = *table->horizontalHeader();
    for (int visual = 0; visual < header.count(); ++visual) {
      const int logical = header.logicalIndex(visual);
      if (!table->isColumnHidden(logical)) {
        titles << table->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
      }
    }
    return titles;
  }
  static void clickHeader(QWidget& page, RegisterField field) {
    auto* table = find<QTableView>(page, "registerGridTable");
    QHeaderView* header = table->horizontalHeader();
    const int x = header->sectionViewportPosition(columnIndex(field)) + header->sectionSize(columnIndex(field)) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }
  std::optional<QString> setting(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }
};

TEST_F(RegisterColumnsTest, HeaderClicksCycleTheSortWhichIsStoredAndGivesWayWhenItsColumnHides) {
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  EXPECT_EQ(visibleTitles(*page), (QStringList{"", "Date", "Payee", "Category", "", "S", "Withdrawal", "Deposit",
                                               "Balance", "Comment", "Tags"}));
  EXPECT_EQ(shownIds(*page), (std::vector<qint64>{1, 2, 3}));
  QHeaderView* header = find<QTableView>(*page, "registerGridTable")->horizontalHeader();

  clickHeader(*page, RegisterField::comment);
  ASSERT_TRUE(spinUntil([&] { return shownIds(*page) == std::vector<qint64>{2, 1, 3}; }));
  EXPECT_EQ(header->sortIndicatorSection(), columnIndex(RegisterField::comment));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  ASSERT_TRUE(spinUntil(
      [&] { return setting(kRegisterSortSetting) == QStringLiteral(R"({"field":"comment","ascending":true})"); }));
  clickHeader(*page, RegisterField::comment);
  ASSERT_TRUE(spinUntil([&] { return shownIds(*page) == std::vector<qint64>{3, 1, 2}; }));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  clickHeader(*page, RegisterField::comment);
  ASSERT_TRUE(spinUntil([&] { return shownIds(*page) == std::vector<qint64>{2, 1, 3}; }));
  testsupport::saveScreenshot(*page, QStringLiteral("register_sorted_by_comment"));

  container.controller(registerColumnPrefsProvider).setShown(QStringLiteral("comment"), false);
  ASSERT_TRUE(spinUntil([&] { return shownIds(*page) == std::vector<qint64>{1, 2, 3}; }));
  EXPECT_EQ(header->sortIndicatorSection(), columnIndex(RegisterField::date));
  EXPECT_FALSE(visibleTitles(*page).contains(QStringLiteral("Comment")));
  container.controller(registerColumnPrefsProvider).setShown(QStringLiteral("comment"), true);
  ASSERT_TRUE(spinUntil([&] { return shownIds(*page) == std::vector<qint64>{2, 1, 3}; }));

  // The compact layout has no header sorting and keeps date order.
  page->resize(599, 600);
  ASSERT_TRUE(spinUntil([&] { return find<QWidget>(*page, "register-compact-header") != nullptr; }));
  ASSERT_TRUE(showsLines(*page));
  ASSERT_TRUE(spinUntil([&] { return shownIds(*page) == std::vector<qint64>{1, 2, 3}; }));
  EXPECT_FALSE(find<QTableView>(*page, "registerGridTable")->horizontalHeader()->sectionsClickable());
}

TEST_F(RegisterColumnsTest, TheColumnsMenuTheHeaderMenuAndTheSetColumnsDialogShowAndHideColumns) {
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  auto* columns = find<QToolButton>(*page, "register-columns");
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->toolTip(), QStringLiteral("Columns"));
  QMenu* menu = columns->menu();
  emit menu->aboutToShow();
  QStringList entries;
  for (QAction* action : menu->actions()) entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(entries, (QStringList{"Num", "Date", "Payee", "Category", "S", "Withdrawal", "Deposit", "Balance",
                                  "Comment", "Tags", "-", "Fit columns to window", "Reset columns"}));
  auto* num = menu->findChild<QAction*>(QStringLiteral("register-columns-num"));
  EXPECT_FALSE(num->isChecked());
  num->toggle();
  ASSERT_TRUE(spinUntil([&] { return visibleTitles(*page).contains(QStringLiteral("Num")); }));
  ASSERT_TRUE(spinUntil([&] { return setting(kRegisterColumnsSetting) == QStringLiteral(R"({"num":true})"); }));

  // The header menu hides Payee, and the Columns menu then shows it unticked.
  auto* table = find<QTableView>(*page, "registerGridTable");
  QHeaderView* header = table->horizontalHeader();
  const int x = header->sectionViewportPosition(columnIndex(RegisterField::payee)) + 10;
  emit header->customContextMenuRequested(QPoint(x, 10));
  QMenu* headerMenu = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    headerMenu = nullptr;
    for (QMenu* shown : page->findChildren<QMenu*>(QStringLiteral("register-header-menu"))) {
      if (shown->isVisible()) headerMenu = shown;
    }
    return headerMenu != nullptr;
  }));
  QStringList headerEntries;
  for (QAction* action : headerMenu->actions()) {
    headerEntries << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  EXPECT_EQ(headerEntries, (QStringList{"Auto fit", "Hide column", "Set columns", "-", "Fit columns to window"}));
  testsupport::saveScreenshot(*headerMenu, QStringLiteral("register_header_menu"));
  headerMenu->findChild<QAction*>(QStringLiteral("register-header-hide"))->trigger();
  headerMenu->close();
  EXPECT_TRUE(table->isColumnHidden(columnIndex(RegisterField::payee)));
  emit menu->aboutToShow();
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("register-columns-payee"))->isChecked());

  // The dialog lists the user columns in the grid's order and shows Payee again.
  emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(columnIndex(RegisterField::date)) + 5, 10));
  ASSERT_TRUE(spinUntil([&] {
    headerMenu = nullptr;
    for (QMenu* shown : page->findChildren<QMenu*>(QStringLiteral("register-header-menu"))) {
      if (shown->isVisible()) headerMenu = shown;
    }
    return headerMenu != nullptr;
  }));
  headerMenu->findChild<QAction*>(QStringLiteral("register-header-set-columns"))->trigger();
  headerMenu->close();
  QDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    dialog = page->window()->findChild<QDialog*>(QStringLiteral("register-set-columns-dialog"));
    return dialog != nullptr && dialog->isVisible();
  }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set columns"));
  auto* list = dialog->findChild<QListWidget*>(QStringLiteral("register-set-columns-list"));
  ASSERT_EQ(list->count(), 10);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Num"));
  QListWidgetItem* payee = list->item(2);
  EXPECT_EQ(payee->text(), QStringLiteral("Payee"));
  EXPECT_EQ(payee->checkState(), Qt::Unchecked);
  testsupport::saveScreenshot(*dialog, QStringLiteral("register_set_columns"));
  payee->setCheckState(Qt::Checked);
  EXPECT_FALSE(table->isColumnHidden(columnIndex(RegisterField::payee)));
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] {
    return setting(kRegisterColumnsSetting) == QStringLiteral(R"({"num":true,"payee":true})");
  }));
}

TEST_F(RegisterColumnsTest, FittingFillsTheWidthAndGivesTheDraggedWidthsBackUntilReset) {
  StateContainer container;
  const std::unique_ptr<RegisterPage> page = open(container);
  ASSERT_TRUE(showsLines(*page));
  auto* table = find<QTableView>(*page, "registerGridTable");
  const int payee = columnIndex(RegisterField::payee);
  table->horizontalHeader()->resizeSection(payee, 300);
  QMenu* menu = find<QToolButton>(*page, "register-columns")->menu();
  emit menu->aboutToShow();
  menu->findChild<QAction*>(QStringLiteral("register-columns-fit"))->toggle();
  const auto filled = [&] {
    int used = 0;
    for (int c = 0; c < kRegisterColumnCount; ++c) {
      if (!table->isColumnHidden(c)) used += table->columnWidth(c);
    }
    return used;
  };
  ASSERT_TRUE(spinUntil([&] { return find<RegisterGrid>(*page, "register-grid")->gridKey().contains("-fit-"); }));
  table = find<QTableView>(*page, "registerGridTable");
  EXPECT_LE(std::abs(filled() - table->viewport()->width()), 2) << filled() << " " << table->viewport()->width();
  EXPECT_EQ(table->columnWidth(columnIndex(RegisterField::s)), 44);
  testsupport::saveScreenshot(*page, QStringLiteral("register_columns_fitted"));

  emit menu->aboutToShow();
  menu->findChild<QAction*>(QStringLiteral("register-columns-fit"))->toggle();
  ASSERT_TRUE(spinUntil([&] { return find<RegisterGrid>(*page, "register-grid")->gridKey().contains("-fixed-"); }));
  EXPECT_EQ(table->columnWidth(payee), 300);
  emit menu->aboutToShow();
  menu->findChild<QAction*>(QStringLiteral("register-columns-reset"))->trigger();
  ASSERT_TRUE(spinUntil([&] { return table->columnWidth(payee) == 220; }));
  ASSERT_TRUE(spinUntil([&] { return setting(kRegisterColumnsSetting) == QStringLiteral("{}"); }));
}

}  // namespace
}  // namespace pv
