#include "database/edit_stamp.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "database/stamps/skipped_record_stamps.h"
#include "database/tables/transactions_table.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::StampedDocument;

const QString kU = QStringLiteral("uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu");
const QString kV = QStringLiteral("vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv");
const QString kTransactions = QStringLiteral("transactions");

class EditStamps : public StampedDocument {
 protected:
  // A stamped write to transactions naming `rows` that puts the stamp on the
  // named rows, as every writer must.
  qint64 stampAndWrite(TransactionContext& tx, const StampedRows& rows) {
    return db->writeStamped(
        tx, db->transactions(),
        [&](const QDateTime& stamp) {
          for (const QString& uid : rows.uids) {
            db->transactions().update(tx.connection(), TransactionsCompanion{.updatedAt = stamp}, u"uid = ?",
                                      {SqlValue(uid)});
          }
          return secs(stamp);
        },
        rows);
  }
};

TEST_F(EditStamps, WorkedExampleOfOneTransaction) {
  addTransaction(1, kU, 1003);
  addTransaction(2, kV, 1010);
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.cursor.transactions', '1005')"));
  rememberSkippedRecordStamps(*db, {{kU, 1006400}}).waitForFinished();

  const std::vector<qint64> stamps = db->transaction<std::vector<qint64>>([&](TransactionContext& tx) {
                                          std::vector<qint64> seen;
                                          seen.push_back(stampAndWrite(tx, {.uids = {kU}}));
                                          seen.push_back(secs(db->editStampFor(tx, kTransactions)));
                                          seen.push_back(stampAndWrite(tx, {.uids = {kU}}));
                                          seen.push_back(stampAndWrite(tx, {.uids = {kV}}));
                                          seen.push_back(secs(db->editStampFor(tx, kTransactions)));
                                          // A row below the table's stamp never takes it backwards.
                                          seen.push_back(secs(db->editStampFor(tx, kTransactions, {.ids = {1}})));
                                          return seen;
                                        }).result();
  EXPECT_EQ(stamps, (std::vector<qint64>{1007, 1007, 1007, 1011, 1011, 1011}));
  EXPECT_EQ(updatedAtOfTransaction(1), 1007);
  EXPECT_EQ(updatedAtOfTransaction(2), 1011);
}

TEST_F(EditStamps, StampsAreLocalMomentsAtAWholeSecond) {
  const QDateTime stamp =
      db->transaction<QDateTime>([&](TransactionContext& tx) { return db->editStampFor(tx, kTransactions); }).result();
  // Local: on the document's calendar clock, never UTC.
  EXPECT_NE(stamp.timeSpec(), Qt::UTC);
  EXPECT_EQ(stamp.toMSecsSinceEpoch(), 1000000);
}

TEST_F(EditStamps, PureRuleTakesOnePastEachBound) {
  struct Case {
    qint64 nowMillis;
    std::optional<qint64> current, cursor, skippedMillis;
    qint64 expected;
  };
  const Case cases[] = {
      {1000700, {}, {}, {}, 1000},      {1000700, 999, 998, 500, 1000},  {1000700, 1003, 1005, 1006400, 1007},
      {500000, {}, 900, {}, 901},       {0, {}, {}, 1999, 2},            {0, {}, {}, 2000, 3},
      {1000700, 1200, {}, {}, 1201},    {-1500, {}, {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nowMillis);
    SCOPED_TRACE(c.expected);
    const QDateTime stamp =
        editStampFor(QDateTime::fromMSecsSinceEpoch(c.nowMillis, Qt::UTC), c.current, c.cursor, c.skippedMillis);
    EXPECT_EQ(stamp.toMSecsSinceEpoch(), c.expected * 1000);
  }
}

TEST_F(EditStamps, NamedRowsAndTheCursorRaiseTheStamp) {
  struct Case {
    std::optional<qint64> updatedAt, deletedAt;
    bool byId;
    const char* cursor;  // nullptr: none
    qint64 expected;
  };
  const Case cases[] = {
      {1100, 1200, true, nullptr, 1201},  // deletion later than the last update
      {1100, 1200, false, nullptr, 1201}, {{}, {}, true, nullptr, 1000}, {900, {}, false, nullptr, 1000},
      {{}, {}, true, "1500", 1501},       {1600, {}, true, "1500", 1601},
      {{}, {}, true, "soon", 1000},  // not a number: no cursor
  };
  qint64 id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    const QString uid = QStringLiteral("%1").arg(id, 32, 10, QLatin1Char('0'));
    addTransaction(id, uid, c.updatedAt, c.deletedAt);
    exec(QStringLiteral("DELETE FROM settings"));
    if (c.cursor) {
      exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.cursor.transactions', ?)"),
           {QString::fromLatin1(c.cursor)});
    }
    const StampedRows rows = c.byId ? StampedRows{.ids = {id}} : StampedRows{.uids = {uid}};
    const qint64 stamp = db->transaction<qint64>([&](TransactionContext& tx) {
                             return secs(db->editStampFor(tx, kTransactions, rows));
                           }).result();
    EXPECT_EQ(stamp, c.expected);
    ++id;
  }
}

