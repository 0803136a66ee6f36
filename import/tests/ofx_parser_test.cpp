#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <string>

#include "core/decimal.h"
#include "import/legacy/windows_1252.h"
#include "import/statements/ofx_parser.h"
#include "import/tests/reader_test_values.h"

namespace pv {
namespace {

using testsupport::dec;

struct Parsed {
  OfxParseResult result;
  QStringList warnings;
};

Parsed parse(const QString& text) {
  Parsed parsed;
  parsed.result = parseOfx(text, [&](const QString& warning) { parsed.warnings.append(warning); });
  return parsed;
}

QString failureOf(const QString& text) {
  try {
    (void)parseOfx(text);
  } catch (const OfxFormatException& e) {
    return e.message();
  }
  return QStringLiteral("(no failure)");
}

QString crlf(QString text) { return text.replace(u'\n', QStringLiteral("\r\n")); }

const char* const kSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

// Two bank accounts and a card, as a bank's download writes them: unclosed
// elements, the aggregates closed, a few elements closed on their line.
const char* const kSgmlBody = R"(<OFX>
<SIGNONMSGSRSV1>
<SONRS>
<STATUS>
<CODE>0
<SEVERITY>INFO
</STATUS>
<DTSERVER>20240131120000[-5:EST]
<LANGUAGE>ENG
<FI>
<ORG>First Harbour Bank
<FID>1001
</FI>
</SONRS>
</SIGNONMSGSRSV1>
<BANKMSGSRSV1>
<STMTTRNRS>
<TRNUID>1
<STATUS>
<CODE>0
<SEVERITY>INFO
</STATUS>
<STMTRS>
<CURDEF>USD
<BANKACCTFROM>
<BANKID>021000021
<ACCTID>111</ACCTID>
<ACCTTYPE>CHECKING
</BANKACCTFROM>
<BANKTRANLIST>
<DTSTART>20240101
<DTEND>20240131
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240115120000.000[-5:EST]
<TRNAMT>-12.34</TRNAMT>
<FITID>F111-1
<NAME>AT&amp;amp;T
<MEMO>  Phone   bill
<REFNUM>4411
</STMTTRN>
<STMTTRN>
<TRNTYPE>XFER
<DTPOSTED>
<DTAVAIL>20240110
<TRNAMT>250.00
<FITID>F111-2
<CHECKNUM>1042
<PAYEE>
<NAME>Transfer to savings
<CITY>Springfield
</PAYEE>
<BANKACCTTO>
<BANKID>021000021
<ACCTID>222
<ACCTTYPE>SAVINGS
</BANKACCTTO>
</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL>
<BALAMT>1234.56
<DTASOF>20240131
</LEDGERBAL>
</STMTRS>
</STMTTRNRS>
<STMTTRNRS>
<TRNUID>2
<STMTRS>
<CURDEF>USD
<BANKACCTFROM>
<BANKID>021000021
<ACCTID>222
<ACCTTYPE>SAVINGS
</BANKACCTFROM>
<BANKTRANLIST>
<STMTTRN>
<TRNTYPE>INT
<DTPOSTED>20240230
<TRNAMT>+0.87
<FITID>F222-1
<NAME>Interest &lt;paid&gt;
</STMTTRN>
</BANKTRANLIST>
</STMTRS>
</STMTTRNRS>
</BANKMSGSRSV1>
<CREDITCARDMSGSRSV1>
<CCSTMTTRNRS>
<TRNUID>3
<CCSTMTRS>
<CURDEF>USD
<CCACCTFROM>
<ACCTID>4111000011112222
</CCACCTFROM>
<BANKTRANLIST>
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240120
<TRNAMT>-45.10
<FITID>CC-1
<CHKNUM>77
<NAME>Corner Grocer
<MEMO>
</STMTTRN>
</BANKTRANLIST>
</CCSTMTRS>
</CCSTMTTRNRS>
</CREDITCARDMSGSRSV1>
</OFX>
)";

TransactionInfo info(QDate date, const char* payee, const char* amount, const char* fitId,
                     const char* checkNumber = "", const char* memo = "") {
  TransactionInfo t;
  t.date = date;
  t.payee = QString::fromUtf8(payee);
  t.amount = dec(amount);
  t.fitId = QString::fromUtf8(fitId);
  t.checkNumber = QString::fromUtf8(checkNumber);
  t.memo = QString::fromUtf8(memo);
  return t;
}

QList<OfxStatement> expectedBankStatements() {
  OfxStatement checking{QStringLiteral("111"), QStringLiteral("CHECKING"), false, {}};
  checking.transactions = {
      info(QDate(2024, 1, 15), "AT&T", "-12.34", "F111-1", "", "Phone bill 4411"),
      info(QDate(2024, 1, 10), "Transfer to savings", "250", "F111-2", "1042"),
  };
  OfxStatement savings{QStringLiteral("222"), QStringLiteral("SAVINGS"), false, {}};
  savings.transactions = {info(QDate(2024, 3, 1), "Interest <paid>", "0.87", "F222-1")};
  OfxStatement card{QStringLiteral("4111000011112222"), {}, true, {}};
  card.transactions = {info(QDate(2024, 1, 20), "Corner Grocer", "-45.1", "CC-1", "77")};
  return {checking, savings, card};
}

// The body with every aggregate's elements closed as XML would close them.
QString closedBody() {
  QString out;
  for (const QString& line : QString::fromUtf8(kSgmlBody).split(u'\n')) {
    out += line;
    if (line.startsWith(u'<') && !line.startsWith(u"</") && !line.contains(u"</") && !line.endsWith(u'>')) {
      const QString tag = line.mid(1, line.indexOf(u'>') - 1);
      out += QStringLiteral("</") + tag + u'>';
    }
    out += u'\n';
  }
  return out;
}

TEST(OfxSgml, ReadsEveryAccountInFileOrderHoweverTheBodyIsLaidOut) {
  const QString header = QString::fromUtf8(kSgmlHeader);
  const QString body = QString::fromUtf8(kSgmlBody);
  QString oneLine = body;
  oneLine.remove(u'\n');
  QString crOnly = body;
  crOnly.replace(u'\n', u'\r');
  const struct {
    const char* layout;
    QString text;
  } files[] = {
      {"CR LF lines", crlf(header + body)},
      {"LF lines", header + body},
      {"one line", header + oneLine},
      {"bare carriage returns", QString(header).replace(u'\n', u'\r') + crOnly},
      {"every element closed", crlf(header + closedBody())},
      {"tags in lower case", header + body.toLower().replace(QStringLiteral("at&amp;amp;t"), QStringLiteral("AT&amp;amp;T"))},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.layout);
    const Parsed parsed = parse(file.text);
    QList<OfxStatement> expected = expectedBankStatements();
    if (QByteArray(file.layout) == "tags in lower case") {
      // Values are the file's own: only the tags are read in any case.
      expected[0].accountType = QStringLiteral("checking");
      expected[1].accountType = QStringLiteral("savings");
      for (OfxStatement& s : expected) {
        for (TransactionInfo& t : s.transactions) {
          if (t.payee != u"AT&T") t.payee = t.payee.toLower();
          t.memo = t.memo.toLower();
          t.fitId = t.fitId.toLower();
        }
      }
    }
    EXPECT_EQ(parsed.result.statements, expected);
    EXPECT_TRUE(parsed.warnings.isEmpty()) << parsed.warnings.join(u'\n').toStdString();
  }
}

