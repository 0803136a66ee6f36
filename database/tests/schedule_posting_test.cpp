#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "core/uid.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/schedules/schedules.h"
#include "database/access/transactions/transactions.h"
#include "database/tables/scheduled_transactions_table.h"
#include "stamped_document.h"
#include "thrown_by.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::thrownBy;
using Mode = ScheduleBookingMode;
using Outcome = SchedulePostOutcome;

// Gives what it was made with, and counts the schedules it was asked about.
class FixedAmounts final : public ScheduleAmountSource {
 public:
  explicit FixedAmounts(ScheduleWorkedOut result) : result_(std::move(result)) {}
  ScheduleWorkedOut workedOut(const ScheduledTransaction&, QDate) override {
    ++asked;
    return result_;
  }
  int asked = 0;

 private:
  ScheduleWorkedOut result_;
};

ScheduleAmountLoader loaderOf(std::shared_ptr<FixedAmounts> source) {
  return [source](TransactionContext&, const ScheduledTransaction&) { return source; };
}

class SchedulePosting : public testing::StampedDocument {
 protected:
  SchedulePosting() {
    exec("INSERT INTO currencies (id, code, name) VALUES (2, 'EUR', 'Euro')");
    exec("INSERT INTO accounts (id, name, uid, updated_at, currency_id) VALUES (2, 'Savings', 'a2', 1, NULL), "
         "(3, 'Euro', 'a3', 1, 2)");
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'k1', 1), (2, 'Fun', 'k2', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (7, 't', 'g7', 1)");
    exec("INSERT INTO payees (id, name, uid, updated_at) VALUES (4, 'Shop', 'y4', 1)");
  }

  // Monthly from 2024-01-15, due 2024-03-15, uid "s1".
  static ScheduledTransactionsCompanion monthly() {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec("-100"), code(FrequencyType::oneMonth), day("2024-01-15"),
        day("2024-03-15"));
    row.uid = std::optional<QString>(QStringLiteral("s1"));
    return row;
  }

  qint64 add(const ScheduledTransactionsCompanion& row) { return addScheduledTransaction(*db, row).result(); }
  ScheduledTransaction schedule(qint64 id) { return getScheduledTransaction(*db, id).result(); }
  qint64 transactionCount() { return *integer(QStringLiteral("SELECT count(*) FROM transactions")); }

  static QString occurrence(const char* on) { return occurrenceTransactionUid(QStringLiteral("s1"), day(on)); }
};

