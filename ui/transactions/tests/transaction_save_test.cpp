// The dialog's Save on a real plain document: what it hands to the data
// layer, what lands, and that a refused or failed save leaves the document
// as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/tests/test_application.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/engine/transaction_context.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/scheduled_transactions_table.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/transactions/attachments_field.h"
#include "ledger/editing/schedule_entry_parts.h"
#include "ui/transactions/split_editor.h"
#include "ui/transactions/transaction_dialog.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv {
namespace {

using testsupport::spinUntil;

constexpr qint64 kMarch7 = 1709805600;  // 7 March 2024, 10:00 UTC

// Checking and Savings in dollars; payees Bakery (twice), Landlord;
// categories Food (twice), Rent; tags 1 to 3; transaction 8 (a withdrawal
// of 10 to the first Bakery and Food with tags 1 and 2), transaction 9 (a
// split withdrawal of 10: Food 6 and Rent 4) and schedule 5 (20 to
// Landlord, monthly, next on 7 March).
class TransactionSaveTest : public ::testing::Test {
 protected:
  TransactionSaveTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), (2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1)");
    exec("INSERT INTO payees (id, name, portfolio_id, uid, updated_at) VALUES (1, 'Bakery', 1, 'y1', 1), "
         "(2, 'Landlord', 1, 'y2', 1), (3, 'Bakery', 1, 'y3', 1)");
    exec("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
         "(1, 'Food', 1, '0', 'c1', 1), (2, 'Rent', 1, '0', 'c2', 1), (3, 'Food', 1, '0', 'c3', 1)");
    exec("INSERT INTO tags (id, name, color, uid, updated_at) VALUES (1, 'Home', 0, 'g1', 1), "
         "(2, 'Work', 0, 'g2', 1), (3, 'Trip', 0, 'g3', 1)");
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, category_id, "
                        "number, comment, uid, updated_at) VALUES "
                        "(8, 1, %1, 2, 0, '-10', 1, 1, '', '', 't8', 1), (9, 1, %1, 2, 0, '-10', 2, NULL, '', '', "
                        "'t9', 1)")
             .arg(kMarch7));
    exec("INSERT INTO transaction_tags (transaction_id, tag_id) VALUES (8, 1), (8, 2)");
    exec("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, comment, uid, updated_at) VALUES "
         "(1, 9, 1, '6', '', 's1', 1), (2, 9, 2, '4', '', 's2', 1)");
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, "
                        "category_id, number, comment, frequency_code, anchor_date, next_date, uid, updated_at) "
                        "VALUES (5, 1, 1, 2, '20', 2, 2, '', 'rent', %1, %2, %2, 'sch5', 1)")
             .arg(code(FrequencyType::oneMonth))
             .arg(kMarch7));
    container.controller(documentManagerProvider).setSession({db, QDir(documents.folder()).filePath("save.pvdb")});
    parent.resize(900, 900);
    parent.show();
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromUtf8(sql)); }

  // Every value of the tables a save can touch, in one text.
  QString dump() {
    return db
        ->run<QString>([](Connection& c) {
          QString all;
          for (const char* table : {"transactions", "transaction_splits", "transaction_tags", "payees", "categories",
                                    "tags", "scheduled_transactions", "transaction_attachments"}) {
            Statement select = c.prepare(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table) +
                                         QStringLiteral(" ORDER BY rowid"));
            all += QString::fromLatin1(table) + u':';
            while (select.step()) {
              const ResultRow row = select.row();
              for (int i = 0; i < row.columnCount(); ++i) {
                all += (row.isNull(i) ? QStringLiteral("(null)") : row.text(i)) + u'|';
              }
              all += u'\n';
            }
          }
          return all;
        })
        .result();
  }
  QString integrity() {
    return db
        ->run<QString>([](Connection& c) {
          Statement check = c.prepare(QStringLiteral("PRAGMA integrity_check"));
          return check.step() ? check.row().text(0) : QString();
        })
        .result();
  }
  // One value of one query, as text; empty for none or NULL.
  QString value(const QString& sql) {
    return db
        ->run<QString>([sql](Connection& c) {
          Statement select = c.prepare(sql);
          return select.step() && !select.row().isNull(0) ? select.row().text(0) : QString();
        })
        .result();
  }

  static Transaction stored(qint64 id, TransactionType type) {
    Transaction row;
    row.id = id;
    row.accountId = 1;
    row.date = QDate(2024, 3, 7);
    row.type = code(type);
    row.amount = *Decimal::parse(QStringLiteral("-10"));
    return row;
  }

  // A dialog whose form is shown with the name lists in.
  TransactionDialog* open(TransactionDialogConfig config) {
    auto* dialog = new TransactionDialog(container, std::move(config), {}, &parent);
    dialog->open();
    EXPECT_TRUE(spinUntil([dialog] {
      auto* payee = dialog->findChild<SuggestionField*>(QStringLiteral("transaction-payee"));
      return dialog->ready() && payee != nullptr && !payee->suggestions().empty();
    }));
    return dialog;
  }
  TransactionDialog* edit(qint64 id, TransactionType type = TransactionType::withdrawal) {
    return open({1, stored(id, type)});
  }
  template <class W>
  static W* in(QWidget& dialog, const char* name) {
    return dialog.findChild<W*>(QString::fromLatin1(name));
  }
  static void type(QWidget& dialog, const char* name, const QString& text) {
    in<QLineEdit>(dialog, name)->setText(text);
  }
  // The field types carry no meta-object of their own: found by name.
  static AttachmentsField* attachmentsOf(QWidget& dialog) {
    return static_cast<AttachmentsField*>(in<QWidget>(dialog, "transaction-attachments"));
  }
  // Flips a tag chip and waits until the chips show the dialog's new set.
  static void toggleTag(TransactionDialog& dialog, qint64 id) {
    const QString name = QStringLiteral("tag-chip-") + QString::number(id);
    const bool was = dialog.tagIds().contains(id);
    EXPECT_TRUE(spinUntil([&] {
      auto* chip = dialog.findChild<QToolButton*>(name);
      return chip != nullptr && chip->isVisible() && chip->isChecked() == was;
    }));
    dialog.findChild<QToolButton*>(name)->click();
    EXPECT_NE(dialog.tagIds().contains(id), was);
    EXPECT_TRUE(spinUntil([&] {
      auto* chip = dialog.findChild<QToolButton*>(name);
      return chip != nullptr && chip->isChecked() == dialog.tagIds().contains(id);
    }));
  }
  static void save(QWidget& dialog) { QTest::mouseClick(in<QPushButton>(dialog, "transaction-save"), Qt::LeftButton); }
  static bool closed(const QPointer<TransactionDialog>& watched) {
    const TransactionDialog* dialog = watched.data();
    return dialog == nullptr || !dialog->isVisible();
  }
  // Presses Save and waits until the dialog has closed.
  static bool saved(TransactionDialog* dialog) {
    QPointer<TransactionDialog> watched(dialog);
    save(*dialog);
    return spinUntil([&] { return closed(watched); });
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("save.pvdb");
  StateContainer container;
  QWidget parent;
};

