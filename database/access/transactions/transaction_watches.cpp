#include "database/access/transactions/transaction_watches.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "database/access/register/fresh_pages.h"
#include "database/access/rows_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

const QString kTransactions = QStringLiteral("transactions");

Watch<std::vector<Transaction>> transactionsWatch(AppDatabase& db, std::set<QString> tables, QString sql,
                                                  std::vector<SqlValue> arguments) {
  return rowsWatch<Transaction>(db, std::move(tables), std::move(sql), std::move(arguments),
                                [](AppDatabase& d) -> const TransactionsTable& { return d.transactions(); });
}

}  // namespace

Watch<SharedRows<LedgerTransaction>> watchAllTransactions(AppDatabase& db) {
  return liveRowsWatch<LedgerTransaction>(db, kTransactions,
                                          [](AppDatabase& d) { return LedgerTransactionMapping(d.transactions()); });
}

Watch<std::vector<Transaction>> watchTransactionsForAccount(AppDatabase& db, qint64 accountId) {
  return watchTransactionsForAccountWindowed(db, accountId, std::nullopt);
}

namespace {

// The two halves of an account's list, each over its own account index in
// (date, id) order, merged by the compound ORDER BY without a sort; an OR
// of the two tests would scan and sort the whole table.
QString accountHalvesSql(const QString& ownTest, const QString& transferTest, bool windowed) {
  const QString window = windowed ? QStringLiteral(R"( AND "date" >= ?2)") : QString();
  return QStringLiteral(R"(SELECT * FROM "transactions" WHERE "account_id" = ?1)") + ownTest + window +
         QStringLiteral(R"( UNION ALL SELECT * FROM "transactions" WHERE "transfer_account_id" = ?1)") +
         transferTest + window + QStringLiteral(R"( ORDER BY "date", "id")");
}

// One account's list (its rows on either side, from the first day when
// windowed), read again after a write only for the rows the write touched.
// It also keeps the account's soft-deleted rows, so that the entries of the
// two account indexes can be counted against what it holds: a row gone
// unreported (a REPLACE on another key, a DELETE without WHERE) makes it
// read the whole list again.
class AccountRowsQuery final : public RowsQuery<std::vector<Transaction>> {
 public:
  AccountRowsQuery(AppDatabase& db, qint64 accountId, std::optional<SqlValue> firstDay)
      : db_(db),
        accountId_(accountId),
        windowed_(firstDay.has_value()),
        wholeSql_(accountHalvesSql(QString(), QString(), windowed_)),
        oneSql_(QStringLiteral(R"(SELECT * FROM "transactions" WHERE "id" = ?3 AND )"
                               R"(("account_id" = ?1 OR "transfer_account_id" = ?1))") +
                (windowed_ ? QStringLiteral(R"( AND "date" >= ?2)") : QString())),
        countSql_(QStringLiteral(R"(SELECT (SELECT count(*) FROM "transactions" WHERE "account_id" = ?1%1) + )"
                                 R"((SELECT count(*) FROM "transactions" WHERE "transfer_account_id" = ?1%1))")
                      .arg(windowed_ ? QStringLiteral(R"( AND "date" >= ?2)") : QString())) {
    arguments_.emplace_back(accountId);
    arguments_.emplace_back(firstDay.value_or(SqlValue(SqlNull{})));
  }

  [[nodiscard]] std::string rowTable() const override { return "transactions"; }

  [[nodiscard]] std::vector<Transaction> whole(Connection& connection) override {
    // Reserving the counted entries spares the list its growth by doubling:
    // every step would move the wide records and fault in fresh pages. The
    // room's pages are faulted in side by side before the rows are read.
    const qint64 entries = indexEntries(connection);
    CachedStatement select = connection.prepareCached(wholeSql_);
    bindWindow(*select);
    const auto& table = db_.transactions();
    const Columns at = columnsOf(*select);
    std::vector<Transaction> rows;
    reserveFaultedIn(rows, static_cast<std::size_t>(std::max<qint64>(0, entries)));
    deleted_.clear();
    entries_ = 0;
    qint64 previous = 0;
    bool any = false;
    while (select->step()) {
      const ResultRow row = select->row();
      const qint64 id = row.integer(at.id);
      ++entries_;
      // A transfer to itself is in both halves, one after the other.
      if (any && id == previous) continue;
      any = true;
      previous = id;
      if (!row.isNull(at.deletedAt)) {
        deleted_.emplace(id, weightOf(row, at));
      } else {
        rows.push_back(table.map(row));
      }
    }
    return rows;
  }