TEST_F(SchedulePosting, EveryOutcomeByMode) {
  const auto formula = [](ScheduledTransactionsCompanion& row) {
    row.amountExpression = std::optional<QString>(QStringLiteral("Balance(\"Nowhere\")"));
  };
  const struct {
    const char* name;
    std::function<void(ScheduledTransactionsCompanion&)> shape;
    const char* occurrenceDeletedAt;  // "live", "deleted" or none: an occurrence transaction exists already
    Mode mode;
    const char* day;
    std::optional<Outcome> outcome;  // none: throws `thrown`
    const char* thrown;
    qint64 transactions;
    const char* nextAfter;
  } cases[] = {
      {"due", {}, nullptr, Mode::press, "2024-03-15", Outcome::booked, nullptr, 1, "2024-04-15"},
      {"due at launch", {}, nullptr, Mode::launch, "2024-03-15", Outcome::booked, nullptr, 1, "2024-04-15"},
      {"another day", {}, nullptr, Mode::press, "2024-03-16", Outcome::stale, nullptr, 0, "2024-03-15"},
      {"deleted",
       [](ScheduledTransactionsCompanion& row) { row.deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(9)); },
       nullptr, Mode::launch, "2024-03-15", Outcome::stale, nullptr, 0, "2024-03-15"},
      {"booked on another device", {}, "live", Mode::launch, "2024-03-15", Outcome::advancedOnly, nullptr, 1,
       "2024-04-15"},
      {"its transaction deleted", {}, "deleted", Mode::press, "2024-03-15", Outcome::advancedOnly, nullptr, 1,
       "2024-04-15"},
      {"no uid", [](ScheduledTransactionsCompanion& row) { row.uid = std::optional<QString>(QString()); }, nullptr,
       Mode::press, "2024-03-15", Outcome::booked, nullptr, 1, "2024-04-15"},
      {"zero at launch", [](ScheduledTransactionsCompanion& row) { row.amount = dec("0"); }, nullptr, Mode::launch,
       "2024-03-15", Outcome::notPostedZero, nullptr, 0, "2024-03-15"},
      {"zero on press", [](ScheduledTransactionsCompanion& row) { row.amount = dec("0"); }, nullptr, Mode::press,
       "2024-03-15", Outcome::booked, nullptr, 1, "2024-04-15"},
      {"zero arriving in another currency",
       [](ScheduledTransactionsCompanion& row) {
         row.type = code(TransactionType::transfer);
         row.transferAccountId = std::optional<qint64>(3);
         row.transferAmount = std::optional<Decimal>(dec("0"));
       },
       nullptr, Mode::launch, "2024-03-15", Outcome::notPostedZero, nullptr, 0, "2024-03-15"},
      {"formula at launch", formula, nullptr, Mode::launch, "2024-03-15", Outcome::cannotWorkOut, nullptr, 0,
       "2024-03-15"},
      {"formula on press", formula, nullptr, Mode::press, "2024-03-15", std::nullopt,
       "ScheduleFormulaException(AmountExpressionFault.unknownAccount)", 0, "2024-03-15"},
      {"lines held",
       [](ScheduledTransactionsCompanion& row) { row.children = std::optional<QString>(QStringLiteral("{\"s\":7}")); },
       nullptr, Mode::launch, "2024-03-15", std::nullopt, "ScheduleLinesHeldException(malformed)", 0, "2024-03-15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM transactions");
    exec("DELETE FROM scheduled_transactions");
    ScheduledTransactionsCompanion row = monthly();
    if (c.shape) c.shape(row);
    const qint64 id = add(row);
    if (c.occurrenceDeletedAt != nullptr) {
      addTransaction(50, occurrence("2024-03-15"), 1,
                     QByteArray(c.occurrenceDeletedAt) == "deleted" ? std::optional<qint64>(7) : std::nullopt);
    }
    const ScheduledTransaction before = schedule(id);
    if (c.outcome.has_value()) {
      EXPECT_EQ(postScheduledOccurrenceOutcome(*db, id, day(c.day), {}, c.mode).result(), *c.outcome);
    } else {
      const auto error =
          thrownBy<StateError>([&] { (void)postScheduledOccurrenceOutcome(*db, id, day(c.day), {}, c.mode).result(); });
      ASSERT_TRUE(error.has_value());
      EXPECT_STREQ(error->what(), c.thrown);
    }
    EXPECT_EQ(transactionCount(), c.transactions);
    const ScheduledTransaction after = schedule(id);
    EXPECT_EQ(after.nextDate, day(c.nextAfter));
    if (after.nextDate == before.nextDate) {
      EXPECT_EQ(after, before) << "nothing written";
    }
  }
}