TEST(OfxSgml, AllTransactionsRunStatementAfterStatement) {
  const OfxParseResult result = parseOfx(QString::fromUtf8(kSgmlHeader) + QString::fromUtf8(kSgmlBody));
  QStringList fitIds;
  for (const TransactionInfo& t : result.allTransactions()) fitIds.append(t.fitId);
  EXPECT_EQ(fitIds, QStringList({"F111-1", "F111-2", "F222-1", "CC-1"}));
}

TEST(OfxSgml, QfxVendorTagsAreIgnored) {
  const QString qfx = crlf(QString::fromUtf8(kSgmlHeader) + QStringLiteral(
      "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
      "<DTSERVER>20240201<LANGUAGE>ENG<INTU.BID>3000<INTU.USERID>jdoe\n"
      "</SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><TRNUID>0<STMTRS><CURDEF>USD\n"
      "<BANKACCTFROM><BANKID>123<ACCTID>9876<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
      "<BANKTRANLIST><STMTTRN><TRNTYPE>POS<DTPOSTED>20240105<TRNAMT>-3.50<FITID>Q1\n"
      "<NAME>Coffee<INTU.XID>778</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n"));
  const Parsed parsed = parse(qfx);
  ASSERT_EQ(parsed.result.statements.size(), 1);
  EXPECT_EQ(parsed.result.statements[0].accountId, u"9876");
  EXPECT_EQ(parsed.result.statements[0].transactions,
            QList<TransactionInfo>({info(QDate(2024, 1, 5), "Coffee", "-3.5", "Q1")}));
  EXPECT_TRUE(parsed.warnings.isEmpty());
}

