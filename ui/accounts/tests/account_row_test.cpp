#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "ui/accounts/rows/account_row.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/state/undo_stack.h"
#include "core/testing/fake_clock.h"
#include "database/engine/result_row.h"
#include "ledger/register/register_state.h"
#include "ui/accounts/page/accounts_page.h"
#include "ui/accounts/page/accounts_page_state.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

TEST(AccountRowFigures, TheNumberIsMaskedAndTheLoginFallsBackToTheBank) {
  const QString mask = QStringLiteral("\u2022\u2022\u2022\u2022");
  EXPECT_EQ(maskAccountNumber(QStringLiteral("1234")), mask);
  EXPECT_EQ(maskAccountNumber(QString()), mask);
  EXPECT_EQ(maskAccountNumber(QStringLiteral("12345")), mask + QStringLiteral("2345"));

  Account account;
  account.loginUrl = QStringLiteral("   ");
  Bank bank;
  bank.website = QStringLiteral(" https://bank.example ");
  EXPECT_EQ(resolveLoginUrl(account, &bank), QStringLiteral("https://bank.example"));
  EXPECT_EQ(resolveLoginUrl(account, nullptr), std::nullopt);
  account.loginUrl = QStringLiteral(" https://own.example");
  EXPECT_EQ(resolveLoginUrl(account, &bank), QStringLiteral("https://own.example"));
}

TEST(AccountRowFigures, TheLayoutIsStackedWhenTheFiguresDoNotFit) {
  struct Case {
    const char* what;
    AccountRowMeasure measure;
    double width;
    AccountRowLayout expected;
  };
  const Case cases[] = {
      {"room to spare", {1, false, false, 80, 3, 1, 0}, 600, AccountRowLayout::wide},
      // 80 + 4 + 78 + 56 = 218 against 250 - 32.
      {"exactly fits", {1, false, false, 80, 3, 1, 0}, 250, AccountRowLayout::wide},
      {"one pixel short", {1, false, false, 80, 3, 1, 0}, 249, AccountRowLayout::stacked},
      {"a login button counts", {1, false, false, 80, 4, 1, 0}, 250, AccountRowLayout::stacked},
      {"imported", {1, true, false, 10, 3, 1, 0}, 2000, AccountRowLayout::stacked},
      {"available line", {2, false, true, 10, 3, 1, 0}, 2000, AccountRowLayout::stacked},
      // 20.8 + 2 x 15.6 = 52: not taller than a tile; one more line is.
      {"three lines", {3, false, false, 10, 3, 1, 0}, 2000, AccountRowLayout::wide},
      {"four lines", {4, false, false, 10, 3, 1, 0}, 2000, AccountRowLayout::stacked},
      {"larger text", {3, false, false, 10, 3, 1.2, 0}, 2000, AccountRowLayout::stacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chooseAccountRowLayout(c.measure, c.width), c.expected);
  }
}

class AccountRowTest : public AccountsScreensTest {
 protected:
  void SetUp() override {
    addAccounts();
    exec(QStringLiteral("UPDATE accounts SET number = '987654321', login_url = 'javascript:alert(1)' WHERE id = 1"));
    openDocument();
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The rows are drawn again once the money styles arrive, after the balances.
    ASSERT_TRUE(spinUntil([&] {
      auto* balance = in<QLabel>(1, QStringLiteral("account-row-balance"));
      return balance != nullptr && balance->text() == QStringLiteral("$100.00");
    }));
  }
  AccountRow* row(qint64 id) { return find<AccountRow>(page, QStringLiteral("accounts-row-%1").arg(id)); }
  template <class W>
  W* in(qint64 id, const QString& name) {
    AccountRow* r = row(id);
    return r != nullptr ? r->findChild<W*>(name) : nullptr;
  }
  void trigger(qint64 id, const QString& entry) {
    auto* menu = in<QToolButton>(id, QStringLiteral("account-row-menu"));
    ASSERT_NE(menu, nullptr);
    auto* action = menu->menu()->findChild<QAction*>(entry);
    ASSERT_NE(action, nullptr) << entry.toStdString();
    action->trigger();
  }
  QString entryText(qint64 id, const QString& entry) {
    auto* menu = in<QToolButton>(id, QStringLiteral("account-row-menu"));
    QAction* action = menu != nullptr ? menu->menu()->findChild<QAction*>(entry) : nullptr;
    return action != nullptr ? action->text() : QString();
  }
  qint64 scalar(const QString& sql) {
    return db
        ->run<qint64>([sql](Connection& c) {
          Statement statement = c.prepare(sql);
          return statement.step() ? statement.row().integer(0) : qint64{-1};
        })
        .result();
  }

  AccountsPage page{container};
  SnackBarHost* host = new SnackBarHost(&page, std::make_shared<FakeClock>());
};

