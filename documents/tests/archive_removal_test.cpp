#include <gmock/gmock.h>

#include "core/decimal.h"
#include "core/error.h"
#include "database/schema/converters.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "documents/archive/archive_removal.h"
#include "documents/tests/archive_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::ArchiveFixture;
using testsupport::column;

using testsupport::kArchiveCutOff;
using testsupport::kEarly;
using testsupport::kLate;

Decimal decimal(const QString& text) { return *Decimal::parse(QStringView(text)); }

// Moves the balance of account 2 by one once transaction 1 is gone: the
// balance check must then refuse the whole removal.
class ShiftedAfterRemoval final : public OpeningBalances {
 public:
  Decimal computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId, QDate day) const override {
    Decimal balance = real_.openingBalances->computeOpeningBalance(db, tx, accountId, day);
    Statement gone = tx.connection().prepare("SELECT 1 FROM transactions WHERE id = 1 AND deleted_at IS NOT NULL");
    if (accountId == 2 && gone.step()) balance += Decimal(1);
    return balance;
  }

 private:
  LedgerBalances real_ = interimLedgerBalances();
};

class ArchiveRemovalTest : public ArchiveFixture {
 protected:
  // Account 1 sends 100 to 2 and pays 0.10, 0.20 and 30 (12 of it a split
  // line into 3); 4 takes 7 in and out again. Transaction 7 was edited after
  // the copy, 8 is the cash entry of a trade, 9 and 11 lie after the
  // cut-off, and 10 was re-identified.
  void fillLedger() {
    exec(QStringLiteral(
             "INSERT INTO accounts (id, name, initial_balance) VALUES (1, 'Checking', '10.00'), (2, 'Savings', '0'),"
             " (3, 'Cash', '5'), (4, 'Wallet', '0'), (5, 'Brokerage', '0');"
             "INSERT INTO categories (id, name) VALUES (1, 'Food');"
             "INSERT INTO investments (id, symbol) VALUES (1, 'X');"
             "INSERT INTO transactions (id, account_id, date, type, amount, transfer_account_id, uid, updated_at) VALUES"
             " (1, 1, %1, 3, '-100', 2, 'u1', 1700000000), (2, 1, %1, 2, '-0.10', NULL, 'u2', 1700000000),"
             " (3, 1, %1, 2, '-0.20', NULL, 'u3', 1700000000), (4, 1, %1, 2, '-30', NULL, 'u4', 1700000000),"
             " (5, 4, %1, 1, '7', NULL, 'u5', 1700000000), (6, 4, %1, 2, '-7', NULL, 'u6', 1700000000),"
             " (7, 1, %1, 2, '-1', NULL, 'u7', 1700000000), (8, 1, %1, 2, '-2', NULL, 'u8', 1700000000),"
             " (9, 1, %2, 2, '-4', NULL, 'u9', 1700000000), (10, 1, %1, 1, '3', NULL, 'u10', 1700000000),"
             " (11, 2, %2, 1, '50', NULL, 'u11', 1700000000);"
             "INSERT INTO transaction_splits (id, transaction_id, category_id, transfer_account_id, amount) VALUES"
             " (1, 4, NULL, 3, '-12'), (2, 4, 1, NULL, '-18');"
             "INSERT INTO investment_transactions (investment_id, account_id, date, type, linked_transaction_id)"
             " VALUES (1, 5, %1, 0, 8);")
             .arg(kEarly)
             .arg(kLate));
  }

  // What an archive up to the cut-off holds, as the writer reads it.
  ArchivedSet archivedSet() {
    ArchivedSet set;
    for (const QString& id : column(sourcePath, QStringLiteral("SELECT id FROM transactions WHERE date <= %1")
                                                    .arg(CalendarDayConverter::bound(kArchiveCutOff)))) {
      set.records[id.toLongLong()] =
          ArchivedRecord{QStringLiteral("u") + id, momentOfStoredSeconds(1700000000)};
    }
    return set;
  }

  QFuture<ArchiveRemoval> remove(ArchivedSet set, LedgerBalances balances = interimLedgerBalances()) {
    return removeArchived(*source, kArchiveCutOff, std::move(set), std::move(balances));
  }

  std::vector<QString> sql(const char* query) { return column(sourcePath, QString::fromLatin1(query)); }
  std::vector<Decimal> initialBalances() {
    std::vector<Decimal> balances;
    for (const QString& text : sql("SELECT initial_balance FROM accounts ORDER BY id")) balances.push_back(decimal(text));
    return balances;
  }
};

