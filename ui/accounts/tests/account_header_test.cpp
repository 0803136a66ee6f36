#include "app/state/state_container.h"
#include "ui/accounts/header/account_header.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>
#include <vector>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/ledger_values.h"
#include "app/state/shell_values.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ui/accounts/page/accounts_page.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/print/grid_print.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;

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

class AccountHeaderTest : public ::testing::Test {
 protected:
  AccountHeaderTest() { testsupport::ensureApplication(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  // Checking (with a number), Savings, a card and a closed wallet.
  void addAccounts() {
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, number, updated_at) VALUES "
                        "(1, 'Checking', 'a1', 1, %1, 0, '100', 0, '998877', 1), "
                        "(2, 'Savings', 'a2', 1, %2, 1, '250', 0, '', 1), "
                        "(3, 'Card', 'a3', 1, %3, 2, '-50', 0, '', 1), (4, 'Old wallet', 'a4', 1, %4, 3, '0', 1, '', 1)")
             .arg(code(AccountType::checking))
             .arg(code(AccountType::savings))
             .arg(code(AccountType::credit))
             .arg(code(AccountType::cash)));
  }
  std::unique_ptr<AccountsPage> open(int width, const char* waitFor = "accounts-row-1") {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("acc.pvdb")});
    auto page = std::make_unique<AccountsPage>(container, &window);
    window.resize(width, 600);
    page->resize(width, 600);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinUntil([&] { return page->findChild<QWidget*>(QString::fromLatin1(waitFor)) != nullptr; }));
    EXPECT_TRUE(spinUntil([&] {
      auto* header = page->findChild<QWidget*>(QStringLiteral("accounts-header"));
      return header != nullptr && header->isVisible();
    }));
    // The stored preferences have loaded once a change no longer races them.
    EXPECT_TRUE(spinUntil([&] { return container.read(accountsViewPrefsProvider) == AccountsViewPrefs{}; }));
    return page;
  }
  template <class W>
  static W* find(QWidget& root, const char* name) {
    return root.findChild<W*>(QString::fromLatin1(name));
  }
  static void trigger(QWidget& root, const char* button, const char* action) {
    auto* menuButton = find<QToolButton>(root, button);
    ASSERT_NE(menuButton, nullptr) << button;
    auto* entry = menuButton->menu()->findChild<QAction*>(QString::fromLatin1(action));
    if (entry == nullptr) {
      for (QAction* a : menuButton->menu()->actions()) {
        if (a->objectName() == QLatin1String(action)) entry = a;
      }
    }
    ASSERT_NE(entry, nullptr) << action;
    entry->trigger();
  }
  QString shownBar() const { return host->current() != nullptr ? host->current()->content().message : QString(); }
  QString written(const char* file) const {
    QFile f(QDir(folder.path()).filePath(QString::fromLatin1(file)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("acc.pvdb");
  QTemporaryDir folder;
  std::vector<QString> offered;
  int asked = 0;
  bool include = false;
  std::function<bool()> answer = [this] { return include; };
  std::function<std::optional<QString>(const QString&)> choose = [this](const QString& name) {
    return std::optional<QString>(QDir(folder.path()).filePath(name));
  };
  std::shared_ptr<PdfDialog> printer = std::make_shared<PdfDialog>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 2, 1), QTime(9, 30)));
  StateContainer container{
      {Override::of(accountsSavePanelProvider,
                    ComputedProvider<AccountsSavePanelMaker>(
                        QStringLiteral("accountsSavePanelProvider"),
                        [this](Ref&) -> AccountsSavePanelMaker {
                          return [this](QWidget*) -> SavePanel {
                            return [this](const QString& name, const QString& filter) {
                              offered.push_back(name + u'|' + filter);
                              return choose(name);
                            };
                          };
                        })),
       Override::of(accountNumbersQuestionProvider,
                    ComputedProvider<AccountNumbersQuestion>(QStringLiteral("accountNumbersQuestionProvider"),
                                                             [this](Ref&) -> AccountNumbersQuestion {
                                                               return [this](QWidget*) {
                                                                 ++asked;
                                                                 return answer();
                                                               };
                                                             })),
       Override::of(accountsPrintDialogProvider,
                    ComputedProvider<AccountsPrintDialogMaker>(
                        QStringLiteral("accountsPrintDialogProvider"),
                        [this](Ref&) -> AccountsPrintDialogMaker {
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

TEST_F(AccountHeaderTest, TheViewOptionsChangeThePreferencesAndFoldIntoAMenuWhenNarrow) {
  addAccounts();
  const std::unique_ptr<AccountsPage> page = open(900);
  auto* count = find<QLabel>(*page, "accounts-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("3 accounts"));
  EXPECT_EQ(find<QToolButton>(*page, "accounts-group-by")->text(), QStringLiteral("Group by: Account type"));
  EXPECT_EQ(find<QToolButton>(*page, "accounts-sort-by")->text(), QStringLiteral("Sort by: My order"));
  EXPECT_FALSE(find<QPushButton>(*page, "accounts-new-group")->isVisible()) << "only while grouped by group";
  testsupport::saveScreenshot(window, QStringLiteral("accounts_header"));

  find<QToolButton>(*page, "accounts-show-closed")->click();
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(*page, "accounts-count")->text() == QStringLiteral("4 accounts"); }));
  EXPECT_TRUE(container.read(accountsViewPrefsProvider).showClosed);
  find<QToolButton>(*page, "accounts-hide-zero")->click();
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(*page, "accounts-count")->text() == QStringLiteral("3 accounts"); }));
  trigger(*page, "accounts-group-by", "accounts-group-by-group");
  trigger(*page, "accounts-sort-by", "accounts-sort-by-name");
  ASSERT_TRUE(spinUntil([&] { return find<QPushButton>(*page, "accounts-new-group")->isVisible(); }));
  EXPECT_EQ(find<QToolButton>(*page, "accounts-group-by")->text(), QStringLiteral("Group by: Group"));
  EXPECT_EQ(container.read(accountsViewPrefsProvider).sortBy, AccountSortBy::nameOrder);

  auto* chip = find<QToolButton>(*page, "accounts-show-available");
  auto* menu = find<QToolButton>(*page, "accounts-view-menu");
  EXPECT_TRUE(chip->isVisible());
  EXPECT_FALSE(menu->isVisible());
  chip->click();
  ASSERT_TRUE(spinUntil([&] { return container.read(accountsViewPrefsProvider).showAvailable; }));

  window.resize(520, 600);
  page->resize(520, 600);
  ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
  EXPECT_FALSE(chip->isVisible());
  EXPECT_EQ(menu->accessibleName(), QStringLiteral("Show menu"));
  ASSERT_TRUE(spinUntil([&] { return menu->menu()->actions().front()->isChecked(); }));
  testsupport::saveScreenshot(window, QStringLiteral("accounts_header_compact"));
  trigger(*page, "accounts-view-menu", "accounts-view-available");
  ASSERT_TRUE(spinUntil([&] { return !container.read(accountsViewPrefsProvider).showAvailable; }));
  EXPECT_FALSE(find<QToolButton>(*page, "accounts-view-menu")->menu()->actions().front()->isChecked());
}

