#include <gtest/gtest.h>

#include "core/enums.h"
#include "core/error.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/accounts/accounts.h"
#include "database/tables/accounts_table.h"
#include "qt_printing.h"
#include "stamped_document.h"
#include "thrown_by.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::dec;
using testing::Recording;

// Account 1 is Cash (portfolio 1, sort order 0, updated_at 1); the clock
// gives the stamp 1000.
class Accounts : public testing::StampedDocument {
 protected:
  void account(qint64 id, const char* name, std::optional<qint64> deletedAt = std::nullopt, qint64 sortOrder = 0,
               qint64 portfolio = 1) {
    exec(QStringLiteral("INSERT INTO accounts (id, name, deleted_at, sort_order, portfolio_id, uid, updated_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, 1)"),
         {id, QString::fromUtf8(name), nullable(deletedAt), sortOrder, portfolio, QStringLiteral("a%1").arg(id)});
  }

  static SqlValue textOrNull(const char* text) {
    return text == nullptr ? SqlValue(SqlNull{}) : SqlValue(QString::fromUtf8(text));
  }

  // A schedule of account 1 with the given formulas.
  void schedule(qint64 id, const char* amount, const char* transferAmount,
                std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, account_id, type, amount, frequency_code, "
                        "anchor_date, next_date, amount_expression, transfer_amount_expression, uid, updated_at, "
                        "deleted_at) VALUES (?, 1, 2, '1', 0, 0, 0, ?, ?, ?, 1, ?)"),
         {id, textOrNull(amount), textOrNull(transferAmount), QStringLiteral("s%1").arg(id), nullable(deletedAt)});
  }

  // amount_expression | transfer_amount_expression | updated_at, "-" for NULL.
  QString formulas(qint64 scheduleId) {
    return text(QStringLiteral("SELECT ifnull(amount_expression, '-') || '|' || "
                               "ifnull(transfer_amount_expression, '-') || '|' || updated_at "
                               "FROM scheduled_transactions WHERE id = ?"),
                {scheduleId})
        .value_or(QStringLiteral("none"));
  }

  QString nameOf(qint64 accountId) {
    return text(QStringLiteral("SELECT name FROM accounts WHERE id = ?"), {accountId}).value_or(QStringLiteral("none"));
  }

  // The account form's fields for account 1 as stored, under a new name.
  static AccountEdit renamedTo(const char* name) {
    return AccountEdit{.name = QString::fromUtf8(name), .initialBalance = dec("0")};
  }

  AccountUpdate rename(qint64 accountId, const char* name) {
    return updateAccount(*db, accountId, renamedTo(name)).result();
  }

  static std::optional<QString> q(const char* text) {
    return text == nullptr ? std::nullopt : std::optional<QString>(QString::fromUtf8(text));
  }
};

TEST_F(Accounts, AddingTakesTheBaseCurrencyAndTheColumnDefaults) {
  const QString columns = QStringLiteral(
      "SELECT name || '|' || portfolio_id || '|' || quote(group_id) || '|' || quote(currency_id) || '|' || "
      "quote(bank_id) || '|' || initial_balance || '|' || number || '|' || is_closed || '|' || comment || '|' || "
      "balance_limit || '|' || apr || '|' || sort_order || '|' || length(uid) || '|' || updated_at || '|' || "
      "quote(deleted_at) || '|' || quote(login_url) || '|' || quote(account_type) FROM accounts WHERE id = ?");
  const qint64 plain = addAccount(*db, NewAccount{.name = QStringLiteral(" Savings "), .initialBalance = dec("5.5")})
                           .result();
  EXPECT_EQ(text(columns, {plain}),
            QStringLiteral(" Savings |1|NULL|NULL|NULL|5.5||0||0|0|0|32|1000|NULL|NULL|NULL"))
      << "no currency in the document: none; the name is not trimmed";

  exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2), "
       "(2, 'EUR', 'Euro', 'E', 2)");
  exec("INSERT INTO banks (id, name) VALUES (4, 'Acme')");
  exec("INSERT INTO account_groups (id, name) VALUES (3, 'Cards')");
  db->setSetting(QStringLiteral("document.defaultCurrencyId"), QStringLiteral("2")).waitForFinished();
  const qint64 based = addAccount(*db, NewAccount{.name = QStringLiteral("Euro")}).result();
  EXPECT_EQ(integer(QStringLiteral("SELECT currency_id FROM accounts WHERE id = ?"), {based}), 2);

  const qint64 full = addAccount(*db, NewAccount{.name = QStringLiteral("Visa"),
                                                 .initialBalance = dec("-10"),
                                                 .groupId = 3,
                                                 .currencyId = 1,
                                                 .bankId = 4,
                                                 .number = QStringLiteral("42"),
                                                 .isClosed = true,
                                                 .comment = QStringLiteral("c"),
                                                 .balanceLimit = dec("500"),
                                                 .apr = dec("19.9"),
                                                 .loginUrl = QStringLiteral("https://bank.example"),
                                                 .accountType = AccountType::credit})
                          .result();
  EXPECT_EQ(text(columns, {full}),
            QStringLiteral("Visa|1|3|1|4|-10|42|1|c|500|19.9|0|32|1000|NULL|'https://bank.example'|%1")
                .arg(code(AccountType::credit)));
}

