// The register's New command opens the transaction dialog on the account shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app/state/app_state.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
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

}  // namespace
}  // namespace pv