TEST_F(TransactionSaveTest, ThePayeeAndCategoryKeepTheStoredRowsUntilTheirNamesChange) {
  struct Case {
    const char* label;
    QString payee;
    QString category;
    QString payeeId;     // what the row holds afterwards; "new" for a row made by name
    QString categoryId;
  };
  // A second Bakery and a second Food exist: an unchanged name keeps the exact row.
  const Case cases[] = {
      {"unchanged", QStringLiteral("Bakery"), QStringLiteral("Food"), QStringLiteral("1"), QStringLiteral("1")},
      {"padded", QStringLiteral("  Bakery "), QStringLiteral("Food  "), QStringLiteral("1"), QStringLiteral("1")},
      {"emptied", QString(), QString(), QString(), QString()},
      {"another", QStringLiteral("Landlord"), QStringLiteral("Rent"), QStringLiteral("2"), QStringLiteral("2")},
      {"new", QStringLiteral("Corner shop"), QStringLiteral("Snacks"), QStringLiteral("new"), QStringLiteral("new")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    exec("UPDATE transactions SET payee_id = 1, category_id = 1 WHERE id = 8");
    TransactionDialog* dialog = edit(8);
    in<SuggestionField>(*dialog, "transaction-payee")->setText(c.payee);
    in<SuggestionField>(*dialog, "transaction-category")->setText(c.category);
    ASSERT_TRUE(saved(dialog));
    const QString payee = value(QStringLiteral("SELECT payee_id FROM transactions WHERE id = 8"));
    const QString category = value(QStringLiteral("SELECT category_id FROM transactions WHERE id = 8"));
    if (c.payeeId == QStringLiteral("new")) {
      EXPECT_EQ(value(QStringLiteral("SELECT name FROM payees WHERE id = ") + payee), c.payee);
      EXPECT_EQ(value(QStringLiteral("SELECT name FROM categories WHERE id = ") + category), c.category);
    } else {
      EXPECT_EQ(payee, c.payeeId);
      EXPECT_EQ(category, c.categoryId);
    }
  }

  // A new transaction names its payee; an occurrence keeps the schedule's
  // own rows while the names shown are left alone.
  TransactionDialog* fresh = open({1});
  in<SuggestionField>(*fresh, "transaction-payee")->setText(QStringLiteral("Bakery"));
  EXPECT_EQ(fresh->saveInput().payee, RefChoice(NamedRef{QStringLiteral("Bakery")}));
  delete fresh;
  TransactionPrefill prefill;
  prefill.payeeName = QStringLiteral("Landlord");
  prefill.categoryName = QStringLiteral("Rent");
  TransactionDialog* entry = open({1, std::nullopt, prefill, ScheduleEntryRequest{5, 2, 2, QDate(2024, 3, 7)}});
  EXPECT_EQ(entry->saveInput().payee, RefChoice(KeepRef{2}));
  EXPECT_EQ(entry->saveInput().category, RefChoice(KeepRef{2}));
  in<SuggestionField>(*entry, "transaction-category")->setText(QStringLiteral("Food"));
  EXPECT_EQ(entry->saveInput().category, RefChoice(NamedRef{QStringLiteral("Food")}));
  delete entry;
}

// Which splits change a save sends is the editor's rule (ledger/tests);
// here the lines as shown reach it and are stored.
TEST_F(TransactionSaveTest, TheSplitLinesAsShownReplaceTheStoredOnes) {
  // The lines as shown replace the stored ones; a line without an amount is dropped.
  TransactionDialog* dialog = edit(9);
  type(*dialog, "transaction-amount", "12");
  type(*dialog, "split-line-1-amount", "6");
  QTest::mouseClick(in<QPushButton>(*dialog, "split-add"), Qt::LeftButton);
  ASSERT_EQ(dialog->lines().size(), 3U);
  type(*dialog, "split-line-2-amount", QString());
  ASSERT_EQ(std::get<ReplaceSplits>(dialog->saveInput().splits).lines.size(), 3U);
  ASSERT_TRUE(saved(dialog));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(category_id || ':' || printf('%.2f', amount), ' ') FROM "
                                 "(SELECT * FROM transaction_splits WHERE transaction_id = 9 ORDER BY id)")),
            QStringLiteral("1:6.00 2:6.00"));
}

