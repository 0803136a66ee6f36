#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

#include "core/decimal.h"
#include "import/legacy/windows_1252.h"
#include "import/statements/csv_column_map.h"
#include "import/statements/csv_parser.h"
#include "import/tests/reader_test_values.h"

namespace pv {
namespace {

using testsupport::dec;
using testsupport::drain;

constexpr QifOptions kUs{QifDateFormat::monthDayYear, QifDecimalSeparator::period};
constexpr QifOptions kEuropean{QifDateFormat::dayMonthYear, QifDecimalSeparator::comma};
constexpr CsvColumnMap kLegacy = CsvColumnMap::legacyLayout();
// Date, payee, one signed amount.
constexpr CsvColumnMap kSigned =
    CsvColumnMap{}.with(CsvColumn::date, 0).with(CsvColumn::payee, 1).with(CsvColumn::amount, 2);

struct Read {
  QList<TransactionInfo> transactions;
  QStringList warnings;
};

Read read(const QString& text, const CsvColumnMap& map, QifOptions options, QChar delimiter = u',') {
  Read r;
  r.transactions =
      parseCsv(text, delimiter, map, [&](const QString& warning) { r.warnings.append(warning); }, options);
  return r;
}

TEST(CsvColumnMap, TheLegacyLayoutAndOneFieldReplaced) {
  EXPECT_EQ(kLegacy, (CsvColumnMap{0, 1, 2, 3, 4, 5, 6, -1, 8}));
  EXPECT_FALSE(kLegacy.hasAmountColumn());
  const CsvColumn all[] = {CsvColumn::number, CsvColumn::date, CsvColumn::payee,
                           CsvColumn::category, CsvColumn::status, CsvColumn::withdrawal,
                           CsvColumn::deposit, CsvColumn::amount, CsvColumn::comment};
  for (const CsvColumn field : all) {
    SCOPED_TRACE(static_cast<int>(field));
    const CsvColumnMap changed = kLegacy.with(field, 19);
    for (const CsvColumn other : all) {
      EXPECT_EQ(changed.index(other), other == field ? 19 : kLegacy.index(other));
    }
  }
  EXPECT_EQ(kLegacy.index(CsvColumn::amount), -1);
  EXPECT_TRUE(kLegacy.with(CsvColumn::amount, 7).hasAmountColumn());
}

TEST(SplitCsvRow, QuotesOpenAndCloseAnywhereAndNeverReachTheCell) {
  const struct {
    const char* line;
    char16_t delimiter;
    QStringList cells;
  } cases[] = {
      {R"(a,"b,c",d)", u',', {"a", "b,c", "d"}},
      {R"("""y""")", u',', {R"("y")"}},
      {"a,,b", u',', {"a", "", "b"}},
      {"a,", u',', {"a", ""}},
      {"", u',', {""}},
      {R"(ab"c,d"e,f)", u',', {"abc,de", "f"}},
      {R"(a,"b,c)", u',', {"a", "b,c"}},          // never closed: the rest is one cell
      {R"(a,"",b)", u',', {"a", "", "b"}},
      {R"(x""y,z)", u',', {"xy", "z"}},           // doubled outside quotes: on and off again
      {" a , b ", u',', {" a ", " b "}},          // untrimmed
      {R"(1;"2;3";4,5)", u';', {"1", "2;3", "4,5"}},
      {"a\t\"b\tc\"\td", u'\t', {"a", "b\tc", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(splitCsvRow(QString::fromUtf8(c.line), QChar(c.delimiter)), c.cells);
  }
}

TEST(CsvParse, TheLegacyLayoutWithItsHeaderRow) {
  const Read r = read(QStringLiteral("Number,Date,Payee,Category,Status,Withdrawal,Deposit,Amount,Comment\n"
                                     "101,15/01/2024,Grocer,Food,,45.00,,,Weekly\n"
                                     "102, 16/01/2024 ,\"Smith, J\",\"Gifts, family\",R,,\"1,250.00\",,\"Birthday\"\n"),
                      kLegacy, {QifDateFormat::dayMonthYear, QifDecimalSeparator::period});
  EXPECT_EQ(r.warnings, QStringList{QStringLiteral("row 1: unparseable date \"Date\"")});
  ASSERT_EQ(r.transactions.size(), 2);
  const TransactionInfo& t = r.transactions[0];
  EXPECT_EQ(t.date, QDate(2024, 1, 15));
  EXPECT_EQ(t.amount, dec("-45"));
  EXPECT_EQ(t.checkNumber, u"101");
  EXPECT_EQ(t.payee, u"Grocer");
  EXPECT_EQ(t.category, u"Food");
  EXPECT_EQ(t.memo, u"Weekly");
  EXPECT_TRUE(t.status.isEmpty());
  EXPECT_FALSE(t.isTransfer);
  EXPECT_TRUE(t.fitId.isEmpty());
  EXPECT_TRUE(t.splits.isEmpty());
  const TransactionInfo& quoted = r.transactions[1];
  EXPECT_EQ(quoted.date, QDate(2024, 1, 16));
  EXPECT_EQ(quoted.payee, u"Smith, J");
  EXPECT_EQ(quoted.category, u"Gifts, family");
  EXPECT_EQ(quoted.status, u"R");
  EXPECT_EQ(quoted.amount, dec("1250"));
  EXPECT_EQ(quoted.memo, u"Birthday");
}

// One row per case, read under the map and options the case names.
TEST(CsvParse, AmountsAndDatesUnderEachOptionPair) {
  const CsvColumnMap depositOnly = kLegacy.with(CsvColumn::withdrawal, -1);
  const struct {
    const char* row;
    CsvColumnMap map;
    QifOptions options;
    const char* amount;   // null when the row is left out
    const char* warning;  // null when none
  } cases[] = {
      {"1,01/15/2024,P,C,,45.00,,,", kLegacy, kUs, "-45", nullptr},
      {"1,15/01/2024,P,C,,\"45,00\",,,", kLegacy, kEuropean, "-45", nullptr},
      {"1,01/15/2024,P,C,,,12.50,,", kLegacy, kUs, "12.5", nullptr},
      {"1,01/15/2024,P,C,,10.00,12.50,,", kLegacy, kUs, "2.5", nullptr},
      {"1,01/15/2024,P,C,,,,,", kLegacy, kUs, nullptr, "row 1: unparseable or missing amount"},
      {"1,15/01/2024,P,C,,,,,", kLegacy, kEuropean, nullptr, "row 1: unparseable or missing amount"},
      {"1,01/15/2024,P,C,,(5.00),$3.00,,", kLegacy, kUs, nullptr, "row 1: unparseable or missing amount"},
      // An unreadable cell beside a readable one counts as missing.
      {"1,01/15/2024,P,C,,n/a,3.00,,", kLegacy, kUs, "3", nullptr},
      {"1,01/15/2024,P,C,,99.00,,,", depositOnly, kUs, "0", nullptr},
      {"1,01/15/2024,P,C", kLegacy, kUs, nullptr, "row 1: unparseable or missing amount"},
      {"2024-01-15,P,\"1.234,56\"", kSigned, kEuropean, "1234.56", nullptr},
      {"2024-01-15,P,-1,234.56", kSigned, kUs, "-1", nullptr},  // the comma splits the cell
      {"2024-01-15,P,\"-1,234.56\"", kSigned, kUs, "-1234.56", nullptr},
      {"01/15/2024,P,(12.00)", kSigned, kUs, nullptr, "row 1: unparseable or missing amount"},
      {"15/01/2024,P,", kSigned, kEuropean, nullptr, "row 1: unparseable or missing amount"},
      {"13/01/2024,P,1", kSigned, kUs, nullptr, "row 1: unparseable date \"13/01/2024\""},
      {"01/15/2024,P,1", kSigned, kEuropean, nullptr, "row 1: unparseable date \"01/15/2024\""},
      {"15/01,P,1", kSigned, kEuropean, nullptr, "row 1: unparseable date \"15/01\""},
      // A bad date is told before a bad amount.
      {"soon,P,lots", kSigned, kUs, nullptr, "row 1: unparseable date \"soon\""},
      // No date cell: left out silently.
      {",P,1", kSigned, kUs, nullptr, nullptr},
      {"\"  \",P,1", kSigned, kEuropean, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const Read r = read(QString::fromUtf8(c.row), c.map, c.options);
    if (c.amount) {
      ASSERT_EQ(r.transactions.size(), 1);
      EXPECT_EQ(r.transactions[0].amount, dec(c.amount));
    } else {
      EXPECT_TRUE(r.transactions.isEmpty());
    }
    EXPECT_EQ(r.warnings, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList{});
  }
}

TEST(CsvParse, ABracketedCategoryStaysACategory) {
  const Read r = read(QStringLiteral("1,01/15/2024,P,[Savings],,5,,,"), kLegacy, kUs);
  ASSERT_EQ(r.transactions.size(), 1);
  EXPECT_FALSE(r.transactions[0].isTransfer);
  EXPECT_EQ(r.transactions[0].category, u"[Savings]");
  EXPECT_TRUE(r.transactions[0].transferAccount.isEmpty());
}

TEST(CsvParse, CrlfAndLinesOfBlanksDoNotCountAsRows) {
  const QString text = QStringLiteral(
      "Date;Payee;Amount\r\n"
      "\r\n   \r\n\t\r\n"
      "15/01/2024;Grocer;-45,00\r\n"
      "  \r\n"
      "16/01/2024;Baker;x\r\n"
      "17/01/2024;\"Semi; colon\";\"1.000,5\"\r\n");
  const Read r = read(text, kSigned, kEuropean, u';');
  EXPECT_EQ(r.warnings, (QStringList{QStringLiteral("row 1: unparseable date \"Date\""),
                                     QStringLiteral("row 3: unparseable or missing amount")}));
  ASSERT_EQ(r.transactions.size(), 2);
  EXPECT_EQ(r.transactions[0].payee, u"Grocer");
  EXPECT_EQ(r.transactions[0].amount, dec("-45"));
  EXPECT_EQ(r.transactions[1].payee, u"Semi; colon");
  EXPECT_EQ(r.transactions[1].amount, dec("1000.5"));
  QString lf = text;
  EXPECT_EQ(read(lf.remove(u'\r'), kSigned, kEuropean, u';').transactions, r.transactions);
}

TEST(CsvParse, TabDelimitedWithTheMapInAnyOrder) {
  const CsvColumnMap map = CsvColumnMap{}
                               .with(CsvColumn::comment, 0)
                               .with(CsvColumn::deposit, 1)
                               .with(CsvColumn::withdrawal, 2)
                               .with(CsvColumn::date, 3)
                               .with(CsvColumn::payee, 5);
  const Read r = read(QStringLiteral("memo\t\t12.00\t2024-03-01\tskip\tShop\n"), map, kUs, u'\t');
  ASSERT_EQ(r.transactions.size(), 1);
  EXPECT_EQ(r.transactions[0].date, QDate(2024, 3, 1));
  EXPECT_EQ(r.transactions[0].amount, dec("-12"));
  EXPECT_EQ(r.transactions[0].payee, u"Shop");
  EXPECT_EQ(r.transactions[0].memo, u"memo");
  EXPECT_TRUE(r.transactions[0].checkNumber.isEmpty());
}

// A quoted cell cannot span lines: its two halves are two rows, both told.
TEST(CsvParse, AQuotedCellOverALineBreakIsTwoWarnedRows) {
  const Read r = read(QStringLiteral("101,15/01/2024,Grocer,Food,,45.00,,,Weekly\n"
                                     "102,16/01/2024,\"Two\n"
                                     "lines, continued\",Food,,5.00,,,\n"
                                     "103,17/01/2024,Baker,Food,,2.00,,,\n"),
                      kLegacy, kEuropean);
  EXPECT_EQ(r.warnings, (QStringList{QStringLiteral("row 2: unparseable or missing amount"),
                                     QStringLiteral("row 3: unparseable date \"continued,Food,,5.00,,,\"")}));
  ASSERT_EQ(r.transactions.size(), 2);
  EXPECT_EQ(r.transactions[0].checkNumber, u"101");
  EXPECT_EQ(r.transactions[1].checkNumber, u"103");
}

TEST(CsvParse, Windows1252BytesReachThePayeeThroughTheDecoder) {
  const QByteArray bytes("Date;Payee;Amount\r\n15/01/2024;Caf\xE9 du Nord;-3,20\r\n");
  const Read r = read(decodeLegacyText(bytes), kSigned, kEuropean, u';');
  ASSERT_EQ(r.transactions.size(), 1);
  EXPECT_EQ(r.transactions[0].payee, QStringLiteral("Caf\u00E9 du Nord"));
  EXPECT_EQ(r.transactions[0].amount, dec("-3.2"));
}

TEST(CsvParse, NothingIsToldWithoutACallback) {
  EXPECT_TRUE(parseCsv(u"Date,Payee,Amount\nx,y,z\n", u',', kSigned, {}, kUs).isEmpty());
  EXPECT_TRUE(parseCsv(u"", u',', kSigned, {}, kUs).isEmpty());
}

TEST(CsvSamples, TheDateAndAmountCellsLineByLine) {
  const QString text = QStringLiteral(
      "Number,Date,Payee,Category,Status,Withdrawal,Deposit,Amount,Comment\r\n"
      "\r\n"
      "101, 15/01/2024 ,Grocer,Food,,\"45,00\",,,\r\n"
      "102,,Nobody,,,,,,\r\n"
      "103,16/01/2024,Employer,Pay,,,\"1.200,00\",,\r\n"
      "104,17/01/2024,Both,,,\"1,00\",\"2,00\",\r\n");
  EXPECT_EQ(drain(csvDateSamples(text, kLegacy, u',')),
            (QStringList{"Date", "15/01/2024", "16/01/2024", "17/01/2024"}));
  EXPECT_EQ(drain(csvAmountSamples(text, kLegacy, u',')),
            (QStringList{"Withdrawal", "Deposit", "45,00", "1.200,00", "1,00", "2,00"}));
  EXPECT_EQ(drain(csvAmountSamples(text, kLegacy.with(CsvColumn::amount, 7), u',')), QStringList{"Amount"});
  EXPECT_EQ(detectDateFormat(csvDateSamples(text, kLegacy, u',')), QifDateFormat::dayMonthYear);
  EXPECT_EQ(detectDecimalSeparator(csvAmountSamples(text, kLegacy, u',')), QifDecimalSeparator::comma);
}

// As with QIF: detection stops at the first deciding row, and a row changed
// after that still comes out as changed, so nothing past it was read.
TEST(CsvSamples, DetectionReadsOnlyTheFirstLinesOfALargeFile) {
  QString text = QStringLiteral("Date,Payee,Amount\n13/01/2024,Grocer,-4.50\n");
  const qsizetype second = text.size();
  text += QStringLiteral("01/02/2024,Baker,\"1,00\"\n").repeated(200000);
  const StatementSamples dates = csvDateSamples(text, kSigned, u',');
  const StatementSamples amounts = csvAmountSamples(text, kSigned, u',');
  EXPECT_EQ(detectDateFormat(dates), QifDateFormat::dayMonthYear);
  EXPECT_EQ(detectDecimalSeparator(amounts), QifDecimalSeparator::period);

  text[second] = u'3';       // 31/02/2024
  text[second + 18] = u'9';  // "9,00"
  EXPECT_EQ(dates(), QStringLiteral("31/02/2024"));
  EXPECT_EQ(amounts(), QStringLiteral("9,00"));
}

TEST(CsvHeader, TheFirstLineNamesTheColumnsWhenNoCellOfItReads) {
  EXPECT_EQ(csvHeaderCells(u"Date; Payee ;Amount\n25/03/2024;Shop;-1,50\n", u';'),
            (QStringList{QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")}));
  EXPECT_EQ(csvHeaderCells(u"\n\nBooked,,Who\n", u','),
            (QStringList{QStringLiteral("Booked"), QString(), QStringLiteral("Who")}));
  // A data row is no header: a date or an amount reads.
  EXPECT_TRUE(csvHeaderCells(u"25/03/2024;Shop;x\n", u';').isEmpty());
  EXPECT_TRUE(csvHeaderCells(u"Shop,-1.50\n", u',').isEmpty());
  EXPECT_TRUE(csvHeaderCells(u"", u',').isEmpty());
}

}  // namespace
}  // namespace pv
