// Incoming days over pulls of a real document: rows are written as row
// application writes them (normalise, the write, wrote), and each pull ends
// with finish inside the same transaction.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/incoming_day_counters.h"
#include "cloud/sync/incoming_days.h"
#include "cloud/sync/tests/sync_document.h"
#include "core/tests/zone_clocks.h"
#include "database/engine/database_error.h"
#include "database/engine/transaction_context.h"
#include "database/stamps/readings_store.h"

namespace pv {
namespace {

using testing::utc;

constexpr qint64 kFiveUtc = 18000;
const QString kTransactions = QStringLiteral("transactions");

struct Incoming {
  QString uid;
  qint64 date = 0;
  const char* fitid = nullptr;
};

class IncomingDaysPullTest : public testsupport::SyncDocument {
 protected:
  // One pull on a computer in `zone`: each row normalised, written (insert
  // or update of its date) and recorded, then finish.
  void pull(const char* zone, const std::vector<Incoming>& rows) {
    const testing::ScopedLocalZone local(zone);
    const ZoneComputerClock computer = testing::clockIn(zone);
    db->transaction<void>([&](TransactionContext& tx) {
        IncomingDays days = IncomingDays::load(*db, tx, computer);
        apply(days, tx, rows);
        days.finish(*db, tx);
      }).waitForFinished();
  }

  void apply(IncomingDays& days, TransactionContext& tx, const std::vector<Incoming>& rows) {
    for (const Incoming& incoming : rows) {
      OrderedJson row{{"uid", incoming.uid.toStdString()}, {"date", incoming.date}, {"account_id", 1}};
      if (incoming.fitid != nullptr) row["fitid"] = incoming.fitid;
      const DaySource source = days.sourceOfTransaction(row);
      const std::vector<NormalisedColumn> normalised = days.normalise(kTransactions, row, source);
      const qint64 date = row["date"].get<qint64>();
      Statement find = tx.connection().prepare(u"SELECT date FROM transactions WHERE uid = ?");
      find.bind(1, SqlValue(incoming.uid));
      const std::optional<qint64> stored = find.step() ? std::optional(find.row().integer(0)) : std::nullopt;
      std::set<QString> changed;
      for (const NormalisedColumn& column : normalised) {
        if (!stored || *stored != column.seconds) changed.insert(column.column);
      }
      Statement write = tx.connection().prepare(
          stored ? u"UPDATE transactions SET date = ?1 WHERE uid = ?2"
                 : u"INSERT INTO transactions (account_id, date, type, amount, uid) VALUES (1, ?1, 1, '1', ?2)");
      write.bind(1, SqlValue(date)).bind(2, SqlValue(incoming.uid));
      write.run();
      days.wrote(kTransactions, incoming.uid, normalised, changed, source);
    }
  }

  std::optional<qint64> dateOf(const QString& uid) {
    return integer("SELECT date FROM transactions WHERE uid = ?", {uid});
  }
  std::optional<Reading> readingOf(const QString& uid) {
    return db->run<std::optional<Reading>>([&](Connection& c) {
        ReadingsStore store(c, db->settings());
        return store.get(kTransactions, uid, QStringLiteral("date"));
      }).result();
  }
  IncomingTally tally() {
    return db->transaction<IncomingTally>([&](TransactionContext& tx) { return IncomingTally::load(*db, tx); })
        .result();
  }
  qint64 nowKept() {
    return db->transaction<qint64>([&](TransactionContext& tx) { return incomingNowKept(*db, tx); }).result();
  }
  qint64 notTold() {
    return db->transaction<qint64>([&](TransactionContext& tx) { return incomingDatesNotTold(*db, tx); }).result();
  }

