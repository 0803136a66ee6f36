#include <gtest/gtest.h>

#include <QPromise>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/amount_expression.h"
#include "core/uid.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/engine/state_error.h"
#include "schedule/catch_up_posting.h"
#include "schedule/schedule_catch_up.h"
#include "schedule/tests/catch_up_fixture.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::waitFor;
using Outcome = ScheduleCatchUpOutcome;

// 10:00 UTC on that day.
QDateTime momentAt(const char* isoMoment) { return QDateTime::fromString(QString::fromLatin1(isoMoment), Qt::ISODate); }

// The hooks a run is handed, each one a switch or a counter.
struct Hooks {
  bool backupTaken = true;
  int backups = 0;
  bool current = true;
  bool settled = true;
  std::vector<qint64> held{};
  int heldAsked = 0;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(momentAt("2024-05-15T10:00:00Z"));
  std::function<void()> duringBackup{};
};

class CatchUp : public testing::CatchUpDocument {
 public:
  using CatchUpDocument::CatchUpDocument;

  ScheduleCatchUpResult run(Hooks& hooks) {
    ScheduleCatchUpConfig config;
    config.database = db;
    config.snapshot = [&hooks] {
      ++hooks.backups;
      if (hooks.duringBackup) hooks.duringBackup();
      return QtFuture::makeReadyFuture(hooks.backupTaken);
    };
    config.stillCurrent = [&hooks] { return hooks.current; };
    config.heldScheduleIds = [&hooks](const std::vector<ScheduledTransaction>&) {
      ++hooks.heldAsked;
      return QtFuture::makeReadyFuture(hooks.held);
    };
    config.settled = [&hooks] { return QtFuture::makeReadyFuture(hooks.settled); };
    config.clock = hooks.clock;
    ScheduleCatchUpRunner runner;
    return waitFor(runner.run(config, 1)).result();
  }

  // The posted transactions' days and amounts, by id.
  std::vector<std::pair<QDate, QString>> posted() {
    return db->run<std::vector<std::pair<QDate, QString>>>([](Connection& c) {
        std::vector<std::pair<QDate, QString>> rows;
        Statement select = c.prepare(QStringLiteral("SELECT date, amount FROM transactions ORDER BY id"));
        while (select.step()) {
          rows.emplace_back(QDateTime::fromSecsSinceEpoch(select.row().integer(0), Qt::UTC).date(),
                            select.row().text(1));
        }
        return rows;
      }).result();
  }

  // The document is sound and every occurrence was booked once.
  void expectSound() {
    EXPECT_EQ(db->run<QString>([](Connection& c) {
        Statement check = c.prepare(QStringLiteral("PRAGMA integrity_check"));
        return check.step() ? check.row().text(0) : QString();
      }).result(),
              QStringLiteral("ok"));
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) - count(DISTINCT uid) FROM transactions")), 0);
  }
};

