#include "app/state/state_container.h"
#include "ui/import/statements/bank_feed_import_page.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "app/navigation/shell_inputs.h"
#include "core/future_watch.h"
#include "database/engine/connection.h"
#include "ui/import/tests/statement_page_fixture.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

// Three records dated day first (31/03 decides), with a period for decimals.
constexpr const char* kQif =
    "!Type:Bank\nD25/03/2024\nT-45.00\nPGrocer\n^\n"
    "D26/03/2024\nT1,200.00\nPEmployer\n^\n"
    "D31/03/2024\nT-9.50\nPCafe\n^\n";

// Day first, decimal commas, semicolons, one signed amount: the header and
// 31 February do not read.
constexpr const char* kCsv =
    "Date;Payee;Amount;Memo\n"
    "25/03/2024;Grocer;-45,00;weekly\n"
    "26/03/2024;Employer;1200,00;\n"
    "31/02/2024;Nowhere;-1,00;\n"
    "27/03/2024;;-9,50;coffee\n";

constexpr const char* kOfx =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
    "<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n<BANKTRANLIST>\n<STMTTRN>\n<TRNTYPE>DEBIT\n"
    "<DTPOSTED>20240115\n<TRNAMT>-12.34\n<FITID>F1\n<NAME>Phone\n</STMTTRN>\n</BANKTRANLIST>\n"
    "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";

class StatementImportPage : public testsupport::StatementPageFixture {
 protected:
  BankFeedImportPage& openQif() {
    return open(QStringLiteral("march.qif"), QString::fromLatin1(kQif), BankFeedFormat::qif);
  }
  // Waits for the options that the first frame seeds.
  bool seeded() {
    return until([&] { return page->options().dateFormatDetected; });
  }
};

TEST_F(StatementImportPage, SeedsTheFileItOpensWithAndPreviewsOnceAnAccountIsChosen) {
  BankFeedImportPage& shown = openQif();
  ASSERT_TRUE(seeded());
  EXPECT_EQ(shown.options().dateFormat, QifDateFormat::dayMonthYear);
  EXPECT_EQ(shown.options().decimalSeparator, QifDecimalSeparator::period);
  EXPECT_TRUE(shown.options().decimalSeparatorDetected);
  EXPECT_EQ(text("import-file-name"), QStringLiteral("march.qif"));
  EXPECT_EQ(text("import-format"), QStringLiteral("Format detected: QIF"));
  // Without an account there is nothing to preview or import.
  EXPECT_FALSE(this->shown("import-options"));
  EXPECT_FALSE(find<QPushButton>("import-confirm")->isEnabled());
  EXPECT_EQ(account()->currentIndex(), -1);
  EXPECT_EQ(account()->placeholderText(), QStringLiteral("Select account\u2026"));

  chooseAccount(0);
  EXPECT_TRUE(this->shown("import-options"));
  EXPECT_EQ(text("import-preview-none"), QStringLiteral("Computing preview\u2026"));
  EXPECT_TRUE(this->shown("import-date-format-detected"));
  EXPECT_FALSE(this->shown("import-csv-options"));
  ASSERT_TRUE(previewed());
  EXPECT_EQ(text("import-preview-new"), QStringLiteral("3 new"));
  EXPECT_EQ(text("import-preview-sample-1-amount"), QStringLiteral("1200"));
  EXPECT_TRUE(find<QPushButton>("import-confirm")->isEnabled());
  screenshot("statement-import-options");
}