TEST(OfxSgml, Windows1252BytesReachTheTransactionsThroughTheDecoder) {
  QByteArray bytes = QByteArray(kSgmlHeader) +
                     "<OFX>\r\n<STMTRS>\r\n<STMTTRN>\r\n<DTPOSTED>20240301\r\n<TRNAMT>-4.20\r\n"
                     "<NAME>Caf\xE9 Lumi\xE8re\r\n<MEMO>Fee \x80 2\r\n</STMTTRN>\r\n</STMTRS>\r\n</OFX>\r\n";
  const OfxParseResult result = parseOfx(decodeLegacyText(bytes));
  ASSERT_EQ(result.allTransactions().size(), 1);
  EXPECT_EQ(result.allTransactions()[0].payee, QStringLiteral(u"Caf\u00E9 Lumi\u00E8re"));
  EXPECT_EQ(result.allTransactions()[0].memo, QStringLiteral(u"Fee \u20AC 2"));
}

// A minimal SGML file around the given transactions of one statement.
QString sgmlWith(const QString& transactions) {
  return QString::fromUtf8(kSgmlHeader) + QStringLiteral("<OFX>\n<STMTRS>\n<BANKACCTFROM>\n<ACCTID>555\n"
                                                         "</BANKACCTFROM>\n<BANKTRANLIST>\n") +
         transactions + QStringLiteral("</BANKTRANLIST>\n</STMTRS>\n</OFX>\n");
}

TEST(OfxSgml, EveryDroppedTransactionIsOneWarningNamingItsPlaceAndElement) {
  const Parsed parsed = parse(sgmlWith(QStringLiteral(
      "<STMTTRN>\n<DTPOSTED>20240101\n<TRNAMT>1.00\n<FITID>kept\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>2024011\n<TRNAMT>1.00\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>20240101\n<TRNAMT>12.50.1\n</STMTTRN>\n"
      "<STMTTRN>\n<TRNAMT>1.00\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>20240101\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>\n<DTAVAIL>2024AB01\n<TRNAMT>1\n</STMTTRN>\n")));
  ASSERT_EQ(parsed.result.statements.size(), 1);
  ASSERT_EQ(parsed.result.statements[0].transactions.size(), 1);
  EXPECT_EQ(parsed.result.statements[0].transactions[0].fitId, u"kept");
  EXPECT_EQ(parsed.warnings, QStringList({
                                 "Statement 1 (account 555), transaction 2: the date (DTPOSTED) is not a date",
                                 "Statement 1 (account 555), transaction 3: the amount (TRNAMT) is not a plain number",
                                 "Statement 1 (account 555), transaction 4: no date (DTPOSTED or DTAVAIL)",
                                 "Statement 1 (account 555), transaction 5: no amount (TRNAMT)",
                                 "Statement 1 (account 555), transaction 6: the date (DTAVAIL) is not a date",
                             }));
}

