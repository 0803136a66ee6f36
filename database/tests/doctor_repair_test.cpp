#include "database/access/doctor_repair.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "database/engine/state_error.h"
#include "stamped_document.h"
#include "database/tests/repair_test_support.h"

namespace pv {
namespace {

using testing::StampedDocument;
using RowValues = std::map<std::string, std::string>;  // column to its value's text

class DoctorRepair : public StampedDocument {
 protected:
  void TearDown() override {
    if (db) pv::testing::expectSoundDocument(*db);
  }

  DoctorRepair() {
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid) VALUES (2, 'Card', 'a2')"));
    exec(QStringLiteral("INSERT INTO categories (id, name, uid) VALUES (1, 'Food', 'c1')"));
    exec(QStringLiteral("INSERT INTO payees (id, name, uid) VALUES (1, 'Shop', 'y1')"));
    exec(QStringLiteral("INSERT INTO tags (id, name, uid) VALUES (1, 'Trip', 'g1')"));
    for (qint64 id = 1; id <= 9; ++id) {
      exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, category_id, "
                          "transfer_account_id, transfer_amount, transfer_state, uid, updated_at) "
                          "VALUES (?, 1, 0, 0, '1', 1, 1, 2, '5', 1, ?, 1003)"),
           {id, QStringLiteral("t%1").arg(id)});
    }
    exec(QStringLiteral("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, uid, updated_at) "
                        "VALUES (1, 7, 1, '1', 's1', 50), (2, 8, 1, '1', 's2', 50), (3, 7, 1, '1', 's3', 50), "
                        "(4, 1, 1, '1', 's4', 50)"));
    exec(QStringLiteral("INSERT INTO transaction_tags (id, transaction_id, tag_id, uid, updated_at) "
                        "VALUES (1, 5, 1, 'l1', 50), (2, 6, 1, 'l2', 50)"));
    exec(QStringLiteral("INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid, "
                        "updated_at) VALUES (1, 2, 'a.pdf', 'x/a.pdf', 'f1', 50), (2, 3, 'b.pdf', 'x/b.pdf', 'f2', 50)"));
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, account_id, type, amount, payee_id, category_id, "
                        "frequency_code, anchor_date, next_date, uid, updated_at) "
                        "VALUES (1, 1, 0, '1', 1, 1, 0, 0, 0, 'r1', 1003), (2, 1, 0, '1', 1, 1, 0, 0, 0, 'r2', 1003)"));
  }

  // Every row of `table` by id, each column with its value's text.
  std::vector<RowValues> dump(const QString& table) {
    return db->run<std::vector<RowValues>>([table](Connection& c) {
        Statement select = c.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
        std::vector<RowValues> rows;
        while (select.step()) {
          RowValues row;
          for (int i = 0; i < select.columnCount(); ++i) {
            row[select.columnName(i).toStdString()] = describeSqlValue(select.row().value(i)).toStdString();
          }
          rows.push_back(std::move(row));
        }
        return rows;
      }).result();
  }

  // Runs the findings as one repair pass; the refusal's text, or empty.
  std::string repair(const std::vector<AuditFinding>& findings) {
    try {
      db->transaction<void>([&](TransactionContext& tx) {
          for (const AuditFinding& finding : findings) applyDoctorRepair(*db, tx, finding);
        }).waitForFinished();
    } catch (const StateError& refused) {
      return refused.what();
    }
    return {};
  }

  static void change(std::vector<RowValues>& rows, qint64 id, const std::vector<std::string>& columns,
                     const char* value) {
    for (RowValues& row : rows) {
      if (row["id"] != std::to_string(id)) continue;
      for (const std::string& column : columns) row[column] = value;
    }
  }
};

TEST_F(DoctorRepair, NullifyCodesClearTheirColumnsOnTheNamedRowsWithOneStamp) {
  struct Case {
    const char* code;
    const char* table;
    std::set<qint64> ids;
    std::vector<std::string> cleared;
  };
  const Case cases[] = {
      {"dangling.payee.transactions", "transactions", {4, 9}, {"payee_id"}},
      {"dangling.category.transactions", "transactions", {1}, {"category_id"}},
      {"transfer.shape.strayFields", "transactions", {2}, {"transfer_account_id", "transfer_amount", "transfer_state"}},
      {"dangling.category.scheduled", "scheduled_transactions", {1}, {"category_id"}},
      {"dangling.payee.scheduled", "scheduled_transactions", {2}, {"payee_id"}},
  };
  const std::vector<RowValues> splits = dump(QStringLiteral("transaction_splits"));
  const std::vector<RowValues> links = dump(QStringLiteral("transaction_tags"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const QString table = QString::fromLatin1(c.table);
    std::vector<RowValues> expected = dump(table);
    for (const qint64 id : c.ids) {
      change(expected, id, c.cleared, "NULL");
      change(expected, id, {"updated_at"}, "1004");
    }
    EXPECT_EQ(repair({{QString::fromLatin1(c.code),
                       FindingSeverity::corrupt,
                       {},
                       NullifyColumn{c.ids, QStringLiteral("someId")}}}),
              "");
    EXPECT_EQ(dump(table), expected);
    EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{{table}}));
  }
  EXPECT_EQ(dump(QStringLiteral("transaction_splits")), splits);
  EXPECT_EQ(dump(QStringLiteral("transaction_tags")), links);
}

