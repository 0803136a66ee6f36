#include <gtest/gtest.h>

#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

class ScheduleRows : public testing::StampedDocument {
 protected:
  ScheduleRows() {
    exec("INSERT INTO categories (id, name, uid, updated_at, deleted_at) VALUES (1, 'Food', 'k1', 1, NULL), "
         "(3, 'Old', 'k3', 1, 5), (12, 'Bare', NULL, 1, NULL)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (9, 'a', 'a9', 1), (2, 'b', 'z2', 1), "
         "(5, 'c', 'm5', 1)");
  }

  static ScheduledTransactionsCompanion monthly(const char* next) {
    return ScheduledTransactionsCompanion::insert(1, code(TransactionType::withdrawal), dec("-100"),
                                                  code(FrequencyType::oneMonth), day("2024-01-15"), day(next));
  }

  std::optional<QString> encode(const std::vector<SplitDraft>& lines, const std::vector<qint64>& tags) {
    return db->transaction<std::optional<QString>>([&](TransactionContext& tx) {
                 return encodeScheduleLines(*db, tx, lines, tags);
               }).result();
  }

  ScheduleLinesRead read(const char* children, std::optional<Decimal> amount = std::nullopt,
                         std::optional<TransactionType> type = std::nullopt) {
    const std::optional<QString> text =
        children == nullptr ? std::nullopt : std::optional<QString>(QString::fromUtf8(children));
    return db->transaction<ScheduleLinesRead>([&](TransactionContext& tx) {
                 return readScheduleLinesOf(*db, tx, text, amount, type);
               }).result();
  }
};