TEST_F(ArchiveRemovalTest, RemovesTheArchivedVersionsAndMovesTheirAmountsIntoTheInitialBalances) {
  openSource();
  fillLedger();
  ArchivedSet set = archivedSet();
  set.records[7].updatedAt = momentOfStoredSeconds(1600000000);  // the archive has an older version
  set.records[10].uid = QStringLiteral("another");
  const std::vector<QString> stampsBefore = sql("SELECT updated_at FROM accounts ORDER BY id");

  EXPECT_EQ(result(remove(set)), ArchiveRemoval{6});

  EXPECT_THAT(sql("SELECT id FROM transactions WHERE deleted_at IS NULL ORDER BY id"),
              ElementsAre("7", "8", "9", "10", "11"));
  EXPECT_THAT(sql("SELECT COUNT(*) FROM transactions WHERE deleted_at IS NOT NULL AND updated_at = 1700000000"),
              ElementsAre("6"));
  // Split lines stay with their soft-deleted transaction.
  EXPECT_THAT(sql("SELECT COUNT(*) FROM transaction_splits"), ElementsAre("2"));
  // The transfer lowers 1 by 100 and raises 2 by 100; the split line raises
  // 3 by 12; the cents add up exactly; 4's zero sum and 5 stay as they were.
  EXPECT_THAT(initialBalances(),
              ElementsAre(decimal("-120.30"), decimal("100"), decimal("17"), decimal("0"), decimal("0")));
  const std::vector<QString> stampsAfter = sql("SELECT updated_at FROM accounts ORDER BY id");
  EXPECT_NE(stampsAfter[0], stampsBefore[0]);
  EXPECT_EQ(stampsAfter[3], stampsBefore[3]);
  EXPECT_EQ(stampsAfter[4], stampsBefore[4]);
}

TEST_F(ArchiveRemovalTest, RemovesInChunksWhenThereAreMoreThanFiveHundred) {
  openSource();
  exec(QStringLiteral("INSERT INTO accounts (id, name, initial_balance) VALUES (1, 'Checking', '0');"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1201)"
                      " INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at)"
                      " SELECT i, 1, %1, 2, '-1', 'u' || i, 1700000000 FROM n;")
           .arg(kEarly));
  EXPECT_EQ(result(remove(archivedSet())), ArchiveRemoval{1201});
  EXPECT_THAT(sql("SELECT COUNT(*) FROM transactions WHERE deleted_at IS NULL"), ElementsAre("0"));
  EXPECT_THAT(initialBalances(), ElementsAre(decimal("-1201")));
}

TEST_F(ArchiveRemovalTest, ABalanceThatWouldChangeRollsBackEveryAccount) {
  openSource();
  fillLedger();
  const std::vector<Decimal> before = initialBalances();
  const LedgerBalances interim = interimLedgerBalances();
  const std::exception_ptr error =
      wait(remove(archivedSet(), LedgerBalances{interim.accountRegister, std::make_shared<ShiftedAfterRemoval>()}));
  ASSERT_NE(error, nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const ArchiveInvariantViolated& violated) {
    EXPECT_EQ(violated.text(), QStringLiteral("account 2: the balance at the end of the day went 100 \u2192 101, "
                                              "the total 150 \u2192 151"));
    EXPECT_EQ(std::string(violated.what()), "ArchiveInvariantViolated(" + violated.text().toStdString() + ")");
  } catch (const std::exception& other) {
    FAIL() << other.what();
  }
  EXPECT_THAT(sql("SELECT COUNT(*) FROM transactions WHERE deleted_at IS NOT NULL"), ElementsAre("0"));
  EXPECT_EQ(initialBalances(), before);
}

