#include "ui/lists/banks/banks_page.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/state/catalog_source.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/future_value.h"
#include "app/state/platform_values.h"
#include "app/state/shell_values.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
#include "ledger/banks/bank_seed.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/banks/bank_form_dialog.h"
#include "ui/lists/banks/bank_list_model.h"
#include "ui/lists/banks/bank_row_delegate.h"
#include "ui/lists/tests/lists_fixture.h"

namespace pv {
namespace {

using testsupport::spinUntil;

const SettableProvider<std::shared_ptr<CatalogSource>> testCatalog(QStringLiteral("testCatalog"), nullptr);

std::vector<Override> catalogOverride() {
  return {Override::of(catalogSourceProvider,
                       ComputedProvider<std::shared_ptr<CatalogSource>>(
                           QStringLiteral("catalogSourceProvider"), [](Ref& ref) { return ref.watch(testCatalog); }))};
}

class BanksPageTest : public testsupport::ListsFixture {
 protected:
  BanksPageTest() : ListsFixture(catalogOverride()) {
    QFile file(QDir(assets.path()).filePath(QStringLiteral("catalog/banks.json")));
    QDir().mkpath(QDir(assets.path()).filePath(QStringLiteral("catalog")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The entry without an id is searchable but seeds nothing.
    file.write(R"([{"id":"z","name":"Zeta Bank","country":"DE"},{"id":"a","name":"alpha bank"},)"
               R"({"id":"","name":"Nameless id","country":"FR"},{"id":"m","name":"Mid Bank","country":"GB"}])");
    file.close();
    container.set(testCatalog, std::shared_ptr<CatalogSource>(std::make_shared<BundledCatalogSource>(assets.path())));
  }

  // The page in a window with a message area, once its list shows.
  BanksPage& open() {
    showDocument();
    auto* layout = new QVBoxLayout(&window);
    page = new BanksPage(container, &window);
    layout->addWidget(page);
    host = new SnackBarHost(&window, clock);
    window.resize(640, 480);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinUntil([&] { return find<QLabel>(*page, "banks-count")->isVisibleTo(page); }));
    return *page;
  }

  QStringList titles() const {
    QStringList out;
    if (!page->list().isVisibleTo(page)) return out;
    for (const Bank& bank : page->model().rows()) out << bank.name;
    return out;
  }
  QString subtitle(qint64 id) const {
    return page->model().indexOfId(id).data(BankListModel::kSubtitleRole).toString();
  }
  void press(qint64 id, BankControl control) {
    testsupport::clickControl(page->list(), page->rows(), page->model().indexOfId(id), control);
  }
  bool showsTitles(const QStringList& expected) const {
    return spinUntil([&] { return titles() == expected; });
  }
  QString bar() const { return host->current() != nullptr ? host->current()->content().message : QString(); }

  QTemporaryDir assets;
  QWidget window;
  BanksPage* page = nullptr;
  SnackBarHost* host = nullptr;
};

TEST_F(BanksPageTest, AnEmptyDocumentIsSeededOnceFromTheCatalogue) {
  open();
  // In the stream's order: by name as stored, "alpha" after the capitals.
  ASSERT_TRUE(showsTitles({"Mid Bank", "Zeta Bank", "alpha bank"})) << titles().join(u',').toStdString();
  EXPECT_TRUE(spinUntil([&] { return container.read(bankSeedProvider).hasData(); }));
  EXPECT_EQ(find<QLabel>(*page, "banks-count")->text(), "3 banks");
  EXPECT_TRUE(spinUntil([&] { return !find<QProgressBar>(*page, "banks-seeding")->isVisibleTo(page); }));
  testsupport::saveScreenshot(window, QStringLiteral("banks_page_seeded"));
}

TEST_F(BanksPageTest, ADocumentWithAnyBankRowIsNotSeededAndAMissingCatalogueSaysNothing) {
  exec("INSERT INTO banks (id, name, uid, updated_at, deleted_at) VALUES (1, 'Gone', 'b1', 1, 5)");
  open();
  ASSERT_TRUE(spinUntil([&] { return container.read(bankSeedProvider).hasData(); }));
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_TRUE(find<QWidget>(*page, "banks-empty")->isVisibleTo(page));
  EXPECT_EQ(find<QLabel>(*page, "banks-count")->text(), "0 banks");
  testsupport::saveScreenshot(window, QStringLiteral("banks_page_empty"));
}

TEST_F(BanksPageTest, AMissingCatalogueLeavesTheTableAndThePageWorks) {
  container.set(testCatalog, std::shared_ptr<CatalogSource>(std::make_shared<BundledCatalogSource>(
                                 QDir(assets.path()).filePath(QStringLiteral("nothing-here")))));
  open();
  ASSERT_TRUE(spinUntil([&] { return container.read(bankSeedProvider).hasError(); }));
  EXPECT_FALSE(find<QProgressBar>(*page, "banks-seeding")->isVisibleTo(page));
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(bar(), QString()) << "no message";
  click(find<QPushButton>(*page, "banks-add"));
  ASSERT_NE(page->bankDialog(), nullptr);
}

class SeededBanks : public BanksPageTest {
 protected:
  SeededBanks() {
    exec("INSERT INTO banks (id, name, country, phone, website, bank_number, swift_code, transfer_code, comment, "
         "uid, updated_at) VALUES "
         "(1, 'Plain', '', '', '', NULL, NULL, NULL, NULL, 'b1', 1), "
         "(2, 'Full', 'Spain', '+34 1', 'full.example', '0049', 'FULLESMM', '', 'Main branch', 'b2', 1), "
         "(3, 'Busy', '', '', '', NULL, NULL, NULL, NULL, 'b3', 1), "
         "(4, 'Lonely', '', '', '', NULL, NULL, NULL, NULL, 'b4', 1), "
         "(5, 'Spare one', '', '', '', NULL, NULL, NULL, NULL, 'b5', 1), "
         "(6, 'Spare two', '', '', '', NULL, NULL, NULL, NULL, 'b6', 1)");
    // Busy: three live accounts; Lonely: one deleted account; Plain: one live.
    exec("INSERT INTO accounts (id, name, portfolio_id, bank_id, uid, updated_at, deleted_at) VALUES "
         "(1, 'zebra', 1, 3, 'a1', 1, NULL), (2, 'Apple', 1, 3, 'a2', 1, NULL), (3, 'mango', 1, 3, 'a3', 1, NULL), "
         "(4, 'Old', 1, 4, 'a4', 1, 9), (5, 'Daily', 1, 1, 'a5', 1, NULL)");
  }
};

TEST_F(SeededBanks, RowsShowTheirDetailsAndOnlyLinesWithContent) {
  open();
  ASSERT_TRUE(showsTitles({"Busy", "Full", "Lonely", "Plain", "Spare one", "Spare two"}));
  EXPECT_EQ(subtitle(2),
            QStringLiteral("Spain \u00B7 +34 1 \u00B7 full.example\nBank number 0049 \u00B7 SWIFT FULLESMM\nMain branch"));
  EXPECT_EQ(subtitle(1), QString()) << "the name only";
  testsupport::saveScreenshot(window, QStringLiteral("banks_page_list"));
}

// The refusal's words and what counts as unused are the bank actions'
// (ledger/tests/); the page shows them.
TEST_F(SeededBanks, ARefusedDeleteSaysWhyInAFailureBarAndADoneOneLeavesTheList) {
  open();
  ASSERT_TRUE(showsTitles({"Busy", "Full", "Lonely", "Plain", "Spare one", "Spare two"}));
  press(1, BankControl::remove);
  ASSERT_TRUE(spinUntil([&] { return !bar().isEmpty(); }));
  EXPECT_EQ(bar(), "This bank is used by Daily, so it can't be deleted.");
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
  testsupport::saveScreenshot(window, QStringLiteral("banks_page_in_use"));

  press(4, BankControl::remove);
  EXPECT_TRUE(showsTitles({"Busy", "Full", "Plain", "Spare one", "Spare two"}));
}

TEST_F(SeededBanks, DeleteUnusedAsksDeletesAndOffersItsUndo) {
  open();
  ASSERT_TRUE(showsTitles({"Busy", "Full", "Lonely", "Plain", "Spare one", "Spare two"}));
  click(find<QPushButton>(*page, "banks-delete-unused"));
  QDialog* ask = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (ask = page->findChild<QDialog*>(QStringLiteral("banks-delete-unused-dialog"))); }));
  EXPECT_EQ(find<QLabel>(*ask, "banks-delete-unused-question")->text(), "Delete the 3 banks that no account uses?");
  click(find<QPushButton>(*ask, "banks-delete-unused-confirm"));
  ASSERT_TRUE(showsTitles({"Busy", "Lonely", "Plain"}));
  const std::shared_ptr<const UndoEntry> entry = container.read(undoProvider);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->singleUndoLabel, "Deleted 3 unused banks.");
  QFuture<void> undone = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undone.isFinished(); }));
  EXPECT_TRUE(showsTitles({"Busy", "Full", "Lonely", "Plain", "Spare one", "Spare two"}));

  // Now nothing is unused: a plain message and no question.
  exec("UPDATE accounts SET bank_id = 2 WHERE id = 1", "accounts");
  exec("INSERT INTO accounts (id, name, portfolio_id, bank_id, uid, updated_at) VALUES "
       "(6, 'S1', 1, 5, 'a6', 1), (7, 'S2', 1, 6, 'a7', 1)");
  click(find<QPushButton>(*page, "banks-delete-unused"));
  ASSERT_TRUE(spinUntil([&] { return bar() == "No unused banks."; }));
  EXPECT_EQ(page->findChild<QDialog*>(QStringLiteral("banks-delete-unused-dialog")), nullptr);
}