  // Rows at 05:00 UTC on days from 2024-03-05, uids "u0", "u1", ...
  static std::vector<Incoming> fiveUtcRows(int first, int count) {
    std::vector<Incoming> rows;
    for (int i = first; i < first + count; ++i) {
      rows.push_back({QStringLiteral("u%1").arg(i), utc(2024, 3, 5 + i, 5)});
    }
    return rows;
  }
};

TEST_F(IncomingDaysPullTest, EnoughRowsOnOneMarkTrustItAndSettleTheirDays) {
  struct Case {
    std::optional<const char*> tally;  // before the pull
    int rows;
    bool trusted;
  };
  const Case cases[] = {
      {std::nullopt, 4, false},
      {std::nullopt, 5, true},
      {R"({"n": 54000, "t": {}})", 5, true},
      {R"({"n": 60000, "t": {}})", 5, false},  // threshold 6
      {R"({"n": 60000, "t": {}})", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tally.value_or("no tally") << ", rows " << c.rows);
    exec("DELETE FROM transactions");
    exec("DELETE FROM settings WHERE key LIKE 'dates.%'");
    if (c.tally) db->setSetting(QStringLiteral("dates.tally"), QString::fromLatin1(*c.tally)).waitForFinished();
    pull("America/Chicago", fiveUtcRows(0, c.rows));
    for (int i = 0; i < c.rows; ++i) {
      const QString uid = QStringLiteral("u%1").arg(i);
      // Chicago shows 05:00 UTC as 23:00 the evening before.
      EXPECT_EQ(dateOf(uid), storedSecondsOfCalendarDay(2024, 3, 5 + i - (c.trusted ? 0 : 1))) << i;
      EXPECT_EQ(readingOf(uid), c.trusted ? std::nullopt
                                          : std::optional(Reading{utc(2024, 3, 5 + i, 5), *dateOf(uid), 3}));
    }
    EXPECT_EQ(setting("dates.trusted"), c.trusted ? std::optional<QString>("[18000]") : std::nullopt);
    EXPECT_EQ(tally().marks().contains(kFiveUtc), !c.trusted);
    EXPECT_EQ(nowKept(), c.trusted ? 0 : c.rows);
  }
}

TEST_F(IncomingDaysPullTest, AMarkTrustedInALaterPullSettlesTheEarlierReadings) {
  pull("America/Chicago", fiveUtcRows(0, 4));
  ASSERT_EQ(nowKept(), 4);
  ASSERT_EQ(tally().marks().at(kFiveUtc).size(), 4U);
  // A local edit since: that row keeps its edited day.
  exec("UPDATE transactions SET date = ? WHERE uid = 'u3'", {storedSecondsOfCalendarDay(2025, 1, 1)});

  pull("America/Chicago", fiveUtcRows(4, 1));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dateOf(QStringLiteral("u%1").arg(i)), storedSecondsOfCalendarDay(2024, 3, 5 + i)) << i;
    EXPECT_EQ(readingOf(QStringLiteral("u%1").arg(i)), std::nullopt) << i;
  }
  EXPECT_EQ(dateOf(QStringLiteral("u3")), storedSecondsOfCalendarDay(2025, 1, 1));
  EXPECT_EQ(dateOf(QStringLiteral("u4")), storedSecondsOfCalendarDay(2024, 3, 9));
  // Three settled readings were counted as now kept; the edited one stays counted.
  EXPECT_EQ(nowKept(), 1);
  EXPECT_EQ(notTold(), 0);
  EXPECT_EQ(setting("dates.tally"), std::nullopt);
  EXPECT_EQ(integer("SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'dates.readingsCount'"), 0);

  // A trusted mark is no longer witnessed, and its rows are no longer provisional.
  pull("America/Chicago", {{QStringLiteral("u9"), utc(2024, 4, 1, 5)}});
  EXPECT_EQ(dateOf(QStringLiteral("u9")), storedSecondsOfCalendarDay(2024, 4, 1));
  EXPECT_EQ(setting("dates.tally"), std::nullopt);
  EXPECT_EQ(readingOf(QStringLiteral("u9")), std::nullopt);
}

