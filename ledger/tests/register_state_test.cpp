#include <gtest/gtest.h>

#include <QSemaphore>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "ledger/payees/payees_show_inactive.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_state.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class RegisterState : public ::testing::Test {
 protected:
  RegisterState() { testsupport::ensureApplication(); }

  std::shared_ptr<AppDatabase> open(const char* name) {
    std::shared_ptr<AppDatabase> db = documents.open(name);
    exec(*db, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(*db, "INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1), (2, 'Card', 'a2', 1)");
    exec(*db, "INSERT INTO accounts (id, name, updated_at) VALUES (3, 'No uid', 1)");
    exec(*db, "UPDATE accounts SET uid = NULL WHERE id = 3");
    return db;
  }
  static void exec(AppDatabase& db, const QString& sql) {
    db.run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  static std::optional<QString> setting(AppDatabase& db, const char* key) {
    return db.getSetting(QString::fromLatin1(key)).result();
  }
  static void show(StateContainer& container, const std::shared_ptr<AppDatabase>& db) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("doc.pvdb")});
  }
  // The value once its load has had time to land.
  static bool hidden(StateContainer& container, qint64 accountId) {
    (void)container.read(hideReconciledProvider, accountId);
    testsupport::settle();
    return container.read(hideReconciledProvider, accountId);
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = open("first.pvdb");
  std::shared_ptr<AppDatabase> second = open("second.pvdb");
};

TEST_F(RegisterState, HideReconciledIsStoredPerAccountUidAndPerDocument) {
  {
    StateContainer container;
    show(container, first);
    EXPECT_FALSE(hidden(container, 1)) << "a new account shows reconciled lines";
    container.controller(hideReconciledProvider, qint64{1}).set(true);
    container.controller(hideReconciledProvider, qint64{2}).set(true);
    container.controller(hideReconciledProvider, qint64{2}).set(false);
    container.controller(hideReconciledProvider, qint64{3}).set(true);
    EXPECT_TRUE(container.read(hideReconciledProvider, qint64{3})) << "kept in memory without a uid";
    ASSERT_TRUE(spinUntil([&] { return setting(*first, "register.hideReconciled.a1") == QStringLiteral("true"); }));
    EXPECT_EQ(setting(*first, "register.hideReconciled.a2"), std::nullopt) << "off is deleted, never \"false\"";
    const std::vector<QString> stored =
        first->run<std::vector<QString>>([](Connection& c) {
               std::vector<QString> keys;
               Statement select = c.prepare(QStringView(u"SELECT key FROM settings WHERE key LIKE 'register.hide%'"));
               while (select.step()) keys.push_back(select.row().text(0));
               return keys;
             }).result();
    EXPECT_EQ(stored, std::vector<QString>{QStringLiteral("register.hideReconciled.a1")});

    show(container, second);
    EXPECT_FALSE(hidden(container, 1)) << "another document has its own choices";
  }
  StateContainer reopened;
  show(reopened, first);
  EXPECT_TRUE(hidden(reopened, 1));
  EXPECT_FALSE(hidden(reopened, 2));
}

TEST_F(RegisterState, ALoadFinishingAfterTheUsersSetNeverOverridesIt) {
  first->setSetting(QStringLiteral("register.hideReconciled.a1"), QStringLiteral("true")).waitForFinished();
  StateContainer container;
  show(container, first);
  // Holds the worker so that the stored value arrives after the user's set.
  QSemaphore release;
  QFuture<void> held = first->run<void>([&release](Connection&) { release.acquire(); });
  EXPECT_FALSE(container.read(hideReconciledProvider, qint64{1}));
  container.controller(hideReconciledProvider, qint64{1}).set(false);
  release.release();
  held.waitForFinished();
  testsupport::settle();
  EXPECT_FALSE(container.read(hideReconciledProvider, qint64{1}));
  EXPECT_EQ(setting(*first, "register.hideReconciled.a1"), std::nullopt);
}

