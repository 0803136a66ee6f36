#include "database/access/accounts/accounts.h"

#include <utility>

#include "core/canonical_formula.h"
#include "core/error.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/rows_watch.h"
#include "database/access/accounts/sort_orders.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

// One stamped write of the row `id` with the companion `changesAt` makes from
// the stamp; whether a row was written.
template <class TableT, class ChangesAt>
bool writeRow(AppDatabase& db, TransactionContext& tx, const TableT& table, qint64 id, ChangesAt&& changesAt) {
  StampedRows rows;
  rows.ids = {id};
  return db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        return table.update(tx.connection(), std::forward<ChangesAt>(changesAt)(stamp), u"\"id\" = ?",
                            {SqlValue(id)}) > 0;
      },
      rows);
}

std::optional<QString> nullableText(const ResultRow& row, int index) {
  if (row.isNull(index)) return std::nullopt;
  return row.text(index);
}

std::optional<QString> accountName(TransactionContext& tx, qint64 accountId) {
  Statement select = tx.connection().prepare(R"(SELECT "name" FROM "accounts" WHERE "id" = ?)");
  select.bind(1, accountId);
  if (!select.step()) return std::nullopt;
  return select.row().text(0);
}

struct ScheduleFormulas {
  qint64 id = 0;
  std::optional<QString> amount;
  std::optional<QString> transferAmount;
  bool live = false;
};

// Live and soft-deleted schedules with a formula, by id.
std::vector<ScheduleFormulas> schedulesWithFormulas(TransactionContext& tx) {
  Statement select = tx.connection().prepare(
      R"(SELECT "id", "amount_expression", "transfer_amount_expression", "deleted_at" IS NULL )"
      R"(FROM "scheduled_transactions" )"
      R"(WHERE "amount_expression" IS NOT NULL OR "transfer_amount_expression" IS NOT NULL ORDER BY "id")");
  std::vector<ScheduleFormulas> rows;
  while (select.step()) {
    const ResultRow& row = select.row();
    rows.push_back({row.integer(0), nullableText(row, 1), nullableText(row, 2), row.integer(3) != 0});
  }
  return rows;
}

std::optional<QString> renamed(const std::optional<QString>& formula, const QString& oldName, const QString& newName) {
  if (!formula.has_value()) return std::nullopt;
  return renameAccountInFormula(*formula, oldName, newName);
}

// Another live account whose name, lower-cased, is the old one's: formulas
// naming it may mean that account.
bool oldNameStaysTaken(TransactionContext& tx, qint64 accountId, const QString& oldName) {
  const QString lowered = oldName.toLower();
  Statement select =
      tx.connection().prepare(R"(SELECT "name" FROM "accounts" WHERE "id" <> ? AND "deleted_at" IS NULL)");
  select.bind(1, accountId);
  while (select.step()) {
    if (select.row().text(0).toLower() == lowered) return true;
  }
  return false;
}

std::optional<AccountRenameFormulas> renameAccountInFormulas(AppDatabase& db, TransactionContext& tx,
                                                             qint64 accountId, const QString& oldName,
                                                             const QString& newName) {
  if (oldNameStaysTaken(tx, accountId, oldName)) return std::nullopt;
  const std::vector<ScheduleFormulas> schedules = schedulesWithFormulas(tx);
  AccountRenameFormulas result{.accountId = accountId, .oldName = oldName, .newName = newName};

  if (newName.contains(QLatin1Char('"'))) {
    // No formula can carry the name: count the live ones left naming the old one.
    const QString probe = QStringLiteral("x");
    for (const ScheduleFormulas& schedule : schedules) {
      if (schedule.live && (renamed(schedule.amount, oldName, probe).has_value() ||
                            renamed(schedule.transferAmount, oldName, probe).has_value())) {
        ++result.liveCount;
      }
    }
    if (result.liveCount == 0) return std::nullopt;
    result.nameHasQuote = true;
    return result;
  }

  const ScheduledTransactionsTable& table = db.scheduledTransactions();
  for (const ScheduleFormulas& schedule : schedules) {
    const std::optional<QString> amount = renamed(schedule.amount, oldName, newName);
    const std::optional<QString> transferAmount = renamed(schedule.transferAmount, oldName, newName);
    if (!amount.has_value() && !transferAmount.has_value()) continue;
    FormulaTexts texts{.scheduleId = schedule.id,
                       .oldAmountExpression = schedule.amount,
                       .oldTransferAmountExpression = schedule.transferAmount,
                       .newAmountExpression = amount.has_value() ? amount : schedule.amount,
                       .newTransferAmountExpression = transferAmount.has_value() ? transferAmount
                                                                                 : schedule.transferAmount};
    (void)writeRow(db, tx, table, schedule.id, [&](const QDateTime& stamp) {
      return ScheduledTransactionsCompanion{.updatedAt = std::optional<QDateTime>(stamp),
                                            .amountExpression = texts.newAmountExpression,
                                            .transferAmountExpression = texts.newTransferAmountExpression};
    });
    result.formulas.push_back(std::move(texts));
    if (schedule.live) ++result.liveCount;
  }
  if (result.formulas.empty()) return std::nullopt;
  return result;
}