TEST_F(DoctorRepair, SplitCategoriesAreClearedUnstampedAndTheirTransactionsTouched) {
  std::vector<RowValues> splits = dump(QStringLiteral("transaction_splits"));
  change(splits, 1, {"category_id"}, "NULL");
  change(splits, 2, {"category_id"}, "NULL");
  std::vector<RowValues> transactions = dump(QStringLiteral("transactions"));
  change(transactions, 7, {"updated_at"}, "1004");
  change(transactions, 8, {"updated_at"}, "1004");

  EXPECT_EQ(repair({{QStringLiteral("dangling.category.splits"),
                     FindingSeverity::corrupt,
                     {},
                     NullifyColumn{{1, 2}, QStringLiteral("categoryId")}}}),
            "");
  EXPECT_EQ(dump(QStringLiteral("transaction_splits")), splits);
  EXPECT_EQ(dump(QStringLiteral("transactions")), transactions);
}

TEST_F(DoctorRepair, DeleteCodesRemoveTheRowsAndTouchTheirTransactions) {
  // A split whose transaction is gone.
  exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
  exec(QStringLiteral("INSERT INTO transaction_splits (id, transaction_id, amount) VALUES (9, 99, '1')"));
  exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  struct Case {
    const char* code;
    const char* table;
    std::set<qint64> ids;
    std::vector<qint64> touched;
  };
  const Case cases[] = {
      {"orphan.splits", "transaction_splits", {4, 9}, {1}},
      {"split.onTransfer", "transaction_splits", {3}, {7}},
      {"orphan.tagLinks", "transaction_tags", {1}, {5}},
      {"orphan.attachments.row", "transaction_attachments", {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const QString table = QString::fromLatin1(c.table);
    std::vector<RowValues> expected = dump(table);
    std::erase_if(expected, [&](const RowValues& row) { return c.ids.contains(std::stoll(row.at("id"))); });
    std::vector<RowValues> transactions = dump(QStringLiteral("transactions"));
    for (const qint64 id : c.touched) change(transactions, id, {"updated_at"}, "1004");

    EXPECT_EQ(repair({{QString::fromLatin1(c.code), FindingSeverity::corrupt, {}, DeleteRows{c.ids}}}), "");
    EXPECT_EQ(dump(table), expected);
    EXPECT_EQ(dump(QStringLiteral("transactions")), transactions);
    std::set<QString> told{table};
    if (!c.touched.empty()) told.insert(QStringLiteral("transactions"));
    EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{told}));
  }
}

TEST_F(DoctorRepair, AnUnwiredCodeRefusesTheWholePassBeforeWriting) {
  struct Case {
    AuditFinding finding;
    const char* message;
  };
  const Case cases[] = {
      {{QStringLiteral("dangling.account.transactions"),
        FindingSeverity::corrupt,
        {},
        NullifyColumn{{4}, QStringLiteral("accountId")}},
       "applyDoctorRepair: no nullify-column repair wired for code \"dangling.account.transactions\" "
       "(column \"accountId\")"},
      {{QStringLiteral("orphan.payees"), FindingSeverity::corrupt, {}, DeleteRows{{1}}},
       "applyDoctorRepair: no delete-rows repair wired for code \"orphan.payees\""},
      // A code wired only for the other kind of action.
      {{QStringLiteral("orphan.splits"),
        FindingSeverity::corrupt,
        {},
        NullifyColumn{{1}, QStringLiteral("categoryId")}},
       "applyDoctorRepair: no nullify-column repair wired for code \"orphan.splits\" (column \"categoryId\")"},
      {{QStringLiteral("dangling.payee.transactions"), FindingSeverity::corrupt, {}, DeleteRows{{4}}},
       "applyDoctorRepair: no delete-rows repair wired for code \"dangling.payee.transactions\""},
  };
  const std::vector<RowValues> transactions = dump(QStringLiteral("transactions"));
  const std::vector<RowValues> splits = dump(QStringLiteral("transaction_splits"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const AuditFinding fine{QStringLiteral("orphan.splits"), FindingSeverity::corrupt, {}, DeleteRows{{4}}};
    EXPECT_EQ(repair({fine, c.finding}), c.message);
    EXPECT_EQ(dump(QStringLiteral("transactions")), transactions);
    EXPECT_EQ(dump(QStringLiteral("transaction_splits")), splits);
    EXPECT_TRUE(takeTold().empty());
  }
}

TEST_F(DoctorRepair, AFindingWithoutARepairActionIsIgnored) {
  const std::vector<RowValues> transactions = dump(QStringLiteral("transactions"));
  const std::vector<RowValues> splits = dump(QStringLiteral("transaction_splits"));
  EXPECT_EQ(repair({{QStringLiteral("orphan.splits"), FindingSeverity::corrupt, {}, std::nullopt},
                    {QStringLiteral("no.such.code"), FindingSeverity::corrupt, {}, std::nullopt}}),
            "");
  EXPECT_EQ(dump(QStringLiteral("transactions")), transactions);
  EXPECT_EQ(dump(QStringLiteral("transaction_splits")), splits);
  EXPECT_TRUE(takeTold().empty());
}

}  // namespace
}  // namespace pv