TEST_F(TransactionSaveTest, UnchangedTagsAreLeftAloneAndAChangedSetReplacesThem) {
  TransactionDialog* dialog = edit(8);
  EXPECT_EQ(dialog->saveInput().tagIds, std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return in<QToolButton>(*dialog, "tag-chip-3") != nullptr; }));
  toggleTag(*dialog, 2);
  toggleTag(*dialog, 2);
  EXPECT_EQ(dialog->saveInput().tagIds, std::nullopt) << "the same set again";
  toggleTag(*dialog, 1);
  EXPECT_EQ(dialog->saveInput().tagIds, (std::set<qint64>{2}));
  ASSERT_TRUE(saved(dialog));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(tag_id) FROM transaction_tags WHERE transaction_id = 8")),
            QStringLiteral("2"));

  TransactionDialog* fresh = open({1});
  EXPECT_EQ(fresh->saveInput().tagIds, std::set<qint64>{}) << "a new transaction always sends its set";
  type(*fresh, "transaction-amount", "2*5.5");
  ASSERT_TRUE(spinUntil([&] { return in<QToolButton>(*fresh, "tag-chip-3") != nullptr; }));
  toggleTag(*fresh, 3);
  ASSERT_TRUE(saved(fresh));
  const QString id = value(QStringLiteral("SELECT max(id) FROM transactions"));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(tag_id) FROM transaction_tags WHERE transaction_id = ") + id),
            QStringLiteral("3"));
  // The formula is stored as its result.
  EXPECT_EQ(Decimal::parse(value(QStringLiteral("SELECT amount FROM transactions WHERE id = ") + id))->abs(),
            *Decimal::parse(QStringLiteral("11")));
}