TEST_F(SeededBanks, TheDialogAddsAndEditsAndKeepsItselfOpenOnABlankName) {
  open();
  ASSERT_TRUE(showsTitles({"Busy", "Full", "Lonely", "Plain", "Spare one", "Spare two"}));
  press(2, BankControl::edit);
  BankFormDialog* dialog = page->bankDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Edit bank");
  EXPECT_EQ(find<QPushButton>(*dialog, "bank-save")->text(), "Save");
  EXPECT_EQ(find<QLineEdit>(*dialog, "bank-swift")->text(), "FULLESMM");
  find<QLineEdit>(*dialog, "bank-name")->setText(QStringLiteral("   "));
  click(find<QPushButton>(*dialog, "bank-save"));
  EXPECT_EQ(page->bankDialog(), dialog) << "stays open";
  EXPECT_EQ(find<QLabel>(*dialog, "bank-name-error")->text(), "Bank name is required.");
  find<QLineEdit>(*dialog, "bank-name")->setText(QString(201, u'x'));
  click(find<QPushButton>(*dialog, "bank-save"));
  EXPECT_EQ(find<QLabel>(*dialog, "bank-name-error")->text(), "Bank name must be at most 200 characters.");
  testsupport::saveScreenshot(*dialog, QStringLiteral("bank_form_dialog_required"));
  find<QLineEdit>(*dialog, "bank-name")->setText(QStringLiteral("  Full Bank "));
  find<QLineEdit>(*dialog, "bank-swift")->setText(QStringLiteral("  "));
  click(find<QPushButton>(*dialog, "bank-save"));
  ASSERT_TRUE(spinUntil([&] { return page->bankDialog() == nullptr; }));
  ASSERT_TRUE(showsTitles({"Busy", "Full Bank", "Lonely", "Plain", "Spare one", "Spare two"}));
  EXPECT_EQ(subtitle(2), QStringLiteral("Spain \u00B7 +34 1 \u00B7 full.example\nBank number 0049\nMain branch"))
      << "a blank code is stored as none";

  click(find<QPushButton>(*page, "banks-add"));
  dialog = page->bankDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Add bank");
  EXPECT_EQ(find<QPushButton>(*dialog, "bank-save")->text(), "Add");
  find<QLineEdit>(*dialog, "bank-name")->setText(QStringLiteral("New Bank"));
  find<QLineEdit>(*dialog, "bank-country")->setText(QStringLiteral(" Chile "));
  click(find<QPushButton>(*dialog, "bank-save"));
  ASSERT_TRUE(spinUntil([&] { return page->bankDialog() == nullptr; }));
  EXPECT_TRUE(showsTitles({"Busy", "Full Bank", "Lonely", "New Bank", "Plain", "Spare one", "Spare two"}));
}

