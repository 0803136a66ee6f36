#include "ledger/editing/transaction_editor.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <memory>
#include <optional>

#include "app/preferences/document_preferences.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations_en.h"
#include "core/tests/test_application.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {
namespace {

using testsupport::spinUntil;

constexpr qint64 kMarch7 = 1709805600;  // 7 March 2024, 10:00 UTC
const QDate kToday(2024, 3, 9);

// Checking and Savings in dollars, Euro in euros; payee Landlord, category
// Rent; transaction 8 (a withdrawal of 10.005 from Checking numbered 100,
// more places than dollars have) and schedule 5 (20 to Landlord and Rent,
// monthly, next on 7 March).
class TransactionEditorTest : public ::testing::Test {
 protected:
  TransactionEditorTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES "
         "(1, 'USD', 'US Dollar', '$', 2), (2, 'EUR', 'Euro', 'E', 2)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), (2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1), "
         "(3, 'Euro', 'a3', 1, 2, 2, '0', 0, 1)");
    exec("INSERT INTO payees (id, name, portfolio_id, uid, updated_at) VALUES (2, 'Landlord', 1, 'y2', 1)");
    exec("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
         "(2, 'Rent', 1, '0', 'c2', 1)");
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, number, comment, uid, "
                        "updated_at) VALUES (8, 1, %1, 2, 0, '-10.005', '100', '', 't8', 1)")
             .arg(kMarch7));
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, "
                        "category_id, number, comment, frequency_code, anchor_date, next_date, uid, updated_at) "
                        "VALUES (5, 1, 1, 2, '20', 2, 2, '', 'rent', %1, %2, %2, 'sch5', 1)")
             .arg(code(FrequencyType::oneMonth))
             .arg(kMarch7));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
  QString value(const char* sql) { return value(QString::fromUtf8(sql)); }
  QString value(const QString& text) {
    return db
        ->run<QString>([text](Connection& c) {
          Statement select = c.prepare(text);
          return select.step() && !select.row().isNull(0) ? select.row().text(0) : QString();
        })
        .result();
  }

  std::unique_ptr<TransactionEditor> editor(TransactionEditorSetup setup) {
    TransactionEditorServices services;
    services.database = [this]() -> AppDatabase* { return open ? db.get() : nullptr; };
    services.readForEdit = [this](qint64 id) { return readTransactionForEdit(*db, id); };
    services.reading = [this] { return reading; };
    services.catalogue = [this] { return catalogue; };
    return std::make_unique<TransactionEditor>(std::move(setup), std::move(services), kToday);
  }
  std::unique_ptr<TransactionEditor> edit(qint64 id) {
    std::optional<HydratedTransaction> read = readTransactionForEdit(*db, id).result();
    auto made = editor({1, read->transaction});
    QFuture<bool> hydrated = made->hydrate();
    EXPECT_TRUE(spinUntil([&] { return hydrated.isFinished(); }));
    EXPECT_TRUE(hydrated.result());
    return made;
  }
  template <class T>
  static T finished(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }
  static TransactionEditResult saved(TransactionEditor& editor, TransactionSaveAnswers answers = {}) {
    return finished(editor.save(answers));
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("editor.pvdb");
  std::shared_ptr<const AppLocalizations> catalogue = std::make_shared<AppLocalizationsEn>();
  TransactionAmountReading reading;
  bool open = true;
};