// How many texts in the rows' columns are decimals with a non-zero digit
// beyond `scale`; NULLs and texts that are no decimal are passed over.
qint64 finerAmounts(TransactionContext& tx, std::string_view sql, qint64 accountId, int scale) {
  Statement select = tx.connection().prepare(sql);
  select.bind(1, accountId);
  qint64 count = 0;
  while (select.step()) {
    const ResultRow& row = select.row();
    for (int column = 0; column < row.columnCount(); ++column) {
      if (row.isNull(column)) continue;
      const std::optional<Decimal> amount = Decimal::parse(row.utf8(column));
      if (amount.has_value() && amount->rounded(scale) != *amount) ++count;
    }
  }
  return count;
}

Watch<std::vector<Account>> accountsWatch(AppDatabase& db, const QString& whereAndOrder,
                                          std::vector<SqlValue> arguments) {
  return rowsWatch<Account>(db, {QStringLiteral("accounts")},
                            QStringLiteral(R"(SELECT * FROM "accounts" WHERE )") + whereAndOrder,
                            std::move(arguments), [](AppDatabase& d) -> const AccountsTable& { return d.accounts(); });
}

}  // namespace

qint64 addAccount(AppDatabase& db, TransactionContext& tx, const NewAccount& account) {
  return tx.transaction([&](TransactionContext& inner) {
    std::optional<qint64> currencyId = account.currencyId;
    if (!currencyId.has_value()) {
      if (const std::optional<Currency> base = baseCurrencyRow(db, inner)) currencyId = base->id;
    }
    AccountsCompanion row = AccountsCompanion::insert(
        account.name, {.currencyId = currencyId,
                       .initialBalance = account.initialBalance,
                       .number = account.number,
                       .isClosed = account.isClosed,
                       .comment = account.comment,
                       .loginUrl = account.loginUrl,
                       .accountType = account.accountType.has_value()
                                          ? std::optional<qint64>(code(*account.accountType))
                                          : std::nullopt});
    if (account.groupId.has_value()) row.groupId = account.groupId;
    if (account.bankId.has_value()) row.bankId = account.bankId;
    if (account.balanceLimit.has_value()) row.balanceLimit = *account.balanceLimit;
    if (account.apr.has_value()) row.apr = *account.apr;
    return insertStamped(db, inner, db.accounts(), std::move(row));
  });
}

QFuture<qint64> addAccount(AppDatabase& db, NewAccount account) {
  return db.transaction<qint64>(
      [&db, account = std::move(account)](TransactionContext& tx) { return addAccount(db, tx, account); });
}

AccountUpdate updateAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId, const AccountEdit& edit) {
  return tx.transaction([&](TransactionContext& inner) -> AccountUpdate {
    const std::optional<QString> oldName = accountName(inner, accountId);
    if (!oldName.has_value()) return {};
    (void)writeRow(db, inner, db.accounts(), accountId, [&](const QDateTime& stamp) {
      AccountsCompanion changes{.name = edit.name,
                                .groupId = edit.groupId,
                                .currencyId = edit.currencyId,
                                .bankId = edit.bankId,
                                .initialBalance = edit.initialBalance,
                                .number = edit.number,
                                .isClosed = edit.isClosed,
                                .comment = edit.comment,
                                .balanceLimit = edit.balanceLimit,
                                .apr = edit.apr,
                                .updatedAt = std::optional<QDateTime>(stamp)};
      if (edit.loginUrl.has_value()) changes.loginUrl = *edit.loginUrl;
      if (edit.accountType.has_value()) {
        changes.accountType =
            edit.accountType->has_value() ? std::optional<qint64>(code(**edit.accountType)) : std::nullopt;
      }
      return changes;
    });
    AccountUpdate result{.found = true};
    if (*oldName != edit.name) result.rename = renameAccountInFormulas(db, inner, accountId, *oldName, edit.name);
    return result;
  });
}

QFuture<AccountUpdate> updateAccount(AppDatabase& db, qint64 accountId, AccountEdit edit) {
  return db.transaction<AccountUpdate>([&db, accountId, edit = std::move(edit)](TransactionContext& tx) {
    return updateAccount(db, tx, accountId, edit);
  });
}

