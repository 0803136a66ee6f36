#include "ui/accounts/form/account_form_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "database/access/accounts/account_groups.h"
#include "database/engine/result_row.h"
#include "ledger/tests/ledger_document_test.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

class AccountFormTest : public AccountsScreensTest {
 protected:
  QString cells(const QString& sql) { return testsupport::rowCells(*db, sql); }
  template <class W>
  W* in(QWidget& dialog, const char* name) {
    return dialog.findChild<W*>(QString::fromLatin1(name));
  }
  QString errorLine(QWidget& dialog) {
    auto* line = in<QLabel>(dialog, "account-form-error");
    return line->isVisible() ? line->text() : QString();
  }
  bool ready(AccountFormDialog& dialog) { return dialog.chosenGroup().has_value() && dialog.chosenCurrency().has_value(); }
};

TEST_F(AccountFormTest, ANewAccountGetsTheDefaultGroupAndIsCheckedBeforeItIsAdded) {
  addAccounts();
  openDocument();
  QWidget parent;
  parent.show();
  auto* form = new AccountFormDialog(container, std::nullopt, QStringLiteral("EUR"), &parent);
  QPointer<AccountFormDialog> dialog = form;
  form->open();
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr || ready(*dialog); }));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->chosenCurrency(), QStringLiteral("EUR"));
  EXPECT_EQ(cells(QStringLiteral("SELECT name FROM account_groups")), QStringLiteral("Bank accounts"))
      << "made on open";
  EXPECT_EQ(in<QPushButton>(*dialog, "account-form-save")->text(), QStringLiteral("Add"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "account-form-balance")->text(), QStringLiteral("0"));

  auto* save = in<QPushButton>(*dialog, "account-form-save");
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(in<QLabel>(*dialog, "account-form-name-error")->text(), QStringLiteral("Account name is required."));

  in<QLineEdit>(*dialog, "account-form-name")->setText(QStringLiteral("Checking"));
  in<QLineEdit>(*dialog, "account-form-login")->setText(QStringLiteral("javascript:alert(1)"));
  in<QLineEdit>(*dialog, "account-form-balance")->setText(QStringLiteral("1.005"));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(in<QLabel>(*dialog, "account-form-login-error")->text(), QStringLiteral("Enter a valid http(s) URL."));
  EXPECT_EQ(in<QLabel>(*dialog, "account-form-balance-error")->text(),
            QStringLiteral("Opening balance allows at most 2 decimal places."));

  in<QLineEdit>(*dialog, "account-form-login")->clear();
  in<QLineEdit>(*dialog, "account-form-balance")->clear();
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(errorLine(*dialog), QStringLiteral("Balance, limit, and APR must be valid numbers."));

  in<QLineEdit>(*dialog, "account-form-balance")->setText(QStringLiteral("10/4"));
  auto* echo = dialog->findChild<QLabel*>(QStringLiteral("account-form-balance-understood"));
  ASSERT_NE(echo, nullptr);
  EXPECT_TRUE(echo->text().contains(QStringLiteral("2.50"))) << echo->text().toStdString();
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr || errorLine(*dialog).contains("already"); }));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(errorLine(*dialog), QStringLiteral("An account named \"Checking\" already exists."));

  in<QLineEdit>(*dialog, "account-form-name")->setText(QStringLiteral("checking"));
  in<QLineEdit>(*dialog, "account-form-limit")->clear();
  testsupport::saveScreenshot(*dialog, QStringLiteral("account_form_add"));
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr; })) << "a saved form closes";
  EXPECT_EQ(cells(QStringLiteral("SELECT a.initial_balance, a.balance_limit, a.login_url, c.code, g.name "
                                 "FROM accounts a JOIN currencies c ON c.id = a.currency_id "
                                 "JOIN account_groups g ON g.id = a.group_id WHERE a.name = 'checking'")),
            QStringLiteral("2.5|0|-|EUR|Bank accounts"));
}