TEST_F(Accounts, UpdatingWritesEveryFieldAndLeavesPlaceAndIdentity) {
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Two', 'p2', 1)");
  exec("INSERT INTO account_groups (id, name) VALUES (3, 'Cards')");
  exec("INSERT INTO accounts (id, name, portfolio_id, sort_order, login_url, account_type, uid, updated_at, "
       "deleted_at) VALUES (2, 'Visa', 2, 7, 'u', 1, 'a2', 1, 5)");
  const QString columns = QStringLiteral(
      "SELECT name || '|' || portfolio_id || '|' || quote(group_id) || '|' || quote(currency_id) || '|' || "
      "initial_balance || '|' || number || '|' || is_closed || '|' || comment || '|' || balance_limit || '|' || "
      "apr || '|' || sort_order || '|' || uid || '|' || updated_at || '|' || quote(deleted_at) || '|' || "
      "quote(login_url) || '|' || quote(account_type) FROM accounts WHERE id = ?");
  AccountEdit edit{.name = QStringLiteral("Visa"),
                   .initialBalance = dec("1.25"),
                   .groupId = 3,
                   .number = QStringLiteral("9"),
                   .isClosed = true,
                   .comment = QStringLiteral("note"),
                   .balanceLimit = dec("300"),
                   .apr = dec("2"),
                   .accountType = std::optional<AccountType>()};
  const AccountUpdate same = updateAccount(*db, 2, edit).result();
  EXPECT_TRUE(same.found);
  EXPECT_EQ(same.rename, std::nullopt) << "the name did not change";
  EXPECT_EQ(text(columns, {2}), QStringLiteral("Visa|2|3|NULL|1.25|9|1|note|300|2|7|a2|1000|5|'u'|NULL"))
      << "an absent login URL stays; a given none clears the type";

  edit.loginUrl = std::optional<QString>();
  edit.accountType = AccountType::savings;
  ASSERT_TRUE(updateAccount(*db, 2, edit).result().found);
  EXPECT_EQ(text(columns, {2}), QStringLiteral("Visa|2|3|NULL|1.25|9|1|note|300|2|7|a2|1001|5|NULL|%1")
                                    .arg(code(AccountType::savings)));

  (void)takeTold();
  const AccountUpdate missing = updateAccount(*db, 99, edit).result();
  EXPECT_FALSE(missing.found) << "an id without a row is told apart from a write";
  EXPECT_EQ(missing.rename, std::nullopt);
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM accounts")), 2);
  for (const std::set<QString>& written : takeTold()) EXPECT_TRUE(written.empty());
}

TEST_F(Accounts, ARenameRewritesTheFormulasNamingTheOldNameInAnyCase) {
  account(2, "CASH", 5);  // soft-deleted: it does not hold the rewrite
  schedule(1, "Balance(\"CASH\")*2", nullptr);
  schedule(2, "5", "Balance(\"Cash\",\"2024-03-01\")+Interest(\"cash\")", 9);
  schedule(3, "Balance(\"Other\")", nullptr);
  schedule(4, nullptr, nullptr);

  const AccountUpdate result = rename(1, "cash");
  ASSERT_TRUE(result.found);
  ASSERT_TRUE(result.rename.has_value()) << "Cash to cash is a rename";
  EXPECT_EQ(*result.rename,
            (AccountRenameFormulas{
                .accountId = 1,
                .oldName = QStringLiteral("Cash"),
                .newName = QStringLiteral("cash"),
                .formulas = {{1, q("Balance(\"CASH\")*2"), std::nullopt, q("Balance(\"cash\")*2"), std::nullopt},
                             {2, q("5"), q("Balance(\"Cash\",\"2024-03-01\")+Interest(\"cash\")"), q("5"),
                              q("Balance(\"cash\",\"2024-03-01\")+Interest(\"cash\")")}},
                .liveCount = 1,
                .nameHasQuote = false}));
  EXPECT_EQ(nameOf(1), QStringLiteral("cash"));
  EXPECT_EQ(formulas(1), QStringLiteral("Balance(\"cash\")*2|-|1000"));
  EXPECT_EQ(formulas(2), QStringLiteral("5|Balance(\"cash\",\"2024-03-01\")+Interest(\"cash\")|1000"))
      << "a soft-deleted schedule is rewritten too";
  EXPECT_EQ(formulas(3), QStringLiteral("Balance(\"Other\")|-|1"));

  // Only a soft-deleted schedule names the account: still returned, counting none.
  exec("UPDATE scheduled_transactions SET deleted_at = 20 WHERE id = 1");
  const AccountUpdate deletedOnly = rename(1, "Wallet");
  ASSERT_TRUE(deletedOnly.rename.has_value());
  EXPECT_EQ(deletedOnly.rename->formulas.size(), 2U);
  EXPECT_EQ(deletedOnly.rename->liveCount, 0);
}