TEST_F(RegisterState, HideReconciledSurvivesAReadAndAWriteThatFail) {
  first->close().waitForFinished();
  StateContainer container;
  show(container, first);
  EXPECT_FALSE(hidden(container, 1)) << "an unreadable setting shows reconciled lines";
  container.controller(hideReconciledProvider, qint64{1}).set(true);
  testsupport::settle();
  EXPECT_TRUE(container.read(hideReconciledProvider, qint64{1})) << "a failed write leaves the choice in force";
}

TEST_F(RegisterState, TheSelectedAccountAndTheHintsBelongToTheDocument) {
  exec(*first, "INSERT INTO investments (id, symbol, updated_at) VALUES (1, 'ACME', 1)");
  exec(*first, "INSERT INTO investment_transactions (id, investment_id, account_id, date, type, updated_at) "
               "VALUES (1, 1, 2, 0, 0, 1), (2, 1, 2, 0, 0, 1)");
  first->setSetting(QString::fromLatin1(kLastRegisterAccountSetting), QStringLiteral("a2")).waitForFinished();
  StateContainer container;
  StateSubscription hints = container.listen(registerAccountHintsProvider, [](const auto*, const auto&) {});
  show(container, first);
  container.controller(selectedAccountIdProvider).set(qint64{2});
  ASSERT_TRUE(spinUntil([&] { return container.read(registerAccountHintsProvider).hasData(); }));
  EXPECT_EQ(container.read(registerAccountHintsProvider).value(),
            (RegisterAccountHints{QStringLiteral("a2"), {2}}));
  EXPECT_EQ(container.read(selectedAccountIdProvider), qint64{2});

  show(container, second);
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return container.read(registerAccountHintsProvider).hasData(); }));
  EXPECT_EQ(container.read(registerAccountHintsProvider).value(), RegisterAccountHints{});
}

TEST_F(RegisterState, PayeesShowInactiveReadsAndStoresItsSetting) {
  first->setSetting(QString::fromLatin1(kPayeesShowInactiveSetting), QStringLiteral("true")).waitForFinished();
  StateContainer container;
  StateSubscription kept = container.listen(payeesShowInactiveProvider, [](const auto*, const auto&) {});
  show(container, first);
  ASSERT_TRUE(spinUntil([&] { return container.read(payeesShowInactiveProvider).hasData(); }));
  EXPECT_TRUE(container.read(payeesShowInactiveProvider).value());
  container.controller(payeesShowInactiveProvider).set(false).waitForFinished();
  EXPECT_FALSE(container.read(payeesShowInactiveProvider).value());
  EXPECT_EQ(setting(*first, kPayeesShowInactiveSetting), QStringLiteral("false"));
  show(container, second);
  ASSERT_TRUE(spinUntil([&] { return container.read(payeesShowInactiveProvider).hasData(); }));
  EXPECT_FALSE(container.read(payeesShowInactiveProvider).value()) << "absent";
}

TEST(DefaultRegisterAccount, LastShownThenFirstPlainThenFirst) {
  auto account = [](qint64 id, std::optional<qint64> type) {
    Account made;
    made.id = id;
    made.uid = QStringLiteral("u%1").arg(id);
    made.accountType = type;
    return made;
  };
  const std::vector<Account> mixed{account(1, 5), account(2, std::nullopt), account(3, 1)};  // 5: investment
  const std::vector<Account> investing{account(1, 5), account(2, 5)};
  const struct {
    const char* name;
    const std::vector<Account>& accounts;
    RegisterAccountHints hints;
    qint64 expected;
  } cases[] = {
      {"last shown", mixed, {QStringLiteral("u1"), {}}, 1},
      {"unknown last uid", mixed, {QStringLiteral("gone"), {}}, 2},
      {"cash account of trades", mixed, {std::nullopt, {2}}, 3},
      {"only investments", investing, {QStringLiteral("gone"), {}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(defaultRegisterAccountId(c.accounts, c.hints), c.expected);
  }
}

}  // namespace
}  // namespace pv
