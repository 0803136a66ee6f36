#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ui/accounts/header/account_header.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/print/grid_print.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/shell_values.h"
#include "app/state/async_value.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/tests/test_documents.h"
#include "ui/shell/help/help_sheet.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/search/register_landing.h"
#include "ui/shell/search/search_state.h"
#include "ui/shell/shortcuts/global_shortcuts.h"
#include "ui/shell/shortcuts/shortcut_targets.h"
#include "ui/shell/tests/destination_ids.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;

void runStatement(AppDatabase& db, const QString& sql) {
  db.run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
}

struct RecordingLanding final : RegisterLandingTarget {
  [[nodiscard]] RegisterQuery registerQuery(qint64) const override { return {}; }
  [[nodiscard]] bool hideReconciled(qint64) const override { return false; }
  void selectAccount(qint64 accountId) override { selected.push_back(accountId); }
  void turnOffHideReconciled(qint64) override {}
  void setRegisterQuery(qint64, const RegisterQuery&) override {}
  void showMessage(const QString&) override {}
  std::vector<qint64> selected;
};

struct RecordingRegister final : RegisterShortcutTarget {
  RecordingRegister() { hints.start(); }
  [[nodiscard]] std::optional<qint64> selectedAccountId() const override { return chosen; }
  [[nodiscard]] QFuture<RegisterAccountHints> accountHints() override { return hints.future(); }
  void showReconcileDialog(QWidget*, qint64 accountId) override { reconciled.push_back(accountId); }
  std::optional<qint64> chosen;
  QPromise<RegisterAccountHints> hints;
  std::vector<qint64> reconciled;
};

const SettableProvider<AccountSortBy> testSortBy(QStringLiteral("testSortBy"), AccountSortBy::myOrder);

// The counters a shortcut may raise, in one list for comparisons.
std::vector<int> requests(StateContainer& container) {
  return {container.read(registerFindRequestProvider),  container.read(registerPrintRequestProvider),
          container.read(reportsPrintRequestProvider),  container.read(reportsAddFavoriteRequestProvider),
          container.read(accountsPrintRequestProvider), container.read(schedulePrintRequestProvider),
          container.read(portfolioPrintRequestProvider)};
}