TEST_F(AccountHeaderTest, ExportsEveryAccountAndAsksAboutNumbersExceptForQif) {
  addAccounts();
  const std::unique_ptr<AccountsPage> page = open(900);
  // Filtered to nothing on the page; the export still holds every account.
  QTest::keyClicks(find<QLineEdit>(*page, "accounts-search"), QStringLiteral("zzz"));
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(*page, "accounts-count")->text() == QStringLiteral("0 accounts"); }));

  include = true;
  trigger(*page, "accounts-export", "accounts-export-csv");
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], QStringLiteral("Accounts.csv|CSV (*.csv)"));
  const QString csv = written("Accounts.csv");
  for (const char* name : {"\"Checking\",\"998877\"", "\"Savings\"", "\"Card\"", "\"Old wallet\",\"\",\"Closed\""}) {
    EXPECT_TRUE(csv.contains(QString::fromLatin1(name))) << name << "\n" << csv.toStdString();
  }
  EXPECT_TRUE(csv.endsWith(QStringLiteral("\"Grand Total\",\"\",\"\",\"300.00\",\"\"\n"))) << csv.toStdString();
  ASSERT_TRUE(spinUntil([&] { return !shownBar().isEmpty(); }));
  EXPECT_EQ(shownBar(), QStringLiteral("Saved to ") + QDir(folder.path()).filePath(QStringLiteral("Accounts.csv")));

  trigger(*page, "accounts-export", "accounts-export-qif");
  EXPECT_EQ(asked, 1) << "QIF never asks";
  EXPECT_EQ(written("Accounts.qif").count(QStringLiteral("!Account\n")), 4);
  EXPECT_FALSE(written("Accounts.qif").contains(QStringLiteral("998877")));

  include = false;
  trigger(*page, "accounts-export", "accounts-export-json");
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(written("Accounts.json").contains(QStringLiteral("998877")));
}