TEST_F(TransactionSaveTest, RefusedLinesShowTheWordsUnderTheEditorAndStoreNothing) {
  const QString before = dump();
  TransactionDialog* dialog = edit(9);
  type(*dialog, "split-line-1-amount", "3");
  save(*dialog);
  ASSERT_TRUE(spinUntil([&] { return dialog->refusal().has_value() && !dialog->saving(); }));
  auto* words = in<QLabel>(*dialog, "split-refusal");
  EXPECT_EQ(words->text(), QStringLiteral("Split lines total $9.00 but the amount is $10.00."));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(in<QLineEdit>(*dialog, "split-line-1-amount")->text(), QStringLiteral("3"));
  EXPECT_TRUE(in<QPushButton>(*dialog, "transaction-save")->isEnabled());
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_save_refused"));
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(integrity(), QStringLiteral("ok"));

  // The next Save clears the words; lines that fit are stored.
  type(*dialog, "split-line-1-amount", "4.5");
  type(*dialog, "split-line-0-amount", "7-1.5");
  ASSERT_TRUE(saved(dialog));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(printf('%.2f', amount), ' ') FROM (SELECT amount FROM "
                                 "transaction_splits WHERE transaction_id = 9 ORDER BY id)")),
            QStringLiteral("5.50 4.50"));
}

TEST_F(TransactionSaveTest, AUsedNumberIsQuestionedWhileTheWarningIsOn) {
  exec("UPDATE transactions SET number = '101' WHERE id = 9");
  const QString before = dump();
  TransactionDialog* dialog = open({1});
  type(*dialog, "transaction-amount", "3");
  type(*dialog, "transaction-number", " 101 ");
  const auto question = [&]() -> QDialog* {
    QDialog* shown = nullptr;
    spinUntil([&] {
      shown = dialog->findChild<QDialog*>(QStringLiteral("duplicate-check-number"));
      return shown != nullptr && shown->isVisible();
    });
    return shown;
  };
  save(*dialog);
  QDialog* asked = question();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->windowTitle(), QStringLiteral("Duplicate check number"));
  EXPECT_EQ(in<QLabel>(*asked, "duplicate-check-number-text")->text(),
            QStringLiteral("Check number 101 has already been used in one of the transactions in this account. Do you "
                           "really want to use it again?"));
  EXPECT_FALSE(in<QPushButton>(*dialog, "transaction-cancel")->isEnabled()) << "waiting for the answer";
  testsupport::saveScreenshot(*asked, QStringLiteral("transaction_duplicate_number"));
  QTest::mouseClick(in<QPushButton>(*asked, "duplicate-check-number-no"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !dialog->saving(); }));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(integrity(), QStringLiteral("ok"));

  // Yes, with the warning switched off for the document.
  save(*dialog);
  asked = question();
  ASSERT_NE(asked, nullptr);
  in<QCheckBox>(*asked, "duplicate-check-number-dont-show")->click();
  QPointer<TransactionDialog> watched(dialog);
  QTest::mouseClick(in<QPushButton>(*asked, "duplicate-check-number-yes"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return closed(watched); }));
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM transactions WHERE number = '101'")), QStringLiteral("2"));
  EXPECT_EQ(value(QStringLiteral("SELECT value FROM settings WHERE key = 'register.duplicateCheckWarning'")),
            QStringLiteral("false"));

  // With the warning off, nothing is asked; editing a number to its own value never asks.
  TransactionDialog* again = open({1});
  type(*again, "transaction-amount", "4");
  type(*again, "transaction-number", "101");
  ASSERT_TRUE(saved(again));
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM transactions WHERE number = '101'")), QStringLiteral("3"));
}

