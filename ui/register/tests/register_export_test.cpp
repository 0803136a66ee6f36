#include "app/state/state_container.h"
#include "ui/register/export/register_export.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <memory>
#include <stdexcept>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/ledger_values.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/print/grid_print.h"
#include "ui/register/export/register_export_commands.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_page.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using testing::day;
using testing::dec;

constexpr qint64 kChecking = 1;
constexpr qint64 kSavings = 2;

QString testData(const QString& name) { return QDir(qEnvironmentVariable("PV_TEST_DATA_DIR")).filePath(name); }

// The reference's text; a missing one fails the test. With PV_GOLDEN_OUT
// set, what was written is kept there for a look.
void expectMatchesReference(const QString& written, const char* name) {
  const QString file = QString::fromLatin1(name);
  if (const QString out = qEnvironmentVariable("PV_GOLDEN_OUT"); !out.isEmpty()) {
    QFile kept(QDir(out).filePath(file));
    if (kept.open(QIODevice::WriteOnly)) kept.write(written.toUtf8());
  }
  QFile reference(testData(file));
  ASSERT_TRUE(reference.open(QIODevice::ReadOnly)) << "no reference " << name;
  EXPECT_EQ(written.toUtf8().toStdString(), reference.readAll().toStdString()) << "differs from " << name;
}

// Checking from 0: a cleared withdrawal of 12.5 whose payee and comment
// hold a tab, a CR and an LF; a transfer of 1222 to Savings; an imported
// split deposit of 2000; a reconciled transfer of 10 from Savings.
std::vector<RegisterRow> fixtureRows() {
  const auto own = [](qint64 id, const char* on, TransactionType type, const char* amount, TransactionState state) {
    return Transaction{.id = id, .accountId = kChecking, .date = day(on), .type = code(type), .state = code(state),
                       .amount = dec(amount)};
  };
  Transaction shop = own(1, "2025-01-05", TransactionType::withdrawal, "12.5", TransactionState::cleared);
  shop.payeeId = 7;
  shop.categoryId = 8;
  shop.number = QStringLiteral("101");
  shop.comment = QStringLiteral("first\nsecond\tthird");
  Transaction out = own(2, "2025-01-06", TransactionType::transfer, "1222", TransactionState::uncleared);
  out.transferAccountId = kSavings;
  Transaction pay = own(3, "2025-01-07", TransactionType::deposit, "2000", TransactionState::imported);
  pay.payeeId = 9;
  Transaction in{.id = 4, .accountId = kSavings, .date = day("2025-01-08"), .type = code(TransactionType::transfer),
                 .state = code(TransactionState::uncleared), .amount = dec("10"), .transferAccountId = kChecking,
                 .transferState = code(TransactionState::reconciled)};
  RegisterInputs inputs;
  inputs.payeeNames = {{7, QStringLiteral("Corner\tShop\r\nLtd")}, {9, QStringLiteral("Employer")}};
  inputs.categoryNames = {{8, QStringLiteral("Groceries")}};
  inputs.accountNames = {{kChecking, QStringLiteral("Checking")}, {kSavings, QStringLiteral("Savings")}};
  inputs.splitTooltips = {{3, QStringLiteral("Salary 1,900.00\nBonus 100.00")}};
  return *buildRegister(Decimal(), {shop, out, pay, in}, kChecking, inputs).rows;
}

const IdNames kNames{{kChecking, QStringLiteral("Checking")}, {kSavings, QStringLiteral("Savings")}};

TEST(RegisterExport, EachFormatMatchesItsReference) {
  const std::vector<RegisterRow> rows = fixtureRows();
  ASSERT_EQ(rows.size(), 4u);
  const LoftdeskDateFormat monthFirst(DateOrder::monthFirst);
  const NumberMarks marks;
  expectMatchesReference(registerToCsv(rows, 2), "register.csv");
  expectMatchesReference(registerToTxt(rows, monthFirst, 2, marks), "register.txt");
  expectMatchesReference(registerToHtml(rows, QStringLiteral("Checking"), monthFirst, 2, marks), "register.html");
  expectMatchesReference(registerToQif(rows, kNames, 2), "register.qif");
  expectMatchesReference(registerToClipboardText(rows, monthFirst, 2, marks), "register.clip");
}