class ShortcutsTest : public ::testing::Test {
 protected:
  ShortcutsTest() {
    testsupport::ensureApplication();
    runStatement(
        *db_,
        QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
    runStatement(*db_,
                 QStringLiteral("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)"));
    // Of another portfolio and first in any order: never counted.
    runStatement(*db_, QStringLiteral("INSERT INTO accounts (id, portfolio_id, name, sort_order, uid, updated_at) "
                                      "VALUES (100, 2, '0 other', -1, 'x', 1)"));
    container_.controller(documentManagerProvider).setSession({db_, QStringLiteral("keys.pvdb")});
  }

  // Accounts 1..count in the active portfolio, in the user's order by id and
  // in name order the other way round ("j" for 1 ... "a" for 10).
  void addAccounts(int count) {
    for (int id = 1; id <= count; ++id) {
      runStatement(*db_, QStringLiteral("INSERT INTO accounts (id, name, sort_order, account_type, uid, updated_at) "
                                        "VALUES (%1, '%2', %1, %3, 'a%1', 1)")
                             .arg(id)
                             .arg(QChar(u'a' + 10 - id))
                             .arg(id == 1 ? QStringLiteral("5") : QStringLiteral("NULL")));  // the first invests
    }
    ASSERT_TRUE(spinUntil([&] {
      const AsyncValue<std::vector<Account>> accounts = container_.read(scopedAccountsProvider);
      return accounts.hasData() && static_cast<int>(accounts.value().size()) == count;
    }));
  }

  AppShell& shell() {
    if (!shell_) {
      window_ = std::make_unique<QWidget>();
      auto* column = new QVBoxLayout(window_.get());
      column->setContentsMargins(0, 0, 0, 0);
      shell_ = new AppShell(container_, window_.get());
      column->addWidget(shell_);
      snackBars_ = new SnackBarHost(window_.get(), clock_);
      window_->resize(1000, 700);
      window_->show();
      window_->activateWindow();
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window_.get(); }));
      EXPECT_TRUE(QTest::qWaitFor([&] { return shell_->hasFocus(); }));
    }
    return *shell_;
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &shell(), key, modifiers);
  }
  int selected() { return container_.read(selectedSectionProvider); }
  [[nodiscard]] QString shownMessage() const {
    SnackBar* bar = snackBars_->current();
    return bar == nullptr ? QString() : bar->content().message;
  }

  testsupport::TestDocuments documents_;
  std::shared_ptr<AppDatabase> db_ = documents_.open("keys.pvdb");
  std::shared_ptr<RecordingLanding> landing_ = std::make_shared<RecordingLanding>();
  std::shared_ptr<RecordingRegister> register_ = std::make_shared<RecordingRegister>();
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  StateContainer container_{{
      Override::of(registerLandingTargetProvider,
                   ComputedProvider<std::shared_ptr<RegisterLandingTarget>>(
                       QStringLiteral("registerLandingTargetProvider"),
                       [landing = landing_](Ref&) -> std::shared_ptr<RegisterLandingTarget> { return landing; })),
      Override::of(registerShortcutTargetProvider,
                   ComputedProvider<std::shared_ptr<RegisterShortcutTarget>>(
                       QStringLiteral("registerShortcutTargetProvider"),
                       [target = register_](Ref&) -> std::shared_ptr<RegisterShortcutTarget> { return target; })),
      Override::of(accountSortByProvider, ComputedProvider<AccountSortBy>(QStringLiteral("accountSortByProvider"),
                                                                          [](Ref& ref) { return ref.watch(testSortBy); })),
      // The accounts page prints on its request: never the platform's dialog here.
      Override::of(accountsPrintDialogProvider,
                   ComputedProvider<AccountsPrintDialogMaker>(
                       QStringLiteral("accountsPrintDialogProvider"),
                       [](Ref&) -> AccountsPrintDialogMaker {
                         return [](QWidget*) -> std::unique_ptr<GridPrintDialog> {
                           struct NoPrint final : GridPrintDialog {
                             void exec(const QString&, const PageFormat&, const Layout&) override {}
                           };
                           return std::make_unique<NoPrint>();
                         };
                       })),
  }};
  std::unique_ptr<QWidget> window_;
  AppShell* shell_ = nullptr;
  SnackBarHost* snackBars_ = nullptr;
};

TEST_F(ShortcutsTest, FunctionAndAltKeysGoToSectionsAndThroughTheHistory) {
  shell();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int section;  // expected afterwards
  } cases[] = {
      {Qt::Key_F2, Qt::NoModifier, 1},    {Qt::Key_F3, Qt::NoModifier, 8},   {Qt::Key_F4, Qt::NoModifier, 7},
      {Qt::Key_F5, Qt::NoModifier, 6},    {Qt::Key_F6, Qt::NoModifier, 3},   {Qt::Key_F7, Qt::NoModifier, 5},
      {Qt::Key_F8, Qt::NoModifier, 4},    {Qt::Key_F2, Qt::ShiftModifier, 4}, {Qt::Key_F2, Qt::AltModifier, 4},
      {Qt::Key_Home, Qt::NoModifier, 4},  {Qt::Key_Home, Qt::AltModifier, 0}, {Qt::Key_Left, Qt::AltModifier, 4},
      {Qt::Key_Left, Qt::AltModifier, 5}, {Qt::Key_Right, Qt::AltModifier, 4}, {Qt::Key_Right, Qt::AltModifier, 0},
      {Qt::Key_Right, Qt::AltModifier, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString());
    press(c.key, c.modifiers);
    EXPECT_EQ(selected(), c.section);
  }
}

