// A category's amounts for single months below the section that edits
// them: a set adds, replaces or (with nothing) removes the month's row, and
// a write that removed a row hands it back to be put back.
#include "ledger/categories/monthly_amounts.h"

#include <gtest/gtest.h>

#include "core/calendar_day.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

class MonthlyAmountsTest : public testsupport::LedgerDocumentTest {
 protected:
  MonthlyAmountsTest() {
    exec(u"INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, 'Food', '-300', 'c1', 1)"_s);
    exec(u"INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at) VALUES "
         "(7, 1, %1, '100', 'h7', 1), (8, 1, %2, '-30', 'h8', 1)"_s.arg(storedSecondsOfCalendarDay(QDate(2025, 1, 1)))
             .arg(storedSecondsOfCalendarDay(QDate(2025, 2, 1))));
  }
  // "month limit" of the live rows, newest first.
  QStringList stored() const {
    QStringList out;
    for (const BudgetLimitHistoryData& row : amounts.rows().result()) {
      out << row.month.toString(Qt::ISODate) + u' ' + row.limit.toString();
    }
    return out;
  }
  [[nodiscard]] std::optional<qint64> removedBy(const QFuture<MonthlyAmountWritten>& written) const {
    const std::optional<BudgetLimitHistoryData> removed = written.result().removed;
    return removed ? std::optional<qint64>(removed->id) : std::nullopt;
  }

  MonthlyAmounts amounts{*db, 1};
};

TEST_F(MonthlyAmountsTest, ASetAddsOrReplacesTheMonthAndAZeroOneRemovesTheShownRowOfTheMonth) {
  const std::vector<BudgetLimitHistoryData> shown = amounts.rows().result();
  struct Case {
    QDate day;
    Decimal amount;
    std::optional<qint64> removed;
    QStringList stored;
  };
  const Case cases[] = {
      {QDate(2025, 3, 15), Decimal(-200), std::nullopt, {"2025-03-01 -200", "2025-02-01 -30", "2025-01-01 100"}},
      {QDate(2025, 1, 9), Decimal(120), std::nullopt, {"2025-03-01 -200", "2025-02-01 -30", "2025-01-01 120"}},
      {QDate(2025, 2, 20), Decimal(), 8, {"2025-03-01 -200", "2025-01-01 120"}},
      {QDate(2025, 4, 1), Decimal(), std::nullopt, {"2025-03-01 -200", "2025-01-01 120"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(removedBy(amounts.set(shown, c.day, c.amount)), c.removed) << c.day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(stored(), c.stored);
  }
}

TEST_F(MonthlyAmountsTest, ARemovedRowIsHandedBackAndPutBackForItsMonth) {
  const BudgetLimitHistoryData february = amounts.rows().result().front();
  EXPECT_EQ(removedBy(amounts.remove(february)), 8);
  EXPECT_EQ(stored(), QStringList{"2025-01-01 100"});
  amounts.putBack(february).waitForFinished();
  EXPECT_EQ(stored(), (QStringList{"2025-02-01 -30", "2025-01-01 100"}));
}

}  // namespace
}  // namespace pv