TEST(RegisterExport, BreaksInTextsStartNoRecordOrRowOfTheirOwn) {
  const std::vector<RegisterRow> rows = fixtureRows();
  const QString qif = registerToQif(rows, kNames, 2);
  const QStringList lines = qif.split(u'\n');
  EXPECT_EQ(lines.count(QStringLiteral("PCorner\tShop  Ltd")), 1);
  EXPECT_EQ(lines.count(QStringLiteral("Mfirst second\tthird")), 1);
  for (const QString& line : lines) EXPECT_FALSE(line.contains(u'\r'));
  const QString txt = registerToTxt(rows, LoftdeskDateFormat(), 2, {});
  const QStringList txtLines = txt.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(txtLines.size(), 5) << "a header and one line per row";
  for (const QString& line : txtLines) EXPECT_EQ(line.count(u'\t'), 8) << line.toStdString();
  // The clipboard: one line per row, no header, no line feed at the end.
  const QString clip = registerToClipboardText(rows, LoftdeskDateFormat(), 2, {});
  EXPECT_FALSE(clip.endsWith(u'\n'));
  EXPECT_FALSE(clip.contains(u'\r'));
  const QStringList clipLines = clip.split(u'\n');
  ASSERT_EQ(clipLines.size(), 4);
  for (const QString& line : clipLines) EXPECT_EQ(line.count(u'\t'), 8) << line.toStdString();
  // CSV quotes its cells: they stay as they are.
  EXPECT_TRUE(registerToCsv(rows, 2).contains(QStringLiteral("\"Corner\tShop\r\nLtd\"")));
}

TEST(RegisterExport, AnEmptyAccountWritesItsHeadersOnly) {
  const std::vector<RegisterRow> none;
  EXPECT_EQ(registerToCsv(none, 2),
            QStringLiteral("\"Number\",\"Date\",\"Payee\",\"Category\",\"Status\",\"Withdrawal\",\"Deposit\","
                           "\"Balance\",\"Comment\"\n"));
  EXPECT_EQ(registerToTxt(none, LoftdeskDateFormat(), 2, {}),
            QStringLiteral("Number\tDate\tPayee\tCategory\tStatus\tWithdrawal\tDeposit\tBalance\tComment\n"));
  EXPECT_EQ(registerToQif(none, {}, 2), QStringLiteral("!Type:Bank\n"));
  const QString html = registerToHtml(none, QStringLiteral("Checking"), LoftdeskDateFormat(), 2, {});
  EXPECT_TRUE(html.contains(QStringLiteral("<title>Register — Checking</title>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<td")));
}

TEST(RegisterExport, AmountsArePlainOrReadableByFormat) {
  const std::vector<RegisterRow> rows = fixtureRows();
  const ReportGrid plain = registerGrid(rows, {.decimalPlaces = 2});
  EXPECT_EQ(plain.rows[1][7], QStringLiteral("-1234.50"));
  EXPECT_EQ(plain.rows[0][5], QStringLiteral("12.50"));
  EXPECT_EQ(plain.rows[0][6], QString()) << "a zero deposit is empty";
  const ReportGrid readable = registerPrintGrid(rows, LoftdeskDateFormat(DateOrder::dayFirst), 2,
                                                NumberMarks{QStringLiteral(","), QStringLiteral(".")});
  EXPECT_EQ(readable.rows[1][7], QStringLiteral("-1.234,50"));
  EXPECT_EQ(readable.rows[0][5], QStringLiteral("12,50"));
  EXPECT_EQ(readable.rows[0][1], QStringLiteral("05/01/2025"));
  EXPECT_EQ(readable.numeric, (std::vector<bool>{false, false, false, false, false, true, true, true, false}));
}

TEST(RegisterExport, PayeesOfTransfersNameTheOtherAccount) {
  RegisterRow row{.payee = QStringLiteral("Transfer to ?"), .isTransfer = true, .otherAccountId = kSavings};
  EXPECT_EQ(exportPayee(row, kNames), QStringLiteral("Transfer to Savings"));
  EXPECT_EQ(exportPayee(row), QStringLiteral("Transfer to ?")) << "no name: the line's own text";
  row.incoming = true;
  row.otherAccountName = QStringLiteral("Brokerage ");
  EXPECT_EQ(exportPayee(row, kNames), QStringLiteral("Transfer from Brokerage"));
  EXPECT_EQ(exportPayee(RegisterRow{.payee = QStringLiteral("Grocer")}, kNames), QStringLiteral("Grocer"));
}

