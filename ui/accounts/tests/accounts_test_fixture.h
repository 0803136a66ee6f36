// The fixture of the accounts screen tests: a document with four accounts
// (three live, one closed) and the state graph that opens it.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/accounts/accounts_view_prefs.h"

namespace pv {

using testsupport::spinUntil;

class AccountsScreensTest : public ::testing::Test {
 protected:
  AccountsScreensTest() { testsupport::ensureApplication(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void addAccounts() {
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES "
                        "(1, 'Checking', 'a1', 1, %1, 0, '100', 0, 1), (2, 'Savings', 'a2', 1, %2, 1, '250', 0, 1), "
                        "(3, 'Card', 'a3', 1, %3, 2, '-50', 0, 1), (4, 'Old wallet', 'a4', 1, %4, 3, '0', 1, 1)")
             .arg(code(AccountType::checking))
             .arg(code(AccountType::savings))
             .arg(code(AccountType::credit))
             .arg(code(AccountType::cash)));
  }
  void openDocument() { container.controller(documentManagerProvider).setSession({db, QStringLiteral("acc.pvdb")}); }
  bool prefsLoaded() {
    // The stored preferences have loaded once a change no longer races them.
    return spinUntil([&] { return container.read(accountsViewPrefsProvider) == AccountsViewPrefs{}; });
  }
  template <class W>
  static W* find(QWidget& root, const QString& name) {
    return static_cast<W*>(root.findChild<QWidget*>(name));
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("acc.pvdb");
  StateContainer container;
};

}  // namespace pv