  [[nodiscard]] std::optional<std::vector<Transaction>> update(Connection& connection,
                                                               const std::vector<Transaction>& last,
                                                               const std::vector<qint64>& written) override {
    const auto isWritten = [&written](qint64 id) { return std::binary_search(written.begin(), written.end(), id); };
    // The written rows the list held, as they were.
    std::vector<const Transaction*> held;
    for (const Transaction& row : last) {
      if (isWritten(row.id)) held.push_back(&row);
    }
    qint64 entries = entries_;
    for (const Transaction* row : held) entries -= weightOf(*row);
    std::map<qint64, int> deleted = deleted_;
    for (const qint64 id : written) {
      if (const auto gone = deleted.find(id); gone != deleted.end()) {
        entries -= gone->second;
        deleted.erase(gone);
      }
    }

    // The written rows that belong to the account now.
    std::vector<Transaction> fresh;
    if (!written.empty()) {
      CachedStatement one = connection.prepareCached(oneSql_);
      const auto& table = db_.transactions();
      const Columns at = columnsOf(*one);
      for (const qint64 id : written) {
        one->reset();
        bindWindow(*one);
        one->bind(3, SqlValue(id));
        if (!one->step()) continue;
        const ResultRow row = one->row();
        const int weight = weightOf(row, at);
        entries += weight;
        if (!row.isNull(at.deletedAt)) {
          deleted.emplace(id, weight);
        } else {
          fresh.push_back(table.map(row));
        }
      }
    }
    if (indexEntries(connection) != entries) {
      std::vector<Transaction> rows = whole(connection);
      if (rows == last) return std::nullopt;
      return rows;
    }
    entries_ = entries;
    deleted_ = std::move(deleted);

    std::sort(fresh.begin(), fresh.end(), before);
    std::vector<const Transaction*> heldByDay = held;
    std::sort(heldByDay.begin(), heldByDay.end(),
              [](const Transaction* a, const Transaction* b) { return before(*a, *b); });
    if (std::equal(fresh.begin(), fresh.end(), heldByDay.begin(), heldByDay.end(),
                   [](const Transaction& a, const Transaction* b) { return a == *b; })) {
      return std::nullopt;
    }
    std::vector<Transaction> rows;
    reserveFaultedIn(rows, last.size() - held.size() + fresh.size());
    auto next = fresh.begin();
    for (const Transaction& row : last) {
      for (; next != fresh.end() && before(*next, row); ++next) rows.push_back(std::move(*next));
      if (!isWritten(row.id)) rows.push_back(row);
    }
    for (; next != fresh.end(); ++next) rows.push_back(std::move(*next));
    return rows;
  }

 private:
  struct Columns {
    int id;
    int accountId;
    int transferAccountId;
    int deletedAt;
  };

  static Columns columnsOf(const Statement& statement) {
    const ResultRow row = statement.row();
    return {row.indexOf(u"id"), row.indexOf(u"account_id"), row.indexOf(u"transfer_account_id"),
            row.indexOf(u"deleted_at")};
  }

  // The list's order: by day, then by id.
  static bool before(const Transaction& a, const Transaction& b) {
    return a.date < b.date || (a.date == b.date && a.id < b.id);
  }

  // How many of the two account indexes' entries a row of the account has.
  int weightOf(const ResultRow& row, const Columns& at) const {
    return (row.integer(at.accountId) == accountId_ ? 1 : 0) +
           (!row.isNull(at.transferAccountId) && row.integer(at.transferAccountId) == accountId_ ? 1 : 0);
  }
  int weightOf(const Transaction& row) const {
    return (row.accountId == accountId_ ? 1 : 0) + (row.transferAccountId == accountId_ ? 1 : 0);
  }

  void bindWindow(Statement& statement) const {
    statement.bind(1, arguments_[0]);
    if (windowed_) statement.bind(2, arguments_[1]);
  }