TEST_F(AccountHeaderTest, ACancelSaysNothingAndAFailedWriteSaysExportFailed) {
  addAccounts();
  const std::unique_ptr<AccountsPage> page = open(900);
  choose = [](const QString&) { return std::nullopt; };
  trigger(*page, "accounts-export", "accounts-export-txt");
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(shownBar(), QString());
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

  choose = [this](const QString& name) {
    return std::optional<QString>(QDir(folder.path()).filePath(QStringLiteral("missing/") + name));
  };
  trigger(*page, "accounts-export", "accounts-export-xml");
  ASSERT_TRUE(spinUntil([&] { return !shownBar().isEmpty(); }));
  EXPECT_TRUE(shownBar().startsWith(QStringLiteral("Export failed: "))) << shownBar().toStdString();
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(AccountHeaderTest, AnExportWhosePageClosesDuringTheQuestionStops) {
  addAccounts();
  std::unique_ptr<AccountsPage> page = open(900);
  auto* header = find<AccountHeader>(*page, "accounts-header");
  ASSERT_NE(header, nullptr);
  // The page goes while the question is open: nothing is saved or said.
  answer = [&page] {
    page.reset();
    return true;
  };
  header->exportList(QStringLiteral("csv"));
  EXPECT_EQ(page, nullptr);
  EXPECT_TRUE(offered.empty());
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(shownBar(), QString());
}

TEST_F(AccountHeaderTest, ThePrintCommandAndThePillPrintTheListUnderAccounts) {
  addAccounts();
  const std::unique_ptr<AccountsPage> page = open(900);
  requestPrint(container, accountsPrintRequestProvider);
  ASSERT_TRUE(spinUntil([&] { return printer->names.size() == 1; })) << shownBar().toStdString();
  EXPECT_EQ(printer->names[0], QStringLiteral("Accounts"));
  EXPECT_TRUE(printer->pdfs[0].startsWith("%PDF"));
  find<QToolButton>(*page, "list-print")->click();
  ASSERT_TRUE(spinUntil([&] { return printer->names.size() == 2; }));
  EXPECT_EQ(asked, 0) << "printing never asks about numbers";
}

TEST_F(AccountHeaderTest, WithoutAccountsOnlyTheListActionsShowAndTheExportHoldsTheHeadings) {
  const std::unique_ptr<AccountsPage> page = open(900, "accounts-empty-headline");
  EXPECT_EQ(find<QLabel>(*page, "accounts-count")->text(), QStringLiteral("0 accounts"));
  for (const char* hidden : {"accounts-search", "accounts-group-by", "accounts-sort-by", "accounts-show-closed",
                             "accounts-hide-zero", "accounts-show-available", "accounts-view-menu",
                             "accounts-new-group"}) {
    EXPECT_FALSE(find<QWidget>(*page, hidden)->isVisible()) << hidden;
  }
  for (const char* shown : {"accounts-export", "accounts-print", "accounts-view-trash"}) {
    EXPECT_TRUE(find<QWidget>(*page, shown)->isVisible()) << shown;
  }
  trigger(*page, "accounts-export", "accounts-export-txt");
  EXPECT_EQ(written("Accounts.txt"),
            QStringLiteral("Account\tNumber\tStatus\tBalance\tCurrency\nGrand Total\t\t\t0.00\t\n"));
}

TEST_F(AccountHeaderTest, TheTrashListsDeletedAccountsAndRestoresThem) {
  addAccounts();
  exec(QStringLiteral("UPDATE accounts SET deleted_at = 5 WHERE id = 2"));
  const std::unique_ptr<AccountsPage> page = open(900);
  std::optional<std::vector<TrashItem>> listed;
  QString title;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<TrashDialog*>(top);
      if (dialog == nullptr || !dialog->isVisible() || !dialog->shown()) continue;
      listed = dialog->shown();
      title = dialog->windowTitle();
      if (!dialog->controlRect(2, QString::fromUtf16(trash_control::restore)).isEmpty()) {
        testsupport::pressTrashControl(*dialog, 2, trash_control::restore);
      }
      dialog->reject();
    }
  });
  poll.start(10);
  find<QPushButton>(*page, "accounts-view-trash")->click();
  poll.stop();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(title, QStringLiteral("Deleted Accounts"));
  EXPECT_EQ(*listed, (std::vector<TrashItem>{{2, QStringLiteral("Savings")}}));
  EXPECT_TRUE(spinUntil([&] { return find<QWidget>(*page, "accounts-row-2") != nullptr; })) << "restored";
}

