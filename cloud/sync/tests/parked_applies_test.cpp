// The retry of parked records over a real document with a scripted apply
// operation, parked deletions, relinks of a parent's children and the
// natural-key rekey of incoming keyed rows.
#include "cloud/sync/parked_applies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "cloud/sync/natural_key_rekey.h"
#include "cloud/sync/retry_parked.h"
#include "cloud/sync/tests/sync_document.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

OrderedJson jsonOf(const char* text) { return parseOrderedJsonOrThrow(text); }

class ParkedAppliesTest : public testsupport::SyncDocument {
 protected:
  template <class Body>
  auto inTransaction(Body body) {
    using Result = decltype(body(std::declval<TransactionContext&>()));
    return db->transaction<Result>([body](TransactionContext& tx) { return body(tx); }).result();
  }

  void parkRow(const QString& uid, const char* type, qint64 stampMillis, const char* row, bool deleted = false,
               ParkReason reason = ParkReason::missingParent) {
    inTransaction([=](TransactionContext& tx) {
      return park(tx, QString::fromLatin1(type), uid, stampMillis, jsonOf(row), reason, std::nullopt, deleted);
    });
  }
  QString rowJson(const QString& uid) {
    return db->run<QString>([uid](Connection& c) {
        Statement s = c.prepare("SELECT row_json FROM sync_pending_apply WHERE record_uid = ?");
        s.bind(1, uid);
        return s.step() ? s.row().text(0) : QString();
      }).result();
  }
  qint64 parkedCount() { return integer("SELECT count(*) FROM sync_pending_apply").value_or(0); }
};

// Records whose parents are parked too: each pass applies what it can, in
// stamp order, and the retry stops after the first pass that settles none.
TEST_F(ParkedAppliesTest, RetryRunsPassesUntilOneMakesNoProgress) {
  // Children before parents: c waits for b, b waits for a.
  parkRow("c", "Trip", 1000, R"({"needs":"b"})");
  parkRow("b", "Trip", 1500, R"({"needs":"a"})");
  parkRow("a", "Trip", 2000, R"({"needs":""})");
  parkRow("x", "Trip", 500, R"({"needs":"never"})");
  parkRow("del", "Vehicle", 2500, R"({"$w":2})", true);
  exec("UPDATE sync_pending_apply SET row_json = '[1, 2]' WHERE record_uid = 'x'");  // no map
  parkRow("y", "Trip", 700, R"({"needs":"never"})");
  inTransaction([](TransactionContext& tx) {
    return markDeletionOfUnknownRecord(tx.connection(), "gone", "Trip", 100);
  });

  std::vector<QString> seen;
  std::map<QString, bool> deletedSeen;
  const ParkedApplyOperation apply = [&](TransactionContext& tx, const QString& type, const QString& uid,
                                         const OrderedJson& row, qint64 stamp, bool deleted) {
    seen.push_back(uid);
    deletedSeen[uid] = deleted;
    EXPECT_FALSE(row.contains(kParkedDeletionMember)) << uid.toStdString();
    if (deleted) {
      (void)clearSettledRecord(tx.connection(), uid, stamp);
      return ApplyOutcome::noop(NoopReason::lwwLost).withResend(true);
    }
    const QString needs = QString::fromStdString(row.at("needs").get<std::string>());
    Statement waiting = tx.connection().prepare("SELECT 1 FROM sync_pending_apply WHERE record_uid = ?");
    waiting.bind(1, needs);
    if (needs == QLatin1String("never") || waiting.step()) return ApplyOutcome::parked("missingParent");
    (void)clearSettledRecord(tx.connection(), uid, stamp);
    const ApplyOutcome applied = ApplyOutcome::applied(stamp / 1000);
    return uid == QLatin1String("b") && type == QLatin1String("Trip") ? applied.withResend(false, 42) : applied;
  };
  const RetryResult result = inTransaction([&](TransactionContext& tx) { return retryParkedApplies(*db, tx, apply); });

  EXPECT_EQ(result.passes, 4);  // a and del; b; c; nothing
  EXPECT_EQ(seen, (std::vector<QString>{"y", "c", "b", "a", "del", "y", "c", "b", "y", "c", "y"}));
  EXPECT_EQ(result.applied, (std::vector<RetriedRecord>{{"Trip", "a", 2}, {"Trip", "b", 1}, {"Trip", "c", 1}}));
  // A resend without its own stamp takes the parked one rounded up.
  EXPECT_EQ(result.resends, (std::vector<RetryResend>{{true, "Vehicle", "del", 3}, {false, "Trip", "b", 42}}));
  EXPECT_TRUE(deletedSeen["del"]);
  // The row that is no map stays and counts; the marker is neither retried
  // nor counted.
  EXPECT_EQ(parkedCount(), 3);
  EXPECT_EQ(inTransaction([](TransactionContext& tx) { return summarizeParked(tx.connection()); }),
            (ParkedSummary{.missingParent = 2}));
}