TEST(OfxSgml, AmountsTakeADecimalCommaAndGroupedThousands) {
  const struct {
    const char* text;
    const char* amount;
  } cases[] = {{"-12,34", "-12.34"},   {"-1 234,56", "-1234.56"}, {"1.234,56", "1234.56"},
               {"1,234.56", "1234.56"}, {"+0,87", "0.87"},         {"-7", "-7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed parsed = parse(sgmlWith(QStringLiteral("<STMTTRN>\n<DTPOSTED>20240101\n<TRNAMT>") +
                                         QString::fromUtf8(c.text) + QStringLiteral("\n</STMTTRN>\n")));
    ASSERT_EQ(parsed.result.allTransactions().size(), 1);
    EXPECT_EQ(parsed.result.allTransactions()[0].amount, dec(c.amount));
    EXPECT_TRUE(parsed.warnings.isEmpty());
  }
}

// Without the header lines, or under an XML declaration, a body whose
// elements are left open is still SGML.
TEST(OfxSgml, ABodyWithoutItsHeaderIsReadByItsElements) {
  const QString body = QString::fromUtf8(kSgmlBody);
  const QString xmlDeclared = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n");
  for (const QString& text : {body, xmlDeclared + body, QStringLiteral("\n\n") + body}) {
    const Parsed parsed = parse(text);
    EXPECT_EQ(parsed.result.statements, expectedBankStatements());
    EXPECT_TRUE(parsed.warnings.isEmpty()) << parsed.warnings.join(u'\n').toStdString();
  }
}

// An investment statement is not imported: no statement (and so no account)
// comes of it, and one warning counts its transactions.
TEST(OfxSgml, AnInvestmentStatementIsCountedNotRead) {
  const QString investment = QStringLiteral(
      "<INVSTMTMSGSRSV1>\n<INVSTMTTRNRS>\n<INVSTMTRS>\n<INVACCTFROM>\n<BROKERID>b.example\n<ACCTID>999\n"
      "</INVACCTFROM>\n<INVTRANLIST>\n<BUYSTOCK>\n<INVBUY>\n<INVTRAN>\n<FITID>i1\n</INVTRAN>\n<TOTAL>-100\n"
      "</INVBUY>\n</BUYSTOCK>\n<INCOME>\n<INVTRAN>\n<FITID>i2\n</INVTRAN>\n<TOTAL>4\n</INCOME>\n"
      "<INVBANKTRAN>\n<STMTTRN>\n<DTPOSTED>20240101\n<TRNAMT>50\n<FITID>i3\n</STMTTRN>\n</INVBANKTRAN>\n"
      "</INVTRANLIST>\n</INVSTMTRS>\n</INVSTMTTRNRS>\n</INVSTMTMSGSRSV1>\n");
  const QString warning = QStringLiteral(
      "An investment statement (account 999): 3 investment transactions were not imported (only bank and credit "
      "card statements are)");

  const Parsed alone = parse(QString::fromUtf8(kSgmlHeader) + QStringLiteral("<OFX>\n") + investment +
                             QStringLiteral("</OFX>\n"));
  EXPECT_EQ(alone.result.statements, QList<OfxStatement>({OfxStatement{}}));
  EXPECT_EQ(alone.warnings, QStringList({warning}));

  QString beside = QString::fromUtf8(kSgmlHeader) + QString::fromUtf8(kSgmlBody);
  beside.insert(beside.indexOf(u"</OFX>"), investment);
  const Parsed both = parse(beside);
  EXPECT_EQ(both.result.statements, expectedBankStatements());
  EXPECT_EQ(both.warnings, QStringList({warning}));
}