TEST_F(IncomingDaysPullTest, MomentsAreCountedOnceAndKeptAsThisComputersDay) {
  const qint64 moment = utc(2024, 3, 5, 3, 7, 12);  // 22:07 on the 4th in New York
  const QString uid = QStringLiteral("m1");
  pull("America/New_York", {{uid, moment}});
  EXPECT_EQ(dateOf(uid), storedSecondsOfCalendarDay(2024, 3, 4));
  EXPECT_EQ(readingOf(uid), (Reading{moment, storedSecondsOfCalendarDay(2024, 3, 4), 0}));
  EXPECT_EQ(tally().offGrid(), 1);
  EXPECT_EQ(nowKept(), 1);

  // The same value again changes nothing; another value counts again.
  pull("America/New_York", {{uid, moment}});
  EXPECT_EQ(tally().offGrid(), 1);
  EXPECT_EQ(nowKept(), 1);
  pull("America/New_York", {{uid, moment + 60}});
  EXPECT_EQ(tally().offGrid(), 2);
  EXPECT_EQ(nowKept(), 1);  // the same day: the stored value did not change

  // Bank files and feeds are no evidence.
  db->setSetting(QStringLiteral("bankfeed.simplefin.accountMap"), QStringLiteral(R"({"x": 1})")).waitForFinished();
  pull("America/New_York", {{QStringLiteral("f1"), moment, "F1"}, {QStringLiteral("f2"), utc(2024, 3, 6, 5), "F2"}});
  EXPECT_EQ(tally().offGrid(), 2);
  EXPECT_FALSE(tally().marks().contains(kFiveUtc));
  EXPECT_EQ(nowKept(), 1);
  EXPECT_EQ(dateOf(QStringLiteral("f2")), storedSecondsOfCalendarDay(2024, 3, 6));
  EXPECT_EQ(readingOf(QStringLiteral("f2")), (Reading{utc(2024, 3, 6, 5), storedSecondsOfCalendarDay(2024, 3, 6), 0}));
}

TEST_F(IncomingDaysPullTest, NotToldDaysAreCountedWhenSettled) {
  // 11:00 UTC undecided: UTC-11 or UTC+13; once trusted it reads as not told.
  for (int i = 0; i < 5; ++i) {
    pull("UTC", {{QStringLiteral("e%1").arg(i), utc(2024, 3, 5 + i, 11)}});
  }
  EXPECT_EQ(setting("dates.trusted"), std::optional<QString>("[39600]"));
  EXPECT_EQ(notTold(), 5);
  EXPECT_EQ(dateOf(QStringLiteral("e0")), storedSecondsOfCalendarDay(2024, 3, 6));
  EXPECT_EQ(nowKept(), 0);
}

TEST_F(IncomingDaysPullTest, TripPostedTransactionsTakeThisComputersDayAndLeaveTheTally) {
  db->setSetting(QStringLiteral("dates.trusted"), QStringLiteral("[18000]")).waitForFinished();
  const qint64 moment = utc(2024, 3, 5, 13, 7, 12);
  const std::vector<Incoming> rows = {{QStringLiteral("t1"), moment},
                                      {QStringLiteral("t2"), utc(2024, 3, 5, 5)},   // a trusted mark
                                      {QStringLiteral("t3"), utc(2024, 3, 5, 6)},   // an untrusted one
                                      {QStringLiteral("t4"), utc(2024, 3, 5, 6, 15)}};  // not a trip's
  // The trips link rows written earlier in this pull, as row application does.
  exec("INSERT INTO transactions (id, account_id, date, type, amount, uid) VALUES "
       "(11, 1, 0, 1, '1', 't1'), (12, 1, 0, 1, '1', 't2'), (13, 1, 0, 1, '1', 't3')");
  for (qint64 id : {11, 12, 13}) {
    exec("INSERT INTO trips (uid, start_time, end_time, distance_meters, linked_transaction_id) "
         "VALUES (?, 0, 0, '1', ?)",
         {QStringLiteral("trip%1").arg(id), id});
  }
  pull("America/Chicago", rows);
  EXPECT_EQ(dateOf(QStringLiteral("t1")), storedSecondsOfCalendarDay(2024, 3, 5));
  EXPECT_EQ(dateOf(QStringLiteral("t2")), storedSecondsOfCalendarDay(2024, 3, 4));
  EXPECT_EQ(dateOf(QStringLiteral("t3")), storedSecondsOfCalendarDay(2024, 3, 5));
  EXPECT_EQ(readingOf(QStringLiteral("t2")), (Reading{utc(2024, 3, 5, 5), storedSecondsOfCalendarDay(2024, 3, 4), 0}));
  EXPECT_EQ(readingOf(QStringLiteral("t3")), (Reading{utc(2024, 3, 5, 6), storedSecondsOfCalendarDay(2024, 3, 5), 0}));
  // Only the row no trip posted stays in the tally and the counter.
  const IncomingTally after = tally();
  EXPECT_EQ(after.offGrid(), 0);
  EXPECT_FALSE(after.marks().contains(21600));
  EXPECT_EQ(after.marks().at(22500).size(), 1U);
  EXPECT_EQ(nowKept(), 1);
  EXPECT_EQ(dateOf(QStringLiteral("t4")), storedSecondsOfCalendarDay(2024, 3, 5));
}