// The removal adds up line nets in place of running the register: the sum
// must be the register's last running balance, and the rows with a net the
// rows the register shows, for each side of every kind of row.
TEST(LedgerRegisterNets, AddUpToTheRegistersRunningBalance) {
  const auto row = [](qint64 id, qint64 account, qint64 type, const char* amount,
                      std::optional<qint64> transferAccount = std::nullopt,
                      std::optional<const char*> transferAmount = std::nullopt) {
    Transaction t;
    t.id = id;
    t.accountId = account;
    t.date = QDate(2024, 1, static_cast<int>(id));
    t.type = type;
    t.amount = decimal(QString::fromLatin1(amount));
    t.transferAccountId = transferAccount;
    if (transferAmount) t.transferAmount = decimal(QString::fromLatin1(*transferAmount));
    return t;
  };
  std::vector<Transaction> rows = {
      row(1, 1, 1, "25.50"),              // a deposit
      row(2, 1, 1, "-4"),                 // a deposit written negative
      row(3, 1, 2, "-7.25"),              // a withdrawal
      row(4, 1, 2, "3"),                  // a withdrawal written positive
      row(5, 1, 3, "-100", 2),            // a transfer out of 1 into 2
      row(6, 2, 3, "-40", 1, "55"),       // into 1 with its own amount
      row(7, 2, 3, "-9", 1),              // into 1 without one
      row(8, 1, 2, "-1", 2, "1"),         // a withdrawal with stray transfer fields
      row(9, 1, 3, "-6", 1),              // a transfer from 1 to itself
      row(10, 1, 9, "-2"),                // a type code outside the known set
  };
  TransactionSplit line;
  line.id = 1;
  line.transactionId = 3;
  line.transferAccountId = 2;
  line.amount = decimal(QStringLiteral("-12"));
  const LedgerRegister ledger;
  const std::map<qint64, Transaction> parents{{3, rows[2]}};
  for (Transaction& incoming : ledger.incomingSplitTransfers({line}, parents, 2)) rows.push_back(std::move(incoming));
  for (const qint64 account : {qint64{1}, qint64{2}, qint64{3}}) {
    SCOPED_TRACE(account);
    const std::vector<Decimal> running = ledger.runningBalances(Decimal(), rows, account);
    Decimal sum;
    std::size_t counted = 0;
    for (const Transaction& t : rows) {
      if (const std::optional<Decimal> net = ledger.lineNet(t, account)) {
        sum += *net;
        ++counted;
      }
    }
    EXPECT_EQ(counted, running.size());
    EXPECT_EQ(sum, running.empty() ? Decimal() : running.back());
  }
}

// One read serves every touched account: each must get its own rows, both
// sides of a transfer and the split lines that arrive in it.
TEST_F(ArchiveRemovalTest, TheBalancesOfSeveralAccountsComeFromOneRead) {
  openSource();
  fillLedger();
  const LedgerBalances interim = interimLedgerBalances();
  const auto balances = result(source->transaction<std::map<qint64, std::vector<Decimal>>>(
      [&](TransactionContext& tx) {
        return interim.openingBalances->computeOpeningBalancesOf(*source, tx, {1, 2, 3, 4, 5},
                                                                 {kArchiveCutOff.addDays(1), QDate(2200, 1, 1)});
      }));
  const std::map<qint64, std::vector<Decimal>> expected{
      {1, {decimal("-120.30"), decimal("-124.30")}}, {2, {decimal("100"), decimal("150")}},
      {3, {decimal("17"), decimal("17")}},           {4, {decimal("0"), decimal("0")}},
      {5, {decimal("0"), decimal("0")}}};
  EXPECT_EQ(balances, expected);
  // An account without a row has no balance.
  EXPECT_THROW(result(source->transaction<std::map<qint64, std::vector<Decimal>>>([&](TransactionContext& tx) {
                 return interim.openingBalances->computeOpeningBalancesOf(*source, tx, {1, 99}, {QDate(2200, 1, 1)});
               })),
               ArgumentValueError);
  EXPECT_EQ(result(source->transaction<std::vector<Decimal>>([&](TransactionContext& tx) {
              return interim.openingBalances->computeOpeningBalances(*source, tx, 3, {kArchiveCutOff.addDays(1)});
            })),
            std::vector<Decimal>{decimal("17")});
}

TEST_F(ArchiveRemovalTest, ACutOffBeforeEveryTransactionRemovesNothing) {
  openSource();
  fillLedger();
  const std::vector<Decimal> before = initialBalances();
  EXPECT_EQ(result(removeArchived(*source, QDate(2000, 1, 1), ArchivedSet{}, interimLedgerBalances())),
            ArchiveRemoval{0});
  EXPECT_THAT(sql("SELECT COUNT(*) FROM transactions WHERE deleted_at IS NOT NULL"), ElementsAre("0"));
  EXPECT_EQ(initialBalances(), before);
}

}  // namespace
}  // namespace pv
