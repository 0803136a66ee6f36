// A fixture for the merges, the trash and tags: the stamped document with
// raw seeding helpers for the rows that name payees, categories and tags,
// a snapshot of those tables, and the document's own checks at the end.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "qt_printing.h"
#include "repair_test_support.h"
#include "stamped_document.h"

namespace pv::testing {

class LedgerRows : public StampedDocument {
 protected:
  void TearDown() override { expectSoundDocument(*db); }

  // Rows are stamped 1, so every edit stamp of the fixture's clock is 1000.
  void payee(qint64 id, std::optional<qint64> deletedAt = std::nullopt, bool active = true,
             std::optional<qint64> defaultCategory = std::nullopt) {
    exec(QStringLiteral("INSERT INTO payees (id, name, is_active, default_category_id, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, ?, 1, ?)"),
         {id, QStringLiteral("Payee %1").arg(id), qint64{active}, nullable(defaultCategory), uidOf("p", id),
          nullable(deletedAt)});
  }

  void category(qint64 id, const char* name, std::optional<qint64> deletedAt = std::nullopt,
                const char* budgetLimit = "0") {
    exec(QStringLiteral("INSERT INTO categories (id, name, budget_limit, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name), QString::fromLatin1(budgetLimit), uidOf("c", id), nullable(deletedAt)});
  }

  void transaction(qint64 id, std::optional<qint64> payeeId, std::optional<qint64> categoryId,
                   std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, category_id, uid, "
                        "updated_at, deleted_at) VALUES (?, 1, 0, 2, '-5', ?, ?, ?, 1, ?)"),
         {id, nullable(payeeId), nullable(categoryId), uidOf("t", id), nullable(deletedAt)});
  }

  void schedule(qint64 id, std::optional<qint64> payeeId, std::optional<qint64> categoryId,
                const QString& children = {}, std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, account_id, type, amount, payee_id, category_id, "
                        "frequency_code, anchor_date, next_date, children, uid, updated_at, deleted_at) "
                        "VALUES (?, 1, 2, '-5', ?, ?, 4, 0, 0, ?, ?, 1, ?)"),
         {id, nullable(payeeId), nullable(categoryId), children.isEmpty() ? SqlValue(SqlNull{}) : SqlValue(children),
          uidOf("s", id), nullable(deletedAt)});
  }

  void split(qint64 id, qint64 transactionId, std::optional<qint64> categoryId) {
    exec(QStringLiteral("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, uid, updated_at) "
                        "VALUES (?, ?, ?, '-1', ?, 1)"),
         {id, transactionId, nullable(categoryId), uidOf("l", id)});
  }

  void rule(qint64 id, std::optional<qint64> payeeId, qint64 categoryId) {
    exec(QStringLiteral("INSERT INTO category_learning_rules (id, payee_id, category_id, uid, updated_at) "
                        "VALUES (?, ?, ?, ?, 1)"),
         {id, nullable(payeeId), categoryId, uidOf("r", id)});
  }

  void history(qint64 id, qint64 categoryId, std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at, "
                        "deleted_at) VALUES (?, ?, 0, '10', ?, 1, ?)"),
         {id, categoryId, uidOf("h", id), nullable(deletedAt)});
  }

  void tag(qint64 id, const char* name, std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO tags (id, name, uid, updated_at, deleted_at) VALUES (?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name), uidOf("g", id), nullable(deletedAt)});
  }

  void link(qint64 transactionId, qint64 tagId) {
    exec(QStringLiteral("INSERT INTO transaction_tags (transaction_id, tag_id, updated_at) VALUES (?, ?, 1)"),
         {transactionId, tagId});
  }

  // A 32-character uid that shows its row: "c" and 7 gives c000…0007.
  static QString uidOf(const char* kind, qint64 id) {
    return QString::fromLatin1(kind) + QStringLiteral("%1").arg(id, 31, 10, QLatin1Char('0'));
  }

  QStringList rows(const QString& sql) { return describedRows(*db, sql); }

  // Every row of the tables these operations touch.
  QStringList snapshot() {
    QStringList all;
    for (const char* table : {"payees", "categories", "transactions", "transaction_splits", "scheduled_transactions",
                              "tags", "transaction_tags", "category_learning_rules", "budget_limit_history",
                              "pending_changes"}) {
      all << QString::fromLatin1(table);
      all << rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
    }
    return all;
  }

  // The snapshot without the stamps: what the references say.
  QStringList references() {
    return rows(QStringLiteral(
               "SELECT 't', id, payee_id, category_id, deleted_at FROM transactions "
               "UNION ALL SELECT 's', id, payee_id, category_id, children "
               "FROM scheduled_transactions "
               "UNION ALL SELECT 'l', id, transaction_id, category_id, '' FROM transaction_splits "
               "UNION ALL SELECT 'p', id, default_category_id, deleted_at, '' FROM payees "
               "UNION ALL SELECT 'c', id, name, deleted_at, '' FROM categories ORDER BY 1, 2"));
  }

  // Fails every later write of `table` matching `when` ("UPDATE", "DELETE"),
  // to show what a failure part way leaves.
  void failOn(const char* when, const char* table) {
    exec(QStringLiteral("CREATE TRIGGER fail_%2 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'injected'); END")
             .arg(QLatin1String(when), QLatin1String(table)));
  }
};

}  // namespace pv::testing