TEST_F(TransactionEditorTest, EachFieldGivesTheWordsTheFormShows) {
  using Set = void (*)(TransactionFields&, const QString&);
  const Set amount = [](TransactionFields& f, const QString& t) { f.amount = t; };
  const Set number = [](TransactionFields& f, const QString& t) { f.number = t; };
  const Set comment = [](TransactionFields& f, const QString& t) { f.comment = t; };
  const Set payee = [](TransactionFields& f, const QString& t) { f.payee = t; };
  const Set category = [](TransactionFields& f, const QString& t) { f.category = t; };
  using Read = std::optional<QString> TransactionFieldErrors::*;
  struct Case {
    Set set;
    QString text;
    Read words;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {amount, QStringLiteral("5-7"), &TransactionFieldErrors::amount, QStringLiteral("Amount must not be negative.")},
      {amount, QStringLiteral("0"), &TransactionFieldErrors::amount, QStringLiteral("Amount must not be zero.")},
      {amount, QString(), &TransactionFieldErrors::amount, QStringLiteral("Amount is required.")},
      // The stored amount keeps its places; another one may not have them.
      {amount, QStringLiteral("10.005"), &TransactionFieldErrors::amount, std::nullopt},
      {amount, QStringLiteral("1.006"), &TransactionFieldErrors::amount,
       QStringLiteral("Amount allows at most 2 decimal places.")},
      {amount, QStringLiteral("10/4"), &TransactionFieldErrors::amount, std::nullopt},
      {number, QString(40, u'7'), &TransactionFieldErrors::number, std::nullopt},
      {number, QString(41, u'7'), &TransactionFieldErrors::number,
       QStringLiteral("Number must be at most 40 characters.")},
      {comment, QString(500, u'c'), &TransactionFieldErrors::comment, std::nullopt},
      {comment, QString(501, u'c'), &TransactionFieldErrors::comment,
       QStringLiteral("Comment must be at most 500 characters.")},
      {payee, QString(200, u'p'), &TransactionFieldErrors::payee, std::nullopt},
      {payee, QString(201, u'p'), &TransactionFieldErrors::payee,
       QStringLiteral("Payee must be at most 200 characters.")},
      {category, QString(201, u'k'), &TransactionFieldErrors::category,
       QStringLiteral("Category must be at most 200 characters.")},
  };
  std::unique_ptr<TransactionEditor> form = edit(8);
  EXPECT_EQ(form->fields().amount, QStringLiteral("10.005"));
  const TransactionFields good = form->fields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(12).toStdString());
    c.set(form->fields(), c.text);
    const TransactionFieldErrors errors = form->validate();
    EXPECT_EQ(errors.*c.words, c.expected);
    EXPECT_EQ(errors.ok(), !c.expected.has_value());
    form->fields() = good;
  }

  // A transfer asks for its account; its amount only between currencies.
  form->chooseType(TransactionType::transfer);
  EXPECT_EQ(form->validate().destination, QStringLiteral("Choose an account to transfer to."));
  form->fields().transferAccountId = 1;
  EXPECT_EQ(form->validate().destination, QStringLiteral("A transfer must go to a different account."));
  form->fields().transferAccountId = 3;
  form->fields().transferAmount.clear();
  EXPECT_EQ(form->validate().transferAmount, std::nullopt);
  reading.crossCurrency = true;
  EXPECT_EQ(form->validate().transferAmount, QStringLiteral("Transfer amount is required."));

  // Split lines are checked one by one, the category instead while split mode is off.
  form->chooseType(TransactionType::withdrawal);
  form->fields().category = QString(201, u'k');
  form->setSplitMode(true);
  form->fields().lines = {{QStringLiteral("Rent"), QStringLiteral("0"), std::nullopt, QString()},
                          {QString(201, u'k'), QStringLiteral("4"), std::nullopt, QString()},
                          {QString(201, u'k'), QStringLiteral("4"), 2, QString()}};
  const TransactionFieldErrors lines = form->validate();
  EXPECT_EQ(lines.category, std::nullopt);
  ASSERT_EQ(lines.lines.size(), 3U);
  EXPECT_EQ(lines.lines[0], QStringLiteral("Split amount must not be zero."));
  EXPECT_EQ(lines.lines[1], QStringLiteral("Category must be at most 200 characters."));
  EXPECT_EQ(lines.lines[2], std::nullopt) << "a transfer line has no category";
}