TEST_F(ShortcutsTest, AltLeftWithAnEmptyHistoryDoesNothing) {
  shell();
  press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(selected(), 0);
}

TEST_F(ShortcutsTest, AltHTogglesTheSidePanelAndRepeatsWhileHeld) {
  QWidget* rail = shell().findChild<QWidget*>(QStringLiteral("sideRail"));
  press(Qt::Key_H, Qt::AltModifier);
  EXPECT_FALSE(container_.read(sidePanelVisibleProvider));
  EXPECT_FALSE(rail->isVisible());
  // A held key arrives as repeated presses; each toggles again.
  for (const bool expected : {true, false, true}) {
    EXPECT_TRUE(qt_sendShortcutOverrideEvent(QApplication::focusWidget(), 0, Qt::Key_H, Qt::AltModifier, QString(),
                                             /*autorep=*/true));
    EXPECT_EQ(container_.read(sidePanelVisibleProvider), expected);
  }
  EXPECT_TRUE(rail->isVisible());
}

TEST_F(ShortcutsTest, PrintAndFavouriteRaiseOnlyTheCurrentSectionsRequest) {
  shell();
  const struct {
    D section;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> raised;  // find, register print, reports print, favourite, accounts, schedule, portfolio
  } cases[] = {
      {D::home, Qt::Key_P, Qt::ControlModifier, {0, 0, 0, 0, 0, 0, 0}},
      {D::register_, Qt::Key_P, Qt::ControlModifier, {0, 1, 0, 0, 0, 0, 0}},
      {D::reports, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, {0, 0, 1, 0, 0, 0, 0}},
      {D::accounts, Qt::Key_P, Qt::ControlModifier, {0, 0, 0, 0, 1, 0, 0}},
      {D::schedule, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, {0, 0, 0, 0, 0, 1, 0}},
      {D::portfolio, Qt::Key_P, Qt::ControlModifier, {0, 0, 0, 0, 0, 0, 1}},
      {D::payees, Qt::Key_P, Qt::ControlModifier, {0, 0, 0, 0, 0, 0, 0}},
      {D::reports, Qt::Key_D, Qt::ControlModifier, {0, 0, 0, 1, 0, 0, 0}},
      {D::register_, Qt::Key_D, Qt::ControlModifier, {0, 0, 0, 0, 0, 0, 0}},
      {D::reports, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(destinationName(c.section).toStdString() + " " +
                 QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString());
    ASSERT_TRUE(goToDestination(container_, c.section));
    std::vector<int> expected = requests(container_);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] += c.raised[i];
    press(c.key, c.modifiers);
    EXPECT_EQ(requests(container_), expected);
    EXPECT_EQ(container_.read(appDestinationIdsProvider)[static_cast<std::size_t>(selected())], c.section);
  }
}