TEST_F(ParkedAppliesTest, ParkedDeletionKeepsItsFlagInTheRowAndReadsBackWithout) {
  parkRow("d", "Trip", 1000, R"({"a":1})", true);
  EXPECT_EQ(rowJson("d"), QStringLiteral(R"({"a":1,"$deleted":true})"));
  const std::optional<ParkedApply> parked = parkedApplyOf(rowJson("d"));
  ASSERT_TRUE(parked.has_value());
  EXPECT_TRUE(parked->deleted);
  EXPECT_EQ(parked->row, jsonOf(R"({"a":1})"));
  // Parked again live at a later stamp: the flag goes with the old copy.
  parkRow("d", "Trip", 2000, R"({"a":2})");
  EXPECT_FALSE(parkedApplyOf(rowJson("d"))->deleted);
  parkRow("live", "Trip", 1000, R"({"a":1,"$deleted":true})");
  EXPECT_EQ(rowJson("live"), QStringLiteral(R"({"a":1})"));
  // A deletion whose row is no map still parks, as its tombstone row.
  parkRow("odd", "Trip", 1000, R"("text")", true);
  EXPECT_EQ(rowJson("odd"), QStringLiteral(R"({"uid":"odd","$w":2,"$deleted":true})"));
  EXPECT_TRUE(parkedApplyOf(rowJson("odd"))->deleted);
  EXPECT_FALSE(parkedApplyOf(QStringLiteral("[]")).has_value());
  EXPECT_FALSE(parkedApplyOf(QStringLiteral(R"({"$deleted":"yes"})"))->deleted);
  EXPECT_THROW((void)parkedApplyOf(QStringLiteral("{")), std::exception);
  // The outcome names the reason even when a newer copy kept its place.
  const ApplyOutcome outcome = inTransaction([](TransactionContext& tx) {
    return park(tx, "Trip", "d", 10, jsonOf("{}"), ParkReason::constraint, QStringLiteral("NOT NULL"));
  });
  EXPECT_EQ(outcome, ApplyOutcome::parked("constraint"));
  EXPECT_EQ(rowJson("d"), QStringLiteral(R"({"a":2})"));
}

