#include "import/statements/bank_feed_import_service.h"

#include <gmock/gmock.h>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "database/database.h"
#include "database/schema/converters.h"
#include "database/tests/database_doubles.h"
#include "database/tests/qt_printing.h"
#include "database/tests/repair_test_support.h"
#include "import/statements/bank_feed_import_state.h"
#include "import/statements/ofx_parser.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QDate kMarch10(2026, 3, 10);

TransactionInfo info(QDate date, const char* amount, const QString& payee, const QString& category = {}) {
  TransactionInfo t;
  t.date = date;
  t.amount = Decimal::parse(std::string_view(amount)).value();
  t.payee = payee;
  t.category = category;
  return t;
}

TransactionInfo transfer(QDate date, const char* amount, const QString& account) {
  TransactionInfo t = info(date, amount, {});
  t.isTransfer = true;
  t.transferAccount = account;
  return t;
}

TransactionInfo withFitid(TransactionInfo t, const QString& fitid) {
  t.fitId = fitid;
  return t;
}

// Checking (1) and Savings (2) in one portfolio, and Broker (3), deleted.
class BankFeedImport : public ::testing::Test {
 protected:
  BankFeedImport() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
    exec(u"INSERT INTO accounts (id, name, uid, deleted_at) VALUES (1, 'Checking', 'a1', NULL), "
         "(2, 'Savings', 'a2', NULL), (3, 'Broker', 'a3', 5)"_s);
  }
  ~BankFeedImport() override { testing::expectSoundDocument(*db); }

  void exec(const QString& sql) { testing::execute(*db, sql); }
  QStringList rows(const QString& sql) { return testing::describedRows(*db, sql); }
  qint64 count(const QString& sql) { return testing::integerOf(*db, sql); }
  static qint64 day(QDate date) { return CalendarDayConverter::toSql(date); }
  // A stored Checking row.
  void store(qint64 id, QDate date, const char* amount, int type, int state, const QString& payee = {}) {
    QString payeeId = u"NULL"_s;
    if (!payee.isEmpty()) {
      exec(u"INSERT INTO payees (id, name, uid) VALUES (%1, '%2', 'y%1')"_s.arg(id + 100).arg(payee));
      payeeId = QString::number(id + 100);
    }
    exec(u"INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, uid) "
         "VALUES (%1, 1, %2, %3, %4, '%5', %6, 't%1')"_s.arg(id)
             .arg(day(date))
             .arg(type)
             .arg(state)
             .arg(QLatin1String(amount))
             .arg(payeeId));
  }
  // Type, state, amount, payee, category, number and comment of every row
  // past `afterId`.
  QStringList written(qint64 afterId = 0) {
    return rows(u"SELECT t.account_id, t.type, t.state, t.amount, p.name, c.name, t.number, t.comment, "
                "t.transfer_account_id, t.transfer_amount FROM transactions t LEFT JOIN payees p ON p.id = t.payee_id "
                "LEFT JOIN categories c ON c.id = t.category_id WHERE t.id > %1 ORDER BY t.id"_s.arg(afterId));
  }
  BankFeedImportReport runQif(const QString& text) {
    return service.run(1, text, QChar(u','), {}, BankFeedFormat::qif, {}).result();
  }

  testing::DatabaseFixture fixture;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(fixture.file(u"doc.pvdb"_s), fixture.services());
  BankFeedImportService service{*db};
};

constexpr auto kThreeRecords =
    "!Type:Bank\nD03/10/2026\nT-45.00\nPGrocer\nLFood\nN101\nMweekly\n^\n"
    "D03/11/2026\nT1200\nPEmployer\nCc\n^\n"
    "D03/12/2026\nT-9.5\nPCafe\nCX\n^\n";

TEST_F(BankFeedImport, AddsANewStatementAndFindsEveryRowAgainTheSecondTime) {
  EXPECT_EQ(runQif(QString::fromLatin1(kThreeRecords)), (BankFeedImportReport{3, 0, 0, {}}));
  EXPECT_THAT(written(), ElementsAre(u"1|2|3|'45'|'Grocer'|'Food'|'101'|'weekly'|NULL|NULL"_s,
                                     u"1|1|1|'1200'|'Employer'|NULL|''|''|NULL|NULL"_s,
                                     u"1|2|2|'9.5'|'Cafe'|NULL|''|''|NULL|NULL"_s));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions WHERE updated_at IS NULL OR uid IS NULL"_s), 0);

  // Imported, cleared and reconciled rows are skipped, none marked.
  EXPECT_EQ(runQif(QString::fromLatin1(kThreeRecords)), (BankFeedImportReport{0, 3, 0, {}}));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions"_s), 3);
  // One payee and one category per name.
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM payees"_s), 3);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM categories"_s), 1);
}