TEST_F(ShortcutsTest, FindOpensTheRegisterAndAsksForItsSearch) {
  shell();
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(selected(), 2);
  EXPECT_EQ(requests(container_), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ShortcutsTest, DigitsJumpToTheNthAccountInTheListsOrder) {
  addAccounts(10);
  shell();
  const struct {
    AccountSortBy sortBy;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    qint64 account;
  } cases[] = {
      {AccountSortBy::myOrder, Qt::Key_1, Qt::ControlModifier, 1},
      {AccountSortBy::myOrder, Qt::Key_9, Qt::ControlModifier, 9},
      {AccountSortBy::myOrder, Qt::Key_0, Qt::ControlModifier, 10},  // the tenth, not the first
      {AccountSortBy::nameOrder, Qt::Key_1, Qt::ControlModifier, 10},
      {AccountSortBy::nameOrder, Qt::Key_0, Qt::ControlModifier, 1},
      {AccountSortBy::myOrder, Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString());
    container_.set(testSortBy, c.sortBy);
    container_.set(selectedSectionProvider, 0);
    landing_->selected.clear();
    press(c.key, c.modifiers);
    EXPECT_EQ(landing_->selected, std::vector<qint64>{c.account});
    EXPECT_EQ(selected(), 2);
  }
}

TEST_F(ShortcutsTest, ADigitPastTheAccountsDoesNothing) {
  addAccounts(2);
  shell();
  for (const Qt::Key key : {Qt::Key_3, Qt::Key_0}) {
    press(key, Qt::ControlModifier);
    EXPECT_TRUE(landing_->selected.empty());
    EXPECT_EQ(selected(), 0);
  }
}

TEST_F(ShortcutsTest, SaveOnlySaysThatEverythingIsSavedAndKeepsAFailureOnScreen) {
  shell();
  (void)snackBars_->show(SnackBarContent{.message = QStringLiteral("Imported 3 rows.")});
  press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return shownMessage() == QString::fromUtf8(kSavedAutomaticallyMessage); }));
  EXPECT_TRUE(snackBars_->current()->content().floating);
  testsupport::saveScreenshot(*window_, QStringLiteral("global_shortcuts_saved"));

  (void)showFailureSnackBarOnce(*snackBars_, QStringLiteral("Could not save the copy."));
  clock_->advance(std::chrono::milliseconds(4000));  // the message's own time
  ASSERT_TRUE(spinUntil([&] { return shownMessage() == QStringLiteral("Could not save the copy."); }));
  press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(shownMessage(), QStringLiteral("Could not save the copy."));
}

TEST_F(ShortcutsTest, UndoRunsThePendingEntryAndSaysSoOnlyWhenItFails) {
  shell();
  press(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(shownMessage(), QString()) << "nothing to undo says nothing";

  int undone = 0;
  container_.controller(undoProvider)
      .push(std::make_shared<UndoEntry>(UndoEntry{QStringLiteral("Delete payee"), [&undone] {
                                                   ++undone;
                                                   return QtFuture::makeReadyFuture();
                                                 }}));
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undone, 1);
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(shownMessage(), QString());

  container_.controller(undoProvider)
      .push(std::make_shared<UndoEntry>(UndoEntry{QStringLiteral("Delete payee"), [] {
                                                   return QtFuture::makeExceptionalFuture(
                                                       std::make_exception_ptr(std::runtime_error("gone")));
                                                 }}));
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(spinUntil([&] { return shownMessage() == QString::fromUtf8(kNothingUndoneMessage); }));
}

TEST_F(ShortcutsTest, AFocusedTextFieldKeepsItsOwnUndo) {
  auto* field = new QLineEdit(shell().page(D::home));
  field->show();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("abc"));
  int undone = 0;
  container_.controller(undoProvider)
      .push(std::make_shared<UndoEntry>(UndoEntry{QStringLiteral("Delete payee"), [&undone] {
                                                   ++undone;
                                                   return QtFuture::makeReadyFuture();
                                                 }}));
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(undone, 0);
  // Keys the field leaves alone still reach the shell.
  QTest::keyClick(field, Qt::Key_F7);
  EXPECT_EQ(selected(), 5);
}

TEST_F(ShortcutsTest, ReconcileTakesTheSelectedAccountWithoutWaiting) {
  addAccounts(3);
  register_->chosen = 3;
  shell();
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(register_->reconciled, std::vector<qint64>{3});
  EXPECT_EQ(selected(), 2);
  EXPECT_TRUE(landing_->selected.empty()) << "the register keeps its account";
}

