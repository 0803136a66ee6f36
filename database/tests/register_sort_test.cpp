#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/test_values.h"
#include "database/values/register/register_sort.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

RegisterRow datedLine(qint64 id, const char* on) {
  RegisterRow row;
  row.id = id;
  row.date = day(on);
  return row;
}

// The ids of `rows` sorted, read through the sorted lines.
std::vector<qint64> sortedIds(const std::vector<RegisterRow>& rows, const RegisterSort& sort) {
  const RegisterLines lines = sortRegisterRows(std::make_shared<const std::vector<RegisterRow>>(rows), sort);
  std::vector<qint64> ids;
  for (std::size_t i = 0; i < lines.size(); ++i) ids.push_back(lines[i].id);
  return ids;
}

TEST(RegisterSort, StoredFormsAndWhatBadOnesGive) {
  EXPECT_EQ((RegisterSort{QStringLiteral("payee"), false}).toJson(),
            QStringLiteral(R"({"field":"payee","ascending":false})"));
  EXPECT_EQ((RegisterSort{QStringLiteral("num"), true}).toString(), QStringLiteral("RegisterSort(num, ascending)"));
  struct Case {
    const char* stored;
    const char* field;
    bool ascending;
  };
  const Case cases[] = {
      {R"({"field":"payee","ascending":false})", "payee", false},
      {R"({"ascending":true,"field":"tags"})", "tags", true},
      {R"({"field":"id","ascending":false})", "date", true},
      {R"({"field":"payee","ascending":"no"})", "date", true},
      {R"({"field":"payee"})", "date", true},
      {R"(["payee",false])", "date", true},
      {"not json", "date", true},
      {"", "date", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const RegisterSort sort = RegisterSort::fromJson(QString::fromUtf8(c.stored));
    EXPECT_EQ(sort.field, QString::fromLatin1(c.field));
    EXPECT_EQ(sort.ascending, c.ascending);
  }
  EXPECT_EQ(RegisterSort::fromJson(std::nullopt), RegisterSort{});
  EXPECT_TRUE(RegisterSort{}.isChronological());
  EXPECT_FALSE((RegisterSort{QStringLiteral("date"), false}).isChronological());
}

TEST(RegisterSort, OrdersEachFieldByItsKeyThenDateThenId) {
  // Numbers 9, 10, 007, empty, A12, +3.5, 7 (ties with 007), a 16-digit one.
  const std::vector<std::pair<qint64, const char*>> numbers = {
      {1, "9"}, {2, "10"}, {3, "007"}, {4, " "}, {5, "A12"}, {6, "+3.5"}, {7, "7"}, {8, "1234567890123456"}};
  std::vector<RegisterRow> rows;
  for (const auto& [id, number] : numbers) {
    RegisterRow row = datedLine(id, "2024-01-01");
    row.number = QString::fromLatin1(number);
    rows.push_back(row);
  }
  rows[6].date = day("2023-12-31");  // 7 before 007 on the date
  EXPECT_EQ(sortedIds(rows, {QStringLiteral("num"), true}),
            (std::vector<qint64>{4, 6, 7, 3, 1, 2, 8, 5}));

  std::vector<RegisterRow> states;
  const TransactionState order[] = {TransactionState::uncleared, TransactionState::imported,
                                    TransactionState::cleared, TransactionState::reconciled};
  for (qint64 i = 0; i < 4; ++i) {
    states.push_back(datedLine(i + 1, "2024-01-01"));
    states.back().state = order[i];
  }
  EXPECT_EQ(sortedIds(states, {QStringLiteral("s"), true}), (std::vector<qint64>{4, 3, 2, 1}));

  std::vector<RegisterRow> payees = {datedLine(1, "2024-01-02"), datedLine(2, "2024-01-01"),
                                     datedLine(3, "2024-01-01")};
  payees[0].payee = QStringLiteral("rent");
  payees[1].payee = QStringLiteral("Rent");
  payees[2].payee = QStringLiteral("Bakery");
  EXPECT_EQ(sortedIds(payees, {QStringLiteral("payee"), true}), (std::vector<qint64>{3, 2, 1}));
  EXPECT_EQ(sortedIds(payees, {QStringLiteral("payee"), false}), (std::vector<qint64>{1, 2, 3}));

  std::vector<RegisterRow> amounts = {datedLine(1, "2024-01-01"), datedLine(2, "2024-01-01"),
                                      datedLine(3, "2024-01-01")};
  amounts[0].withdrawal = dec("10");
  amounts[1].deposit = dec("5");
  amounts[2].withdrawal = dec("2.5");
  EXPECT_EQ(sortedIds(amounts, {QStringLiteral("withdrawal"), true}), (std::vector<qint64>{2, 3, 1}));

  // Descending date is the exact reverse: the same day shows the larger id first.
  std::vector<RegisterRow> days = {datedLine(1, "2024-01-01"), datedLine(2, "2024-01-02"), datedLine(3, "2024-01-02")};
  EXPECT_EQ(sortedIds(days, {QStringLiteral("date"), false}), (std::vector<qint64>{3, 2, 1}));
  EXPECT_EQ(sortedIds(days, {QStringLiteral("nothing"), true}), (std::vector<qint64>{1, 2, 3}));
}

TEST(RegisterSort, ListsAreSeenThroughTheOrderAndNeverCopied) {
  const auto rows = std::make_shared<const std::vector<RegisterRow>>(
      std::vector<RegisterRow>{datedLine(1, "2024-01-02"), datedLine(2, "2024-01-01")});
  const RegisterLines byDate = sortRegisterRows(rows, {});
  EXPECT_EQ(byDate.list(), rows);
  EXPECT_EQ(byDate.order(), nullptr);
  const RegisterLines descending = sortRegisterRows(rows, {QStringLiteral("date"), false});
  EXPECT_EQ(descending.list(), rows);
  EXPECT_EQ(&descending[0], &(*rows)[0]);
  EXPECT_EQ(&descending[1], &(*rows)[1]);
  EXPECT_FALSE(descending == byDate);
  EXPECT_TRUE(sortRegisterRows(nullptr, {QStringLiteral("payee"), true}).empty());
}

// The ranked sort against comparing the keys directly, over lines sharing
// payees in different cases, check numbers and equal amounts.
TEST(RegisterSort, RankedOrderMatchesComparingTheKeysDirectly) {
  std::vector<RegisterRow> rows;
  const char* payees[] = {"Rent", "rent", "RENT", "Bakery", "bakery ", "", "Über", "über", "Zoo"};
  const char* numbers[] = {"", "7", "007", "10", "A1", "a1", " 12 ", "1e3", "99999999999999999", "7.50", "-2", "7.5"};
  for (qint64 i = 0; i < 300; ++i) {
    RegisterRow row = datedLine(i + 1, "2024-01-01");
    row.date = row.date.addDays((i * 7) % 5);
    row.payee = QString::fromUtf8(payees[(i * 5) % 9]);
    row.number = QString::fromLatin1(numbers[(i * 7) % 12]);
    row.withdrawal = dec((i * 3) % 4 == 0 ? "1.5" : (i % 3 == 0 ? "1.50" : "0.25"));
    rows.push_back(row);
  }
  const auto byKey = [](const QString& field, const RegisterRow& a, const RegisterRow& b) {
    if (field == QLatin1String("payee")) return QString::compare(a.payee.toLower(), b.payee.toLower());
    if (field == QLatin1String("num")) {
      return compareNumberKeys(registerNumberKey(a.number), registerNumberKey(b.number));
    }
    return a.withdrawal < b.withdrawal ? -1 : (b.withdrawal < a.withdrawal ? 1 : 0);
  };
  for (const char* name : {"payee", "num", "withdrawal"}) {
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::string(name) + (ascending ? " ascending" : " descending"));
      const QString field = QString::fromLatin1(name);
      const auto before = [&](const RegisterRow& a, const RegisterRow& b) {
        if (const int key = byKey(field, a, b); key != 0) return key < 0;
        return a.date != b.date ? a.date < b.date : a.id < b.id;
      };
      std::vector<RegisterRow> expected = rows;
      std::sort(expected.begin(), expected.end(),
                [&](const RegisterRow& a, const RegisterRow& b) { return ascending ? before(a, b) : before(b, a); });
      std::vector<qint64> ids;
      for (const RegisterRow& row : expected) ids.push_back(row.id);
      EXPECT_EQ(sortedIds(rows, {field, ascending}), ids);
    }
  }
}

}  // namespace
}  // namespace pv