TEST_F(ScheduleRows, EncodesLinesByUidAndTagsByIdOrder) {
  EXPECT_EQ(encode({}, {}), std::nullopt);
  EXPECT_EQ(encode({{.categoryId = 1, .amount = dec("12.50")}}, {}), QStringLiteral(R"({"s":[{"a":"12.5","k":"k1"}]})"));
  EXPECT_EQ(encode({}, {9, 2, 5}), QStringLiteral(R"({"t":["z2","m5","a9"]})"));
  EXPECT_EQ(encode({{.categoryId = 3,
                     .transferAccountId = 1,
                     .amount = dec("-0.050"),
                     .comment = QStringLiteral("c"),
                     .amountExpression = QStringLiteral(""),
                     .transferAmountExpression = QStringLiteral("2*3")}},
                   {5}),
            QStringLiteral(R"({"s":[{"a":"-0.05","k":"k3","x":"a1","c":"c","g":"2*3"}],"t":["m5"]})"))
      << "a soft-deleted category can be named";

  for (const auto& [lines, tags, message] :
       {std::tuple{std::vector<SplitDraft>{{.categoryId = 12, .amount = dec("1")}}, std::vector<qint64>{},
                   "categories row 12 has no uid: a schedule cannot name it"},
        std::tuple{std::vector<SplitDraft>{{.transferAccountId = 77, .amount = dec("1")}}, std::vector<qint64>{},
                   "accounts row 77 has no uid: a schedule cannot name it"},
        std::tuple{std::vector<SplitDraft>{}, std::vector<qint64>{4}, "tags row 4 has no uid: a schedule cannot name it"}}) {
    SCOPED_TRACE(message);
    try {
      (void)encode(lines, tags);
      ADD_FAILURE() << "encoded";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST_F(ScheduleRows, ReadsLinesBackAndSaysWhyTheyCannotPost) {
  using Issue = ScheduleLinesIssue;
  const struct {
    const char* children;
    std::optional<Decimal> amount;
    std::optional<TransactionType> type;
    std::optional<Issue> issue;
  } cases[] = {
      {nullptr, dec("1"), std::nullopt, std::nullopt},
      {"{}", dec("1"), std::nullopt, std::nullopt},
      {R"({"s":null})", std::nullopt, std::nullopt, Issue::malformed},
      {R"({"s":[{"a":"5"},{"a":"abc"}]})", std::nullopt, std::nullopt, Issue::malformed},
      {R"({"s":[{"a":"30","k":"k3"},{"a":"70"}]})", dec("-100"), std::nullopt, std::nullopt},
      {R"({"s":[{"a":"30"},{"a":"60"}]})", dec("-100"), std::nullopt, Issue::doNotTotal},
      {R"({"s":[{"a":"30"},{"a":"60"}]})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"s":[{"a":"100","k":"gone"}]})", dec("100"), std::nullopt, Issue::missingReference},
      {R"({"t":["gone"]})", dec("100"), std::nullopt, Issue::missingReference},
      {R"({"s":[{"a":"100","k":"gone","f":"1"}]})", dec("100"), std::nullopt, Issue::formula},
      {R"({"s":[{"a":"100","f":"1"}]})", dec("100"), TransactionType::transfer, Issue::transferSchedule},
      {R"({"t":["a9"]})", dec("100"), TransactionType::transfer, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.children == nullptr ? "NULL" : c.children);
    const ScheduleLinesRead got = read(c.children, c.amount, c.type);
    EXPECT_EQ(got.issue, c.issue) << (got.issue ? toString(*got.issue).toStdString() : "none");
    if (c.issue == Issue::malformed) {
      EXPECT_TRUE(got.lines.empty());
    }
  }

  const ScheduleLinesRead full =
      read(R"({"s":[{"a":"-4","k":"k1","x":"a1","c":"memo","u":3},{"a":"-6","f":"x","g":"y"}],"t":["m5","a9"]})");
  EXPECT_EQ(full.lines, (std::vector<SplitDraft>{
                            {.categoryId = 1, .transferAccountId = 1, .amount = dec("-4"), .comment = QStringLiteral("memo")},
                            {.amount = dec("-6"),
                             .amountExpression = QStringLiteral("x"),
                             .transferAmountExpression = QStringLiteral("y")}}));
  EXPECT_EQ(full.tagIds, (std::vector<qint64>{5, 9}));
  EXPECT_EQ(full.formulaTexts, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
  EXPECT_EQ(toString(ScheduleLinesIssue::doNotTotal), QStringLiteral("ScheduleLinesIssue.doNotTotal"));
}

TEST_F(ScheduleRows, WritesAreStampedAndPurgeRemovesTheRow) {
  const qint64 id = addScheduledTransaction(*db, monthly("2024-03-15")).result();
  ScheduledTransaction row = getScheduledTransaction(*db, id).result();
  EXPECT_EQ(row.updatedAt, StoredMoment(1000));
  EXPECT_EQ(row.children, std::nullopt);

  clock.advance(std::chrono::seconds(10));
  updateScheduledTransaction(*db, id, ScheduledTransactionsCompanion{.comment = QStringLiteral("rent")}).waitForFinished();
  deleteScheduledTransaction(*db, id).waitForFinished();
  row = getScheduledTransaction(*db, id).result();
  EXPECT_EQ(row.comment, QStringLiteral("rent"));
  EXPECT_EQ(row.amount, dec("-100"));
  EXPECT_EQ(row.updatedAt, StoredMoment(1010));
  EXPECT_EQ(row.deletedAt, StoredMoment(1011)) << "deleting leaves updated_at";

  updateScheduledTransaction(*db, 404, ScheduledTransactionsCompanion{.comment = QStringLiteral("x")})
      .waitForFinished();
  purgeScheduledTransaction(*db, id).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM scheduled_transactions")), 0);
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM pending_changes")), 0);
  EXPECT_THROW(getScheduledTransaction(*db, id).waitForFinished(), ScheduledTransactionNotFound);
  EXPECT_THROW(restoreScheduledTransaction(*db, id).waitForFinished(), ScheduledTransactionNotFound);
}

TEST_F(ScheduleRows, RestoreSetsAScheduleThatRanOutGoingAgain) {
  // Deleted by the user: last posted before the next date.
  ScheduledTransactionsCompanion byUser = monthly("2024-03-15");
  byUser.lastPostedDate = std::optional<QDate>(day("2024-02-15"));
  byUser.remainingPayments = std::optional<qint64>(2);
  const qint64 user = addScheduledTransaction(*db, byUser).result();
  // Ended by posting its last payment.
  ScheduledTransactionsCompanion ended = monthly("2024-03-15");
  ended.lastPostedDate = std::optional<QDate>(day("2024-03-15"));
  ended.remainingPayments = std::optional<qint64>(0);
  const qint64 out = addScheduledTransaction(*db, ended).result();
  deleteScheduledTransaction(*db, user).waitForFinished();
  deleteScheduledTransaction(*db, out).waitForFinished();

  clock.advance(std::chrono::seconds(20));
  EXPECT_TRUE(restoreScheduledTransaction(*db, user).result());
  ScheduledTransaction row = getScheduledTransaction(*db, user).result();
  EXPECT_EQ(row.deletedAt, std::nullopt);
  EXPECT_EQ(row.updatedAt, StoredMoment(1020));
  EXPECT_EQ(row.nextDate, day("2024-03-15"));
  EXPECT_EQ(row.remainingPayments, 2);

  EXPECT_TRUE(restoreScheduledTransaction(*db, out).result());
  row = getScheduledTransaction(*db, out).result();
  EXPECT_EQ(row.deletedAt, std::nullopt);
  EXPECT_EQ(row.nextDate, day("2024-04-15"));
  EXPECT_EQ(row.remainingPayments, std::nullopt) << "no payment limit";
  EXPECT_EQ(row.endDate, std::nullopt);

  clock.advance(std::chrono::seconds(5));
  EXPECT_FALSE(restoreScheduledTransaction(*db, out).result()) << "nothing left to restore";
  EXPECT_EQ(getScheduledTransaction(*db, out).result().updatedAt, row.updatedAt) << "and nothing written";
}

}  // namespace
}  // namespace pv