TEST_F(SchedulePosting, TheBookedTransactionCarriesTheSchedulesFigures) {
  ScheduledTransactionsCompanion row = monthly();
  row.payeeId = std::optional<qint64>(4);
  row.categoryId = std::optional<qint64>(1);
  row.number = QStringLiteral("101");
  row.comment = QStringLiteral("rent");
  row.children =
      std::optional<QString>(QStringLiteral(R"({"s":[{"a":"60","k":"k1"},{"a":"40","k":"k2"}],"t":["g7"]})"));
  const qint64 id = add(row);
  clock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(postScheduledOccurrence(*db, id, day("2024-03-15")).result());

  EXPECT_EQ(text(QStringLiteral("SELECT uid FROM transactions")), occurrence("2024-03-15"));
  EXPECT_EQ(text(QStringLiteral("SELECT amount || '|' || date || '|' || type || '|' || payee_id || '|' || "
                                "category_id || '|' || number || '|' || comment || '|' || state FROM transactions")),
            QStringLiteral("-100|%1|%2|4|1|101|rent|%3")
                .arg(*integer(QStringLiteral("SELECT date FROM transactions")))
                .arg(code(TransactionType::withdrawal))
                .arg(code(TransactionState::uncleared)));
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM transaction_splits")), 2);
  EXPECT_EQ(integer(QStringLiteral("SELECT tag_id FROM transaction_tags")), 7);
  const ScheduledTransaction after = schedule(id);
  EXPECT_EQ(after.lastPostedDate, day("2024-03-15"));
  EXPECT_EQ(after.nextDate, day("2024-04-15"));
  EXPECT_EQ(after.updatedAt, StoredMoment(1005));
  EXPECT_EQ(after.deletedAt, std::nullopt);

  EXPECT_EQ(postScheduledOccurrenceOutcome(*db, id, day("2024-03-15"), {}, Mode::press).result(), Outcome::stale)
      << "posted twice";
  EXPECT_THROW((void)postScheduledOccurrence(*db, 404, day("2024-03-15")).result(), ScheduledTransactionNotFound);
  EXPECT_EQ(transactionCount(), 1);
}