TEST_F(Accounts, ARenameRewritesNothingWhileAnotherLiveAccountBearsTheOldName) {
  account(2, "CASH");
  schedule(1, "Balance(\"Cash\")", nullptr);
  const AccountUpdate result = rename(1, "Wallet");
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.rename, std::nullopt);
  EXPECT_EQ(nameOf(1), QStringLiteral("Wallet")) << "the account itself is renamed";
  EXPECT_EQ(formulas(1), QStringLiteral("Balance(\"Cash\")|-|1"));
}

TEST_F(Accounts, ANameWithAQuoteIsStoredAndCountsTheLiveFormulasLeftBehind) {
  schedule(1, "Balance(\"cash\")", nullptr);
  schedule(2, nullptr, "Interest(\"CASH\")");
  schedule(3, "Balance(\"Cash\")", nullptr, 9);
  schedule(4, "Balance(\"Other\")", nullptr);
  const AccountUpdate result = rename(1, "Ca\"sh");
  ASSERT_TRUE(result.rename.has_value());
  EXPECT_EQ(*result.rename, (AccountRenameFormulas{.accountId = 1,
                                                   .oldName = QStringLiteral("Cash"),
                                                   .newName = QStringLiteral("Ca\"sh"),
                                                   .formulas = {},
                                                   .liveCount = 2,
                                                   .nameHasQuote = true}));
  EXPECT_EQ(nameOf(1), QStringLiteral("Ca\"sh"));
  for (const qint64 id : {1, 2, 3, 4}) EXPECT_TRUE(formulas(id).endsWith(QStringLiteral("|1"))) << id;

  account(2, "Bank");
  EXPECT_EQ(rename(2, "B\"ank").rename, std::nullopt) << "no schedule names Bank";
  EXPECT_EQ(nameOf(2), QStringLiteral("B\"ank"));
}

TEST_F(Accounts, UndoingARenameRestoresWhatWasNotEditedSince) {
  schedule(1, "Balance(\"Cash\")", nullptr);
  schedule(2, "Balance(\"Cash\")+1", "Balance(\"Cash\")", 9);
  const std::optional<AccountRenameFormulas> renamed = rename(1, "Wallet").rename;
  ASSERT_TRUE(renamed.has_value());
  exec("UPDATE scheduled_transactions SET amount_expression = 'Balance(\"Wallet\")*3' WHERE id = 1");

  EXPECT_TRUE(undoAccountRename(*db, *renamed).result());
  EXPECT_EQ(nameOf(1), QStringLiteral("Cash"));
  EXPECT_EQ(formulas(1), QStringLiteral("Balance(\"Wallet\")*3|-|1000")) << "edited since: kept";
  EXPECT_EQ(formulas(2), QStringLiteral("Balance(\"Cash\")+1|Balance(\"Cash\")|1001"));
  EXPECT_EQ(integer(QStringLiteral("SELECT updated_at FROM accounts WHERE id = 1")), 1001);

  // Renamed again after the rename being undone: nothing changes.
  const std::optional<AccountRenameFormulas> again = rename(1, "Purse").rename;
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(rename(1, "Wallet2").found);
  EXPECT_FALSE(undoAccountRename(*db, *again).result());
  EXPECT_EQ(nameOf(1), QStringLiteral("Wallet2"));
  EXPECT_EQ(formulas(2), QStringLiteral("Balance(\"Wallet2\")+1|Balance(\"Wallet2\")|1003"));

  AccountRenameFormulas gone = *again;
  gone.accountId = 99;
  EXPECT_FALSE(undoAccountRename(*db, gone).result()) << "the account is gone";
}