TEST(AccountNumbersQuestion, OnlyIncludeSaysYes) {
  testsupport::ensureApplication();
  StateContainer plain;
  const AccountNumbersQuestion ask = plain.read(accountNumbersQuestionProvider);
  struct Case {
    const char* how;
    std::function<void(QMessageBox&)> answer;
    bool included;
  };
  const auto click = [](const char* text) {
    return [text](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) {
        if (button->text() == QString::fromUtf8(text)) button->click();
      }
    };
  };
  const Case cases[] = {{"Include", click("Include"), true},
                        {"Exclude", click("Exclude (recommended)"), false},
                        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box == nullptr || !box->isVisible() || box->objectName() != QLatin1String("accounts-numbers-question")) continue;
        title = box->windowTitle();
        c.answer(*box);
      }
    });
    poll.start(10);
    EXPECT_EQ(ask(nullptr), c.included);
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("Include account numbers?"));
  }
}

// Dollars are the base; the euro account has no rate to it.
TEST_F(AccountHeaderTest, TheIncompleteRateMarkNamesTheCurrenciesAndOpensTheSettings) {
  exec(QStringLiteral("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES "
                      "(1, 'USD', 'US Dollar', '$', 2), (2, 'EUR', 'Euro', 'E', 2)"));
  exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('document.defaultCurrencyId', '1')"));
  exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"));
  exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, initial_balance, "
                      "currency_id, updated_at) VALUES (1, 'Checking', 'a1', 1, %1, 0, '100', 1, 1), "
                      "(2, 'Paris', 'a2', 1, %1, 1, '50', 2, 1)")
           .arg(code(AccountType::checking)));
  const std::unique_ptr<AccountsPage> page = open(900);
  QLabel* mark = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    auto* footer = find<QWidget>(*page, "accounts-footer-total");
    mark = footer != nullptr ? footer->findChild<QLabel*>(QStringLiteral("accounts-incomplete-rate")) : nullptr;
    return mark != nullptr;
  }));
  EXPECT_EQ(mark->text(), QStringLiteral("incomplete: no exchange rate for EUR"));
  EXPECT_TRUE(mark->font().underline());
  QTest::mouseClick(mark, Qt::LeftButton);
  const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
  EXPECT_EQ(container.read(selectedSectionProvider), requiredDestinationIndex(ids, DestinationId::settings));
  EXPECT_EQ(container.read(settingsJumpToTabProvider), SettingsTab::currencyQuotes);
}

}  // namespace
}  // namespace pv