TEST_F(SchedulePosting, TransferAmountsFollowTheCurrencies) {
  const struct {
    qint64 transferAccount;
    std::shared_ptr<FixedAmounts> source;  // with a formula when set
    const char* booked;
    const char* bookedTransfer;
  } cases[] = {
      {2, nullptr, "-100", "100"},
      {3, nullptr, "-100", "55"},
      {3, std::make_shared<FixedAmounts>(ScheduleWorkedOut{.amount = dec("42"), .transferAmount = dec("38"), .fromFormula = true}),
       "42", "38"},
      {2, std::make_shared<FixedAmounts>(ScheduleWorkedOut{.amount = dec("-42"), .transferAmount = dec("38"), .fromFormula = true}),
       "-42", "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.booked + std::string(" to ") + std::to_string(c.transferAccount));
    exec("DELETE FROM transactions");
    exec("DELETE FROM scheduled_transactions");
    ScheduledTransactionsCompanion row = monthly();
    row.type = code(TransactionType::transfer);
    row.transferAccountId = std::optional<qint64>(c.transferAccount);
    row.transferAmount = std::optional<Decimal>(dec("55"));
    if (c.source) row.amountExpression = std::optional<QString>(QStringLiteral("1"));
    const qint64 id = add(row);
    EXPECT_EQ(postScheduledOccurrenceOutcome(*db, id, day("2024-03-15"), c.source ? loaderOf(c.source) : nullptr,
                                             Mode::launch)
                  .result(),
              Outcome::booked);
    EXPECT_EQ(text(QStringLiteral("SELECT amount || '|' || transfer_amount FROM transactions")),
              QString::fromUtf8(c.booked) + u'|' + QString::fromUtf8(c.bookedTransfer));
    if (c.source) {
      EXPECT_EQ(c.source->asked, 1);
    }
  }
}

TEST_F(SchedulePosting, TheLastPaymentEndsTheScheduleAndARestoreRevivesIt) {
  ScheduledTransactionsCompanion row = monthly();
  row.remainingPayments = std::optional<qint64>(1);
  const qint64 id = add(row);
  clock.advance(std::chrono::seconds(3));
  EXPECT_EQ(postScheduledOccurrenceOutcome(*db, id, day("2024-03-15"), {}, Mode::launch).result(), Outcome::booked);
  ScheduledTransaction after = schedule(id);
  EXPECT_EQ(after.remainingPayments, 0);
  EXPECT_EQ(after.lastPostedDate, day("2024-03-15"));
  EXPECT_EQ(after.nextDate, day("2024-03-15")) << "kept on the last posted day";
  EXPECT_EQ(after.deletedAt, StoredMoment(1003));
  EXPECT_EQ(after.updatedAt, after.deletedAt);

  EXPECT_TRUE(restoreScheduledTransaction(*db, id).result());
  after = schedule(id);
  EXPECT_EQ(after.deletedAt, std::nullopt);
  EXPECT_EQ(after.nextDate, day("2024-04-15"));
}

TEST_F(SchedulePosting, EnteringChecksTheOccurrenceAndMovesTheScheduleOn) {
  const struct {
    const char* name;
    const char* occurrenceDeletedAt;
    bool deleted;
    const char* day;
    bool books;
    const char* thrown;  // none: entered (when it books) or none
  } cases[] = {
      {"entered", nullptr, false, "2024-03-15", true, nullptr},
      {"refused by the dialog", nullptr, false, "2024-03-15", false, nullptr},
      {"already entered", "live", false, "2024-03-15", true, "ScheduleAlreadyEnteredException"},
      {"its transaction deleted", "deleted", false, "2024-03-15", true, "ScheduleChangedException"},
      {"schedule deleted", nullptr, true, "2024-03-15", true, "ScheduleChangedException"},
      {"next date moved", nullptr, false, "2024-03-14", true, "ScheduleChangedException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM transactions");
    exec("DELETE FROM scheduled_transactions");
    ScheduledTransactionsCompanion row = monthly();
    if (c.deleted) row.deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(9));
    const qint64 id = add(row);
    if (c.occurrenceDeletedAt != nullptr) {
      addTransaction(50, occurrence(c.day), 1,
                     QByteArray(c.occurrenceDeletedAt) == "deleted" ? std::optional<qint64>(7) : std::nullopt);
    }
    std::optional<QString> givenUid;
    const OccurrenceBooking booking = [&](TransactionContext& tx, const std::optional<QString>& uid) -> std::optional<qint64> {
      givenUid = uid;
      if (!c.books) return std::nullopt;
      return pv::addTransaction(*db, tx, NewTransaction{.accountId = 1, .date = day(c.day), .amount = dec("-99")}, uid);
    };
    if (c.thrown != nullptr) {
      const auto error =
          thrownBy<StateError>([&] { (void)enterScheduledOccurrence(*db, id, day(c.day), booking).result(); });
      ASSERT_TRUE(error.has_value());
      EXPECT_STREQ(error->what(), c.thrown);
      EXPECT_EQ(schedule(id).nextDate, day("2024-03-15"));
      continue;
    }
    const std::optional<EnteredOccurrence> entered = enterScheduledOccurrence(*db, id, day(c.day), booking).result();
    EXPECT_EQ(givenUid, occurrence(c.day));
    if (c.books) {
      ASSERT_TRUE(entered.has_value());
      EXPECT_EQ(entered->transactionId, *integer(QStringLiteral("SELECT id FROM transactions")));
      EXPECT_FALSE(entered->ended);
      EXPECT_EQ(schedule(id).nextDate, day("2024-04-15"));
    } else {
      EXPECT_EQ(entered, std::nullopt);
      EXPECT_EQ(schedule(id).nextDate, day("2024-03-15"));
    }
  }
  EXPECT_THROW((void)enterScheduledOccurrence(*db, 404, day("2024-03-15"), {}).result(), ScheduleChangedException);
}

