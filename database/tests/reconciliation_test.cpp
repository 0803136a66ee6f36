// Finalising a reconciliation and counting imported sides.
#include "database/access/transactions/reconciliation.h"

#include <gtest/gtest.h>

#include "core/tests/test_values.h"
#include "keyed_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

class Reconciling : public testing::KeyedDocument {
 protected:
  Reconciling() {
    exec(QStringLiteral("UPDATE accounts SET uid = ? WHERE id = 1"), {opaque(1)});
    exec("INSERT INTO accounts (id, name, uid, updated_at) VALUES (2, 'Bank', 'a2', 1)");
    exec("INSERT INTO transactions (id, account_id, date, type, amount, state, transfer_account_id, transfer_state, "
         "uid, updated_at) VALUES (1, 1, 0, 2, '5', 1, NULL, NULL, 't1', 1), "
         "(2, 2, 0, 3, '9', 1, 1, 1, 't2', 1)");
  }

  void finalize(std::set<qint64> transferSide = {}, std::set<qint64> ownSide = {}) {
    finalizeReconciliation(*db, 1, std::move(transferSide), dec("120.5"), std::move(ownSide), day("2024-03-07"))
        .waitForFinished();
  }
  qint64 statements() { return count(QStringLiteral("SELECT count(*) FROM reconciliations")); }
};

TEST_F(Reconciling, MarksTheReconciledAccountsSideAndLogsTheStatement) {
  finalize({2}, {1});
  EXPECT_EQ(text(QStringLiteral("SELECT group_concat(state || '/' || ifnull(transfer_state, '-')) FROM "
                                "(SELECT * FROM transactions ORDER BY id)")),
            QStringLiteral("2/-,1/2"))
      << "the transfer keeps its source side";
  EXPECT_EQ(text(QStringLiteral("SELECT account_id || '|' || date || '|' || ending_balance FROM reconciliations")),
            QStringLiteral("1|1709805600|120.5"));
}

TEST_F(Reconciling, WithAUidKeyAStatementIsLoggedOnceAndComesBack) {
  giveUidKey();
  finalize();
  EXPECT_EQ(statements(), 1) << "empty sets still log the statement";
  exec("UPDATE reconciliations SET deleted_at = 5");
  finalize();
  EXPECT_EQ(statements(), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM reconciliations WHERE deleted_at IS NULL")), 1);
}

TEST_F(Reconciling, WithoutAUidKeyEveryFinalisationLogsARow) {
  finalize();
  finalize();
  EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT uid) FROM reconciliations")), 2);
}

TEST(ImportedCounts, CountEachImportedSideInItsAccount) {
  const auto row = [](qint64 account, qint64 type, qint64 state, std::optional<qint64> to,
                      std::optional<qint64> toState) {
    LedgerTransaction transaction;
    transaction.accountId = account;
    transaction.type = narrowCode(type);
    transaction.state = narrowCode(state);
    transaction.transferAccountId = to;
    transaction.transferState = toState;
    return transaction;
  };
  const std::vector<LedgerTransaction> rows{
      row(1, 3, 3, 2, 3),             // a transfer imported on both sides
      row(1, 3, 3, 1, 3),             // a transfer into its own account
      row(2, 2, 3, std::nullopt, 3),  // a withdrawal: no transfer side
      row(4, 2, 1, std::nullopt, {}),
  };
  EXPECT_EQ(importedCountsOf(rows), (std::map<qint64, qint64>{{1, 2}, {2, 2}}));
  EXPECT_EQ(importedSideAccounts(rows[0]), (std::vector<qint64>{1, 2}));
}

}  // namespace
}  // namespace pv