TEST_F(TransactionSaveTest, EnteringAnOccurrenceStoresItMovesTheScheduleOnAndAnswersWhatItStored) {
  const ScheduledTransaction schedule = [] {
    ScheduledTransaction row;
    row.id = 5;
    row.accountId = 1;
    row.type = code(TransactionType::withdrawal);
    row.amount = *Decimal::parse(QStringLiteral("20"));
    row.payeeId = 2;
    row.categoryId = 2;
    row.comment = QStringLiteral("rent");
    row.frequencyCode = code(FrequencyType::oneMonth);
    row.anchorDate = QDate(2024, 3, 7);
    row.nextDate = QDate(2024, 3, 7);
    row.uid = QStringLiteral("sch5");
    return row;
  }();
  ScheduleWorkedOut worked;
  worked.amount = *Decimal::parse(QStringLiteral("20"));
  // Two dialogs on the same occurrence, and a third opened on a day the schedule is not due.
  QFuture<std::optional<ScheduleEntered>> first = showEnterScheduledDialog(
      container, &parent, QStringLiteral("Rent"), QStringLiteral("Landlord"), schedule, {}, {3}, worked);
  QFuture<std::optional<ScheduleEntered>> stale = showEnterScheduledDialog(
      container, &parent, QStringLiteral("Rent"), QStringLiteral("Landlord"), schedule, {}, {}, worked);
  ScheduledTransaction moved = schedule;
  moved.nextDate = QDate(2024, 3, 8);
  QFuture<std::optional<ScheduleEntered>> changed = showEnterScheduledDialog(
      container, &parent, QStringLiteral("Rent"), QStringLiteral("Landlord"), moved, {}, {}, worked);
  std::vector<TransactionDialog*> dialogs;
  ASSERT_TRUE(spinUntil([&] {
    dialogs.clear();
    for (QDialog* shown : parent.findChildren<QDialog*>(QStringLiteral("transaction-dialog"))) {
      auto* d = static_cast<TransactionDialog*>(shown);
      if (d->ready() && in<SuggestionField>(*d, "transaction-payee") != nullptr) dialogs.push_back(d);
    }
    return dialogs.size() == 3;
  }));
  EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("Enter into register"));
  testsupport::saveScreenshot(*dialogs[0], QStringLiteral("transaction_enter_occurrence"));

  save(*dialogs[0]);
  ASSERT_TRUE(spinUntil([&] { return first.isFinished(); }));
  const std::optional<ScheduleEntered> entered = first.result();
  ASSERT_TRUE(entered.has_value());
  EXPECT_FALSE(entered->finished);
  EXPECT_EQ(entered->type, TransactionType::withdrawal);
  EXPECT_EQ(entered->amount, *Decimal::parse(QStringLiteral("20")));
  EXPECT_EQ(entered->transferAmount, std::nullopt);
  EXPECT_TRUE(entered->lines.empty());
  const QString id = QString::number(entered->transactionId);
  EXPECT_EQ(value(QStringLiteral("SELECT payee_id || ',' || category_id || ',' || comment FROM transactions "
                                 "WHERE id = ") + id),
            QStringLiteral("2,2,rent"));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(tag_id) FROM transaction_tags WHERE transaction_id = ") + id),
            QStringLiteral("3"));
  EXPECT_NE(value(QStringLiteral("SELECT uid FROM transactions WHERE id = ") + id), QString());
  EXPECT_EQ(value(QStringLiteral("SELECT next_date FROM scheduled_transactions WHERE id = 5")),
            QString::number(kMarch7 + 31 * 86400));

  const QString after = dump();
  struct Late {
    TransactionDialog* dialog;
    QString words;
  };
  const Late late[] = {
      {dialogs[1],
       QStringLiteral("This payment was already entered, so nothing was saved. You can find it in the Register.")},
      {dialogs[2], QStringLiteral("This schedule has changed since you opened it, so nothing was saved.")},
  };
  for (const Late& l : late) {
    SCOPED_TRACE(l.words.toStdString());
    save(*l.dialog);
    ASSERT_TRUE(spinUntil([&] { return l.dialog->failure().has_value() && !l.dialog->saving(); }));
    EXPECT_EQ(in<QLabel>(*l.dialog, "transaction-failure")->text(), l.words);
    EXPECT_TRUE(l.dialog->isVisible());
    EXPECT_EQ(dump(), after);
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
  }
  testsupport::saveScreenshot(*dialogs[1], QStringLiteral("transaction_enter_already_entered"));
  dialogs[1]->reject();
  ASSERT_TRUE(spinUntil([&] { return stale.isFinished(); }));
  EXPECT_EQ(stale.result(), std::nullopt) << "Cancel answers nothing";
  (void)changed;
}