TEST_F(TransactionEditorTest, StartsFromTodayAPrefillOrTheStoredRowAndSuggestsOnlyIntoAnEmptyNumber) {
  std::unique_ptr<TransactionEditor> fresh = editor({1});
  EXPECT_EQ(fresh->fields().date, kToday);
  EXPECT_EQ(finished(fresh->suggestNumber()), QStringLiteral("101"));
  EXPECT_EQ(fresh->fields().number, QStringLiteral("101"));
  std::unique_ptr<TransactionEditor> typed = editor({1});
  QFuture<std::optional<QString>> late = typed->suggestNumber();
  typed->fields().number = QStringLiteral("7");  // typed while the number was read
  EXPECT_EQ(finished(late), std::nullopt);
  EXPECT_EQ(typed->fields().number, QStringLiteral("7"));

  TransactionPrefill prefill;
  prefill.type = TransactionType::deposit;
  prefill.amount = *Decimal::parse(QStringLiteral("12.5"));
  prefill.payeeName = QStringLiteral("Landlord");
  prefill.lines = {HydratedSplitLine{QStringLiteral("Rent"), *Decimal::parse(QStringLiteral("-2")), std::nullopt, {}}};
  prefill.date = QDate(2024, 4, 1);
  prefill.number = QStringLiteral("55");
  const TransactionFields filled = editor({1, std::nullopt, prefill})->fields();
  EXPECT_EQ(filled.type, TransactionType::deposit);
  EXPECT_EQ(filled.amount, QStringLiteral("12.5"));
  EXPECT_EQ(filled.payee, QStringLiteral("Landlord"));
  EXPECT_TRUE(filled.splitMode);
  EXPECT_EQ(filled.lines.at(0).amount, QStringLiteral("-2"));
  EXPECT_EQ(filled.date, QDate(2024, 4, 1));
  EXPECT_EQ(filled.number, QStringLiteral("55"));

  std::unique_ptr<TransactionEditor> stored = edit(8);
  EXPECT_EQ(stored->fields().number, QStringLiteral("100"));
  EXPECT_EQ(stored->fields().date, QDate(2024, 3, 7));
  exec("DELETE FROM transactions WHERE id = 8");
  Transaction gone;
  gone.id = 8;
  gone.accountId = 1;
  std::unique_ptr<TransactionEditor> vanished = editor({1, gone});
  EXPECT_FALSE(vanished->ready());
  EXPECT_FALSE(finished(vanished->hydrate())) << "deleted meanwhile";
}

TEST_F(TransactionEditorTest, SavesANewAnEditedASplitAndATransferWithItsReceivedAmount) {
  std::unique_ptr<TransactionEditor> fresh = editor({1});
  fresh->fields().amount = QStringLiteral("3+4");
  fresh->fields().payee = QStringLiteral(" Grocer ");
  EXPECT_TRUE(fresh->settleAmounts());
  EXPECT_EQ(fresh->fields().amount, QStringLiteral("7.00"));
  const TransactionEditResult first = saved(*fresh);
  const auto* made = std::get_if<TransactionEditSaved>(&first);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->entered, std::nullopt);
  EXPECT_EQ(fresh->savedId(), made->id);
  EXPECT_EQ(value("SELECT amount || ' ' || p.name FROM transactions t JOIN payees p ON p.id = t.payee_id "
                  "WHERE t.id = (SELECT max(id) FROM transactions)"),
            QStringLiteral("7 Grocer"));
  // A later save writes nothing more and answers the same id.
  ASSERT_TRUE(std::holds_alternative<TransactionEditSaved>(saved(*fresh)));
  EXPECT_EQ(value("SELECT count(*) FROM transactions"), QStringLiteral("2"));

  std::unique_ptr<TransactionEditor> changed = edit(8);
  changed->fields().comment = QStringLiteral("bread");
  ASSERT_TRUE(std::holds_alternative<TransactionEditSaved>(saved(*changed)));
  EXPECT_EQ(value("SELECT comment || ' ' || amount FROM transactions WHERE id = 8"), QStringLiteral("bread 10.005"));

  std::unique_ptr<TransactionEditor> split = editor({1});
  split->fields().amount = QStringLiteral("10");
  split->setSplitMode(true);
  split->fields().lines = {{QStringLiteral("Rent"), QStringLiteral("6"), std::nullopt, QString()},
                           {QString(), QStringLiteral("4"), 2, QString()}};
  const TransactionEditResult splitSaved = saved(*split);
  ASSERT_TRUE(std::holds_alternative<TransactionEditSaved>(splitSaved));
  const qint64 splitId = std::get<TransactionEditSaved>(splitSaved).id;
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(amount, ' ') FROM transaction_splits WHERE transaction_id = %1")
                      .arg(splitId)),
            QStringLiteral("6 4"));

  std::unique_ptr<TransactionEditor> transfer = editor({1});
  transfer->fields().amount = QStringLiteral("10");
  reading.crossCurrency = true;
  transfer->chooseType(TransactionType::transfer);
  EXPECT_TRUE(transfer->fields().transferAmountAuto);
  transfer->fields().transferAccountId = 3;
  transfer->fields().transferAmount = QStringLiteral("9.2");
  ASSERT_TRUE(std::holds_alternative<TransactionEditSaved>(saved(*transfer)));
  EXPECT_EQ(value("SELECT amount || ' ' || transfer_account_id || ' ' || transfer_amount FROM transactions "
                  "WHERE id = (SELECT max(id) FROM transactions)"),
            QStringLiteral("10 3 9.2"));
  EXPECT_EQ(value("PRAGMA integrity_check"), QStringLiteral("ok"));
}