// Rows `first` to `last` of one statement, in each format, each row its own
// day and amount.
QString statementRows(BankFeedFormat format, int first, int last) {
  QString text;
  if (format == BankFeedFormat::ofx) text = u"OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n<BANKTRANLIST>\n"_s;
  if (format == BankFeedFormat::qif) text = u"!Type:Bank\n"_s;
  for (int row = first; row <= last; ++row) {
    const QDate day = QDate(2026, 1, 1).addDays(row);
    const QString amount = u"-%1.25"_s.arg(row);
    const QString payee = u"Shop %1"_s.arg(row);
    switch (format) {
      case BankFeedFormat::qif:
        text += u"D"_s + day.toString(u"MM/dd/yyyy"_s) + u"\nT"_s + amount + u"\nP"_s + payee + u"\n^\n"_s;
        break;
      case BankFeedFormat::ofx:
        text += u"<STMTTRN>\n<DTPOSTED>"_s + day.toString(u"yyyyMMdd"_s) + u"\n<TRNAMT>"_s + amount +
                u"\n<FITID>f"_s + QString::number(row) + u"\n<NAME>"_s + payee + u"\n</STMTTRN>\n"_s;
        break;
      default:
        text += u"1,"_s + day.toString(u"MM/dd/yyyy"_s) + u","_s + payee + u",,,"_s + amount.mid(1) + u",,,\n"_s;
        break;
    }
  }
  if (format == BankFeedFormat::ofx) text += u"</BANKTRANLIST>\n</OFX>\n"_s;
  return text;
}