TEST_F(TransactionSaveTest, AScheduleWithLinesOpensWithTheirNamesAndAnswersTheLinesItStored) {
  // Rent 15 and Food 5 with the Trip tag; a second schedule's lines do not add up.
  const auto encode = [this](std::vector<SplitDraft> lines, std::vector<qint64> tags) {
    return db
        ->transaction<std::optional<QString>>([this, lines, tags](TransactionContext& tx) {
          return encodeScheduleLines(*db, tx, lines, tags);
        })
        .result();
  };
  const std::optional<QString> children = encode(
      {SplitDraft{.categoryId = 2, .amount = *Decimal::parse(QStringLiteral("15"))},
       SplitDraft{.categoryId = 1, .amount = *Decimal::parse(QStringLiteral("5")), .comment = QStringLiteral("bread")}},
      {3});
  ASSERT_TRUE(children.has_value());
  ScheduledTransaction schedule;
  schedule.id = 5;
  schedule.accountId = 1;
  schedule.type = code(TransactionType::withdrawal);
  schedule.amount = *Decimal::parse(QStringLiteral("20"));
  schedule.payeeId = 2;
  schedule.frequencyCode = code(FrequencyType::oneMonth);
  schedule.anchorDate = QDate(2024, 3, 7);
  schedule.nextDate = QDate(2024, 3, 7);
  schedule.uid = QStringLiteral("sch5");
  schedule.children = children;
  exec(QStringLiteral("UPDATE scheduled_transactions SET category_id = NULL, children = '%1' WHERE id = 5")
           .arg(QString(*children).replace(u'\'', QStringLiteral("''"))));

  const QFuture<ScheduleEntryParts> read = readScheduleEntryParts(*db, schedule);
  ASSERT_TRUE(spinUntil([&] { return read.isFinished(); }));
  const ScheduleEntryParts parts = read.result();
  EXPECT_EQ(parts.issue, std::nullopt);
  EXPECT_EQ(parts.categoryName, QString());
  ASSERT_EQ(parts.lines.size(), 2U);
  EXPECT_EQ(parts.lines[0].categoryName, QStringLiteral("Rent"));
  EXPECT_EQ(parts.lines[1].categoryName, QStringLiteral("Food"));
  EXPECT_EQ(parts.lines[1].comment, QStringLiteral("bread"));
  EXPECT_EQ(parts.tagIds, (std::set<qint64>{3}));

  ScheduledTransaction unequal = schedule;
  unequal.children =
      encode({SplitDraft{.categoryId = 2, .amount = *Decimal::parse(QStringLiteral("15"))}}, {});
  const QFuture<ScheduleEntryParts> held = readScheduleEntryParts(*db, unequal);
  ASSERT_TRUE(spinUntil([&] { return held.isFinished(); }));
  EXPECT_EQ(held.result().issue, ScheduleLinesIssue::doNotTotal);
  EXPECT_TRUE(held.result().lines.empty());

  ScheduleWorkedOut worked;
  worked.amount = schedule.amount;
  QFuture<std::optional<ScheduleEntered>> answer = showEnterScheduledDialog(
      container, &parent, parts.categoryName, QStringLiteral("Landlord"), schedule, parts.lines, parts.tagIds, worked);
  TransactionDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    dialog = static_cast<TransactionDialog*>(parent.findChild<QDialog*>(QStringLiteral("transaction-dialog")));
    return dialog != nullptr && dialog->ready() && in<QLineEdit>(*dialog, "split-line-1-amount") != nullptr;
  }));
  EXPECT_TRUE(dialog->splitMode());
  ASSERT_TRUE(saved(dialog));
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  const std::optional<ScheduleEntered> entered = answer.result();
  ASSERT_TRUE(entered.has_value());
  ASSERT_EQ(entered->lines.size(), 2U);
  EXPECT_EQ(entered->lines[0].categoryId, 2);
  EXPECT_EQ(entered->lines[0].amount, *Decimal::parse(QStringLiteral("15")));
  EXPECT_EQ(entered->lines[1].categoryId, 1);
  EXPECT_EQ(entered->lines[1].comment, QStringLiteral("bread"));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(tag_id) FROM transaction_tags WHERE transaction_id = ") +
                  QString::number(entered->transactionId)),
            QStringLiteral("3"));
  EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