bool undoAccountRename(AppDatabase& db, TransactionContext& tx, const AccountRenameFormulas& rename) {
  return tx.transaction([&](TransactionContext& inner) {
    const std::optional<QString> name = accountName(inner, rename.accountId);
    if (name != rename.newName) return false;
    (void)writeRow(db, inner, db.accounts(), rename.accountId, [&](const QDateTime& stamp) {
      return AccountsCompanion{.name = rename.oldName, .updatedAt = std::optional<QDateTime>(stamp)};
    });
    const ScheduledTransactionsTable& schedules = db.scheduledTransactions();
    for (const FormulaTexts& texts : rename.formulas) {
      Statement select = inner.connection().prepare(
          R"(SELECT "amount_expression", "transfer_amount_expression" FROM "scheduled_transactions" WHERE "id" = ?)");
      select.bind(1, texts.scheduleId);
      // Gone, or edited since: it keeps what it has.
      if (!select.step()) continue;
      if (nullableText(select.row(), 0) != texts.newAmountExpression ||
          nullableText(select.row(), 1) != texts.newTransferAmountExpression) {
        continue;
      }
      (void)writeRow(db, inner, schedules, texts.scheduleId, [&](const QDateTime& stamp) {
        return ScheduledTransactionsCompanion{.updatedAt = std::optional<QDateTime>(stamp),
                                              .amountExpression = texts.oldAmountExpression,
                                              .transferAmountExpression = texts.oldTransferAmountExpression};
      });
    }
    return true;
  });
}

QFuture<bool> undoAccountRename(AppDatabase& db, AccountRenameFormulas rename) {
  return db.transaction<bool>(
      [&db, rename = std::move(rename)](TransactionContext& tx) { return undoAccountRename(db, tx, rename); });
}

void reorderAccounts(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& accountIds) {
  tx.transaction([&](TransactionContext& inner) { writeSortOrders(db, inner, db.accounts(), accountIds); });
}

QFuture<void> reorderAccounts(AppDatabase& db, std::vector<qint64> accountIds) {
  return db.transaction<void>(
      [&db, accountIds = std::move(accountIds)](TransactionContext& tx) { reorderAccounts(db, tx, accountIds); });
}