TEST(RegisterExport, TheOfferedFileNameIsPlain) {
  struct Case {
    const char* account;
    const char* name;
  };
  const Case cases[] = {{"Checking", "Checking.csv"},
                        {"../../etc/passwd", "_.._etc_passwd.csv"},
                        {"..hidden", "hidden.csv"},
                        {"a\\b\nc", "a_b_c.csv"},
                        {"...", "Register.csv"},
                        {"", "Register.csv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(registerExportFileName(QString::fromLatin1(c.account), QStringLiteral("csv")),
              QString::fromLatin1(c.name));
  }
  EXPECT_EQ(registerPrintTitle(QStringLiteral("Checking")), QStringLiteral("Register - Checking"));
}

// Prints every document it is asked for into a PDF.
class PdfDialog final : public GridPrintDialog {
 public:
  void exec(const QString& documentName, const PageFormat& initial, const Layout& layout) override {
    names.push_back(documentName);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter writer(&buffer);
      writer.setPageLayout(QPageLayout(QPageSize(initial.size, QPageSize::Point), QPageLayout::Portrait,
                                       initial.margins, QPageLayout::Point));
      layout(writer);
    }
    pdfs.push_back(buffer.data());
  }
  std::vector<QString> names;
  std::vector<QByteArray> pdfs;
};

class RegisterExportPageTest : public ::testing::Test {
 protected:
  RegisterExportPageTest() {
    testsupport::ensureApplication();
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2)");
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, currency_id, updated_at) VALUES (1, '../Checking', 'a1', 1, %1, 1, '0', 1, "
                        "1), (2, 'Savings', 'a2', 1, %1, 2, '0', 1, 1)")
             .arg(code(AccountType::checking)));
    const auto row = [this](qint64 id, const char* on, const char* amount, TransactionState state,
                            const char* comment) {
      exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, comment, updated_at) "
                          "VALUES (%1, 1, %2, %3, %4, '%5', '%6', 1)")
               .arg(id)
               .arg(testsupport::storedDay(on))
               .arg(code(TransactionType::withdrawal))
               .arg(code(state))
               .arg(QString::fromLatin1(amount), QString::fromLatin1(comment)));
    };
    row(1, "2025-01-05", "50", TransactionState::reconciled, "old");
    row(2, "2025-01-06", "12.5", TransactionState::cleared, "lunch");
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }

  std::unique_ptr<RegisterPage> open() {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("export.pvdb")});
    container.controller(selectedAccountIdProvider).set(kChecking);
    auto shown = std::make_unique<RegisterPage>(container, &window);
    window.resize(1100, 600);
    shown->resize(1100, 600);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinUntil([&] {
      const auto* grid = shown->findChild<RegisterGrid*>(QStringLiteral("register-grid"));
      return grid != nullptr && grid->model().rowCount() > 0;
    }));
    return shown;
  }
  void exportAs(RegisterPage& page, const char* entry) {
    auto* button = page.findChild<QToolButton*>(QStringLiteral("register-export"));
    ASSERT_NE(button, nullptr);
    for (QAction* action : button->menu()->actions()) {
      if (action->text() == QString::fromLatin1(entry)) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no entry " << entry;
  }
  QString shownBar() const {
    return host->current() != nullptr ? host->current()->content().message : QString();
  }
  QString written(const char* file) const {
    QFile f(QDir(folder.path()).filePath(QString::fromLatin1(file)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("export.pvdb");
  QTemporaryDir folder;
  std::vector<QString> offered;
  std::function<std::optional<QString>(const QString&)> choose = [this](const QString& name) {
    return std::optional<QString>(QDir(folder.path()).filePath(name));
  };
  std::shared_ptr<PdfDialog> printer = std::make_shared<PdfDialog>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 2, 1), QTime(9, 30)));
  StateContainer container{
      {Override::of(registerSavePanelProvider,
                    ComputedProvider<RegisterSavePanelMaker>(
                        QStringLiteral("registerSavePanelProvider"),
                        [this](Ref&) -> RegisterSavePanelMaker {
                          return [this](QWidget*) -> SavePanel {
                            return [this](const QString& name, const QString& filter) {
                              offered.push_back(name + u'|' + filter);
                              return choose(name);
                            };
                          };
                        })),
       Override::of(registerPrintDialogProvider,
                    ComputedProvider<RegisterPrintDialogMaker>(
                        QStringLiteral("registerPrintDialogProvider"),
                        [this](Ref&) -> RegisterPrintDialogMaker {
                          return [this](QWidget*) -> std::unique_ptr<GridPrintDialog> {
                            struct Forward final : GridPrintDialog {
                              explicit Forward(std::shared_ptr<PdfDialog> to) : to_(std::move(to)) {}
                              void exec(const QString& n, const PageFormat& f, const Layout& l) override {
                                to_->exec(n, f, l);
                              }
                              std::shared_ptr<PdfDialog> to_;
                            };
                            return std::make_unique<Forward>(printer);
                          };
                        })),
       Override::of(registerClockProvider,
                    ComputedProvider<std::shared_ptr<Clock>>(
                        QStringLiteral("registerClockProvider"),
                        [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; }))}};
  QWidget window;
  SnackBarHost* host = new SnackBarHost(&window, clock);
};