  qint64 indexEntries(Connection& connection) const {
    CachedStatement count = connection.prepareCached(countSql_);
    bindWindow(*count);
    return count->step() ? count->row().integer(0) : 0;
  }

  AppDatabase& db_;
  const qint64 accountId_;
  const bool windowed_;
  const QString wholeSql_;
  const QString oneSql_;
  const QString countSql_;
  std::vector<SqlValue> arguments_;
  // As of the last result: the entries of both account indexes, and the
  // soft-deleted rows of the account with theirs.
  qint64 entries_ = 0;
  std::map<qint64, int> deleted_;
};

}  // namespace

QString transactionsForAccountSql(bool windowed) {
  // The second half leaves out what the first has.
  return accountHalvesSql(QStringLiteral(R"( AND "deleted_at" IS NULL)"),
                          QStringLiteral(R"( AND "account_id" <> ?1 AND "deleted_at" IS NULL)"), windowed);
}

Watch<std::vector<Transaction>> watchTransactionsForAccountWindowed(AppDatabase& db, qint64 accountId,
                                                                    std::optional<QDate> firstDay) {
  std::optional<SqlValue> bound;
  if (firstDay.has_value()) bound = SqlValue(CalendarDayConverter::bound(*firstDay));
  return db.watches().watchRows<std::vector<Transaction>>({kTransactions}, [&db, accountId, bound] {
    return std::make_unique<AccountRowsQuery>(db, accountId, bound);
  });
}

QString incomingTransferParentsSql() {
  return QStringLiteral(R"(SELECT t.* FROM "transactions" t JOIN "transaction_splits" s )"
                        R"(ON s."transaction_id" = t."id" WHERE s."transfer_account_id" = ?1 AND t."deleted_at" IS NULL)");
}

Watch<std::vector<Transaction>> watchIncomingTransferParents(AppDatabase& db, qint64 accountId) {
  return transactionsWatch(db, {kTransactions, QStringLiteral("transaction_splits")}, incomingTransferParentsSql(),
                           {accountId});
}

Watch<std::vector<LedgerSplit>> watchSplits(AppDatabase& db) {
  return wholeTableWatch<LedgerSplit>(db, QStringLiteral("transaction_splits"),
                                      [](AppDatabase& d) { return LedgerSplitMapping(d.transactionSplits()); });
}

Watch<std::vector<LedgerTagLink>> watchTransactionTags(AppDatabase& db) {
  return wholeTableWatch<LedgerTagLink>(db, QStringLiteral("transaction_tags"),
                                        [](AppDatabase& d) { return LedgerTagLinkMapping(d.transactionTags()); });
}

Watch<std::set<qint64>> watchTransactionIdsWithAttachment(AppDatabase& db) {
  return db.watches().watch<std::set<qint64>>({QStringLiteral("transaction_attachments")}, [](Connection& c) {
    Statement select = c.prepare(
        R"(SELECT DISTINCT "transaction_id" FROM "transaction_attachments" )"
        R"(WHERE "transaction_id" IS NOT NULL AND "deleted_at" IS NULL)");
    std::set<qint64> ids;
    while (select.step()) ids.insert(select.row().integer(0));
    return ids;
  });
}

Watch<std::vector<TransactionAttachment>> watchAttachmentsForTransaction(AppDatabase& db, qint64 transactionId) {
  return rowsWatch<TransactionAttachment>(
      db, {QStringLiteral("transaction_attachments")},
      QStringLiteral(R"(SELECT * FROM "transaction_attachments" WHERE "transaction_id" = ? AND "deleted_at" IS NULL )"
                     R"(ORDER BY "added_at")"),
      {transactionId}, [](AppDatabase& d) -> const TransactionAttachmentsTable& { return d.transactionAttachments(); });
}

Watch<std::vector<BalanceCheckpoint>> watchCheckpointsForAccount(AppDatabase& db, qint64 accountId) {
  return rowsWatch<BalanceCheckpoint>(
      db, {QStringLiteral("balance_checkpoints")},
      QStringLiteral(R"(SELECT * FROM "balance_checkpoints" WHERE "account_id" = ? AND "deleted_at" IS NULL)"),
      {accountId}, [](AppDatabase& d) -> const BalanceCheckpointsTable& { return d.balanceCheckpoints(); });
}

}  // namespace pv