// Each row starts from a fresh document, in UTC and in a zone with summer time.
TEST(ScheduleCatchUpRun, OutcomesByWhatIsDue) {
  const struct {
    const char* name;
    std::function<void(CatchUp&, Hooks&)> arrange;
    Outcome outcome;
    int postedCount;
    std::vector<std::pair<const char*, const char*>> transactions;  // day, amount
    std::vector<ScheduleNotPosted> notPosted;
  } cases[] = {
      {"nothing due yet", [](CatchUp& d, Hooks&) { d.add(CatchUp::monthly("s1", "2024-01-20", "2024-05-20")); },
       Outcome::nothingDue, 0, {}, {}},
      {"three months behind", [](CatchUp& d, Hooks&) { d.add(CatchUp::monthly("s1", "2024-01-01", "2024-03-01")); },
       Outcome::posted, 3, {{"2024-03-01", "100"}, {"2024-04-01", "100"}, {"2024-05-01", "100"}}, {}},
      {"not automatic",
       [](CatchUp& d, Hooks&) {
         auto row = CatchUp::monthly("s1", "2024-01-01", "2024-03-01");
         row.automatic = false;
         d.add(row);
       },
       Outcome::nothingDue, 0, {}, {}},
      {"stored amount zero is left out",
       [](CatchUp& d, Hooks&) {
         auto row = CatchUp::monthly("s1", "2024-01-01", "2024-03-01");
         row.amount = dec("0.00");
         d.add(row);
       },
       Outcome::nothingDue, 0, {}, {}},
      {"transfer account deleted",
       [](CatchUp& d, Hooks&) {
         auto row = CatchUp::monthly("s1", "2024-01-01", "2024-05-01");
         row.type = code(TransactionType::transfer);
         row.transferAccountId = std::optional<qint64>(2);
         d.add(row);
         d.exec(QStringLiteral("UPDATE accounts SET deleted_at = 5 WHERE id = 2"));
       },
       Outcome::nothingDue, 0, {}, {}},
      {"held", [](CatchUp& d, Hooks& h) { h.held = {d.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"))}; },
       Outcome::nothingDue, 0, {}, {}},
      {"formula comes to zero: reported once",
       [](CatchUp& d, Hooks&) {
         auto row = CatchUp::monthly("s1", "2024-01-01", "2024-03-01");
         row.amountExpression = std::optional<QString>(QStringLiteral("Balance(\"Savings\")"));
         d.add(row);
       },
       Outcome::nothingDue, 0, {},
       {ScheduleNotPosted{.scheduleId = 1, .date = day("2024-03-01"), .reason = ScheduleNotPostedReason::comesToZero}}},
      {"formula cannot be worked out",
       [](CatchUp& d, Hooks&) {
         auto row = CatchUp::monthly("s1", "2024-01-01", "2024-04-01");
         row.amountExpression = std::optional<QString>(QStringLiteral("Balance(\"Nowhere\")"));
         d.add(row);
       },
       Outcome::nothingDue, 0, {},
       {ScheduleNotPosted{.scheduleId = 1,
                          .date = day("2024-04-01"),
                          .reason = ScheduleNotPostedReason::cannotWorkOut,
                          .fault = AmountExpressionFault::unknownAccount,
                          .faultDetail = QStringLiteral("Nowhere")}}},
      {"posted on another device",
       [](CatchUp& d, Hooks&) {
         d.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"));
         d.exec(QStringLiteral("INSERT INTO transactions (account_id, date, type, amount, uid, updated_at) "
                               "VALUES (1, 0, 2, '100', ?, 1)"),
                {occurrenceTransactionUid(QStringLiteral("s1"), day("2024-05-01"))});
       },
       Outcome::nothingDue, 0, {{"1970-01-01", "100"}}, {}},
      {"ties go by schedule id",
       [](CatchUp& d, Hooks&) {
         auto second = CatchUp::monthly("s2", "2024-01-01", "2024-04-01");
         second.amount = dec("2");
         d.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"));
         d.add(second);
       },
       Outcome::posted, 3, {{"2024-04-01", "2"}, {"2024-05-01", "100"}, {"2024-05-01", "2"}}, {}},
      {"a balance formula sees what the run booked",
       [](CatchUp& d, Hooks&) {
         auto into = CatchUp::monthly("s1", "2024-01-01", "2024-04-01");
         into.accountId = 2;
         into.type = code(TransactionType::deposit);
         into.amount = dec("50");
         auto formula = CatchUp::monthly("s2", "2024-01-02", "2024-04-02");
         formula.amountExpression = std::optional<QString>(QStringLiteral("Balance(\"Savings\")"));
         d.add(into);
         d.add(formula);
       },
       Outcome::posted, 4, {{"2024-04-01", "50"}, {"2024-04-02", "50"}, {"2024-05-01", "50"}, {"2024-05-02", "100"}},
       {}},
      {"first pull not finished", [](CatchUp& d, Hooks& h) {
         d.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"));
         h.settled = false;
       },
       Outcome::notSettled, 0, {}, {}},
      {"another document opened", [](CatchUp& d, Hooks& h) {
         d.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"));
         h.current = false;
       },
       Outcome::notSettled, 0, {}, {}},
  };
  for (const char* zone : {"UTC", "America/New_York"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(zone);
      CatchUp doc(zone);
      Hooks hooks;
      c.arrange(doc, hooks);
      const ScheduleCatchUpResult result = doc.run(hooks);
      EXPECT_EQ(result.outcome, c.outcome);
      EXPECT_EQ(result.postedCount, c.postedCount);
      EXPECT_EQ(result.failure, std::nullopt);
      EXPECT_TRUE(result.setAside.empty());
      EXPECT_EQ(result.notPosted, c.notPosted);
      std::vector<std::pair<QDate, QString>> expected;
      for (const auto& [on, amount] : c.transactions) expected.emplace_back(day(on), QString::fromLatin1(amount));
      EXPECT_EQ(doc.posted(), expected);
      EXPECT_EQ(hooks.backups, 0);
      doc.expectSound();
      // A second run books nothing more.
      const qint64 before = doc.count("transactions");
      EXPECT_EQ(doc.run(hooks).postedCount, 0);
      EXPECT_EQ(doc.count("transactions"), before);
    }
  }
}

TEST(ScheduleCatchUpRun, MoreThanTwentyFiveNeedABackup) {
  const struct {
    const char* name;
    const char* next;  // a daily schedule, today 2024-05-15
    bool backupTaken;
    bool leaveDuringBackup;
    int backups;
    Outcome outcome;
    int posted;
  } cases[] = {
      {"25 without a backup", "2024-04-21", false, false, 0, Outcome::posted, 25},
      {"26 after a backup", "2024-04-20", true, false, 1, Outcome::posted, 26},
      {"26 without a backup: nothing", "2024-04-20", false, false, 1, Outcome::noBackup, 0},
      {"another document during the backup", "2024-04-20", true, true, 1, Outcome::notSettled, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatchUp doc;
    Hooks hooks;
    hooks.backupTaken = c.backupTaken;
    if (c.leaveDuringBackup) hooks.duringBackup = [&hooks] { hooks.current = false; };
    auto row = CatchUp::monthly("s1", "2024-01-01", c.next);
    row.frequencyCode = code(FrequencyType::oneDay);
    const qint64 id = doc.add(row);
    const ScheduleCatchUpResult result = doc.run(hooks);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.postedCount, c.posted);
    EXPECT_EQ(hooks.backups, c.backups);
    EXPECT_EQ(doc.count("transactions"), c.posted);
    EXPECT_EQ(doc.schedule(id).nextDate, c.posted > 0 ? day("2024-05-16") : day(c.next));
    doc.expectSound();
  }
}

TEST(ScheduleCatchUpRun, TodayIsTheLocalDayOfTheClock) {
  // 2024-03-10 04:30 UTC is still 9 March in New York, on the night its
  // clocks go forward.
  const struct {
    const char* zone;
    int posted;
  } cases[] = {{"UTC", 3}, {"America/New_York", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    CatchUp doc(c.zone);
    Hooks hooks;
    hooks.clock = std::make_shared<FakeClock>(momentAt("2024-03-10T04:30:00Z"));
    auto row = CatchUp::monthly("s1", "2024-03-01", "2024-03-08");
    row.frequencyCode = code(FrequencyType::oneDay);
    const qint64 id = doc.add(row);
    const ScheduleCatchUpResult result = doc.run(hooks);
    EXPECT_EQ(result.outcome, Outcome::posted);
    EXPECT_EQ(result.postedCount, c.posted);
    EXPECT_EQ(doc.schedule(id).nextDate, day("2024-03-08").addDays(c.posted));
    doc.expectSound();
  }
}

TEST(ScheduleCatchUpRun, AFailingScheduleIsSetAside) {
  const struct {
    const char* name;
    std::vector<qint64> accounts;  // one schedule on each, all due 2024-05-01
    Outcome outcome;
    int posted;
    std::optional<QString> failure;
  } cases[] = {
      {"the second of three", {1, 2, 1}, Outcome::posted, 2, std::nullopt},
      {"the only one", {2}, Outcome::failed, 0, QStringLiteral("DatabaseError")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatchUp doc;
    Hooks hooks;
    // Every booking into Savings is refused by the database.
    doc.exec(QStringLiteral("CREATE TRIGGER refuse_savings BEFORE INSERT ON transactions WHEN NEW.account_id = 2 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    std::vector<qint64> ids;
    for (std::size_t i = 0; i < c.accounts.size(); ++i) {
      auto row = CatchUp::monthly(QByteArray("s").append(QByteArray::number(qulonglong(i))).constData(), "2024-01-01",
                                  "2024-05-01");
      row.accountId = c.accounts[i];
      ids.push_back(doc.add(row));
    }
    const ScheduleCatchUpResult result = doc.run(hooks);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.postedCount, c.posted);
    EXPECT_EQ(result.failure, c.failure);
    ASSERT_EQ(result.setAside.size(), 1U);
    EXPECT_EQ(result.setAside.front().failure, QStringLiteral("DatabaseError"));
    EXPECT_EQ(doc.count("transactions"), c.posted);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(doc.schedule(ids[i]).nextDate, c.accounts[i] == 2 ? day("2024-05-01") : day("2024-06-01")) << i;
    }
    doc.expectSound();
  }
}

TEST(ScheduleCatchUpRun, AFailingHoldDecisionFailsTheRun) {
  CatchUp doc;
  doc.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"));
  ScheduleCatchUpConfig config;
  config.database = doc.db;
  config.stillCurrent = [] { return true; };
  config.settled = [] { return QtFuture::makeReadyFuture(true); };
  config.heldScheduleIds = [](const std::vector<ScheduledTransaction>&) {
    return QtFuture::makeExceptionalFuture<std::vector<qint64>>(std::make_exception_ptr(StateError("no holds")));
  };
  config.clock = std::make_shared<FakeClock>(momentAt("2024-05-15T10:00:00Z"));
  ScheduleCatchUpRunner runner;
  const ScheduleCatchUpResult result = waitFor(runner.run(config, 1)).result();
  EXPECT_EQ(result.outcome, Outcome::failed);
  EXPECT_EQ(result.failure, QStringLiteral("StateError"));
  EXPECT_EQ(doc.count("transactions"), 0);
}

TEST(ScheduleCatchUpRun, AClosedDocumentIsNotSettled) {
  CatchUp doc;
  doc.add(CatchUp::monthly("s1", "2024-01-01", "2024-05-01"));
  Hooks hooks;
  hooks.settled = false;
  // The wait for the first pull ends with the close.
  doc.db->gates().beginClose([] {});
  ScheduleCatchUpConfig config;
  config.database = doc.db;
  config.stillCurrent = [] { return true; };
  config.settled = [db = doc.db] { return db->gates().waitForFirstPull(); };
  config.clock = hooks.clock;
  ScheduleCatchUpRunner runner;
  EXPECT_EQ(waitFor(runner.run(config, 1)).result().outcome, Outcome::notSettled);
}

TEST(CatchUpFailureName, IsTheTypeNameAlone) {
  const struct {
    const char* name;
    std::exception_ptr error;
    const char* expected;
  } cases[] = {
      {"ours", std::make_exception_ptr(ScheduleLinesHeldException(ScheduleLinesIssue::doNotTotal)),
       "ScheduleLinesHeldException"},
      {"the standard library's", std::make_exception_ptr(std::out_of_range("secret 12.50")), "out_of_range"},
      {"not an exception", std::make_exception_ptr(42), "int"},
      {"none", nullptr, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureTypeName(c.error), QString::fromLatin1(c.expected));
  }
}

TEST(CatchUpOccurrences, ByDateThenScheduleWithinTheLimit) {
  ScheduledTransaction weekly;
  weekly.id = 9;
  weekly.frequencyCode = code(FrequencyType::oneWeek);
  weekly.anchorDate = day("2024-04-03");
  weekly.nextDate = day("2024-04-10");
  ScheduledTransaction limited = weekly;
  limited.id = 3;
  limited.remainingPayments = std::optional<qint64>(2);
  ScheduledTransaction unknownFrequency = weekly;
  unknownFrequency.id = 5;
  unknownFrequency.frequencyCode = 99;  // counts as monthly
  const std::vector<CatchUpOccurrence> expected = {
      {3, day("2024-04-10")}, {5, day("2024-04-10")}, {9, day("2024-04-10")},
      {3, day("2024-04-17")}, {9, day("2024-04-17")}, {9, day("2024-04-24")},
  };
  EXPECT_EQ(catchUpOccurrences({weekly, limited, unknownFrequency}, day("2024-04-30"), 5000), expected);
  EXPECT_EQ(catchUpOccurrences({weekly}, day("2024-04-30"), 2).size(), 2U);
}

}  // namespace
}  // namespace pv