TEST_F(EditStamps, EveryRowWritesReadTheWholeTable) {
  // An empty table, no cursor, no skipped stamps: the current second.
  EXPECT_EQ(db->transaction<qint64>([&](TransactionContext& tx) {
                return secs(db->editStampFor(tx, kTransactions, {.everyRow = true}));
              }).result(),
            1000);

  addTransaction(1, kU, 1003);
  addTransaction(2, kV, 1001, 1002);
  const std::vector<qint64> stamps = db->transaction<std::vector<qint64>>([&](TransactionContext& tx) {
                                          std::vector<qint64> seen;
                                          seen.push_back(stampAndWrite(tx, {.uids = {kU}}));
                                          // The row just stamped holds the table's stamp, but this
                                          // transaction has not stamped every row yet.
                                          seen.push_back(secs(db->editStampFor(tx, kTransactions, {.everyRow = true})));
                                          seen.push_back(secs(db->editStampFor(tx, kTransactions, {.everyRow = true})));
                                          return seen;
                                        }).result();
  EXPECT_EQ(stamps, (std::vector<qint64>{1004, 1005, 1005}));

  // The newest skipped stamp of any record counts for an every-row write.
  rememberSkippedRecordStamps(*db, {{QStringLiteral("elsewhere"), 4999999}}).waitForFinished();
  EXPECT_EQ(db->transaction<qint64>([&](TransactionContext& tx) {
                return secs(db->editStampFor(tx, kTransactions, {.everyRow = true}));
              }).result(),
            5000);
}

TEST_F(EditStamps, AfterAnEveryRowWriteNamedRowsAtTheStampCountOneOlder) {
  addTransaction(1, kU, 1003);
  const std::vector<qint64> stamps = db->transaction<std::vector<qint64>>([&](TransactionContext& tx) {
                                          std::vector<qint64> seen;
                                          seen.push_back(db->writeStamped(
                                              tx, db->transactions(),
                                              [&](const QDateTime& stamp) {
                                                db->transactions().update(tx.connection(),
                                                                          TransactionsCompanion{.updatedAt = stamp},
                                                                          u"1");
                                                return secs(stamp);
                                              },
                                              {.everyRow = true}));
                                          seen.push_back(secs(db->editStampFor(tx, kTransactions, {.ids = {1}})));
                                          return seen;
                                        }).result();
  EXPECT_EQ(stamps, (std::vector<qint64>{1004, 1004}));
}

TEST_F(EditStamps, OutsideATransactionEachStampedWriteOpensItsOwn) {
  addTransaction(1, kU, 1003);
  const auto write = [&] {
    return db->writeStamped<qint64>(
                 db->transactions(),
                 [&](TransactionContext& tx, const QDateTime& stamp) {
                   db->transactions().update(tx.connection(), TransactionsCompanion{.updatedAt = stamp}, u"id = 1");
                   return secs(stamp);
                 },
                 {.ids = {1}})
        .result();
  };
  EXPECT_EQ(write(), 1004);
  // A fresh scope: the row stamped by the last transaction is simply newer.
  EXPECT_EQ(write(), 1005);
  EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{{kTransactions}, {kTransactions}}));
}

TEST_F(EditStamps, NamedRowsAreReadInChunksOfFiveHundred) {
  addTransaction(1, kU, 1500);
  addTransaction(2, kV, 1700);
  std::vector<qint64> ids(1001);
  std::iota(ids.begin(), ids.end(), 1000);
  ids.back() = 1;  // the one row that exists sits in the last chunk
  QStringList uids;
  for (int i = 0; i < 1000; ++i) uids.push_back(QStringLiteral("missing%1").arg(i));
  uids.push_back(kV);
  const auto stampOf = [&](const StampedRows& rows) {
    return db->transaction<qint64>([&](TransactionContext& tx) {
                return secs(db->editStampFor(tx, kTransactions, rows));
              }).result();
  };
  EXPECT_EQ(stampOf({.ids = ids}), 1501);
  EXPECT_EQ(stampOf({.uids = uids}), 1701);
}

TEST_F(EditStamps, ARolledBackTransactionLeavesNoStampBehind) {
  addTransaction(1, kU, 1003);
  auto failed = db->transaction<void>([&](TransactionContext& tx) {
    (void)stampAndWrite(tx, {.uids = {kU}});
    throw Error("refused");
  });
  EXPECT_THROW(failed.waitForFinished(), Error);
  EXPECT_EQ(updatedAtOfTransaction(1), 1003);
  EXPECT_EQ(db->transaction<qint64>([&](TransactionContext& tx) {
                return secs(db->editStampFor(tx, kTransactions));
              }).result(),
            1000);
  EXPECT_TRUE(takeTold().empty());
}

TEST(EditStampKeys, NameTheTableOrRecord) {
  EXPECT_EQ(syncCursorSettingKey(QStringLiteral("trips")), QStringLiteral("sync.cursor.trips"));
  EXPECT_EQ(skippedRecordStampKey(QStringLiteral("ab12")), QStringLiteral("sync.skippedStamp.ab12"));
}

TEST(EditStampChunks, RunsOfAtMostFiveHundredInOrder) {
  EXPECT_TRUE(chunksOf({}).empty());
  std::vector<qint64> ids(1001);
  std::iota(ids.begin(), ids.end(), 1);
  const std::vector<std::vector<qint64>> chunks = chunksOf(ids);
  ASSERT_EQ(chunks.size(), 3U);
  EXPECT_EQ(chunks[0].size(), 500U);
  EXPECT_EQ(chunks[1].size(), 500U);
  EXPECT_EQ(chunks[2], std::vector<qint64>{1001});
  EXPECT_EQ(chunks[1].front(), 501);
}

}  // namespace
}  // namespace pv
