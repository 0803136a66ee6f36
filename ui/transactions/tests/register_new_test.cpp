// The register opens the transaction dialog on the account shown, as a
// titled child of its window, centred on it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMainWindow>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_page.h"
#include "ui/transactions/transaction_dialog.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(RegisterNewCommand, OpensANewTransactionOnTheAccountShown) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("new.pvdb");
  auto exec = [&](const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  };
  exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
  exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, initial_balance, "
                      "updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 0, '100', 1)")
           .arg(code(AccountType::checking)));
  StateContainer container;
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("new.pvdb")});
  RegisterPage page(container);
  page.resize(1000, 700);
  page.show();
  QAbstractButton* add = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    add = page.findChild<QAbstractButton*>(QStringLiteral("register-new"));
    return add != nullptr && add->isVisible();
  }));
  add->click();
  TransactionDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    dialog = page.findChild<TransactionDialog*>(QStringLiteral("transaction-dialog"));
    return dialog != nullptr && dialog->isVisible();
  }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New transaction"));
  EXPECT_EQ(dialog->sourceAccountId(), 2);
  EXPECT_FALSE(dialog->isEdit());
  dialog->reject();
}

TEST(RegisterEditCommand, EnterOnARowOpensTheEditDialogAsATitledChildCentredOnTheWindow) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("edit.pvdb");
  auto exec = [&](const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  };
  exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
  exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, initial_balance, "
                      "updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 0, '100', 1)")
           .arg(code(AccountType::checking)));
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                      "VALUES (1, 2, %1, %2, 0, '50', 1)")
           .arg(testsupport::storedDay("2024-01-05"))
           .arg(code(TransactionType::withdrawal)));
  StateContainer container;
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("edit.pvdb")});
  QMainWindow window;
  auto* page = new RegisterPage(container);
  window.setCentralWidget(page);
  // Inside the test screen, so that no edge pushes the dialog off centre.
  window.setGeometry(20, 20, 760, 560);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  RegisterGrid* grid = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    grid = page->findChild<RegisterGrid*>(QStringLiteral("register-grid"));
    return grid != nullptr && grid->model().rowCount() == 1 && grid->model().moneyStyle().has_value();
  }));
  grid->selectAt(0);
  grid->view().setFocus();
  QTest::keyClick(&grid->view(), Qt::Key_Return);
  QPointer<TransactionDialog> dialog;
  ASSERT_TRUE(spinUntil([&] {
    dialog = window.findChild<TransactionDialog*>(QStringLiteral("transaction-dialog"));
    return dialog != nullptr && dialog->isVisible() && dialog->ready();
  }));
  EXPECT_EQ(dialog->parentWidget(), &window);
  EXPECT_TRUE(dialog->isWindow());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit transaction"));
  // Centred once the stored transaction has filled the form.
  ASSERT_TRUE(spinUntil([&] {
    const QPoint off = dialog->frameGeometry().center() - window.frameGeometry().center();
    return off.manhattanLength() <= 4;
  })) << "dialog at " << dialog->frameGeometry().center().x() << "," << dialog->frameGeometry().center().y()
      << ", window at " << window.frameGeometry().center().x() << "," << window.frameGeometry().center().y();
  dialog->reject();
}

}  // namespace
}  // namespace pv
