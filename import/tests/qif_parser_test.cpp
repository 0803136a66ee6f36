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
#include "import/statements/qif_parser.h"
#include "import/tests/reader_test_values.h"

namespace pv {
namespace {

using testsupport::dec;
using testsupport::drain;

constexpr QifOptions kUs{QifDateFormat::monthDayYear, QifDecimalSeparator::period};
constexpr QifOptions kEuropean{QifDateFormat::dayMonthYear, QifDecimalSeparator::comma};

struct Read {
  QList<TransactionInfo> transactions;
  QStringList warnings;  // as the import shows them, after "record N: "
};

Read read(const QString& text, QifOptions options = kUs) {
  Read r;
  r.transactions = parseQif(text, [&](int record, const QString& warning) {
    r.warnings.append(QStringLiteral("record ") + QString::number(record) + QStringLiteral(": ") + warning);
  }, options);
  return r;
}

TEST(QifParse, ARecordGivesEveryField) {
  const Read r = read(QStringLiteral("!Type:Bank\nD01/15/2024\nT-45.00\nU-45.00\nCX\nN1042\nPGrocer\n"
                                     "MWeekly shop\nAMain Street 1\nLFood:Groceries/Home\n^\n"));
  ASSERT_EQ(r.transactions.size(), 1);
  const TransactionInfo& t = r.transactions[0];
  EXPECT_EQ(t.date, QDate(2024, 1, 15));
  EXPECT_EQ(t.amount, dec("-45.00"));
  EXPECT_EQ(t.payee, u"Grocer");
  EXPECT_EQ(t.category, u"Food:Groceries/Home");
  EXPECT_EQ(t.checkNumber, u"1042");
  EXPECT_EQ(t.memo, u"Weekly shop");
  EXPECT_EQ(t.status, u"X");
  EXPECT_FALSE(t.isTransfer);
  EXPECT_TRUE(t.transferAccount.isEmpty());
  EXPECT_TRUE(t.fitId.isEmpty());
  EXPECT_TRUE(t.splits.isEmpty());
  EXPECT_TRUE(r.warnings.isEmpty());
}

// One record per case, read under the options the case names.
TEST(QifParse, DatesAndAmountsUnderEachOptionPair) {
  const struct {
    const char* text;
    QifOptions options;
    const char* date;    // ISO; null when nothing is produced
    const char* amount;
    const char* warning;  // null when none
  } cases[] = {
      {"D01/15/2024\nT-45.00", kUs, "2024-01-15", "-45", nullptr},
      {"D15/01/2024\nT-45,00", kEuropean, "2024-01-15", "-45", nullptr},
      {"D1/15'04\nT1,234.56", kUs, "2004-01-15", "1234.56", nullptr},
      {"D15.01.24\nT1.234,56", kEuropean, "2024-01-15", "1234.56", nullptr},
      {"D2024-01-15\nT12,50", kEuropean, "2024-01-15", "12.5", nullptr},
      {"D2024-01-15\nT12.50", kUs, "2024-01-15", "12.5", nullptr},
      {"D01/02/30\nT+3", kEuropean, "1930-02-01", "3", nullptr},
      {"D13/45/2024\nT-1.00", kUs, nullptr, nullptr, "record 1: unparseable date \"13/45/2024\""},
      {"D01/15/2024\nT1,00", kEuropean, nullptr, nullptr, "record 1: unparseable date \"01/15/2024\""},
      {"D2/30/2024\nT1", kUs, nullptr, nullptr, "record 1: unparseable date \"2/30/2024\""},
      {"D15/01\nT1", kEuropean, nullptr, nullptr, "record 1: unparseable date \"15/01\""},
      {"D01/15/2024\nT12..5", kUs, nullptr, nullptr, "record 1: unparseable amount \"12..5\""},
      {"D15/01/2024\nT12,,5", kEuropean, nullptr, nullptr, "record 1: unparseable amount \"12,,5\""},
      {"D01/15/2024\nT(12.00)", kUs, nullptr, nullptr, "record 1: unparseable amount \"(12.00)\""},
      // Both unreadable: the date is told.
      {"Dsoon\nTlots", kEuropean, nullptr, nullptr, "record 1: unparseable date \"soon\""},
      // No amount, or no date: nothing, and nothing told.
      {"D01/15/2024\nPGrocer", kUs, nullptr, nullptr, nullptr},
      {"T-5,00\nPGrocer", kEuropean, nullptr, nullptr, nullptr},
      {"D\nT5", kUs, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = read(QString::fromUtf8(c.text) + QStringLiteral("\n^\n"), c.options);
    if (c.date) {
      ASSERT_EQ(r.transactions.size(), 1);
      EXPECT_EQ(r.transactions[0].date, QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate));
      EXPECT_EQ(r.transactions[0].amount, dec(c.amount));
    } else {
      EXPECT_TRUE(r.transactions.isEmpty());
    }
    EXPECT_EQ(r.warnings, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList{});
  }
}

TEST(QifParse, CrlfLinesBlankLinesAndALastRecordWithoutItsEnd) {
  const QString text = QStringLiteral(
      "!Type:Bank\r\n"
      "D01/15/2024\r\nT-45.00\r\nPGrocer\r\nLFood\r\n^\r\n"
      "   \r\n\t\r\n\r\n"
      "D01/16/2024\r\nT10.00\r\nP  Corner shop  \r\n");
  const Read r = read(text);
  ASSERT_EQ(r.transactions.size(), 2);
  EXPECT_EQ(r.transactions[0].payee, u"Grocer");
  EXPECT_EQ(r.transactions[0].category, u"Food");
  EXPECT_EQ(r.transactions[1].date, QDate(2024, 1, 16));
  EXPECT_EQ(r.transactions[1].amount, dec("10"));
  // The value keeps the blanks after the code; the line's end is trimmed.
  EXPECT_EQ(r.transactions[1].payee, u"  Corner shop");
  EXPECT_TRUE(r.warnings.isEmpty());
  // Line feeds alone read the same.
  QString lf = text;
  EXPECT_EQ(read(lf.remove(u'\r')).transactions, r.transactions);
}

TEST(QifParse, ALaterLineOfACodeWinsAndUnknownCodesPassUnseen) {
  const Read r = read(QStringLiteral("D01/01/2024\nD01/02/2024\nT1\nT2\nPFirst\nPSecond\nXjunk\nd01/03/2024\n"
                                     "!Option:AutoSwitch\n^"));
  ASSERT_EQ(r.transactions.size(), 1);
  EXPECT_EQ(r.transactions[0].date, QDate(2024, 1, 2));
  EXPECT_EQ(r.transactions[0].amount, dec("2"));
  EXPECT_EQ(r.transactions[0].payee, u"Second");
}

TEST(QifParse, ABracketedCategoryIsATransferOnlyWhenItIsWhollyBracketed) {
  const struct {
    const char* category;
    bool isTransfer;
    const char* account;
    const char* categoryText;
  } cases[] = {
      {"[Savings]", true, "Savings", ""},  {"[Savings]/Home", false, "", "[Savings]/Home"},
      {"[]", true, "", ""},                {"[", false, "", "["},
      {"Savings]", false, "", "Savings]"}, {"Auto:Fuel", false, "", "Auto:Fuel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    const Read r = read(QStringLiteral("D01/15/2024\nT-5\nL") + QString::fromUtf8(c.category) + QStringLiteral("\n^"));
    ASSERT_EQ(r.transactions.size(), 1);
    EXPECT_EQ(r.transactions[0].isTransfer, c.isTransfer);
    EXPECT_EQ(r.transactions[0].transferAccount, QString::fromUtf8(c.account));
    EXPECT_EQ(r.transactions[0].category, QString::fromUtf8(c.categoryText));
  }
}

TEST(QifParse, SplitLinesInOrderAndIncompleteOnesDropped) {
  const Read r = read(QStringLiteral(
      "D01/15/2024\nT-20.00\nLFood\n"
      "$-1.00\nEAmount without a category\n"
      "SFood\nEBread\n$-10.00\n"
      "SNo amount\nENever kept\n"
      "SHousehold\n$-5.00\n"
      "S[Checking]\n$-4.00\n"
      "SBad amount\n$4..0\n"
      "^\n"
      "D01/16/2024\nT1\n^\n"));
  ASSERT_EQ(r.transactions.size(), 2);
  const QList<SplitItemInfo> expected{
      {QStringLiteral("Food"), dec("-10"), QStringLiteral("Bread"), {}},
      {QStringLiteral("Household"), dec("-5"), {}, {}},
      {{}, dec("-4"), {}, QStringLiteral("Checking")},
  };
  EXPECT_EQ(r.transactions[0].splits, expected);
  // The next record starts without the last one's split lines.
  EXPECT_TRUE(r.transactions[1].splits.isEmpty());
  EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(QifParse, SplitAmountsReadWithTheCommaSeparator) {
  const Read r = read(QStringLiteral("D15/01/2024\nT-1.234,50\nSRent\n$-1.234,50\n^"), kEuropean);
  ASSERT_EQ(r.transactions.size(), 1);
  ASSERT_EQ(r.transactions[0].splits.size(), 1);
  EXPECT_EQ(r.transactions[0].splits[0].amount, dec("-1234.5"));
}

TEST(QifParse, TwoAccountSectionsInFileOrder) {
  const Read r = read(QStringLiteral(
      "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/01/2024\nT-1\nPFirst\n^\nD01/02/2024\nT-2\nPSecond\n^\n"
      "!Account\nNCard\nTCCard\n^\n!Type:CCard\nD01/03/2024\nT-3\nPThird\n^\n"));
  ASSERT_EQ(r.transactions.size(), 3);
  EXPECT_EQ(r.transactions[0].payee, u"First");
  EXPECT_EQ(r.transactions[1].payee, u"Second");
  EXPECT_EQ(r.transactions[2].payee, u"Third");
  EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(QifParse, WarningsNameTheirRecordsInFileOrder) {
  // Records are counted by their "^" lines, the account's and empty ones too.
  const Read r = read(QStringLiteral(
      "!Account\nNChecking\nTBank\n^\n!Type:Bank\n"
      "D13/45/2024\nT-1\n^\n"
      "D01/02/2024\nT-2\n^\n"
      "^\n"
      "D01/03/2024\nTtwelve\n"));
  ASSERT_EQ(r.transactions.size(), 1);
  EXPECT_EQ(r.transactions[0].amount, dec("-2"));
  EXPECT_EQ(r.warnings, (QStringList{QStringLiteral("record 2: unparseable date \"13/45/2024\""),
                                     QStringLiteral("record 5: unparseable amount \"twelve\"")}));
}

TEST(QifParse, TextThatIsNoQifGivesNothing) {
  for (const char* text : {"", "\n\n", "Date,Amount\n01/02/2024,5\n", "<OFX>\n<STMTTRN>\n", "^\n^\n"}) {
    SCOPED_TRACE(text);
    const Read r = read(QString::fromUtf8(text));
    EXPECT_TRUE(r.transactions.isEmpty());
    EXPECT_TRUE(r.warnings.isEmpty());
  }
  // An empty callback drops the warnings.
  EXPECT_TRUE(parseQif(u"D99/99/99\nT1\n^", {}, kUs).isEmpty());
}

TEST(QifParse, Windows1252BytesReachThePayeeThroughTheDecoder) {
  const QByteArray bytes("!Type:Bank\r\nD15/01/2024\r\nT-3,20\r\nPCaf\xE9 du Nord\r\nMcr\xE8me\r\n^\r\n");
  const Read r = read(decodeLegacyText(bytes), kEuropean);
  ASSERT_EQ(r.transactions.size(), 1);
  EXPECT_EQ(r.transactions[0].payee, QStringLiteral("Caf\u00E9 du Nord"));
  EXPECT_EQ(r.transactions[0].memo, QStringLiteral("cr\u00E8me"));
  EXPECT_EQ(r.transactions[0].amount, dec("-3.2"));
}

TEST(QifSamples, EveryCodeLineWithAValueInFileOrder) {
  EXPECT_EQ(drain(qifDateSamples(u"D1/2/2024\nD\n!Type:Bank\n")), QStringList{QStringLiteral("1/2/2024")});
  const QString text =
      QStringLiteral("!Type:Bank\r\n  D01/02/2024 \r\nT-1,50\r\nPDelta\r\n^\r\nD 13/02/2024\r\nT\r\nT7\r\n");
  EXPECT_EQ(drain(qifDateSamples(text)), (QStringList{QStringLiteral("01/02/2024"), QStringLiteral(" 13/02/2024")}));
  EXPECT_EQ(drain(qifAmountSamples(text)), (QStringList{QStringLiteral("-1,50"), QStringLiteral("7")}));
  EXPECT_EQ(detectDateFormat(qifDateSamples(text)), QifDateFormat::dayMonthYear);
  EXPECT_EQ(detectDecimalSeparator(qifAmountSamples(text)), QifDecimalSeparator::comma);
}

// Detection on a large file stops at the first deciding record, and the
// sequences read the text where it lies: a line changed after the detectors
// stopped still comes out as changed, so nothing past it was read or copied.
TEST(QifSamples, DetectionReadsOnlyTheFirstLinesOfALargeFile) {
  QString text = QStringLiteral("!Type:Bank\nD13/01/2024\nT-4,50\n^\n");
  const qsizetype second = text.size();
  text += QStringLiteral("D01/02/2024\nT1.00\n^\n").repeated(200000);
  const StatementSamples dates = qifDateSamples(text);
  const StatementSamples amounts = qifAmountSamples(text);
  EXPECT_EQ(detectDateFormat(dates), QifDateFormat::dayMonthYear);
  EXPECT_EQ(detectDecimalSeparator(amounts), QifDecimalSeparator::comma);

  text[second + 1] = u'3';   // D31/02/2024
  text[second + 13] = u'9';  // T9.00
  EXPECT_EQ(dates(), QStringLiteral("31/02/2024"));
  EXPECT_EQ(amounts(), QStringLiteral("9.00"));
}

}  // namespace
}  // namespace pv