TEST_F(AccountRowTest, TheRowShowsItsFiguresAndRefusesALoginAddressThatIsNotAWebAddress) {
  EXPECT_EQ(in<QLabel>(1, QStringLiteral("account-row-balance"))->text(), QStringLiteral("$100.00"));
  auto* number = in<QLabel>(1, QStringLiteral("account-row-number"));
  EXPECT_EQ(number->text(), QStringLiteral("\u2022\u2022\u2022\u20224321"));
  auto* eye = in<QToolButton>(1, QStringLiteral("account-row-reveal"));
  EXPECT_EQ(eye->accessibleName(), QStringLiteral("Show account number"));
  QTest::mouseClick(eye, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    auto* shown = in<QLabel>(1, QStringLiteral("account-row-number"));
    return shown != nullptr && shown->text() == QStringLiteral("987654321");
  }));
  EXPECT_EQ(in<QToolButton>(1, QStringLiteral("account-row-reveal"))->accessibleName(),
            QStringLiteral("Hide account number"));
  EXPECT_EQ(in<QToolButton>(2, QStringLiteral("account-row-login")), nullptr) << "no address, no button";
  EXPECT_EQ(row(2)->layoutShown(), AccountRowLayout::wide);
  testsupport::saveScreenshot(page, QStringLiteral("accounts_rows"));

  QTest::mouseClick(in<QToolButton>(1, QStringLiteral("account-row-login")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return host->current() != nullptr; }));
  EXPECT_EQ(host->current()->content().message, QStringLiteral("Could not open javascript:alert(1)"));
  EXPECT_TRUE(host->current()->content().showCloseIcon);

  // A narrow row stacks its figures rather than cut them.
  const std::shared_ptr<const AccountsLedger> ledger = container.read(accountsPageLedgerProvider);
  ASSERT_NE(ledger, nullptr);
  AccountRow narrow(container, AccountRowInputs{ledger->accounts.at(1), ledger, false, false, {}});
  narrow.resize(400, 80);
  narrow.show();
  EXPECT_EQ(narrow.layoutShown(), AccountRowLayout::wide);
  narrow.resize(200, 80);
  ASSERT_TRUE(spinUntil([&] { return narrow.layoutShown() == AccountRowLayout::stacked; }));
  testsupport::saveScreenshot(narrow, QStringLiteral("accounts_row_narrow"));
}

TEST_F(AccountRowTest, AShownNumberStaysShownWhenThePageDrawsTheRowAgainButNotWhenItIsShownAnew) {
  const auto number = [&] {
    auto* shown = in<QLabel>(1, QStringLiteral("account-row-number"));
    return shown != nullptr ? shown->text() : QString();
  };
  QTest::mouseClick(in<QToolButton>(1, QStringLiteral("account-row-reveal")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return number() == QStringLiteral("987654321"); }));
  // A search that keeps the row draws the page again with a new row.
  const QPointer<AccountRow> before = row(1);
  auto* search = find<QLineEdit>(page, QStringLiteral("accounts-search"));
  QTest::keyClicks(search, QStringLiteral("Check"));
  ASSERT_TRUE(spinUntil([&] { return before.isNull() && row(1) != nullptr && row(2) == nullptr; }));
  EXPECT_EQ(number(), QStringLiteral("987654321"));
  EXPECT_EQ(in<QToolButton>(1, QStringLiteral("account-row-reveal"))->accessibleName(),
            QStringLiteral("Hide account number"));
  // Searched away and back, the row is shown anew: masked.
  search->setText(QStringLiteral("zzz"));
  ASSERT_TRUE(spinUntil([&] { return row(1) == nullptr; }));
  search->clear();
  ASSERT_TRUE(spinUntil([&] { return row(1) != nullptr && row(2) != nullptr; }));
  EXPECT_EQ(number(), QStringLiteral("\u2022\u2022\u2022\u20224321"));
}

TEST_F(AccountRowTest, DeletingPushesAnUndoThatBringsTheAccountBackAndTheMenuClosesAnAccount) {
  QTest::mouseClick(in<QToolButton>(2, QStringLiteral("account-row-delete")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return row(2) == nullptr; }));
  const std::shared_ptr<const UndoEntry> entry = container.read(undoProvider);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->singleUndoLabel, QStringLiteral("Savings moved to trash"));
  entry->undo().waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return row(2) != nullptr; }));

  trigger(3, QStringLiteral("account-row-close"));
  ASSERT_TRUE(spinUntil([&] { return scalar(QStringLiteral("SELECT is_closed FROM accounts WHERE id = 3")) == 1; }));
  ASSERT_TRUE(spinUntil([&] { return row(3) == nullptr; })) << "closed accounts are hidden";
  container.controller(accountsViewPrefsProvider).setShowClosed(true);
  ASSERT_TRUE(spinUntil([&] { return row(3) != nullptr; }));
  trigger(3, QStringLiteral("account-row-close"));
  ASSERT_TRUE(spinUntil([&] { return scalar(QStringLiteral("SELECT is_closed FROM accounts WHERE id = 3")) == 0; }));
  // The list has taken the change in (a rebuild drops an entry's run still queued).
  ASSERT_TRUE(spinUntil([&] { return entryText(3, QStringLiteral("account-row-close")) == QStringLiteral("Close account"); }));

  trigger(1, QStringLiteral("account-row-open-register"));
  ASSERT_TRUE(spinUntil([&] { return container.read(selectedAccountIdProvider) == std::optional<qint64>(1); }));
}

}  // namespace
}  // namespace pv