TEST_F(AccountFormTest, EditingKeepsTheBankAndRefusesAGroupDeletedMeanwhile) {
  addAccounts();
  exec(QStringLiteral("INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
                      "(10, 1, 'Daily', 0, 'g10', 1)"));
  exec(QStringLiteral("INSERT INTO banks (id, name, country, address, phone, website, uid, updated_at) VALUES "
                      "(5, 'First Bank', 'US', '', '', '', 'b5', 1)"));
  exec(QStringLiteral("UPDATE accounts SET group_id = 10, bank_id = 5, initial_balance = '1.005' WHERE id = 1"));
  openDocument();
  Account account;
  account.id = 1;
  account.name = QStringLiteral("Checking");
  account.groupId = 10;
  account.bankId = 5;
  account.initialBalance = *Decimal::parse(QStringLiteral("1.005"));
  QWidget parent;
  parent.show();
  auto* form = new AccountFormDialog(container, account, std::nullopt, &parent);
  QPointer<AccountFormDialog> dialog = form;
  form->open();
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr || ready(*dialog); }));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(in<QPushButton>(*dialog, "account-form-save")->text(), QStringLiteral("Save"));
  EXPECT_EQ(in<QLineEdit>(*dialog, "account-form-balance")->text(), QStringLiteral("1.005"));

  deleteAccountGroup(*db, 10).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return in<QComboBox>(*dialog, "account-form-group")->count() == 0; }));
  QTest::mouseClick(in<QPushButton>(*dialog, "account-form-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr || !errorLine(*dialog).isEmpty(); }));
  ASSERT_NE(dialog, nullptr) << "a form whose group is gone does not save";
  EXPECT_EQ(errorLine(*dialog), QStringLiteral("Choose an account group."));

  const qint64 other = addAccountGroup(*db, QStringLiteral("Other")).result();
  ASSERT_TRUE(spinUntil([&] { return in<QComboBox>(*dialog, "account-form-group")->count() == 1; }));
  dialog->chooseGroup(other);
  in<QCheckBox>(*dialog, "account-form-closed")->setChecked(true);
  QTest::mouseClick(in<QPushButton>(*dialog, "account-form-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr; }));
  EXPECT_EQ(cells(QStringLiteral("SELECT initial_balance, bank_id, group_id, is_closed FROM accounts WHERE id = 1")),
            QStringLiteral("1.005|5|%1|1").arg(other))
      << "the stored balance stands and the untouched bank stays";
}

TEST_F(AccountFormTest, AGroupDeletedAfterTheFormListedItIsRefusedByTheSave) {
  addAccounts();
  exec(QStringLiteral("INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
                      "(10, 1, 'Daily', 0, 'g10', 1)"));
  exec(QStringLiteral("UPDATE accounts SET group_id = 10 WHERE id = 1"));
  openDocument();
  Account account;
  account.id = 1;
  account.name = QStringLiteral("Checking");
  account.groupId = 10;
  QWidget parent;
  parent.show();
  QPointer<AccountFormDialog> dialog = new AccountFormDialog(container, account, std::nullopt, &parent);
  dialog->open();
  ASSERT_TRUE(spinUntil([&] {
    return dialog == nullptr ||
           (ready(*dialog) && in<QComboBox>(*dialog, "account-form-group")->currentData() == QVariant(qint64{10}));
  }));
  ASSERT_NE(dialog, nullptr);

  // The deletion is written before the save, and the form has not heard of
  // it yet: only the save's own transaction can see the group is gone.
  deleteAccountGroup(*db, 10).waitForFinished();
  QTest::mouseClick(in<QPushButton>(*dialog, "account-form-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr || !errorLine(*dialog).isEmpty(); }));
  ASSERT_NE(dialog, nullptr) << "the form stays open";
  EXPECT_EQ(errorLine(*dialog), QStringLiteral("Choose an account group."));
  EXPECT_TRUE(in<QPushButton>(*dialog, "account-form-save")->isEnabled());
  EXPECT_EQ(cells(QStringLiteral("SELECT group_id FROM accounts WHERE id = 1")), QStringLiteral("-"))
      << "nothing was written over the deletion";
}

TEST_F(AccountFormTest, ChangingTheCurrencyAsksFirstAndCancelWritesNothing) {
  addAccounts();
  exec(QStringLiteral("INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
                      "(10, 1, 'Daily', 0, 'g10', 1)"));
  openDocument();
  Account account;
  account.id = 2;
  account.name = QStringLiteral("Savings");
  account.groupId = 10;
  account.initialBalance = *Decimal::parse(QStringLiteral("250"));
  QWidget parent;
  parent.show();
  auto* form = new AccountFormDialog(container, account, QString(), &parent);
  QPointer<AccountFormDialog> dialog = form;
  form->open();
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr || ready(*dialog); }));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->chosenCurrency(), QStringLiteral("USD")) << "no currency stored, no default: USD";
  dialog->chooseCurrency(QStringLiteral("JPY"));
  QTest::mouseClick(in<QPushButton>(*dialog, "account-form-save"), Qt::LeftButton);
  QDialog* question = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    if (dialog == nullptr) return true;
    question = dialog->findChild<QDialog*>(QStringLiteral("account-currency-question"));
    return question != nullptr && question->isVisible();
  }));
  ASSERT_NE(question, nullptr);
  const QString body = question->findChild<QLabel*>(QStringLiteral("account-currency-question-body"))->text();
  EXPECT_TRUE(body.startsWith(QStringLiteral("\u201cSavings\u201d will show its amounts in JPY"))) << body.toStdString();
  EXPECT_FALSE(body.contains(QStringLiteral("rounded"))) << "no amount is finer than yen";
  QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("account-currency-cancel")), Qt::LeftButton);
  ASSERT_TRUE(testsupport::passQueuedWork());
  ASSERT_FALSE(dialog.isNull()) << "the form stays open";
  EXPECT_TRUE(errorLine(*dialog).isEmpty()) << "a declined change says nothing";
  EXPECT_EQ(cells(QStringLiteral("SELECT currency_id FROM accounts WHERE id = 2")), QStringLiteral("-"));
  EXPECT_TRUE(in<QPushButton>(*dialog, "account-form-save")->isEnabled());
}

}  // namespace
}  // namespace pv