// Each format: a statement, the same again (every row a duplicate), then one
// overlapping it by half (only the new half added).
TEST_F(BankFeedImport, AgainAddsNothingAndAnOverlapAddsOnlyItsNewHalf) {
  for (const BankFeedFormat format : {BankFeedFormat::qif, BankFeedFormat::ofx, BankFeedFormat::csv}) {
    SCOPED_TRACE(static_cast<int>(format));
    exec(u"DELETE FROM transactions"_s);
    const auto run = [&](int first, int last) {
      return service.run(1, statementRows(format, first, last), QChar(u','), CsvColumnMap::legacyLayout(), format, {})
          .result();
    };
    EXPECT_EQ(run(1, 10), (BankFeedImportReport{10, 0, 0, {}}));
    EXPECT_EQ(run(1, 10), (BankFeedImportReport{0, 10, 0, {}}));
    EXPECT_EQ(run(6, 15), (BankFeedImportReport{5, 5, 0, {}}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions"_s), 15);
    EXPECT_EQ(count(u"SELECT COUNT(DISTINCT date) FROM transactions"_s), 15);
  }
}

TEST_F(BankFeedImport, AMatchingUnclearedRowIsMarkedImportedInsteadOfAdded) {
  store(1, kMarch10, "45", 2, 0, u"GROCER 12"_s);
  store(2, kMarch10, "45", 2, 1, u"Grocer"_s);
  const BankFeedImportReport report =
      service.runInfos(1, {info(kMarch10.addDays(1), "-45", u"Grocer"_s), info(kMarch10, "-45", u"Grocer"_s),
                           info(kMarch10, "-45", u"Grocer"_s)})
          .result();
  // The third finds no stored row left and is added.
  EXPECT_EQ(report, (BankFeedImportReport{1, 2, 1, {}}));
  EXPECT_THAT(rows(u"SELECT id, state FROM transactions ORDER BY id"_s), ElementsAre(u"1|3"_s, u"2|1"_s, u"3|3"_s));
}

TEST_F(BankFeedImport, PreviewSortsAsAnImportWouldAndWritesNothing) {
  store(1, kMarch10, "45", 2, 0);
  const QString csv = u"Date,Payee,Amount\n03/10/2026,Grocer,-45\n03/10/2026,Grocer,-45\nsoon,X,1\n"_s;
  const CsvColumnMap map = CsvColumnMap{}.with(CsvColumn::date, 0).with(CsvColumn::payee, 1).with(CsvColumn::amount, 2);
  const BankFeedPreviewResult preview = service.preview(1, csv, QChar(u','), map, BankFeedFormat::csv, {}).result();
  ASSERT_EQ(preview.duplicates.size(), 1);
  EXPECT_EQ(preview.duplicates[0].existingId, 1);
  EXPECT_EQ(preview.fresh.size(), 1);
  // The header's caption and "soon" are not dates.
  ASSERT_EQ(preview.warnings.size(), 2);
  EXPECT_TRUE(preview.warnings[1].startsWith(u"row 4: "_s)) << preview.warnings[1].toStdString();
  EXPECT_EQ(count(u"SELECT state FROM transactions"_s), 0);

  const BankFeedImportReport report = service.run(1, csv, QChar(u','), map, BankFeedFormat::csv, {}).result();
  EXPECT_EQ(report.added, 1);
  EXPECT_EQ(report.duplicatesSkipped, 1);
  EXPECT_THAT(report.warnings, ElementsAre(u"Skipped: "_s + preview.warnings[0], u"Skipped: "_s + preview.warnings[1]));

  EXPECT_EQ(service.preview(1, csv, QChar(u','), map, BankFeedFormat::unknown, {}).result(), BankFeedPreviewResult{});
}

TEST_F(BankFeedImport, TransfersOutAndInAreBookedBetweenTheTwoAccounts) {
  TransactionInfo in = transfer(kMarch10, "250", u"Savings"_s);
  in.checkNumber = u"77"_s;
  const QList<TransactionInfo> statement{transfer(kMarch10, "-100", u"Savings"_s), in,
                                         transfer(kMarch10, "-7", u"Broker"_s), transfer(kMarch10, "8", u"Nowhere"_s)};
  const BankFeedImportReport report = service.runInfos(1, statement).result();
  EXPECT_EQ(report, (BankFeedImportReport{4, 0, 0,
                                          {u"Transfer account \"Broker\" not found \u2014 transfer ignored."_s,
                                           u"Transfer account \"Nowhere\" not found \u2014 transfer ignored."_s}}));
  // Money in is Savings' transfer into Checking; this side carries the state.
  EXPECT_THAT(
      rows(u"SELECT account_id, type, state, amount, number, transfer_account_id, transfer_amount, transfer_state, "
           "transfer_number FROM transactions ORDER BY id"_s),
      ElementsAre(u"1|3|3|'100'|''|2|'100'|NULL|NULL"_s, u"2|3|0|'250'|''|1|'250'|3|'77'"_s,
                  u"1|3|3|'7'|''|NULL|'7'|NULL|NULL"_s, u"1|1|3|'8'|''|NULL|NULL|NULL|NULL"_s));

  // Found again from both sides, and again from Savings' own statement.
  EXPECT_EQ(service.runInfos(1, statement).result(), (BankFeedImportReport{0, 4, 0, {}}));
  // The receiving side's number is read: another one there tells it apart.
  in.checkNumber = u"78"_s;
  EXPECT_EQ(service.runInfos(1, {in}).result(), (BankFeedImportReport{1, 0, 0, {}}));
  EXPECT_EQ(service.runInfos(2, {transfer(kMarch10, "100", u"Checking"_s), transfer(kMarch10, "-250", u"Checking"_s)})
                .result(),
            (BankFeedImportReport{0, 2, 2, {}}));
  // Savings' uncleared sides are marked: the receiving side of the first.
  EXPECT_THAT(rows(u"SELECT state, transfer_state FROM transactions WHERE id <= 2 ORDER BY id"_s),
              ElementsAre(u"3|3"_s, u"3|3"_s));
}

TEST_F(BankFeedImport, AnAccountOfAnotherPortfolioTakesNoTransferRow) {
  exec(u"INSERT INTO portfolios (id, name, uid) VALUES (2, 'Other', 'p2')"_s);
  exec(u"INSERT INTO accounts (id, portfolio_id, name, uid) VALUES (4, 2, 'Far', 'a4')"_s);
  TransactionInfo split = info(kMarch10, "-9", u"Shop"_s);
  split.splits = {SplitItemInfo{{}, Decimal(-9), {}, u"Far"_s}};
  const BankFeedImportReport report =
      service.runInfos(1, {transfer(kMarch10, "-6", u"Far"_s), transfer(kMarch10, "5", u"Far"_s), split}).result();
  const QString refused = u"Transfer account \"Far\" is in another portfolio \u2014 transfer ignored."_s;
  EXPECT_EQ(report, (BankFeedImportReport{3, 0, 0, {refused, refused}}));
  EXPECT_THAT(rows(u"SELECT account_id, type, transfer_account_id FROM transactions ORDER BY id"_s),
              ElementsAre(u"1|3|NULL"_s, u"1|1|NULL"_s, u"1|2|NULL"_s));
  // A split line is no transfer row: it may name any account.
  EXPECT_EQ(count(u"SELECT transfer_account_id FROM transaction_splits"_s), 4);
}

TEST_F(BankFeedImport, QifTransferToAMissingAccountAndSplitLinesAreWritten) {
  const BankFeedImportReport report =
      runQif(u"!Type:Bank\nD03/10/2026\nT-30\nPRent\nL[Nowhere]\n^\nDsoon\nT1\n^\n"
             "D03/11/2026\nT-50\nPMarket\nSFood\n$-40\nEveg\nS[Savings]\n$-10\n^\n"_s);
  EXPECT_EQ(report.added, 2);
  ASSERT_EQ(report.warnings.size(), 2);
  EXPECT_EQ(report.warnings[0], u"Transfer account \"Nowhere\" not found \u2014 transfer ignored."_s);
  EXPECT_TRUE(report.warnings[1].startsWith(u"Skipped: record 2: "_s)) << report.warnings[1].toStdString();
  EXPECT_THAT(written(), ElementsAre(u"1|3|3|'30'|'Rent'|NULL|''|''|NULL|'30'"_s,
                                     u"1|2|3|'50'|'Market'|NULL|''|''|NULL|NULL"_s));
  EXPECT_THAT(rows(u"SELECT s.transaction_id, s.amount, c.name, s.comment, s.transfer_account_id "
                   "FROM transaction_splits s LEFT JOIN categories c ON c.id = s.category_id "
                   "ORDER BY s.id"_s),
              ElementsAre(u"2|'40'|'Food'|'veg'|NULL"_s, u"2|'10'|NULL|''|2"_s));
}

// A paycheck of 1,250 is Salary 1,500 and Taxes -250; a purchase of 100 is
// Food 120 less a 20 refund. The lines against the transaction stay negative.
TEST_F(BankFeedImport, QifSplitLinesKeepTheirSignAgainstTheTransaction) {
  const BankFeedImportReport report =
      runQif(u"!Type:Bank\nD03/10/2026\nT1,250.00\nPEmployer\nSSalary\n$1,500.00\nSTaxes\n$-250.00\n^\n"
             "D03/11/2026\nT-100\nPMarket\nSFood\n$-120\nSRefund\n$20\n^\n"_s);
  EXPECT_EQ(report.added, 2);
  EXPECT_THAT(rows(u"SELECT s.transaction_id, s.amount, c.name FROM transaction_splits s "
                   "JOIN categories c ON c.id = s.category_id ORDER BY s.id"_s),
              ElementsAre(u"1|'1500'|'Salary'"_s, u"1|'-250'|'Taxes'"_s, u"2|'120'|'Food'"_s,
                          u"2|'-20'|'Refund'"_s));
}

// A payee, memo or number longer than the form takes is cut to it, with one
// note for the transaction, in the preview and the report alike.
TEST_F(BankFeedImport, TextsLongerThanTheFormTakesAreCutWithANote) {
  const QString payee = QString(300, u'P');
  const QString memo = QString(600, u'm');
  const QString text = u"!Type:Bank\nD03/10/2026\nT-5\nP"_s + payee + u"\nM"_s + memo + u"\nN"_s +
                       QString(50, u'7') + u"\n^\nD03/11/2026\nT-6\nPShort\n^\n"_s;
  const QString note = u"transaction 1 (\""_s + QString(40, u'P') +
                       u"\u2026\"): cut the payee to 200 characters, the number to 40 characters, the memo to 500 "
                       "characters"_s;
  const BankFeedPreviewResult preview = service.preview(1, text, QChar(u','), {}, BankFeedFormat::qif, {}).result();
  EXPECT_EQ(preview.shortened, QStringList({note}));
  ASSERT_EQ(preview.fresh.size(), 2);
  EXPECT_EQ(preview.fresh[0].payee, QString(200, u'P'));

  const BankFeedImportReport report = runQif(text);
  EXPECT_EQ(report, (BankFeedImportReport{2, 0, 0, {u"Shortened: "_s + note}}));
  EXPECT_THAT(rows(u"SELECT length(p.name), length(t.comment), length(t.number) FROM transactions t "
                   "JOIN payees p ON p.id = t.payee_id ORDER BY t.id"_s),
              ElementsAre(u"200|500|40"_s, u"5|0|0"_s));
}

TEST_F(BankFeedImport, CategoriesComeFromThePayeeThenTheLearnedRulesAndAreTaught) {
  exec(u"INSERT INTO categories (id, name, uid) VALUES (1, 'Fuel', 'c1'), (2, 'Coffee', 'c2'), (3, 'Gone', 'c3')"_s);
  exec(u"UPDATE categories SET deleted_at = 5 WHERE id = 3"_s);
  exec(u"INSERT INTO payees (id, name, default_category_id, uid) VALUES (1, 'Shell', 1, 'y1'), (2, 'Odd', 3, 'y2')"_s);
  exec(u"INSERT INTO category_learning_rules (id, normalized_description, category_id, hit_count, uid) "
       "VALUES (1, 'corner cafe', 2, 4, 'l1')"_s);
  const BankFeedImportReport report =
      service.runInfos(1, {info(kMarch10, "-40", u"SHELL"_s), info(kMarch10, "-3", u"Corner-Cafe!"_s),
                           info(kMarch10, "-9", u"Odd"_s), info(kMarch10, "-5", u"Shell"_s, u"Snacks"_s)})
          .result();
  EXPECT_EQ(report.added, 4);
  EXPECT_THAT(written(), ElementsAre(u"1|2|3|'40'|'SHELL'|'Fuel'|''|''|NULL|NULL"_s,
                                     u"1|2|3|'3'|'Corner-Cafe!'|'Coffee'|''|''|NULL|NULL"_s,
                                     u"1|2|3|'9'|'Odd'|NULL|''|''|NULL|NULL"_s,
                                     u"1|2|3|'5'|'Shell'|'Snacks'|''|''|NULL|NULL"_s));
  // What came from the payee is taught, what was learned is not; "shell"
  // learns Snacks over Fuel and starts again at one.
  EXPECT_THAT(rows(u"SELECT p.name, r.normalized_description, c.name, r.hit_count FROM category_learning_rules r "
                   "LEFT JOIN payees p ON p.id = r.payee_id JOIN categories c ON c.id = r.category_id ORDER BY r.id"_s),
              ElementsAre(u"NULL|'corner cafe'|'Coffee'|4"_s, u"'SHELL'|NULL|'Fuel'|1"_s, u"NULL|'shell'|'Snacks'|1"_s,
                          u"'Shell'|NULL|'Snacks'|1"_s));
}

TEST_F(BankFeedImport, FitidsAreStoredAsTheBanksOrTheFeedsIds) {
  const QList<TransactionInfo> infos{withFitid(info(kMarch10, "-1", u"A"_s), u"T-1"_s),
                                     withFitid(info(kMarch10, "-2", u"B"_s), u"T-2"_s), info(kMarch10, "-3", u"C"_s)};
  EXPECT_EQ(service.runInfos(1, infos).result().added, 3);
  EXPECT_THAT(rows(u"SELECT fitid, plaid_transaction_id FROM transactions ORDER BY id"_s),
              ElementsAre(u"'T-1'|NULL"_s, u"'T-2'|NULL"_s, u"NULL|NULL"_s));

  exec(u"DELETE FROM transactions"_s);
  EXPECT_EQ(service.runInfos(1, infos, {.persistFitidAsPlaidId = true}).result().added, 3);
  EXPECT_THAT(rows(u"SELECT fitid, plaid_transaction_id FROM transactions ORDER BY id"_s),
              ElementsAre(u"NULL|'T-1'"_s, u"NULL|'T-2'"_s, u"NULL|NULL"_s));
}

TEST_F(BankFeedImport, UidsComeFromTheMapByFitid) {
  const QList<TransactionInfo> infos{withFitid(info(kMarch10, "-1", u"A"_s), u"T-1"_s),
                                     withFitid(info(kMarch10, "-2", u"B"_s), u"T-2"_s), info(kMarch10, "-3", u"C"_s)};
  EXPECT_EQ(service.runInfos(1, infos, {.uidByFitid = std::map<QString, QString>{{u"T-1"_s, u"feed-uid-1"_s}}})
                .result()
                .added,
            3);
  const QStringList uids = rows(u"SELECT uid FROM transactions ORDER BY id"_s);
  ASSERT_EQ(uids.size(), 3);
  EXPECT_EQ(uids[0], u"'feed-uid-1'"_s);
  EXPECT_EQ(uids[1].size(), 34) << uids[1].toStdString();  // a fresh uid in quotes
  EXPECT_NE(uids[1], uids[2]);
}

TEST_F(BankFeedImport, AnUnreadableOfxFileFailsBeforeTheDocumentIsRead) {
  db->close();  // any read would fail with a database error
  QFuture<BankFeedImportReport> run = service.run(1, u"not a statement"_s, QChar(u','), {}, BankFeedFormat::ofx, {});
  EXPECT_THROW(run.waitForFinished(), OfxFormatException);
  QFuture<BankFeedPreviewResult> preview =
      service.preview(1, u"not a statement"_s, QChar(u','), {}, BankFeedFormat::ofx, {});
  EXPECT_THROW(preview.waitForFinished(), OfxFormatException);
  db = AppDatabase::forFile(fixture.file(u"doc.pvdb"_s), fixture.services());
}

TEST_F(BankFeedImport, AFailureOnTheLastRowLeavesNoRowAndNoMark) {
  store(1, kMarch10, "45", 2, 0, u"Grocer"_s);
  exec(u"CREATE TRIGGER refuse BEFORE INSERT ON transactions WHEN NEW.comment = 'last' "
       "BEGIN SELECT RAISE(ABORT, 'refused on purpose'); END"_s);
  TransactionInfo last = info(kMarch10, "-1", u"Newcomer"_s, u"Fresh"_s);
  last.memo = u"last"_s;
  QFuture<BankFeedImportReport> run =
      service.runInfos(1, {info(kMarch10, "-45", u"Grocer"_s), info(kMarch10, "-2", u"Other"_s, u"Misc"_s), last});
  EXPECT_ANY_THROW(run.waitForFinished());
  EXPECT_THAT(rows(u"SELECT id, state FROM transactions"_s), ElementsAre(u"1|0"_s));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM payees"_s), 1);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM categories"_s), 0);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM category_learning_rules"_s), 0);
}

