// A small ledger for the register batches: accounts 1 (Cash), 2 (Bank) and
// 4 (Spare) in portfolio 1 and account 3 (Far) in portfolio 2, with rows
// that each fit or break one rule.
#pragma once

#include <QString>

#include "stamped_document.h"

namespace pv::testing {

class RegisterRows : public StampedDocument {
 protected:
  // Row ids of the seeded transactions.
  static constexpr qint64 kPlain = 10;     // withdrawal in 1, reconciled, payee 1, category 1, tags 1 and 2
  static constexpr qint64 kTransfer = 11;  // 1 -> 2, both sides reconciled, transfer number "T7"
  static constexpr qint64 kSplit = 12;     // split in 1: a category line and line 21 to 2
  static constexpr qint64 kCashEntry = 13;  // cash entry of a live trade
  static constexpr qint64 kFeed = 14;      // imported by a statement (fitid)
  static constexpr qint64 kDeleted = 15;   // soft-deleted
  static constexpr qint64 kSplitLineToBank = 21;

  RegisterRows() {
    exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
    exec("INSERT INTO accounts (id, portfolio_id, name, uid, updated_at) VALUES (2, 1, 'Bank', 'a2', 1), "
         "(3, 2, 'Far', 'a3', 1), (4, 1, 'Spare', 'a4', 1)");
    exec("INSERT INTO payees (id, name, uid, updated_at) VALUES (1, 'Shop', 'py1', 1)");
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'c1', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'a', 'tg1', 1), (2, 'b', 'tg2', 1), "
         "(3, 'c', 'tg3', 1)");
    row(kPlain, 1, 2, "5", 2, "payee_id = 1, category_id = 1, number = 'N1', comment = 'lunch'");
    row(kTransfer, 1, 3, "10", 2, "transfer_account_id = 2, transfer_amount = '10', transfer_state = 2, "
                                   "transfer_number = 'T7'");
    row(kSplit, 1, 2, "30", 0, "category_id = NULL");
    row(kCashEntry, 1, 2, "100", 0, "comment = 'buy'");
    row(kFeed, 1, 2, "7", 3, "fitid = 'f1'");
    row(kDeleted, 1, 2, "1", 0, "deleted_at = 9");
    exec("INSERT INTO transaction_tags (transaction_id, tag_id) VALUES (10, 1), (10, 2)");
    exec("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, comment) VALUES "
         "(20, 12, 1, '20', 'food')");
    exec("INSERT INTO transaction_splits (id, transaction_id, transfer_account_id, amount, comment) VALUES "
         "(21, 12, 2, '10', 'to bank')");
    exec("INSERT INTO investments (id, symbol) VALUES (1, 'ACME')");
    exec("INSERT INTO investment_transactions (investment_id, account_id, date, type, linked_transaction_id) "
         "VALUES (1, 1, 0, 0, 13)");
  }

  // A transaction row with `extra` assignments applied after the insert.
  void row(qint64 id, qint64 account, qint64 type, const char* amount, qint64 state, const QString& extra = {}) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, state, uid, updated_at) "
                        "VALUES (?, ?, 1709287200, ?, ?, ?, ?, 1)"),
         {id, account, type, QString::fromLatin1(amount), state, QStringLiteral("t%1").arg(id)});
    if (!extra.isEmpty()) exec(QStringLiteral("UPDATE transactions SET %1 WHERE id = ?").arg(extra), {id});
  }

  qint64 count(const QString& sql, std::vector<SqlValue> arguments = {}) {
    return integer(sql, std::move(arguments)).value_or(0);
  }

  // "account|transfer account|state|transfer state" of a row, "-" for NULL.
  QString sides(qint64 id) {
    return *text(QStringLiteral("SELECT account_id || '|' || ifnull(transfer_account_id, '-') || '|' || state || "
                                "'|' || ifnull(transfer_state, '-') FROM transactions WHERE id = ?"),
                 {id});
  }
};

}  // namespace pv::testing