TEST_F(TransactionEditorTest, TheSplitsChangeFollowsTheTypeTheModeAndWhetherTheLinesWereTouched) {
  // Transaction 9: a split withdrawal of 10, Food 6 and Rent 4.
  exec("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
       "(1, 'Food', 1, '0', 'c1', 1)");
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, number, comment, uid, "
                      "updated_at) VALUES (9, 1, %1, 2, 0, '-10', '', '', 't9', 1)")
           .arg(kMarch7));
  exec("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, comment, uid, updated_at) VALUES "
       "(1, 9, 1, '6', '', 's1', 1), (2, 9, 2, '4', '', 's2', 1)");
  enum class Kind { keep, clear, replace };
  using Change = void (*)(TransactionEditor&);
  struct Case {
    const char* label;
    qint64 id;  // 0: a new transaction
    Change change;
    Kind kind;
  };
  const Case cases[] = {
      {"split, untouched", 9, [](TransactionEditor&) {}, Kind::keep},
      {"split, amount changed", 9, [](TransactionEditor& e) { e.fields().amount = QStringLiteral("12"); },
       Kind::replace},
      {"split, type changed", 9, [](TransactionEditor& e) { e.chooseType(TransactionType::deposit); }, Kind::replace},
      {"split, a line changed", 9, [](TransactionEditor& e) { e.fields().lines.at(1).amount = QStringLiteral("3"); },
       Kind::replace},
      {"split, the same amount retyped", 9,
       [](TransactionEditor& e) { e.fields().lines.at(1).amount = QStringLiteral("4.00"); }, Kind::keep},
      {"split, unticked", 9, [](TransactionEditor& e) { e.setSplitMode(false); }, Kind::clear},
      {"split, now a transfer", 9, [](TransactionEditor& e) { e.chooseType(TransactionType::transfer); }, Kind::clear},
      {"plain, untouched", 8, [](TransactionEditor&) {}, Kind::keep},
      {"plain, now a transfer", 8, [](TransactionEditor& e) { e.chooseType(TransactionType::transfer); }, Kind::keep},
      {"plain, ticked", 8, [](TransactionEditor& e) { e.setSplitMode(true); }, Kind::replace},
      {"new", 0, [](TransactionEditor&) {}, Kind::clear},
      {"new transfer", 0, [](TransactionEditor& e) { e.chooseType(TransactionType::transfer); }, Kind::clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<TransactionEditor> form = c.id != 0 ? edit(c.id) : editor({1});
    c.change(*form);
    const SplitsChange change = form->saveInput().splits;
    const Kind kind = std::holds_alternative<KeepSplits>(change)    ? Kind::keep
                      : std::holds_alternative<ClearSplits>(change) ? Kind::clear
                                                                    : Kind::replace;
    EXPECT_EQ(kind, c.kind);
  }
}