TEST_F(IncomingDaysPullTest, AFailedFinishRollsThePullBackAndClearsItsState) {
  exec("CREATE TRIGGER refuse_tally BEFORE INSERT ON settings WHEN NEW.key = 'dates.tally' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const ZoneComputerClock computer = testing::clockIn("America/Chicago");
  std::optional<IncomingDays> days;
  QFuture<void> failed = db->transaction<void>([&](TransactionContext& tx) {
    days.emplace(IncomingDays::load(*db, tx, computer));
    apply(*days, tx, fiveUtcRows(0, 2));
    days->finish(*db, tx);
  });
  EXPECT_THROW(failed.waitForFinished(), DatabaseError);
  EXPECT_EQ(dateOf(QStringLiteral("u0")), std::nullopt);
  EXPECT_EQ(setting("dates.ingestedNow"), std::nullopt);

  // Nothing of that pull is left to count in the next finish.
  exec("DROP TRIGGER refuse_tally");
  db->transaction<void>([&](TransactionContext& tx) { days->finish(*db, tx); }).waitForFinished();
  EXPECT_EQ(setting("dates.ingestedNow"), std::nullopt);
}

TEST_F(IncomingDaysPullTest, CountersAndUnreadableSettings) {
  db->setSetting(QStringLiteral("dates.ingestedNow"), QStringLiteral("-4")).waitForFinished();
  db->setSetting(QStringLiteral("dates.ingestedNotTold"), QStringLiteral("many")).waitForFinished();
  db->setSetting(QStringLiteral("dates.trusted"), QStringLiteral("{not a list")).waitForFinished();
  db->setSetting(QStringLiteral("dates.tally"), QStringLiteral("[]")).waitForFinished();
  db->setSetting(QStringLiteral("dates.readings.") + ReadingsStore::bucketOf(QStringLiteral("u0")),
                 QStringLiteral("nonsense"))
      .waitForFinished();
  EXPECT_EQ(nowKept(), 0);
  EXPECT_EQ(notTold(), 0);
  pull("America/Chicago", fiveUtcRows(0, 1));  // reads them all as empty
  EXPECT_EQ(nowKept(), 1);
  EXPECT_EQ(readingOf(QStringLiteral("u0")).value().flags, 3);

  const auto change = [&](auto operation, qint64 count) {
    db->transaction<void>([&](TransactionContext& tx) { operation(*db, tx, count); }).waitForFinished();
  };
  change(addIncomingNowKept, 0);
  change(addIncomingNowKept, -2);
  EXPECT_EQ(nowKept(), 1);
  change(addIncomingNowKept, 4);
  EXPECT_EQ(setting("dates.ingestedNow"), std::optional<QString>("5"));
  change(subtractIncomingNowKept, 2);
  EXPECT_EQ(nowKept(), 3);
  change(subtractIncomingNowKept, 7);
  EXPECT_EQ(setting("dates.ingestedNow"), std::nullopt);
  change(addIncomingDatesNotTold, 2);
  change(addIncomingDatesNotTold, 3);
  EXPECT_EQ(notTold(), 5);
}

TEST_F(IncomingDaysPullTest, PushedRowsCarryTheirDaysAsTheyArrived) {
  const qint64 moment = utc(2024, 3, 5, 3, 7, 12);
  pull("America/New_York", {{QStringLiteral("p1"), moment}, {QStringLiteral("p2"), moment}});
  const qint64 written = storedSecondsOfCalendarDay(2024, 3, 4);
  const qint64 edited = storedSecondsOfCalendarDay(2024, 3, 8);
  const auto outgoing = [&](const QString& uid, qint64 date) {
    OrderedJson row{{"uid", uid.toStdString()}, {"date", date}, {"amount", "1"}};
    db->transaction<void>([&](TransactionContext& tx) {
        IncomingDays::sendDaysAsTheyArrived(*db, tx, kTransactions, uid, row);
      }).waitForFinished();
    return row["date"];
  };
  EXPECT_EQ(outgoing(QStringLiteral("p1"), written), moment);
  EXPECT_EQ(outgoing(QStringLiteral("p2"), edited), edited);
  EXPECT_TRUE(readingOf(QStringLiteral("p1")).has_value());
  EXPECT_EQ(readingOf(QStringLiteral("p2")), std::nullopt);
  EXPECT_EQ(outgoing(QStringLiteral("p3"), written), written);  // no reading
}

}  // namespace
}  // namespace pv