// A failed write left the dialog open with both buttons disabled and no word.
TEST_F(SeededBanks, AFailedWriteKeepsTheDialogOpenAndSaysSo) {
  exec("CREATE TRIGGER refuse_banks BEFORE INSERT ON banks BEGIN SELECT RAISE(ABORT, 'refused'); END");
  open();
  ASSERT_TRUE(showsTitles({"Busy", "Full", "Lonely", "Plain", "Spare one", "Spare two"}));
  click(find<QPushButton>(*page, "banks-add"));
  BankFormDialog* dialog = page->bankDialog();
  ASSERT_NE(dialog, nullptr);
  find<QLineEdit>(*dialog, "bank-name")->setText(QStringLiteral("Refused Bank"));
  click(find<QPushButton>(*dialog, "bank-save"));
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(*dialog, "bank-save-error")->isVisibleTo(dialog); }));
  EXPECT_EQ(find<QLabel>(*dialog, "bank-save-error")->text(), "Something went wrong. Please try again.");
  EXPECT_FALSE(dialog->saving());
  EXPECT_TRUE(find<QPushButton>(*dialog, "bank-save")->isEnabled());
  EXPECT_TRUE(find<QPushButton>(*dialog, "bank-cancel")->isEnabled());
  EXPECT_EQ(page->bankDialog(), dialog);
  testsupport::saveScreenshot(*dialog, QStringLiteral("bank_form_dialog_failed"));
}

TEST_F(BanksPageTest, AFailedListSaysWhy) {
  StateContainer failing(withMore(
      {Override::of(banksStreamProvider,
                    StreamProvider<std::vector<Bank>>(
                        QStringLiteral("banksStreamProvider"), [](Ref& ref) -> std::optional<Watch<std::vector<Bank>>> {
                          AppDatabase* const open = ref.watch(databaseProvider);
                          if (open == nullptr) return std::nullopt;
                          return open->watches().watch<std::vector<Bank>>(
                              {QStringLiteral("banks")},
                              [](Connection&) -> std::vector<Bank> { throw std::runtime_error("disk on fire"); });
                        }))}));
  failing.controller(documentManagerProvider).setSession({db, QStringLiteral("lists.pvdb")});
  BanksPage failed(failing);
  failed.show();
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(failed, "banks-error")->isVisibleTo(&failed); }));
  EXPECT_EQ(find<QLabel>(failed, "banks-error")->text(), "Could not load banks:\ndisk on fire");
}

}  // namespace
}  // namespace pv