// Relink entries come from the document file: one that names no reference
// of a synced table to the parent's table is refused and counted.
TEST_F(ParkedAppliesTest, AnAppliedParentFillsOnlyEmptyReferencesOfItsChildren) {
  exec("INSERT INTO vehicles (id, name, uid, updated_at) VALUES (7, 'Van', 'van', 1), (8, 'Car', 'car', 1)");
  exec("INSERT INTO trips (uid, start_time, end_time, distance_meters, vehicle_id, updated_at) VALUES "
       "('t1', 0, 1, '1', NULL, 1), ('t2', 0, 1, '1', 8, 1)");
  exec("INSERT INTO sync_pending_relink VALUES ('trips', 't1', 'vehicle_id', 'van'), "
       "('trips', 't2', 'vehicle_id', 'van'), ('trips', 't1', 'distance_meters', 'van'), "
       "('trips', 't3', 'vehicle_id', 'later')");
  const auto relink = [this](const char* type, const char* uid) {
    return inTransaction([=, this](TransactionContext& tx) {
      return relinkChildrenOf(*db, tx, QString::fromLatin1(type), QString::fromLatin1(uid));
    });
  };
  EXPECT_EQ(relink("NoSuchType", "van"), (RelinkOutcome{}));
  EXPECT_EQ(relink("Vehicle", "later"), (RelinkOutcome{}));  // no such row yet: the entry stays
  EXPECT_EQ(integer("SELECT count(*) FROM sync_pending_relink"), 4);
  EXPECT_EQ(relink("Vehicle", "van"), (RelinkOutcome{.relinked = 1, .refused = 1}));
  EXPECT_EQ(integer("SELECT vehicle_id FROM trips WHERE uid = 't1'"), 7);
  EXPECT_EQ(integer("SELECT vehicle_id FROM trips WHERE uid = 't2'"), 8);
  EXPECT_EQ(integer("SELECT count(*) FROM sync_pending_relink WHERE parent_uid = 'van'"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM sync_pending_relink"), 1);
}

const QString kIncoming = QStringLiteral("abcdefabcdefabcdefabcdefabcdef01");
// 2024-03-05 at 10:00 UTC, the stored form of that day.
constexpr qint64 kMarch5 = 1'709'632'800;
constexpr qint64 kDay = 86'400;

class NaturalKeyRekeyTest : public ParkedAppliesTest {
 protected:
  NaturalKeyRekeyTest() {
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'c1', 1)");
    exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', 'i1', 1)");
    exec("INSERT INTO currencies (id, code, name, uid) VALUES (1, 'EUR', 'Euro', 'eur-here'), "
         "(2, 'USD', 'Dollar', 'usd-here')");
  }
  bool rekey(const char* table, const QString& uid, const OrderedJson& row) {
    return inTransaction([=, this](TransactionContext& tx) {
      return rekeyRowOfSameNaturalKey(*db, tx, QString::fromLatin1(table), uid, row);
    });
  }
  std::optional<qint64> idOfUid(const char* table, const QString& uid) {
    return integer(QStringLiteral("SELECT id FROM %1 WHERE uid = ?").arg(QLatin1String(table)), {uid});
  }
};

TEST_F(NaturalKeyRekeyTest, KeyedRowsMatchByDayPartsAndDecimalBalance) {
  struct Case {
    const char* name;
    const char* table;
    const char* local;  // insert of the one local row, id 5
    OrderedJson incoming;
    bool rekeyed;
  };
  const auto refs = [](const char* column, const char* uid) {
    OrderedJson row;
    row["$refs"][column] = uid;
    return row;
  };
  const auto with = [](OrderedJson row, const char* member, OrderedJson value) {
    row[member] = std::move(value);
    return row;
  };
  const OrderedJson price = refs("investment_id", "i1");
  const OrderedJson budget = refs("category_id", "c1");
  const OrderedJson reconciliation = with(refs("account_id", "a1"), "date", kMarch5);
  const char* localPrice =
      "INSERT INTO investment_prices (id, investment_id, date, price, uid, updated_at) VALUES (5, 1, %1, '1', 'old', 9)";
  const char* localBudget =
      "INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at) VALUES (5, 1, %1, '1', "
      "'old', 9)";
  const char* localReconciliation =
      "INSERT INTO reconciliations (id, account_id, date, ending_balance, uid, updated_at) VALUES (5, 1, %1, "
      "'100.50', 'old', 9)";
  const Case cases[] = {
      {"price on the same day", "investment_prices", localPrice, with(price, "date", kMarch5), true},
      // A moment that is no day mark reads as its local day.
      {"price at a moment of the day", "investment_prices", localPrice, with(price, "date", kMarch5 + 1234), true},
      {"price a day later", "investment_prices", localPrice, with(price, "date", kMarch5 + kDay), false},
      {"price of another investment", "investment_prices", localPrice,
       with(refs("investment_id", "i2"), "date", kMarch5), false},
      {"budget later in the month", "budget_limit_history", localBudget, with(budget, "month", kMarch5 + 20 * kDay),
       true},
      {"budget in the next month", "budget_limit_history", localBudget, with(budget, "month", kMarch5 + 30 * kDay),
       false},
      {"balance 100.5 against 100.50", "reconciliations", localReconciliation,
       with(reconciliation, "ending_balance", "100.5"), true},
      {"balance 100.51", "reconciliations", localReconciliation, with(reconciliation, "ending_balance", "100.51"),
       false},
      {"balance not a decimal", "reconciliations", localReconciliation,
       with(reconciliation, "ending_balance", "lots"), false},
      {"balance as a number", "reconciliations", localReconciliation, with(reconciliation, "ending_balance", 100.5),
       false},
      {"date as text", "investment_prices", localPrice, with(price, "date", "1709632800"), false},
      {"parent uid not a text", "investment_prices", localPrice, with(refs("investment_id", "i1"), "$refs", 1), false},
      {"a table without a key", "payees", localPrice, with(price, "date", kMarch5), false},
  };
  for (const Case& c : cases) {
    for (const char* table : {"investment_prices", "budget_limit_history", "reconciliations"}) {
      exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
    exec(QString::fromLatin1(c.local).arg(kMarch5));
    const char* localTable = c.local == localPrice ? "investment_prices"
                             : c.local == localBudget ? "budget_limit_history"
                                                      : "reconciliations";
    EXPECT_EQ(rekey(c.table, kIncoming, c.incoming), c.rekeyed) << c.name;
    EXPECT_EQ(idOfUid(localTable, kIncoming), c.rekeyed ? std::optional<qint64>(5) : std::nullopt) << c.name;
  }
}

TEST_F(NaturalKeyRekeyTest, OnlyTheNewestLiveRowOfAKeyTakesAnOpaqueUid) {
  exec("INSERT INTO investment_prices (id, investment_id, date, price, uid, updated_at, deleted_at) VALUES "
       "(1, 1, ?1, '1', 'p1', 50, NULL), (2, 1, ?1, '1', 'p2', 40, NULL), (3, 1, ?1, '1', 'p3', 50, NULL), "
       "(4, 1, ?1, '1', 'p4', 90, 95)",
       {kMarch5});
  OrderedJson row;
  row["$refs"]["investment_id"] = "i1";
  row["date"] = kMarch5;
  for (const QString& uid : {kIncoming.toUpper(), kIncoming.left(31), kIncoming + u'0'}) {
    EXPECT_FALSE(rekey("investment_prices", uid, row)) << uid.toStdString();
  }
  // Cursor 0: the tracker has never scanned the table, so nothing is queued.
  EXPECT_TRUE(rekey("investment_prices", kIncoming, row));
  EXPECT_EQ(idOfUid("investment_prices", kIncoming), 3);  // 50 like id 1, but the higher id
  EXPECT_EQ(idOfUid("investment_prices", QStringLiteral("p1")), 1);
  EXPECT_EQ(queueLength(), 0);

  // Once the cursor moved, the old uid goes as a deletion stamped now and the
  // new one with the row's own stamp.
  db->setSetting(syncCursorSettingKey(QStringLiteral("investment_prices")), QStringLiteral("10")).waitForFinished();
  const QString second = QStringLiteral("0000000000000000000000000000beef");
  EXPECT_TRUE(rekey("investment_prices", second, row));
  EXPECT_EQ(idOfUid("investment_prices", second), 3);
  EXPECT_EQ(queued(kIncoming), (std::pair<qint64, bool>{clock.now().toSecsSinceEpoch(), true}));
  EXPECT_EQ(queued(second), (std::pair<qint64, bool>{50, false}));
  EXPECT_EQ(queueLength(), 2);
}

TEST_F(NaturalKeyRekeyTest, RatesMatchByCurrencyCodesAndDay) {
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) VALUES "
       "(1, 1, 2, ?, '1.1', 'r1', 5)",
       {kMarch5});
  const auto rate = [](const char* from, const char* to, OrderedJson date) {
    OrderedJson row;
    // The sender's currency rows have other uids; only the codes count.
    row["$refs"]["from_currency_id"] = {{"code", from}, {"uid", "eur-there"}};
    row["$refs"]["to_currency_id"] = {{"code", to}};
    row["date"] = std::move(date);
    return row;
  };
  EXPECT_FALSE(rekey("exchange_rates", kIncoming, rate("USD", "EUR", kMarch5)));
  EXPECT_FALSE(rekey("exchange_rates", kIncoming, rate("EUR", "USD", kMarch5 + kDay)));
  EXPECT_FALSE(rekey("exchange_rates", kIncoming, rate("EUR", "USD", "today")));
  OrderedJson flat = rate("EUR", "USD", kMarch5);
  flat["$refs"]["to_currency_id"] = "USD";
  EXPECT_FALSE(rekey("exchange_rates", kIncoming, flat));
  EXPECT_TRUE(rekey("exchange_rates", kIncoming, rate("EUR", "USD", kMarch5)));
  EXPECT_EQ(idOfUid("exchange_rates", kIncoming), 1);
}

}  // namespace
}  // namespace pv