TEST(OfxSgml, AFileCutInsideItsTransactionListKeepsWhatCameBeforeAndSaysSo) {
  const QString whole = QString::fromUtf8(kSgmlHeader) + QString::fromUtf8(kSgmlBody);
  const QString cut = whole.left(whole.indexOf(u"<STMTTRN>\n<TRNTYPE>XFER"));
  const Parsed parsed = parse(cut);
  ASSERT_EQ(parsed.result.allTransactions().size(), 1);
  EXPECT_EQ(parsed.result.allTransactions()[0].fitId, u"F111-1");
  EXPECT_EQ(parsed.warnings, QStringList({"the file ends before its statement closes: it was cut short, and any "
                                          "transactions after the cut are missing"}));
  // A whole file that leaves a list's closing out is not cut.
  QString unclosedList = whole;
  unclosedList.remove(unclosedList.indexOf(u"</BANKTRANLIST>"), 15);
  EXPECT_TRUE(parse(unclosedList).warnings.isEmpty());
}

TEST(OfxSgml, AStatementWithoutAnAccountIsNamedByItsNumber) {
  const Parsed parsed = parse(QString::fromUtf8(kSgmlHeader) + QStringLiteral(
      "<OFX><STMTRS><STMTTRN><DTPOSTED>20240101<TRNAMT>1</STMTTRN></STMTRS>"
      "<CCSTMTRS><STMTTRN><DTPOSTED>x<TRNAMT>1</STMTTRN></CCSTMTRS></OFX>"));
  ASSERT_EQ(parsed.result.statements.size(), 2);
  EXPECT_TRUE(parsed.result.statements[1].isCreditCard);
  EXPECT_EQ(parsed.warnings, QStringList({"Statement 2, transaction 1: the date (DTPOSTED) is not a date"}));
}

TEST(OfxSgml, ATransactionLeftOpenEndsWithTheNextOneOrItsList) {
  const Parsed parsed = parse(sgmlWith(QStringLiteral("<STMTTRN>\n<DTPOSTED>20240101\n<TRNAMT>1\n<FITID>a\n"
                                                      "<STMTTRN>\n<DTPOSTED>20240102\n<TRNAMT>2\n<FITID>b\n")));
  QStringList fitIds;
  for (const TransactionInfo& t : parsed.result.allTransactions()) fitIds.append(t.fitId);
  EXPECT_EQ(fitIds, QStringList({"a", "b"}));
}

TEST(OfxSgml, AnEmptyBodyStillGivesOneStatement) {
  const Parsed parsed = parse(QStringLiteral("OFXHEADER:100\n<OFX>\n</OFX>\n"));
  EXPECT_EQ(parsed.result.statements, QList<OfxStatement>({OfxStatement{}}));
}

const char* const kXmlFile = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>
<!-- Downloaded from online banking -->
<OFX>
  <CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>9</TRNUID><CCSTMTRS>
    <CURDEF>EUR</CURDEF>
    <CCACCTFROM><ACCTID> 5500 </ACCTID></CCACCTFROM>
    <BANKTRANLIST>
      <STMTTRN><DTPOSTED>20240302</DTPOSTED><TRNAMT>-9.99</TRNAMT><FITID>C9</FITID>
        <NAME>Caf&#233; &amp; Bar</NAME></STMTTRN>
    </BANKTRANLIST>
  </CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>
  <BANKMSGSRSV1><STMTTRNRS><TRNUID>8</TRNUID><STMTRS>
    <CURDEF>EUR</CURDEF>
    <BANKACCTFROM><BANKID>1</BANKID><ACCTID>333</ACCTID><ACCTTYPE>SAVINGS</ACCTTYPE></BANKACCTFROM>
    <BANKTRANLIST>
      <!-- a comment between transactions -->
      <STMTTRN>
        <TRNTYPE>CREDIT</TRNTYPE>
        <DTPOSTED>20240301120000.000[+1:CET]</DTPOSTED>
        <TRNAMT>100.00</TRNAMT>
        <FITID>X1</FITID>
        <CHECKNUM></CHECKNUM><CHKNUM>12</CHKNUM>
        <NAME>AT&amp;amp;T</NAME>
        <MEMO><![CDATA[Salary]]>  for   <!-- inline -->March</MEMO>
        <REFNUM>R-7</REFNUM>
        <BANKACCTTO><ACCTID>999</ACCTID></BANKACCTTO>
      </STMTTRN>
      <STMTTRN><DTPOSTED>20240303</DTPOSTED><TRNAMT>1e2</TRNAMT><FITID>X2</FITID><NAME>&lt;Refund&gt;</NAME></STMTTRN>
      <STMTTRN><DTPOSTED>20240304</DTPOSTED><TRNAMT>1,00</TRNAMT></STMTTRN>
      <stmttrn><DTPOSTED>20240305</DTPOSTED><TRNAMT>5</TRNAMT></stmttrn>
    </BANKTRANLIST>
  </STMTRS></STMTTRNRS></BANKMSGSRSV1>