bool setAccountGroup(AppDatabase& db, TransactionContext& tx, qint64 accountId, std::optional<qint64> groupId) {
  return writeRow(db, tx, db.accounts(), accountId, [groupId](const QDateTime& stamp) {
    return AccountsCompanion{.groupId = groupId, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<bool> setAccountGroup(AppDatabase& db, qint64 accountId, std::optional<qint64> groupId) {
  return db.transaction<bool>(
      [&db, accountId, groupId](TransactionContext& tx) { return setAccountGroup(db, tx, accountId, groupId); });
}

bool setAccountClosed(AppDatabase& db, TransactionContext& tx, qint64 accountId, bool closed) {
  return writeRow(db, tx, db.accounts(), accountId, [closed](const QDateTime& stamp) {
    return AccountsCompanion{.isClosed = closed, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<bool> setAccountClosed(AppDatabase& db, qint64 accountId, bool closed) {
  return db.transaction<bool>(
      [&db, accountId, closed](TransactionContext& tx) { return setAccountClosed(db, tx, accountId, closed); });
}

bool deleteAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId) {
  return writeRow(db, tx, db.accounts(), accountId, [](const QDateTime& stamp) {
    return AccountsCompanion{.deletedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<bool> deleteAccount(AppDatabase& db, qint64 accountId) {
  return db.transaction<bool>([&db, accountId](TransactionContext& tx) { return deleteAccount(db, tx, accountId); });
}

bool restoreAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId) {
  return writeRow(db, tx, db.accounts(), accountId, [](const QDateTime& stamp) {
    return AccountsCompanion{.updatedAt = std::optional<QDateTime>(stamp), .deletedAt = std::optional<QDateTime>()};
  });
}

QFuture<bool> restoreAccount(AppDatabase& db, qint64 accountId) {
  return db.transaction<bool>([&db, accountId](TransactionContext& tx) { return restoreAccount(db, tx, accountId); });
}

qint64 accountCount(AppDatabase&, TransactionContext& tx) {
  Statement select = tx.connection().prepare(R"(SELECT count(*) FROM "accounts" WHERE "deleted_at" IS NULL)");
  select.step();
  return select.row().integer(0);
}

QFuture<qint64> accountCount(AppDatabase& db) {
  return db.transaction<qint64>([&db](TransactionContext& tx) { return accountCount(db, tx); });
}

bool accountNameExists(AppDatabase&, TransactionContext& tx, const QString& name) {
  Statement select = tx.connection().prepare(
      R"(SELECT EXISTS (SELECT 1 FROM "accounts" WHERE "name" = ? AND "deleted_at" IS NULL))");
  select.bind(1, name.trimmed());
  select.step();
  return select.row().integer(0) != 0;
}

QFuture<bool> accountNameExists(AppDatabase& db, QString name) {
  return db.transaction<bool>(
      [&db, name = std::move(name)](TransactionContext& tx) { return accountNameExists(db, tx, name); });
}

MissingAccountReference missingAccountReference(TransactionContext& tx, std::optional<qint64> groupId,
                                                std::optional<qint64> bankId, std::optional<qint64> currencyId) {
  auto there = [&tx](const char* sql, qint64 id) {
    Statement select = tx.connection().prepare(sql);
    select.bind(1, id);
    select.step();
    return select.row().integer(0) != 0;
  };
  if (groupId.has_value() &&
      !there(R"(SELECT EXISTS (SELECT 1 FROM "account_groups" WHERE "id" = ? AND "deleted_at" IS NULL))", *groupId)) {
    return MissingAccountReference::kGroup;
  }
  if (bankId.has_value() &&
      !there(R"(SELECT EXISTS (SELECT 1 FROM "banks" WHERE "id" = ? AND "deleted_at" IS NULL))", *bankId)) {
    return MissingAccountReference::kBank;
  }
  if (currencyId.has_value() && !there(R"(SELECT EXISTS (SELECT 1 FROM "currencies" WHERE "id" = ?))", *currencyId)) {
    return MissingAccountReference::kCurrency;
  }
  return MissingAccountReference::kNone;
}

qint64 countAmountsFinerThan(AppDatabase&, TransactionContext& tx, qint64 accountId, int scale) {
  if (scale < 0) throw ArgumentError("scale", "must not be negative");
  // Each query binds the account once, as ?1.
  return finerAmounts(tx, R"(SELECT "initial_balance", "balance_limit" FROM "accounts" WHERE "id" = ?1)", accountId,
                      scale) +
         finerAmounts(tx,
                      R"(SELECT CASE WHEN "account_id" = ?1 THEN "amount" END, )"
                      R"(CASE WHEN "transfer_account_id" = ?1 THEN "transfer_amount" END FROM "transactions" )"
                      R"(WHERE ("account_id" = ?1 OR "transfer_account_id" = ?1) AND "deleted_at" IS NULL)",
                      accountId, scale) +
         finerAmounts(tx,
                      R"(SELECT s."amount" FROM "transaction_splits" s JOIN "transactions" t )"
                      R"(ON t."id" = s."transaction_id" WHERE t."account_id" = ?1 AND t."deleted_at" IS NULL)",
                      accountId, scale) +
         finerAmounts(tx,
                      R"(SELECT CASE WHEN "account_id" = ?1 THEN "amount" END, )"
                      R"(CASE WHEN "transfer_account_id" = ?1 THEN "transfer_amount" END )"
                      R"(FROM "scheduled_transactions" )"
                      R"(WHERE ("account_id" = ?1 OR "transfer_account_id" = ?1) AND "deleted_at" IS NULL)",
                      accountId, scale);
}

QFuture<qint64> countAmountsFinerThan(AppDatabase& db, qint64 accountId, int scale) {
  return db.transaction<qint64>(
      [&db, accountId, scale](TransactionContext& tx) { return countAmountsFinerThan(db, tx, accountId, scale); });
}

Watch<std::vector<Account>> watchAccounts(AppDatabase& db) {
  return accountsWatch(db, QStringLiteral(R"("deleted_at" IS NULL ORDER BY "sort_order", "name")"), {});
}

Watch<std::vector<Account>> watchAccountsInPortfolio(AppDatabase& db, qint64 portfolioId) {
  return accountsWatch(
      db, QStringLiteral(R"("portfolio_id" = ? AND "deleted_at" IS NULL ORDER BY "sort_order", "name")"),
      {SqlValue(portfolioId)});
}

Watch<std::vector<Account>> watchDeletedAccounts(AppDatabase& db) {
  return accountsWatch(db, QStringLiteral(R"("deleted_at" IS NOT NULL ORDER BY "deleted_at" DESC, "id")"), {});
}

void clearAccountsReference(AppDatabase& db, TransactionContext& tx, QStringView where, qint64 id,
                            AccountsCompanion cleared) {
  const AccountsTable& accounts = db.accounts();
  StampedRows everyAccount;
  everyAccount.everyRow = true;
  db.writeStamped(
      tx, accounts,
      [&](const QDateTime& stamp) {
        cleared.updatedAt = std::optional<QDateTime>(stamp);
        (void)accounts.update(tx.connection(), cleared, where, {SqlValue(id)});
      },
      everyAccount);
}

}  // namespace pv
