#include "database/access/register/opening_balance.h"

#include <gtest/gtest.h>

#include <QDate>

#include "core/calendar_day.h"
#include "core/error.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database_doubles.h"

namespace pv {
namespace {

// Account 1 opens at 100; account 2 is another account of the document.
class OpeningBalanceTest : public ::testing::Test {
 protected:
  OpeningBalanceTest() {
    exec("INSERT OR REPLACE INTO portfolios (id, name) VALUES (1, 'Main');"
         "INSERT INTO accounts (id, name, initial_balance) VALUES (1, 'Cash', '100'), (2, 'Card', '0');");
  }
  ~OpeningBalanceTest() override { db->close().waitForFinished(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  // type: 1 deposit, 2 withdrawal, 3 transfer.
  void transaction(qint64 id, qint64 account, QDate day, int type, const char* amount,
                   std::optional<qint64> transferAccount = std::nullopt, bool deleted = false) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, transfer_account_id, deleted_at) "
                        "VALUES (%1, %2, %3, %4, '%5', %6, %7)")
             .arg(id)
             .arg(account)
             .arg(storedSecondsOfCalendarDay(day))
             .arg(type)
             .arg(QLatin1String(amount))
             .arg(transferAccount ? QString::number(*transferAccount) : QStringLiteral("NULL"))
             .arg(deleted ? QStringLiteral("5") : QStringLiteral("NULL")));
  }
  void split(qint64 id, qint64 transactionId, const char* amount, std::optional<qint64> transferAccount) {
    exec(QStringLiteral("INSERT INTO transaction_splits (id, transaction_id, amount, transfer_account_id) "
                        "VALUES (%1, %2, '%3', %4)")
             .arg(id)
             .arg(transactionId)
             .arg(QLatin1String(amount))
             .arg(transferAccount ? QString::number(*transferAccount) : QStringLiteral("NULL")));
  }
  Decimal at(QDate day, qint64 account = 1) { return computeOpeningBalance(*db, account, day).result(); }
  static Decimal dec(const char* text) { return Decimal::parse(text).value(); }

  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forEncryptedFile(f.file(QStringLiteral("doc.pvdb")),
                                                                  testing::sampleKey(), f.services());
};

const QDate kDay(2024, 3, 15);

TEST_F(OpeningBalanceTest, AnAccountWithoutTransactionsOpensAtItsInitialBalance) {
  EXPECT_EQ(at(kDay), dec("100"));
  EXPECT_EQ(at(QDate(2200, 1, 1), 2), dec("0"));
}

TEST_F(OpeningBalanceTest, OnlyLiveRowsDatedBeforeTheDayCount) {
  transaction(1, 1, kDay.addDays(-1), 1, "10");         // the day before: counts
  transaction(2, 1, kDay, 1, "1000");                   // the day itself: does not
  transaction(3, 1, kDay.addDays(-30), 2, "3.5");       // a withdrawal
  transaction(4, 1, kDay.addDays(-2), 1, "500", {}, true);  // deleted
  transaction(5, 2, kDay.addDays(-3), 3, "20", 1);      // a transfer into this account
  transaction(6, 2, kDay.addDays(-3), 1, "70");         // another account's own row
  EXPECT_EQ(at(kDay), dec("126.5"));
  EXPECT_EQ(at(kDay.addDays(1)), dec("1126.5"));
  EXPECT_EQ(at(QDate(2200, 1, 1)), dec("1126.5"));  // every dated row
  EXPECT_EQ(at(kDay.addDays(-29)), dec("96.5"));
}

TEST_F(OpeningBalanceTest, SplitLinesTransferringInCountOnceAndOnlyUnderLiveTransactions) {
  transaction(1, 2, kDay.addDays(-5), 2, "50");
  split(1, 1, "30", 1);  // another account's line into this one: an incoming transfer
  split(2, 1, "20", {});
  transaction(2, 2, kDay, 2, "9");
  split(3, 2, "9", 1);  // dated on the day: not yet
  transaction(3, 2, kDay.addDays(-5), 2, "40", {}, true);
  split(4, 3, "40", 1);  // its transaction is deleted
  transaction(4, 1, kDay.addDays(-4), 2, "15");
  split(5, 4, "15", 1);  // this account's own line back into itself: not a second row
  EXPECT_EQ(at(kDay), dec("115"));
  EXPECT_EQ(at(kDay.addDays(1)), dec("124"));
}

TEST_F(OpeningBalanceTest, SeveralAccountsAndDaysComeFromOneRead) {
  transaction(1, 1, kDay.addDays(-1), 1, "10");
  transaction(2, 2, kDay.addDays(-1), 3, "5", 1);
  const auto balances = db->transaction<std::map<qint64, std::vector<Decimal>>>([this](TransactionContext& tx) {
      return computeOpeningBalances(*db, tx, {1, 2}, {kDay.addDays(-1), kDay});
    }).result();
  EXPECT_EQ(balances.at(1), (std::vector<Decimal>{dec("100"), dec("115")}));
  EXPECT_EQ(balances.at(2), (std::vector<Decimal>{dec("0"), dec("-5")}));
}

TEST_F(OpeningBalanceTest, AnAccountIdWithoutARowFails) {
  try {
    (void)at(kDay, 99);
    ADD_FAILURE() << "no error";
  } catch (const ArgumentValueError& error) {
    EXPECT_EQ(error.field(), "accountId");
    EXPECT_EQ(error.value(), "99");
  }
}

}  // namespace
}  // namespace pv
