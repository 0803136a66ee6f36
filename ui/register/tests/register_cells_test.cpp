#include "ui/register/grid/register_cells.h"

#include <gtest/gtest.h>

#include "app/preferences/date_format_preference.h"
#include "database/access/register/register_rows.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {
namespace {

RegisterRow transferLine() {
  RegisterRow row;
  row.id = -42;
  row.number = QStringLiteral("1001");
  row.date = QDate(2024, 3, 5);
  row.payee = QStringLiteral("Transfer from Savings");
  row.category = QStringLiteral("Split");
  row.state = TransactionState::reconciled;
  row.withdrawal = Decimal::fromUnscaled(123456, 2);
  row.balance = Decimal::fromUnscaled(-50005, 3);
  row.comment = QStringLiteral("rent");
  row.splitTooltip = QStringLiteral("Rent 1,000.00\nFees 234.56");
  row.tagsText = QStringLiteral("home, work");
  row.hasAttachment = true;
  row.tags = {{7, QStringLiteral("home"), kDefaultTagColor}, {9, QStringLiteral("work"), 0xFF123456u}};
  return row;
}

TEST(RegisterCells, EveryCellOfALineInTheGridsWords) {
  const RegisterRow row = transferLine();
  const std::optional<MoneyStyle> euro = MoneyStyle{QStringLiteral("€"), 2, NumberMarks{",", "."}};
  const LoftdeskDateFormat dayFirst(DateOrder::dayFirst);
  const RegisterCellFormat format{&euro, &dayFirst};
  struct Case {
    RegisterField field;
    QString text;
  };
  const Case cases[] = {
      {RegisterField::sel, QString()},
      {RegisterField::id, QStringLiteral("-42")},
      {RegisterField::splitInfo, QStringLiteral("Rent 1,000.00\nFees 234.56")},
      {RegisterField::num, QStringLiteral("1001")},
      {RegisterField::date, QStringLiteral("05/03/2024")},
      {RegisterField::payee, QStringLiteral("Transfer from Savings")},
      {RegisterField::category, QStringLiteral("Split")},
      {RegisterField::s, QStringLiteral("R")},
      {RegisterField::withdrawal, QStringLiteral("€1.234,56")},
      {RegisterField::deposit, QString()},
      {RegisterField::balance, QStringLiteral("-50.005")},
      {RegisterField::comment, QStringLiteral("rent")},
      {RegisterField::tags, QStringLiteral("home, work")},
      {RegisterField::clip, QStringLiteral("1")},
      {RegisterField::tagColor, QString::number(0xFF123456u)},
      {RegisterField::tagInfo, QStringLiteral("7\t4287137928\thome\n9\t4279383126\twork")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(registerColumn(c.field).name);
    EXPECT_EQ(registerCellText(row, c.field, format), c.text);
  }
  EXPECT_EQ(gridRowId(registerCellText(row, RegisterField::id, format)), -42);
  EXPECT_EQ(gridRowId(QStringLiteral("x")), std::nullopt);
}

TEST(RegisterCells, AmountsAreEmptyForZeroAndWhileTheCurrencyLoads) {
  RegisterRow row = transferLine();
  const LoftdeskDateFormat dates;
  const std::optional<MoneyStyle> pending;
  const std::optional<MoneyStyle> dollars = MoneyStyle{QStringLiteral("$"), 2, NumberMarks{}};
  EXPECT_EQ(registerCellText(row, RegisterField::withdrawal, {&pending, &dates}), QString());
  EXPECT_EQ(registerCellText(row, RegisterField::deposit, {&dollars, &dates}), QString());
  EXPECT_EQ(registerCellText(row, RegisterField::withdrawal, {&dollars, &dates}), QStringLiteral("$1,234.56"));
  const QString marks[] = {QString(), QStringLiteral("C"), QStringLiteral("R"), QStringLiteral("I")};
  for (const auto& state : codedValues<TransactionState>()) {
    row.state = state.value;
    EXPECT_EQ(registerCellText(row, RegisterField::s, {&dollars, &dates}), marks[state.code]);
  }
  // A bill whose amount cannot be worked out shows a dash, whatever its amount.
  row.billNotWorkedOut = true;
  EXPECT_EQ(withdrawalCell(row, dollars), QStringLiteral("\u2014"));
  EXPECT_EQ(withdrawalCell(row, pending), QStringLiteral("\u2014"));
}

TEST(RegisterCells, TagInfoKeepsTabsInNamesAndTurnsLineFeedsToSpaces) {
  const std::vector<RegisterTag> tags = {{3, QStringLiteral("a\tb"), 0xFF00FF00u},
                                         {4, QStringLiteral("two\nlines"), kDefaultTagColor}};
  const std::vector<RegisterTag> back = decodeTagInfo(encodeTagInfo(tags));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], tags[0]);
  EXPECT_EQ(back[1], (RegisterTag{4, QStringLiteral("two lines"), kDefaultTagColor}));
  // Empty and malformed lines are skipped.
  EXPECT_EQ(decodeTagInfo(QStringLiteral("\n\nx\t1\tname\n5\t6\tok\n7")),
            (std::vector<RegisterTag>{{5, QStringLiteral("ok"), 6}}));
}

TEST(RegisterCells, ContentComparesWhatTheGridShowsOnly) {
  const RegisterRow base = transferLine();
  struct Case {
    const char* what;
    void (*change)(RegisterRow&);
    bool equal;
  };
  const Case cases[] = {
      {"balance", [](RegisterRow& r) { r.balance = r.balance + Decimal(1); }, false},
      {"amount by value", [](RegisterRow& r) { r.withdrawal = Decimal::fromUnscaled(1234560, 3); }, true},
      {"tag colour", [](RegisterRow& r) { r.tags[1].color = 0xFF000000u; }, false},
      {"split tooltip", [](RegisterRow& r) { r.splitTooltip.reset(); }, false},
      {"bill not worked out", [](RegisterRow& r) { r.billNotWorkedOut = true; }, false},
      {"payee id", [](RegisterRow& r) { r.payeeId = 5; }, true},
      {"tag ids", [](RegisterRow& r) { r.tagIds = {1, 2}; }, true},
      {"is bill", [](RegisterRow& r) { r.isBill = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegisterRow changed = base;
    c.change(changed);
    EXPECT_EQ(rowContentEquals(base, changed), c.equal);
  }
}

}  // namespace
}  // namespace pv