</OFX>
)";

TEST(OfxXml, BankStatementsComeFirstAndElementsMatchExactly) {
  const Parsed parsed = parse(QString::fromUtf8(kXmlFile));
  OfxStatement savings{QStringLiteral("333"), QStringLiteral("SAVINGS"), false, {}};
  savings.transactions = {
      info(QDate(2024, 3, 1), "AT&T", "100", "X1", "12", "Salary for March R-7"),
      info(QDate(2024, 3, 3), "<Refund>", "100", "X2"),
      info(QDate(2024, 3, 4), "", "1", ""),
  };
  OfxStatement card{QStringLiteral("5500"), {}, true, {}};
  card.transactions = {info(QDate(2024, 3, 2), "Caf\u00E9 & Bar", "-9.99", "C9")};
  EXPECT_EQ(parsed.result.statements, QList<OfxStatement>({savings, card}));
  EXPECT_TRUE(parsed.warnings.isEmpty()) << parsed.warnings.join(u'\n').toStdString();
}

TEST(OfxXml, AnInvestmentStatementIsCountedNotRead) {
  QString xml = QString::fromUtf8(kXmlFile);
  xml.insert(xml.lastIndexOf(u"</OFX>"), QStringLiteral(
      "<INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><INVACCTFROM><ACCTID>999</ACCTID></INVACCTFROM><INVTRANLIST>"
      "<BUYSTOCK><INVBUY><TOTAL>-100</TOTAL></INVBUY></BUYSTOCK><INCOME><TOTAL>4</TOTAL></INCOME>"
      "<INVBANKTRAN><STMTTRN><DTPOSTED>20240101</DTPOSTED><TRNAMT>50</TRNAMT></STMTTRN></INVBANKTRAN>"
      "</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>"));
  const Parsed plain = parse(QString::fromUtf8(kXmlFile));
  const Parsed withInvestments = parse(xml);
  EXPECT_EQ(withInvestments.result.statements, plain.result.statements);
  EXPECT_EQ(withInvestments.warnings,
            plain.warnings + QStringList({"An investment statement (account 999): 3 investment transactions were not "
                                          "imported (only bank and credit card statements are)"}));
}

TEST(OfxXml, WithoutStatementElementsEveryTransactionFormsOneStatement) {
  const Parsed parsed = parse(QStringLiteral(
      "<OFX><A><STMTTRN><DTAVAIL>20240110</DTAVAIL><DTPOSTED/><TRNAMT>-1</TRNAMT></STMTTRN></A>"
      "<B><C><STMTTRN><DTPOSTED>20240111</DTPOSTED><TRNAMT>2</TRNAMT><MEMO> </MEMO><REFNUM>4411</REFNUM>"
      "</STMTTRN></C></B></OFX>"));
  OfxStatement all;
  all.transactions = {info(QDate(2024, 1, 10), "", "-1", ""), info(QDate(2024, 1, 11), "", "2", "", "", "4411")};
  EXPECT_EQ(parsed.result.statements, QList<OfxStatement>({all}));
}