// After the transaction was stored, a failed attachment left the fields
// editable and a later Save dropped what was changed in them.
TEST_F(TransactionSaveTest, AfterAFailedAttachmentTheStoredFieldsAreLockedAndSaveRetriesOnlyTheAttachments) {
  TransactionDialog* dialog = open({1});
  type(*dialog, "transaction-amount", "7");
  const QString missing = QDir(documents.folder()).filePath(QStringLiteral("elsewhere/receipt.pdf"));
  attachmentsOf(*dialog)->addPending({missing, QStringLiteral("receipt.pdf")});
  save(*dialog);
  ASSERT_TRUE(spinUntil([&] { return dialog->failure().has_value() && !dialog->saving(); }));
  ASSERT_TRUE(dialog->savedId().has_value());
  const QString failure = in<QLabel>(*dialog, "transaction-failure")->text();
  EXPECT_TRUE(failure.endsWith(QStringLiteral("The transaction is saved; Save now only tries the attachments again.")))
      << failure.toStdString();
  EXPECT_TRUE(in<QLineEdit>(*dialog, "transaction-amount")->isReadOnly());
  EXPECT_FALSE(in<QPushButton>(*dialog, "transaction-type-deposit")->isEnabled());
  EXPECT_FALSE(in<SuggestionField>(*dialog, "transaction-payee")->isEnabled());
  EXPECT_TRUE(attachmentsOf(*dialog)->isEnabled()) << "the files can still be sorted out";
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM transactions")), QStringLiteral("3"));
  EXPECT_EQ(integrity(), QStringLiteral("ok"));
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_save_attachment_failed"));

  // The file turns up: Save stores it on the same transaction and closes.
  QDir().mkpath(QFileInfo(missing).absolutePath());
  QFile file(missing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF");
  file.close();
  const qint64 id = *dialog->savedId();
  ASSERT_TRUE(saved(dialog));
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM transactions")), QStringLiteral("3"));
  EXPECT_EQ(value(QStringLiteral("SELECT transaction_id FROM transaction_attachments WHERE deleted_at IS NULL")),
            QString::number(id));
}

}  // namespace
}  // namespace pv