TEST_F(SchedulePosting, AFailedEntryRollsEverythingBack) {
  ScheduledTransactionsCompanion row = monthly();
  row.remainingPayments = std::optional<qint64>(1);
  const qint64 id = add(row);
  const OccurrenceBooking bookThenFail = [&](TransactionContext& tx, const std::optional<QString>& uid) -> std::optional<qint64> {
    (void)pv::addTransaction(*db, tx, NewTransaction{.accountId = 1, .date = day("2024-03-15"), .amount = dec("-1")}, uid);
    throw StateError("the dialog failed");
  };
  EXPECT_THROW((void)enterScheduledOccurrence(*db, id, day("2024-03-15"), bookThenFail).result(), StateError);
  EXPECT_EQ(transactionCount(), 0);
  EXPECT_EQ(schedule(id).remainingPayments, 1);

  const OccurrenceBooking book = [&](TransactionContext& tx, const std::optional<QString>& uid) -> std::optional<qint64> {
    return pv::addTransaction(*db, tx, NewTransaction{.accountId = 1, .date = day("2024-03-15"), .amount = dec("-1")}, uid);
  };
  const std::optional<EnteredOccurrence> entered = enterScheduledOccurrence(*db, id, day("2024-03-15"), book).result();
  ASSERT_TRUE(entered.has_value());
  EXPECT_TRUE(entered->ended);
  EXPECT_TRUE(schedule(id).deletedAt.has_value());
}

TEST_F(SchedulePosting, SkippingMovesOnlyTheNextDate) {
  ScheduledTransactionsCompanion row = monthly();
  row.remainingPayments = std::optional<qint64>(2);
  row.endDate = std::optional<QDate>(day("2024-05-01"));
  const qint64 id = add(row);
  ScheduledTransactionsCompanion once = monthly();
  once.frequencyCode = code(FrequencyType::once);
  once.uid = std::optional<QString>(QStringLiteral("s2"));
  const qint64 oneTime = add(once);
  const ScheduledTransaction before = schedule(id);

  EXPECT_EQ(skipScheduledOccurrences(*db, {{day("2024-03-15"), id, 3}}).result(), 3);
  ScheduledTransaction after = schedule(id);
  EXPECT_EQ(after.nextDate, day("2024-06-15")) << "past the end date: a skip never ends the schedule";
  EXPECT_EQ(after.remainingPayments, 2);
  EXPECT_EQ(after.lastPostedDate, std::nullopt);
  EXPECT_EQ(after.endDate, before.endDate);
  EXPECT_EQ(after.deletedAt, std::nullopt);
  EXPECT_EQ(transactionCount(), 0);

  EXPECT_EQ(skipScheduledOccurrences(*db, {{day("2024-03-15"), id, 1}}).result(), 0) << "expected day moved";
  EXPECT_EQ(skipScheduledOccurrences(*db, {{day("2024-06-15"), id, 1}, {day("2024-06-15"), id, 1}}).result(), 1);
  EXPECT_EQ(skipScheduledOccurrences(*db, {{day("2024-07-15"), id, 1}, {day("2024-08-15"), id, 1}}).result(), 2);
  EXPECT_EQ(skipScheduledOccurrences(*db, {{day("2024-03-15"), oneTime, 2}, {day("2024-01-01"), 404, 1}}).result(), 0);
  EXPECT_EQ(skipScheduledOccurrence(*db, oneTime, day("2024-03-15")).result(), std::nullopt);
  EXPECT_EQ(schedule(oneTime).nextDate, day("2024-03-15"));
}

TEST(OccurrenceTransactionUid, PadsTheDay) {
  EXPECT_EQ(occurrenceTransactionUid(QStringLiteral("u"), QDate(987, 5, 7)),
            derivedUid(QStringLiteral("sched"), {QStringLiteral("u"), QStringLiteral("0987-05-07")}));
  EXPECT_EQ(occurrenceTransactionUid(QStringLiteral("u"), QDate(2024, 12, 31)),
            derivedUid(QStringLiteral("sched"), {QStringLiteral("u"), QStringLiteral("2024-12-31")}));
  EXPECT_EQ(occurrenceTransactionUid(QStringLiteral("u"), QDate(2024, 12, 31)).size(), 32);
}

}  // namespace
}  // namespace pv