TEST_F(RegisterExportPageTest, ExportsTheViewsLinesWhereThePanelSays) {
  const std::unique_ptr<RegisterPage> page = open();
  // A search does not narrow the export; hidden reconciled lines stay out.
  RegisterQuery query;
  query.text = QStringLiteral("lunch");
  container.controller(registerQueryProvider, kChecking).set(query);
  exportAs(*page, "CSV");
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], QStringLiteral("_Checking.csv|CSV (*.csv)"));
  EXPECT_EQ(written("_Checking.csv").count(u'\n'), 3) << written("_Checking.csv").toStdString();
  ASSERT_TRUE(spinUntil([&] { return !shownBar().isEmpty(); }));
  EXPECT_EQ(shownBar(), QStringLiteral("Saved to ") + QDir(folder.path()).filePath(QStringLiteral("_Checking.csv")));

  container.controller(hideReconciledProvider, kChecking).set(true);
  // The search already leaves the grid one line: the export reads the view,
  // so wait for the view to leave the reconciled line out.
  ASSERT_TRUE(spinUntil([&] {
    const AsyncValue<RegisterView> view = container.read(registerViewProvider, kChecking);
    return view.hasData() && view.value().data.rows != nullptr && view.value().data.rows->size() == 1;
  }));
  exportAs(*page, "QIF");
  EXPECT_EQ(written("_Checking.qif"),
            QStringLiteral("!Type:Bank\nD1/6/2025\nT-12.50\nCC\nMlunch\n^\n"));
}

TEST_F(RegisterExportPageTest, ACancelSaysNothingAndAFailureSaysExportFailed) {
  const std::unique_ptr<RegisterPage> page = open();
  choose = [](const QString&) { return std::nullopt; };
  exportAs(*page, "TXT");
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(shownBar(), QString());
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
  choose = [](const QString&) -> std::optional<QString> { throw std::runtime_error("disk full"); };
  exportAs(*page, "HTML");
  ASSERT_TRUE(spinUntil([&] { return !shownBar().isEmpty(); }));
  EXPECT_EQ(shownBar(), QStringLiteral("Export failed: disk full"));
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(RegisterExportPageTest, PrintsOnTheButtonAndOnEachPrintRequest) {
  const std::unique_ptr<RegisterPage> page = open();
  QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("register-print")), Qt::LeftButton);
  ASSERT_EQ(printer->names.size(), 1u);
  EXPECT_EQ(printer->names[0], QStringLiteral("Register - ../Checking"));
  EXPECT_TRUE(printer->pdfs[0].startsWith("%PDF"));
  container.set(registerPrintRequestProvider, container.read(registerPrintRequestProvider) + 1);
  ASSERT_TRUE(spinUntil([&] { return printer->names.size() == 2u; }));
  if (const QString out = qEnvironmentVariable("PV_SCREENSHOTS"); !out.isEmpty()) {
    QDir().mkpath(out);
    QFile pdf(QDir(out).filePath(QStringLiteral("register_print.pdf")));
    if (pdf.open(QIODevice::WriteOnly)) pdf.write(printer->pdfs[1]);
  }
}

}  // namespace
}  // namespace pv