TEST(BankFeedMapping, StatusesAndAmountsMapToTheRowToBe) {
  struct Case {
    const char* status;
    int state;
  };
  for (const Case c : {Case{"c", 1}, Case{"*", 1}, Case{"R", 2}, Case{"X", 2}, Case{"i", 3}, Case{"", 0},
                       Case{" C", 0}, Case{"?", 0}}) {
    EXPECT_EQ(statusToStateCode(QString::fromLatin1(c.status)), c.state) << c.status;
  }
  TransactionInfo refund = info(kMarch10, "-12.5", u"Shop"_s);
  refund.splits = {SplitItemInfo{u"Food"_s, Decimal::parse(std::string_view("-10")).value(), u"m"_s, {}},
                   SplitItemInfo{{}, Decimal::parse(std::string_view("-2.5")).value(), {}, u"Savings"_s}};
  const TransactionToInsert row = infoToTransaction(refund);
  EXPECT_EQ(row.type, 2);
  EXPECT_EQ(row.amount, Decimal::parse(std::string_view("12.5")).value());
  EXPECT_EQ(row.transferAmount, std::nullopt);
  EXPECT_THAT(row.splits, ElementsAre(SplitToInsert{10, u"Food"_s, u"m"_s, {}},
                                      SplitToInsert{Decimal::parse(std::string_view("2.5")).value(), {}, {}, u"Savings"_s}));
  const TransactionToInsert moved = infoToTransaction(transfer(kMarch10, "30", u"Savings"_s));
  EXPECT_EQ(moved.type, 3);
  EXPECT_EQ(moved.transferAmount, Decimal(30));
}

const SettableProvider<AppDatabase*> testDatabase(u"testDatabase"_s, nullptr);

TEST_F(BankFeedImport, TheStateValueFollowsTheOpenDatabase) {
  StateContainer container({Override::of(
      databaseProvider, ComputedProvider<AppDatabase*>(u"db"_s, [](Ref& ref) { return ref.watch(testDatabase); }))});
  EXPECT_EQ(container.read(bankFeedImportServiceProvider), nullptr);
  container.set(testDatabase, db.get());
  const std::shared_ptr<BankFeedImportService> first = container.read(bankFeedImportServiceProvider);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->runInfos(1, {info(kMarch10, "-1", u"A"_s)}).result().added, 1);

  auto other = AppDatabase::forFile(fixture.file(u"other.pvdb"_s), fixture.services());
  container.set(testDatabase, other.get());
  EXPECT_NE(container.read(bankFeedImportServiceProvider), first);
  container.set(testDatabase, static_cast<AppDatabase*>(nullptr));
}

}  // namespace
}  // namespace pv