TEST_F(StatementImportPage, ACustomCsvMappingPreviewsSkippedRowsAndDuplicates) {
  // The last row is already in the account.
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, uid) "
                      "VALUES (1, 1, %1, 2, 0, '9.5', 't1')")
           .arg(day(QDate(2024, 3, 27)))
           .toUtf8()
           .constData());
  open();
  const QString path = write("bank.csv", kCsv);
  pick = [path] { return std::optional<QString>(path); };
  press("import-choose-file");
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(*offered, pickerTypeGroup(statementFileTypeGroup()));
  EXPECT_EQ(text("import-format"), QStringLiteral("Format detected: CSV"));
  chooseAccount(0);
  ASSERT_TRUE(shown("import-csv-options"));

  choose("import-delimiter", 1);  // semicolon
  press("import-layout-custom");
  ASSERT_TRUE(shown("import-custom-mapping"));
  press("import-single-amount");
  EXPECT_EQ(page->options().customColumns, singleAmountLayout());
  EXPECT_TRUE(shown("import-column-amount"));
  EXPECT_FALSE(shown("import-column-withdrawal"));
  choose("import-decimal-separator", 1);  // comma
  choose("import-column-comment", 4);     // column 3, after "Not present"
  EXPECT_EQ(page->options().customColumns.comment, 3);
  screenshot("statement-import-csv-mapping");

  ASSERT_TRUE(previewed());
  EXPECT_EQ(text("import-preview-new"), QStringLiteral("2 new"));
  EXPECT_EQ(text("import-preview-duplicates"), QStringLiteral("1 duplicate"));
  EXPECT_EQ(text("import-preview-skipped"), QStringLiteral("2 rows skipped"));
  EXPECT_EQ(text("import-preview-duplicate-0-payee"), QStringLiteral("(no payee)"));
  EXPECT_EQ(text("import-preview-duplicate-0-amount"), QStringLiteral("-9.5"));
  EXPECT_EQ(text("import-preview-sample-0-date"), QStringLiteral("2024-03-25"));
  screenshot("statement-import-preview");
}

