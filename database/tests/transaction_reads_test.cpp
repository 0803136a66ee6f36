#include <gtest/gtest.h>

#include "core/tests/test_values.h"
#include "database/access/transactions/check_number.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/tables/transaction_splits_table.h"
#include "database/values/transactions/split_draft.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::dec;

class TransactionReads : public testing::StampedDocument {
 protected:
  TransactionReads() {
    exec("INSERT INTO accounts (id, name, uid, updated_at) VALUES (2, 'Bank', 'a2', 1)");
    exec("INSERT INTO payees (id, name, uid, updated_at, deleted_at) VALUES (1, 'Grocer', 'py1', 1, 7)");
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', 'k1', 1), (2, 'Home', 'k2', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (3, 'a', 't3', 1), (5, 'b', 't5', 1)");
  }

  // A live transaction of `account` with a number.
  void numbered(qint64 id, qint64 account, const char* number, std::optional<qint64> transferAccount = std::nullopt,
                std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, transfer_account_id, date, type, amount, number, "
                        "uid, updated_at, deleted_at) VALUES (?, ?, ?, 0, 2, '1', ?, ?, 1, ?)"),
         {id, account, nullable(transferAccount), QString::fromUtf8(number), QStringLiteral("n%1").arg(id),
          nullable(deletedAt)});
  }
};

TEST_F(TransactionReads, ReadsATransactionForEditing) {
  exec("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, category_id, uid, updated_at) "
       "VALUES (10, 1, 0, 2, '-30', 1, 2, 'x10', 1)");
  exec("INSERT INTO transaction_splits (transaction_id, category_id, transfer_account_id, amount, comment) VALUES "
       "(10, 1, NULL, '-10', 'milk'), (10, 2, NULL, '-15', ''), (10, NULL, 2, '-5', 'to bank')");
  exec("INSERT INTO transaction_tags (transaction_id, tag_id) VALUES (10, 5), (10, 3)");

  const std::optional<HydratedTransaction> read = readTransactionForEdit(*db, 10).result();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->transaction.id, 10);
  EXPECT_EQ(read->payeeName, QStringLiteral("Grocer")) << "a soft-deleted payee keeps its name";
  EXPECT_EQ(read->categoryName, QStringLiteral("Home"));
  EXPECT_EQ(read->lines, (std::vector<HydratedSplitLine>{
                             {QStringLiteral("Food"), dec("-10"), std::nullopt, QStringLiteral("milk")},
                             {QStringLiteral("Home"), dec("-15"), std::nullopt, QString()},
                             {QString(), dec("-5"), 2, QStringLiteral("to bank")}}));
  EXPECT_EQ(read->tagIds, (std::set<qint64>{3, 5}));

  exec("UPDATE transactions SET payee_id = NULL, category_id = NULL, deleted_at = NULL WHERE id = 10");
  EXPECT_EQ(readTransactionForEdit(*db, 10).result()->payeeName, QString());
  exec("UPDATE transactions SET deleted_at = 9 WHERE id = 10");
  EXPECT_EQ(readTransactionForEdit(*db, 10).result(), std::nullopt);
  EXPECT_EQ(readTransactionForEdit(*db, 404).result(), std::nullopt);
}

TEST_F(TransactionReads, NextNumberCountsUpTheAccountsLargestDigitNumber) {
  const struct {
    const char* what;
    std::vector<const char*> numbers;
    const char* next;
  } cases[] = {
      {"mixed", {"101", "0099", " 7 ", "", "A12"}, "102"},
      {"only zeros", {"0", "000"}, ""},
      {"a letter", {"A12", "12b"}, ""},
      {"none", {}, ""},
      {"past 64 bits", {"99999999999999999999", "18446744073709551616"}, "100000000000000000000"},
      {"carry", {"0999"}, "1000"},
  };
  qint64 id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM transactions");
    for (const char* number : c.numbers) numbered(++id, 1, number);
    numbered(++id, 2, "500", 1);  // a transfer into the account does not count
    numbered(++id, 1, "900", std::nullopt, 4);  // nor a deleted one
    EXPECT_EQ(nextNumberForAccount(*db, 1).result(), QString::fromUtf8(c.next));
  }
  EXPECT_EQ(digitsPlusOne(QStringLiteral("9")), QStringLiteral("10"));
  EXPECT_EQ(digitsPlusOne(QStringLiteral("0041")), QStringLiteral("42"));
}

TEST_F(TransactionReads, AsksAboutACheckNumberUsedElsewhereInTheAccount) {
  numbered(1, 1, " 1001 ");
  numbered(2, 1, "12");
  numbered(3, 2, "77", 1);  // transfer into the account
  const struct {
    const char* what;
    std::optional<qint64> leaveOut;
    const char* number;
    const char* previous;
    bool asks;
  } cases[] = {
      {"another transaction", 2, "1001", "12", true},
      {"a new transaction", std::nullopt, "1001 ", "", true},
      {"the one that has it", 1, "1001", "", false},
      {"kept number", 2, " 1001", "1001", false},
      {"a letter", 2, "1001a", "", false},
      {"a transfer's number", 2, "77", "", false},
      {"unused", 2, "5", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shouldAskDuplicateCheckNumber(*db, 1, c.leaveOut, QString::fromUtf8(c.number),
                                            QString::fromUtf8(c.previous))
                  .result(),
              c.asks);
  }
  EXPECT_TRUE(isCheckNumber(QStringLiteral(" 0042\t")));
  EXPECT_FALSE(isCheckNumber(QStringLiteral("4 2")));
  EXPECT_FALSE(isCheckNumber(QStringLiteral("")));
}

TEST_F(TransactionReads, ChildrenWithLinesKeepsTheTagsAndReplacesTheLines) {
  const std::optional<QString> stored = QStringLiteral(R"({"s":[{"a":"3","k":"k2"}],"t":["t5","t3"]})");
  const std::vector<SplitDraft> lines{{.categoryId = 1, .amount = dec("-2.50")}};
  EXPECT_EQ(childrenWithLines(*db, stored, lines).result(),
            QStringLiteral(R"({"s":[{"a":"-2.5","k":"k1"}],"t":["t5","t3"]})"));
  EXPECT_EQ(childrenWithLines(*db, stored, {}).result(), QStringLiteral(R"({"t":["t5","t3"]})"));
  EXPECT_EQ(childrenWithLines(*db, QStringLiteral("not json"), lines).result(),
            QStringLiteral(R"({"s":[{"a":"-2.5","k":"k1"}]})"));
  EXPECT_EQ(childrenWithLines(*db, std::nullopt, {}).result(), std::nullopt);
}

TEST_F(TransactionReads, SplitsAndTagIdsOfOneTransaction) {
  numbered(10, 1, "");
  numbered(11, 1, "");
  exec("INSERT INTO transaction_splits (transaction_id, amount) VALUES (10, '1'), (11, '2'), (10, '3')");
  exec("INSERT INTO transaction_tags (transaction_id, tag_id) VALUES (11, 3), (10, 5)");
  std::vector<QString> amounts;
  for (const TransactionSplit& split : splitsForTransaction(*db, 10).result()) amounts.push_back(split.amount.toString());
  EXPECT_EQ(amounts, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("3")}));
  EXPECT_EQ(tagIdsForTransaction(*db, 10).result(), (std::vector<qint64>{5}));
}

}  // namespace
}  // namespace pv