TEST_F(Accounts, AFailingFormulaWriteLeavesTheAccountAsItWas) {
  schedule(1, "Balance(\"Cash\")", nullptr);
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON scheduled_transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW((void)rename(1, "Wallet"), std::exception);
  EXPECT_EQ(nameOf(1), QStringLiteral("Cash"));
  EXPECT_EQ(integer(QStringLiteral("SELECT updated_at FROM accounts WHERE id = 1")), 1);

  exec("DROP TRIGGER refuse");
  const std::optional<AccountRenameFormulas> renamed = rename(1, "Wallet").rename;
  ASSERT_TRUE(renamed.has_value());
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON scheduled_transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW((void)undoAccountRename(*db, *renamed).result(), std::exception);
  EXPECT_EQ(nameOf(1), QStringLiteral("Wallet")) << "the undo failed as a whole";
}

TEST_F(Accounts, ReorderingWritesOnlyTheRowsThatMoved) {
  account(2, "B", std::nullopt, 1);
  account(3, "C", 5, 2);  // soft-deleted rows are ordered too
  const QString orders = QStringLiteral(
      "SELECT group_concat(id || ':' || sort_order || '@' || updated_at, ' ') FROM (SELECT * FROM accounts ORDER BY id)");

  reorderAccounts(*db, {}).waitForFinished();
  reorderAccounts(*db, {1, 2, 3}).waitForFinished();
  EXPECT_EQ(text(orders), QStringLiteral("1:0@1 2:1@1 3:2@1")) << "already in place: nothing written";

  reorderAccounts(*db, {1, 3, 99, 2}).waitForFinished();
  EXPECT_EQ(text(orders), QStringLiteral("1:0@1 2:3@1000 3:1@1000")) << "99 names no row and is passed over";

  reorderAccounts(*db, {2, 1, 2}).waitForFinished();
  EXPECT_EQ(text(orders), QStringLiteral("1:1@1001 2:2@1001 3:1@1000")) << "a twice-listed id takes its last place";
}