TEST_F(StatementImportPage, AFileWithoutTransactionsSaysSoAndOffersNoImport) {
  const struct {
    const char* name;
    QString text;
    BankFeedFormat format;
    const char* said;
  } cases[] = {
      {"empty.csv", QString(), BankFeedFormat::csv, "No transactions were found in this file."},
      {"empty.qif", QStringLiteral("!Type:Bank\n"), BankFeedFormat::qif, "No transactions were found in this file."},
      {"binary.csv", QString::fromLatin1(QByteArray("\x00\x01PK\x03\x04\xff\xfe,\x02\n\x7f\x00", 14)),
       BankFeedFormat::csv, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(QString::fromLatin1(c.name), c.text, c.format);
    chooseAccount(0);
    ASSERT_TRUE(previewed());
    EXPECT_EQ(text("import-preview-new"), QStringLiteral("0 new"));
    EXPECT_TRUE(shown("import-preview-empty"));
    if (c.said != nullptr) {
      EXPECT_EQ(text("import-preview-empty"), QString::fromLatin1(c.said));
    }
    EXPECT_FALSE(find<QPushButton>("import-confirm")->isEnabled());
    page->close();
  }
}

// A month-first file on a day-first computer: the second part above 12
// decides. A file whose dates decide nothing is read in the region's order,
// and the page says so.
TEST_F(StatementImportPage, TheDateOrderComesFromTheFileOrElseTheRegionSaysSo) {
  BankFeedImportPage& monthFirst = open(QStringLiteral("us.qif"),
                                        QStringLiteral("!Type:Bank\nD12/25/2015\nT-45.00\nPGrocer\n^\n"),
                                        BankFeedFormat::qif);
  ASSERT_TRUE(seeded());
  EXPECT_EQ(monthFirst.options().dateFormat, QifDateFormat::monthDayYear);
  chooseAccount(0);
  ASSERT_TRUE(previewed());
  EXPECT_EQ(text("import-preview-new"), QStringLiteral("1 new"));
  EXPECT_EQ(text("import-preview-sample-0-date"), QStringLiteral("2015-12-25"));
  EXPECT_FALSE(shown("import-date-format-assumed"));
  page->close();

  BankFeedImportPage& undecided = open(QStringLiteral("few.qif"),
                                       QStringLiteral("!Type:Bank\nD05/06/2024\nT-45.00\nPGrocer\n^\n"),
                                       BankFeedFormat::qif);
  chooseAccount(0);
  ASSERT_TRUE(until([&] { return shown("import-date-format-assumed"); }));
  EXPECT_EQ(undecided.options().dateFormat, QifDateFormat::dayMonthYear);
  EXPECT_EQ(text("import-date-format-assumed"),
            QStringLiteral("No date in this file tells the day from the month: read as Day/Month/Year (European), "
                           "as your region writes dates."));
  choose("import-date-format", 0);
  EXPECT_FALSE(shown("import-date-format-assumed"));
}

// The legacy layout reads no amount from these rows; the single amount
// column does, and its "-45,00" must not preview as -4500.
TEST_F(StatementImportPage, AnotherColumnLayoutGuessesTheDecimalMarkAgain) {
  open();
  const QString path = write("bank.csv", kCsv);
  pick = [path] { return std::optional<QString>(path); };
  press("import-choose-file");
  chooseAccount(0);
  ASSERT_TRUE(shown("import-csv-options"));
  choose("import-delimiter", 1);  // semicolon
  press("import-layout-custom");
  press("import-single-amount");
  EXPECT_EQ(page->options().decimalSeparator, QifDecimalSeparator::comma);
  EXPECT_TRUE(page->options().decimalSeparatorDetected);
  ASSERT_TRUE(previewed());
  EXPECT_EQ(text("import-preview-sample-0-amount"), QStringLiteral("-45"));
}

TEST_F(StatementImportPage, FiveChangesInsideTheWindowGiveOnePreviewOfTheLast) {
  openQif();
  ASSERT_TRUE(seeded());
  chooseAccount(0);
  ASSERT_TRUE(previewed());
  ASSERT_EQ(clock->pendingTimers(), 0);

  for (int change = 0; change < 5; ++change) {
    choose("import-date-format", change % 2 == 0 ? 1 : 2);
    EXPECT_EQ(clock->pendingTimers(), 1);
    clock->advance(100ms);
  }
  // The last change (day first) restarted the wait: 150 ms are left of it.
  EXPECT_FALSE(page->options().dateFormatDetected);
  EXPECT_TRUE(shown("import-preview-spinner"));
  EXPECT_EQ(clock->nextDue(), std::chrono::milliseconds(150));
  clock->advance(149ms);
  EXPECT_EQ(clock->pendingTimers(), 1);
  clock->advance(1ms);
  EXPECT_EQ(clock->pendingTimers(), 0);
  ASSERT_TRUE(until([&] { return !shown("import-preview-spinner"); }));
  EXPECT_EQ(text("import-preview-new"), QStringLiteral("3 new"));
  EXPECT_EQ(text("import-preview-skipped"), QString());
}

TEST_F(StatementImportPage, APreviewOfThePreviousFileIsDropped) {
  openQif();
  ASSERT_TRUE(seeded());
  chooseAccount(0);
  // The preview of march.qif starts and is still on the database's worker
  // when another file is chosen.
  clock->advance(std::chrono::milliseconds(kPreviewDebounceMs));
  const QString path = write("one.ofx", kOfx);
  pick = [path] { return std::optional<QString>(path); };
  press("import-choose-file");
  EXPECT_EQ(text("import-format"), QStringLiteral("Format detected: OFX"));

  // Told after the earlier preview: by then its result has been delivered.
  bool behind = false;
  whenFinished(db->run<void>([](Connection&) {}), [&behind](const QFuture<void>&) { behind = true; });
  ASSERT_TRUE(until([&] { return behind; }));
  EXPECT_EQ(text("import-preview-none"), QStringLiteral("Computing preview\u2026"));
  EXPECT_EQ(text("import-preview-new"), QString());

  ASSERT_TRUE(previewed());
  EXPECT_EQ(text("import-preview-new"), QStringLiteral("1 new"));
}

TEST_F(StatementImportPage, AnOfxFileTakesBothOptionsFromTheRegion) {
  // GB writes 12.5: the separator follows the number marks, not the country.
  open(QStringLiteral("one.ofx"), QString::fromLatin1(kOfx), BankFeedFormat::ofx);
  chooseAccount(1);
  ASSERT_TRUE(until([&] { return clock->pendingTimers() == 1; }));
  ASSERT_TRUE(previewed());
  EXPECT_EQ(text("import-preview-new"), QStringLiteral("1 new"));
  EXPECT_EQ(page->options().dateFormat, QifDateFormat::dayMonthYear);
  EXPECT_EQ(page->options().decimalSeparator, QifDecimalSeparator::period);
  EXPECT_FALSE(shown("import-date-format-detected"));
  EXPECT_FALSE(shown("import-decimal-separator-detected"));
}

TEST_F(StatementImportPage, ImportsAfterABackupAndTheSameFileAgainFindsOnlyDuplicates) {
  openQif();
  ASSERT_TRUE(seeded());
  chooseAccount(0);
  ASSERT_TRUE(previewed());
  container_->set(doctorNoticeCountProvider, -1);
  press("import-confirm");
  ASSERT_TRUE(until([&] { return shown("import-report-card"); }));
  EXPECT_EQ(text("import-report-added"), QStringLiteral("3"));
  EXPECT_EQ(text("import-report-duplicates"), QStringLiteral("0"));
  EXPECT_FALSE(shown("import-report-marked"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 1"), 3);
  const std::vector<testsupport::CopyingBackupService::Call> calls = backups_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().reason, QStringLiteral("pre-import"));
  // Options and preview give way to the report; the import stays offered.
  EXPECT_FALSE(shown("import-options"));
  EXPECT_FALSE(shown("import-preview"));
  EXPECT_TRUE(find<QPushButton>("import-confirm")->isEnabled());
  EXPECT_TRUE(until([&] { return container_->read(doctorNoticeCountProvider) >= 0; }));
  screenshot("statement-import-report");

  press("import-confirm");
  ASSERT_TRUE(until([&] { return text("import-report-duplicates") == QStringLiteral("3"); }));
  EXPECT_EQ(text("import-report-added"), QStringLiteral("0"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 3);
}

TEST_F(StatementImportPage, AFailedImportWritesNothingAndKeepsTheBackup) {
  openQif();
  ASSERT_TRUE(seeded());
  chooseAccount(0);
  ASSERT_TRUE(previewed());
  // The second row fails inside the import's transaction.
  db->run<void>([](Connection& connection) {
      connection.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.transactions "
                                        "WHEN NEW.amount = '1200' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }).waitForFinished();
  press("import-confirm");
  ASSERT_TRUE(until([&] { return !text("import-error").isEmpty(); }));
  EXPECT_EQ(text("import-error"), QStringLiteral("Import failed."));
  EXPECT_FALSE(shown("import-report-card"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payees WHERE name = 'Grocer'"), 0);
  const std::vector<testsupport::CopyingBackupService::Call> calls = backups_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().reason, QStringLiteral("pre-import"));
  EXPECT_TRUE(QFileInfo::exists(calls.back().path + QStringLiteral(".bk") + QString::number(calls.size())));
  EXPECT_TRUE(find<QPushButton>("import-confirm")->isEnabled());
  screenshot("statement-import-failed");
  db->run<void>([](Connection& connection) { connection.execute(QStringLiteral("DROP TRIGGER temp.refuse")); })
      .waitForFinished();
}

TEST_F(StatementImportPage, ChoosingAFileShowsEachFaultsTextAndACancelNone) {
  struct Case {
    const char* name;
    std::function<std::optional<QString>()> pick;
    const char* error;
    const char* preview;
    bool named;  // the file's name is shown
  };
  const QString missing = file("gone.qif");
  const QString text = write("statement.txt", kQif);
  const QString broken = write("broken.ofx", "this is no statement");
  const Case cases[] = {
      {"cancel", [] { return std::optional<QString>(); }, "", "", false},
      {"panel-fails", []() -> std::optional<QString> { throw std::runtime_error("no panel"); },
       "Couldn't open the file.", "", false},
      {"unreadable", [missing] { return std::optional<QString>(missing); }, "Couldn't open the file.", "", false},
      {"unknown-type", [text] { return std::optional<QString>(text); },
       "Unrecognised file type. Choose a QIF, OFX, QFX, OFC, or CSV file.", "", true},
      {"unreadable-ofx", [broken] { return std::optional<QString>(broken); }, "", "Couldn't preview this file.", true},
  };
  openQif();
  ASSERT_TRUE(seeded());
  chooseAccount(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pick = c.pick;
    press("import-choose-file");
    EXPECT_EQ(this->text("import-error"), QString::fromLatin1(c.error));
    EXPECT_EQ(shown("import-file-name"), c.named);
    if (c.preview[0] != '\0') {
      ASSERT_TRUE(previewed());
      EXPECT_EQ(this->text("import-error-text"), QString::fromLatin1(c.preview));
    } else {
      EXPECT_FALSE(shown("import-options"));
      EXPECT_FALSE(find<QPushButton>("import-confirm")->isEnabled());
    }
    EXPECT_TRUE(find<QPushButton>("import-choose-file")->isEnabled());
    screenshot((std::string("statement-import-error-") + c.name).c_str());
  }
}

TEST_F(StatementImportPage, ClosingCancelsThePendingPreview) {
  openQif();
  ASSERT_TRUE(seeded());
  chooseAccount(0);
  ASSERT_EQ(clock->pendingTimers(), 1);
  QFuture<void> closed = page->closed();
  press("import-back");
  EXPECT_TRUE(closed.isFinished());
  EXPECT_EQ(clock->pendingTimers(), 0);
}

}  // namespace
}  // namespace pv