TEST(OfxXml, OnlyDirectChildrenOfATransactionAreRead) {
  const Parsed parsed = parse(QStringLiteral(
      "<OFX><STMTRS><STMTTRN><PAYEE><NAME>Nested</NAME></PAYEE><X><DTPOSTED>20240101</DTPOSTED></X>"
      "<DTPOSTED>20240102</DTPOSTED><TRNAMT>3</TRNAMT></STMTTRN></STMTRS></OFX>"));
  EXPECT_EQ(parsed.result.allTransactions(), QList<TransactionInfo>({info(QDate(2024, 1, 2), "", "3", "")}));
}

TEST(OfxXml, NamesAreQualifiedAndNamespacesAreNotResolved) {
  const Parsed parsed = parse(QStringLiteral(
      "<OFX><o:STMTRS><BANKACCTFROM><ACCTID>1</ACCTID></BANKACCTFROM>"
      "<STMTTRN><DTPOSTED>20240101</DTPOSTED><TRNAMT>3</TRNAMT><o:NAME>N</o:NAME></STMTTRN></o:STMTRS></OFX>"));
  OfxStatement all;
  all.transactions = {info(QDate(2024, 1, 1), "", "3", "")};
  EXPECT_EQ(parsed.result.statements, QList<OfxStatement>({all}));
}

TEST(OfxFormat, FilesThatCannotBeReadAtAllThrowTheirMessage) {
  EXPECT_EQ(failureOf(QStringLiteral("Date,Amount\n2024-01-01,1\n")), u"No <OFX> or <OFC> marker found in file");
  EXPECT_EQ(failureOf(QString()), u"No <OFX> or <OFC> marker found in file");
  EXPECT_EQ(failureOf(QStringLiteral("<OFC")), u"No <OFX> or <OFC> marker found in file");

  // No header and closed elements: XML, which here does not parse. The
  // place is the file's own line and column.
  const QString unclosed = failureOf(QStringLiteral("\n\n  <OFX>\n<STMTRS>\n<STMTTRN>\n<TRNAMT>1</TRNAMT>\n</OFX>\n"));
  EXPECT_TRUE(unclosed.startsWith(u"XML parse failed: ")) << unclosed.toStdString();
  EXPECT_TRUE(unclosed.endsWith(u"(line 7, column 7)")) << unclosed.toStdString();

  const QString sameLine = failureOf(QStringLiteral("<?xml version=\"1.0\"?><OFX><A></B></OFX>"));
  EXPECT_TRUE(sameLine.endsWith(u"(line 1, column 34)")) << sameLine.toStdString();

  // An entity declared ahead of the root is dropped with the header, so no
  // external entity is ever read.
  for (const char* text : {"<OFX><NAME>&nbsp;</NAME></OFX>", "<OFX></OFX><OFX></OFX>", "<OFX>", "<OFX><A b=1/></OFX>",
                           "<!DOCTYPE OFX [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><OFX><NAME>&x;</NAME></OFX>"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(failureOf(QString::fromUtf8(text)).startsWith(u"XML parse failed: "));
  }
}

TEST(OfxFormat, TheRootMarkerDecidesWhereTheBodyStarts) {
  // <OFX> is looked for before <OFC>, wherever each stands.
  const Parsed ofc = parse(QStringLiteral("<OFC><STMTTRN><DTPOSTED>20240101</DTPOSTED><TRNAMT>1</TRNAMT></STMTTRN></OFC>"));
  EXPECT_EQ(ofc.result.allTransactions().size(), 1);
  const Parsed rootWithBreak = parse(QStringLiteral("junk\n<OFX\n><STMTTRN><DTPOSTED>20240101</DTPOSTED>"
                                                    "<TRNAMT>1</TRNAMT></STMTTRN></OFX>"));
  EXPECT_EQ(rootWithBreak.result.allTransactions().size(), 1);
  // The header form is read only from the first 1024 characters.
  const QString lateHeader = QString(1100, u' ') + QStringLiteral("OFXHEADER:100\n<OFX>\n<STMTTRN>\n</OFX>");
  EXPECT_TRUE(failureOf(lateHeader).startsWith(u"XML parse failed: "));
}

}  // namespace
}  // namespace pv