TEST_F(ShortcutsTest, ReconcileWithoutAChosenAccountWaitsForTheHints) {
  const struct {
    const char* name;
    std::optional<qint64> chosen;  // 100 lies in another portfolio
    std::optional<QString> lastUid;
    bool fails;
    qint64 account;
  } cases[] = {
      {"last shown", std::nullopt, QStringLiteral("a3"), false, 3},
      {"out of scope choice", 100, std::nullopt, false, 2},  // 1 is an investment account
      {"failed hints", std::nullopt, std::nullopt, true, 2},
  };
  addAccounts(3);
  shell();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    register_->chosen = c.chosen;
    register_->hints = QPromise<RegisterAccountHints>();
    register_->hints.start();
    register_->reconciled.clear();
    container_.set(selectedSectionProvider, 0);
    press(Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::passQueuedWork());
    EXPECT_TRUE(register_->reconciled.empty());
    EXPECT_EQ(selected(), 0);
    if (c.fails) {
      register_->hints.setException(std::make_exception_ptr(std::runtime_error("no settings")));
    } else {
      register_->hints.addResult(RegisterAccountHints{c.lastUid, {}});
    }
    register_->hints.finish();
    ASSERT_TRUE(spinUntil([&] { return !register_->reconciled.empty(); }));
    EXPECT_EQ(register_->reconciled, std::vector<qint64>{c.account});
    EXPECT_EQ(selected(), 2);
  }
}

TEST_F(ShortcutsTest, ReconcileWithoutAccountsDoesNothing) {
  shell();
  press(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_TRUE(register_->reconciled.empty());
  EXPECT_EQ(selected(), 0);
}

TEST_F(ShortcutsTest, ReconcileStopsWhenTheShellIsGoneMeanwhile) {
  addAccounts(2);
  shell();
  press(Qt::Key_B, Qt::ControlModifier);
  window_.reset();
  register_->hints.addResult(RegisterAccountHints{});
  register_->hints.finish();
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_TRUE(register_->reconciled.empty());
  EXPECT_EQ(selected(), 0);
}

TEST_F(ShortcutsTest, APagesFailureNoticeEndsWhenTheUserGoesToAnotherPage) {
  shell();
  ASSERT_TRUE(goToDestination(container_, D::register_));
  QWidget* page = shell().page(D::register_);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(showFailureSnackBarOnce(*nearestSnackBarHost(page), QStringLiteral("Couldn't delete this transaction."))
                  .has_value());
  ASSERT_EQ(shownMessage(), QStringLiteral("Couldn't delete this transaction."));
  ASSERT_TRUE(goToDestination(container_, D::accounts));
  EXPECT_EQ(shownMessage(), QString()) << "the accounts page's buttons are not covered";
  EXPECT_EQ(snackBars_->current(), nullptr);
}

TEST_F(ShortcutsTest, F1OpensTheHelpOfTheCurrentSection) {
  shell();
  ASSERT_TRUE(goToDestination(container_, D::register_));
  press(Qt::Key_F1);
  HelpSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (sheet = window_->findChild<HelpSheet*>(QStringLiteral("HelpSheet"))) != nullptr; }));
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("helpPanelTitle"))->text(), QStringLiteral("Register"));
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("helpHeading1"))->text(), QStringLiteral("Register"));
  sheet->dismiss();
}

TEST(AccountOrder, NameOrderIgnoresCaseAndBreaksTiesById) {
  auto account = [](qint64 id, const char* name) {
    Account made;
    made.id = id;
    made.name = QString::fromUtf8(name);
    return made;
  };
  const std::vector<Account> accounts{account(4, "savings"), account(2, "Cash"), account(3, "cash"),
                                      account(1, "Éclair"), account(5, "Zebra")};
  auto ids = [](const std::vector<Account>& list) {
    std::vector<qint64> out;
    for (const Account& a : list) out.push_back(a.id);
    return out;
  };
  EXPECT_EQ(ids(accountsInDisplayOrder(accounts, AccountSortBy::myOrder)), (std::vector<qint64>{4, 2, 3, 1, 5}));
  EXPECT_EQ(ids(accountsInDisplayOrder(accounts, AccountSortBy::nameOrder)), (std::vector<qint64>{2, 3, 4, 5, 1}));
}

}  // namespace
}  // namespace pv