TEST_F(Accounts, SingleRowWritesStampTheirColumnsAndTellAMissingRow) {
  exec("INSERT INTO account_groups (id, name) VALUES (5, 'Cards')");
  const QString row = QStringLiteral(
      "SELECT quote(group_id) || '|' || is_closed || '|' || updated_at || '|' || quote(deleted_at) FROM accounts "
      "WHERE id = 1");
  const struct {
    const char* what;
    std::function<QFuture<bool>(qint64)> write;
    const char* after;
  } steps[] = {
      {"group", [this](qint64 id) { return setAccountGroup(*db, id, 5); }, "5|0|1000|NULL"},
      {"closed", [this](qint64 id) { return setAccountClosed(*db, id, true); }, "5|1|1001|NULL"},
      {"no group", [this](qint64 id) { return setAccountGroup(*db, id, std::nullopt); }, "NULL|1|1002|NULL"},
      {"delete", [this](qint64 id) { return deleteAccount(*db, id); }, "NULL|1|1002|1003"},
      {"restore", [this](qint64 id) { return restoreAccount(*db, id); }, "NULL|1|1004|NULL"},
      {"restore a live one", [this](qint64 id) { return restoreAccount(*db, id); }, "NULL|1|1005|NULL"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_TRUE(step.write(1).result());
    EXPECT_EQ(text(row), QString::fromUtf8(step.after));
    EXPECT_FALSE(step.write(99).result());
  }
}

TEST_F(Accounts, NameChecksAndCountsSeeOnlyLiveAccounts) {
  const struct {
    const char* rows;  // accounts 2 and on, beside Cash
    bool exists;
  } cases[] = {
      {"(2, 'Checking', NULL)", true},
      {"(2, 'checking', NULL)", false},
      {"(2, 'Checking', 5)", false},
      {"(2, 'Checking', NULL), (3, 'Checking', NULL)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    exec("DELETE FROM accounts WHERE id > 1");
    exec(QStringLiteral("INSERT INTO accounts (id, name, deleted_at) VALUES %1").arg(QString::fromUtf8(c.rows)));
    EXPECT_EQ(accountNameExists(*db, QStringLiteral("  Checking\t")).result(), c.exists);
    EXPECT_EQ(accountCount(*db).result(), *integer(QStringLiteral("SELECT count(*) FROM accounts WHERE deleted_at IS NULL")));
  }
  EXPECT_EQ(accountCount(*db).result(), 3);
}

TEST_F(Accounts, FinerAmountsAreCountedOnTheAccountsOwnSide) {
  exec("INSERT INTO accounts (id, name, initial_balance, balance_limit) VALUES (2, 'Euro', '10.005', '10.50')");
  exec("INSERT INTO transactions (id, account_id, transfer_account_id, date, type, amount, transfer_amount, "
       "deleted_at) VALUES "
       "(1, 2, NULL, 0, 2, '1.234', NULL, NULL), "     // counted
       "(2, 1, 2, 0, 3, '1.111', '2.001', NULL), "     // only the transfer amount counts
       "(3, 2, 2, 0, 3, '0.001', '0.002', NULL), "     // both sides count
       "(4, 2, NULL, 0, 2, '0.001', NULL, 9), "        // soft-deleted
       "(5, 2, NULL, 0, 2, '5', NULL, NULL), "         // its split lines count
       "(6, 1, NULL, 0, 2, '7', NULL, NULL), "         // a split line of Cash transfers into Euro
       "(7, 1, 2, 0, 3, '0.001', NULL, NULL)");        // no transfer amount
  exec("INSERT INTO transaction_splits (transaction_id, transfer_account_id, amount) VALUES "
       "(5, NULL, '1.001'), (5, NULL, '3.999'), (5, NULL, '0.5'), (6, 2, '0.003'), (4, NULL, '0.001')");
  exec("INSERT INTO scheduled_transactions (account_id, transfer_account_id, type, amount, transfer_amount, "
       "frequency_code, anchor_date, next_date, children, deleted_at) VALUES "
       "(2, NULL, 2, '0.001', NULL, 0, 0, 0, NULL, NULL), "
       "(1, 2, 3, '0.009', '0.001', 0, 0, 0, NULL, NULL), "
       "(2, NULL, 2, '0.001', NULL, 0, 0, 0, NULL, 9), "
       "(2, NULL, 2, '1', NULL, 0, 0, 0, '[{\"a\":\"0.001\"}]', NULL)");

  EXPECT_EQ(countAmountsFinerThan(*db, 2, 2).result(), 9);
  EXPECT_EQ(countAmountsFinerThan(*db, 2, 3).result(), 0);
  EXPECT_EQ(countAmountsFinerThan(*db, 2, 0).result(), 11) << "every amount with a fraction";
  EXPECT_EQ(countAmountsFinerThan(*db, 99, 2).result(), 0);
  const std::optional<ArgumentError> refused =
      testing::thrownBy<ArgumentError>([&] { (void)countAmountsFinerThan(*db, 2, -1).result(); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->field(), "scale");
}

TEST_F(Accounts, WatchesListLiveAccountsInOrderAndDeletedOnesLatestFirst) {
  testsupport::ensureApplication();
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Two', 'p2', 1)");
  account(2, "b");
  account(3, "A", std::nullopt, 1);
  account(4, "a", std::nullopt, 0, 2);
  account(5, "Old", 7);
  account(6, "Older", 9);
  Recording<std::vector<Account>> live;
  Recording<std::vector<Account>> two;
  Recording<std::vector<Account>> deleted;
  WatchSubscription s1;
  WatchSubscription s2;
  WatchSubscription s3;
  testing::subscribeAndWait(watchAccounts(*db), live, s1);
  testing::subscribeAndWait(watchAccountsInPortfolio(*db, 2), two, s2);
  testing::subscribeAndWait(watchDeletedAccounts(*db), deleted, s3);
  EXPECT_EQ(testing::idsOf(live.values), (std::vector<std::vector<qint64>>{{1, 4, 2, 3}}));
  EXPECT_EQ(testing::idsOf(two.values), (std::vector<std::vector<qint64>>{{4}}));
  EXPECT_EQ(testing::idsOf(deleted.values), (std::vector<std::vector<qint64>>{{6, 5}}));

  ASSERT_TRUE(deleteAccount(*db, 2).result());
  ASSERT_TRUE(testsupport::spinUntil([&] { return live.values.size() == 2 && deleted.values.size() == 2; }));
  EXPECT_EQ(testing::idsOf(live.values).back(), (std::vector<qint64>{1, 4, 3}));
  EXPECT_EQ(testing::idsOf(deleted.values).back(), (std::vector<qint64>{2, 6, 5}));
}

}  // namespace
}  // namespace pv