TEST_F(TransactionEditorTest, RefusalsAndTheNumberQuestionWriteNothing) {
  std::unique_ptr<TransactionEditor> form = editor({1});
  const TransactionEditResult empty = saved(*form);
  ASSERT_TRUE(std::holds_alternative<TransactionEditRefused>(empty));
  EXPECT_EQ(std::get<TransactionEditRefused>(empty).fields.amount, QStringLiteral("Amount is required."));

  form->fields().amount = QStringLiteral("10");
  form->setSplitMode(true);
  form->fields().lines.at(0).amount = QStringLiteral("9");
  const TransactionEditResult total = saved(*form);
  ASSERT_TRUE(std::holds_alternative<TransactionEditRefused>(total));
  EXPECT_EQ(std::get<TransactionEditRefused>(total).words,
            QStringLiteral("Split lines total $9.00 but the amount is $10.00."));
  EXPECT_EQ(value("SELECT count(*) FROM transactions"), QStringLiteral("1"));

  form->setSplitMode(false);
  form->fields().number = QStringLiteral(" 100 ");
  const TransactionEditResult asked = saved(*form);
  ASSERT_TRUE(std::holds_alternative<DuplicateNumberQuestion>(asked));
  EXPECT_EQ(std::get<DuplicateNumberQuestion>(asked).number, QStringLiteral("100"));
  EXPECT_EQ(value("SELECT count(*) FROM transactions"), QStringLiteral("1")) << "No leaves the form as it is";
  ASSERT_TRUE(std::holds_alternative<TransactionEditSaved>(saved(*form, {.numberConfirmed = true})));
  EXPECT_EQ(value("SELECT count(*) FROM transactions WHERE number = '100'"), QStringLiteral("2"));

  // With the warning off nothing is asked.
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('%1', 'false')")
           .arg(QString::fromLatin1(kDuplicateCheckWarningSetting)));
  std::unique_ptr<TransactionEditor> unasked = editor({1});
  unasked->fields().amount = QStringLiteral("1");
  unasked->fields().number = QStringLiteral("100");
  EXPECT_TRUE(std::holds_alternative<TransactionEditSaved>(saved(*unasked)));

  // A closed document fails the save.
  open = false;
  std::unique_ptr<TransactionEditor> closed = editor({1});
  closed->fields().amount = QStringLiteral("1");
  QFuture<TransactionEditResult> failed = closed->save();
  ASSERT_TRUE(spinUntil([&] { return failed.isFinished(); }));
  EXPECT_THROW(failed.waitForFinished(), std::runtime_error);
}

TEST_F(TransactionEditorTest, EnteringAnOccurrenceStoresItAndMovesTheScheduleOnInOneTransaction) {
  const ScheduleEntryRequest request{5, 2, 2, QDate(2024, 3, 7)};
  TransactionPrefill prefill;
  prefill.amount = *Decimal::parse(QStringLiteral("20"));
  prefill.payeeName = QStringLiteral("Landlord");
  prefill.categoryName = QStringLiteral("Rent");
  prefill.date = QDate(2024, 3, 7);

  // A refused booking leaves the schedule due.
  std::unique_ptr<TransactionEditor> refused = editor({1, std::nullopt, prefill, request});
  refused->setSplitMode(true);
  refused->fields().lines.at(0).amount = QStringLiteral("5");
  ASSERT_TRUE(std::holds_alternative<TransactionEditRefused>(saved(*refused)));
  EXPECT_EQ(value("SELECT next_date FROM scheduled_transactions WHERE id = 5"), QString::number(kMarch7));
  EXPECT_EQ(value("SELECT count(*) FROM transactions"), QStringLiteral("1"));

  std::unique_ptr<TransactionEditor> entry = editor({1, std::nullopt, prefill, request});
  const TransactionEditResult result = saved(*entry);
  ASSERT_TRUE(std::holds_alternative<TransactionEditSaved>(result));
  const TransactionEditSaved& stored = std::get<TransactionEditSaved>(result);
  ASSERT_TRUE(stored.entered.has_value());
  EXPECT_EQ(stored.entered->transactionId, stored.id);
  EXPECT_FALSE(stored.entered->finished);
  EXPECT_EQ(stored.entered->amount, *Decimal::parse(QStringLiteral("20")));
  // The unchanged names keep the schedule's rows.
  EXPECT_EQ(value(QStringLiteral("SELECT payee_id || ' ' || category_id || ' ' || uid FROM transactions WHERE id = %1")
                      .arg(stored.id)),
            QStringLiteral("2 2 ") + occurrenceTransactionUid(QStringLiteral("sch5"), QDate(2024, 3, 7)));
  EXPECT_NE(value("SELECT next_date FROM scheduled_transactions WHERE id = 5"), QString::number(kMarch7));

  // The same occurrence entered again from a second form stores nothing.
  std::unique_ptr<TransactionEditor> stale = editor({1, std::nullopt, prefill, request});
  QFuture<TransactionEditResult> again = stale->save();
  ASSERT_TRUE(spinUntil([&] { return again.isFinished(); }));
  EXPECT_ANY_THROW(again.waitForFinished());
  EXPECT_EQ(value("SELECT count(*) FROM transactions"), QStringLiteral("2"));
}

}  // namespace
}  // namespace pv
