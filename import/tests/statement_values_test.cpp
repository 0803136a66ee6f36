#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <optional>

#include "core/decimal.h"
#include "import/statements/statement_values.h"

namespace pv {
namespace {

using F = QifDateFormat;

struct DateCase {
  const char* text;
  F format;
  std::optional<QDate> date;
};

TEST(StatementDate, ReadsTheOptionsOrderUnlessTheFirstPartIsAYear) {
  const DateCase cases[] = {
      {"01/02/2024", F::monthDayYear, QDate(2024, 1, 2)},
      {"2024-01-15", F::monthDayYear, QDate(2024, 1, 15)},
      {"2024-01-15", F::dayMonthYear, QDate(2024, 1, 15)},
      {"13/01/2024", F::monthDayYear, std::nullopt},
      {"1/15'04", F::monthDayYear, QDate(2004, 1, 15)},
      {"2/30/2024", F::monthDayYear, std::nullopt},
      {"15.01.24", F::dayMonthYear, QDate(2024, 1, 15)},
      {"01/02/30", F::dayMonthYear, QDate(1930, 2, 1)},
      {"31-12-2029 10:30", F::dayMonthYear, QDate(2029, 12, 31)},
      {"24/1/15", F::yearMonthDay, QDate(2024, 1, 15)},
      {" 3 \t 4  2025 ", F::monthDayYear, QDate(2025, 3, 4)},
      {"1//2///2024", F::monthDayYear, QDate(2024, 1, 2)},
      {"01/02/0", F::monthDayYear, QDate(2000, 1, 2)},
      {"01/02/99", F::monthDayYear, QDate(1999, 1, 2)},
      {"01/02/100", F::monthDayYear, QDate(100, 1, 2)},
      {"+1/2/2024", F::monthDayYear, QDate(2024, 1, 2)},
      {"1/2/20x4", F::monthDayYear, std::nullopt},
      {"1/2/99999999999999999999", F::monthDayYear, std::nullopt},
      {"0/2/2024", F::monthDayYear, std::nullopt},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseStatementDate(QString::fromUtf8(c.text), c.format), c.date);
  }
}

TEST(StatementDate, TwoPartsOrNoneAreNoDateUnderEveryOption) {
  for (const F format : {F::monthDayYear, F::dayMonthYear, F::yearMonthDay}) {
    EXPECT_EQ(parseStatementDate(u"15/01", format), std::nullopt);
    EXPECT_EQ(parseStatementDate(u"", format), std::nullopt);
    EXPECT_EQ(parseStatementDate(u" / - . ", format), std::nullopt);
  }
}

TEST(StrictCalendarDate, RefusesWhatWouldRollOver) {
  EXPECT_EQ(strictCalendarDate(2024, 2, 29), QDate(2024, 2, 29));
  EXPECT_EQ(strictCalendarDate(2023, 2, 29), std::nullopt);
  EXPECT_EQ(strictCalendarDate(2024, 13, 1), std::nullopt);
  EXPECT_EQ(strictCalendarDate(2024, 1, 0), std::nullopt);
  EXPECT_EQ(strictCalendarDate(0, 1, 1), std::nullopt);  // the calendar has no year 0
}

struct AmountCase {
  const char* text;
  QifDecimalSeparator separator;
  const char* amount;  // nullptr: no amount
};

TEST(StatementAmount, DropsTheGroupingMarkAndReadsAPlainNumeral) {
  using S = QifDecimalSeparator;
  const AmountCase cases[] = {
      {"-1,234.56", S::period, "-1234.56"},
      {"1 234.56", S::period, "1234.56"},
      {"(12.00)", S::period, nullptr},
      {"$12.00", S::period, nullptr},
      {"12.00-", S::period, nullptr},
      {"1.234,56", S::period, "1.23456"},
      {"1.234,56", S::comma, "1234.56"},
      {"-0,5", S::comma, "-0.5"},
      {"12,50", S::comma, "12.5"},
      {" +3e2 ", S::period, "300"},
      {"1.2.3", S::period, nullptr},
      {"", S::period, nullptr},
      {"   ", S::comma, nullptr},
      {".", S::period, nullptr},
      {"1\u00A0234.56", S::period, nullptr},  // only U+0020 is dropped
  };
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Decimal> amount = parseStatementAmount(QString::fromUtf8(c.text), c.separator);
    if (c.amount) {
      EXPECT_EQ(amount, Decimal::parse(std::string_view(c.amount)));
    } else {
      EXPECT_EQ(amount, std::nullopt);
    }
  }
}

TEST(StatementCells, AWarningQuotesAtMostTheFirstFortyCharacters) {
  EXPECT_EQ(quotedCell(u"13/45/2024"), QStringLiteral("\"13/45/2024\""));
  EXPECT_EQ(quotedCell(QString(52 * 1024 * 1024, u'x')), u'"' + QString(40, u'x') + QStringLiteral("\u2026\""));
  // A pair is not split.
  const QString pairs = QString(39, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  EXPECT_EQ(quotedCell(pairs), u'"' + QString(39, u'a') + QStringLiteral("\u2026\""));
}

TEST(StatementCells, SplitLinesAreCutToo) {
  TransactionInfo info;
  info.payee = QStringLiteral("Shop");
  info.splits = {SplitItemInfo{QString(201, u'c'), Decimal(1), QString(501, u'e'), {}}};
  QList<TransactionInfo> infos{TransactionInfo{}, info};
  EXPECT_EQ(cutToFormLimits(infos),
            QStringList({QStringLiteral("transaction 2 (\"") + QString(40, u'c') +
                         QStringLiteral("\u2026\"): cut the split category to 200 characters, the split memo to 500 "
                                        "characters")}));
  EXPECT_EQ(infos[1].splits[0].category.size(), 200);
  EXPECT_EQ(infos[1].splits[0].memo.size(), 500);
  EXPECT_EQ(infos[0], TransactionInfo{});
}

}  // namespace
}  // namespace pv
