#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <memory>
#include <stdexcept>

#include "app/tests/test_documents.h"
#include "app/text/app_localizations.h"
#include "core/enums.h"
#include "core/future_watch.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/values/register/register_rows.h"
#include "ledger/register/register_inline_edit.h"

namespace pv {
namespace {

using testing::dec;
using testsupport::spinUntil;

using testsupport::storedDay;

const std::shared_ptr<const AppLocalizations>& englishLocalizations() {
  static const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QLocale::English));
  return catalogue;
}

RegisterRow line(qint64 id, const char* withdrawal, const char* deposit) {
  RegisterRow row;
  row.id = id;
  row.withdrawal = dec(withdrawal);
  row.deposit = dec(deposit);
  return row;
}

TEST(InlineEditRules, TheMatrixFollowsTheKindOfTheLine) {
  RegisterRow withdrawal = line(1, "12.5", "0");
  RegisterRow deposit = line(2, "0", "7");
  RegisterRow transfer = line(3, "5", "0");
  transfer.isTransfer = true;
  RegisterRow split = line(4, "9", "0");
  split.splitTooltip = QStringLiteral("Food   $9.00");
  RegisterRow imported = line(5, "3", "0");
  imported.state = TransactionState::imported;
  const RegisterRow foreign = line(-6, "0", "4");
  const RegisterRow bill = line(billRowId(3, QDate(2024, 3, 1), 0), "8", "0");
  const RegisterRow zero = line(7, "0", "0");
  struct RegisterInlineEditCase {
    const char* name;
    const RegisterRow* row;
    const char* editable;  // the fields of "date payee category s withdrawal deposit num comment" shown as 1
  };
  const RegisterInlineEditCase cases[] = {
      {"withdrawal", &withdrawal, "11111011"}, {"deposit", &deposit, "11110111"},
      {"transfer", &transfer, "10110011"},     {"split", &split, "11010011"},
      {"imported", &imported, "11101011"},     {"foreign split line", &foreign, "00000000"},
      {"bill", &bill, "00000000"},             {"zero amount", &zero, "11110011"},
  };
  for (const RegisterInlineEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    QString shown;
    for (const char* field : inlineEditableFields) {
      shown += isInlineEditable(*c.row, QString::fromLatin1(field)) ? u'1' : u'0';
    }
    EXPECT_EQ(shown, QString::fromLatin1(c.editable));
    for (const char* other : {"balance", "tags", "clip", "sel", "id"}) {
      EXPECT_FALSE(isInlineEditable(*c.row, QString::fromLatin1(other))) << other;
    }
  }
}

TEST(InlineEditRules, EditorsStartFromTheShownTexts) {
  RegisterRow row = line(1, "1234.5", "0");
  row.number = QStringLiteral("101");
  row.comment = QStringLiteral("rent");
  row.payee = QStringLiteral("Landlord");
  row.category = QStringLiteral("Split");
  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("num")), QStringLiteral("101"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("comment")), QStringLiteral("rent"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("withdrawal")), QStringLiteral("1234.5"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("withdrawal"), comma), QStringLiteral("1234,5"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("deposit")), QStringLiteral("0"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("payee")), QStringLiteral("Landlord"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("category")), QStringLiteral("Split"));
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("date")), QString());
  EXPECT_EQ(inlineInitialText(row, QStringLiteral("s")), QString());
}

TEST(InlineEditRules, TypedValuesAreCheckedWithTheValidationWords) {
  struct RegisterInlineEditCase {
    const char* field;
    QString text;
    std::optional<int> places;
    std::optional<QString> words;
  };
  const RegisterInlineEditCase cases[] = {
      {"num", QString(40, u'7'), 2, std::nullopt},
      {"num", QString(41, u'7'), 2, QStringLiteral("Number must be at most 40 characters.")},
      {"num", QStringLiteral("  ") + QString(40, u'7') + QStringLiteral("  "), 2, std::nullopt},
      {"comment", QString(501, u'c'), 2, QStringLiteral("Comment must be at most 500 characters.")},
      {"payee", QString(201, u'p'), 2, QStringLiteral("Payee must be at most 200 characters.")},
      {"category", QString(201, u'k'), 2, QStringLiteral("Category must be at most 200 characters.")},
      {"payee", QString(), 2, std::nullopt},
      {"withdrawal", QString(), 2, QStringLiteral("Amount is required.")},
      {"withdrawal", QStringLiteral("abc"), 2, QStringLiteral("Amount must be a valid number.")},
      {"deposit", QStringLiteral("0"), 2, QStringLiteral("Amount must not be zero.")},
      {"deposit", QStringLiteral("-4"), 2, QStringLiteral("Amount must not be negative.")},
      {"withdrawal", QStringLiteral("12.345"), 2, QStringLiteral("Amount allows at most 2 decimal places.")},
      {"withdrawal", QStringLiteral("12.34"), 1, QStringLiteral("Amount allows at most 1 decimal place.")},
      {"withdrawal", QStringLiteral("12.5"), 0, QStringLiteral("Amount takes whole numbers only, with no decimals.")},
      {"withdrawal", QStringLiteral("12.345"), std::nullopt, std::nullopt},
      {"date", QStringLiteral("whatever"), 2, std::nullopt},
  };
  for (const RegisterInlineEditCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text.left(12).toStdString());
    EXPECT_EQ(inlineValidate(QString::fromLatin1(c.field), c.text, 2, *englishLocalizations(), NumberMarks{}, c.places),
              c.words);
  }
}

TEST(InlineEditRules, FaultsAreWordedForTheUser) {
  const AppLocalizations& catalogue = *englishLocalizations();
  const QString heldWords = QStringLiteral(
      "This schedule's split lines can't be posted as they are, so nothing was posted.");
  EXPECT_EQ(registerFaultWords(catalogue,
                               std::make_exception_ptr(ScheduleLinesHeldException(ScheduleLinesIssue::formula))),
            QStringLiteral(
                "A split line of this schedule has a formula that Loftdesk doesn't work out, so nothing was posted."));
  for (const ScheduleLinesIssue issue : {ScheduleLinesIssue::malformed, ScheduleLinesIssue::missingReference,
                                         ScheduleLinesIssue::doNotTotal, ScheduleLinesIssue::transferSchedule}) {
    EXPECT_EQ(registerFaultWords(catalogue, std::make_exception_ptr(ScheduleLinesHeldException(issue))), heldWords);
  }
  EXPECT_EQ(registerFaultWords(catalogue, std::make_exception_ptr(ScheduleChangedException())),
            QStringLiteral("This schedule has changed since you opened it, so nothing was saved."));
  EXPECT_EQ(registerFaultWords(catalogue, std::make_exception_ptr(ScheduleAlreadyEnteredException())),
            QStringLiteral("This payment was already entered, so nothing was saved. You can find it in the Register."));
  EXPECT_EQ(registerFaultWords(catalogue, std::make_exception_ptr(std::runtime_error("boom"))),
            QStringLiteral("Something went wrong. Please try again."));
}

class InlineCommitTest : public ::testing::Test {
 protected:
  InlineCommitTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT OR REPLACE INTO currencies (id, code, name, symbol, decimal_places, updated_at) VALUES "
         "(1, 'USD', 'Dollar', '$', 2, 1), (2, 'JPY', 'Yen', 'Y', 0, 1)");
    exec("INSERT INTO accounts (id, name, uid, currency_id, initial_balance, updated_at) VALUES "
         "(1, 'Checking', 'a1', 1, '0', 1), (2, 'Savings', 'a2', 1, '0', 1), (3, 'Yen', 'a3', 2, '0', 1)");
    exec("INSERT INTO payees (id, name, updated_at) VALUES (1, 'Grocer', 1)");
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, number, "
                        "comment, updated_at) VALUES (1, 1, %1, 2, 0, '-12.50', 1, '7', 'food', 1), "
                        "(2, 1, %1, 2, 0, '-3.125', NULL, '', '', 1), (3, 3, %1, 2, 0, '-500', NULL, '', '', 1)")
             .arg(storedDay("2024-01-05")));
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, transfer_account_id, "
                        "transfer_amount, transfer_state, updated_at) VALUES (4, 1, %1, 3, 0, '-40', 2, '40', 0, 1)")
             .arg(storedDay("2024-01-06")));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  QString column(qint64 id, const char* name) {
    const QString sql = QStringLiteral("SELECT coalesce(%1, '') FROM transactions WHERE id = %2")
                            .arg(QString::fromLatin1(name))
                            .arg(id);
    return db
        ->run<QString>([sql](Connection& c) {
          Statement s = c.prepare(sql);
          return s.step() ? s.row().text(0) : QStringLiteral("<none>");
        })
        .result();
  }
  qint64 payees() {
    return db
        ->run<qint64>([](Connection& c) {
          Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM payees"));
          return s.step() ? s.row().integer(0) : qint64{-1};
        })
        .result();
  }

  InlineCommitOutcome commit(qint64 id, const char* field, InlineValue value, qint64 account = 1) {
    QFuture<InlineCommitOutcome> done =
        commitInlineEdit(*db, QString::fromLatin1(field), value, englishLocalizations(), NumberMarks{}, id, account);
    EXPECT_TRUE(spinUntil([&] { return done.isFinished(); }));
    return done.result();
  }
  static InlineValue text(const QString& typed) { return InlineValue{.text = typed}; }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("inline.pvdb");
};

TEST_F(InlineCommitTest, OneValueBecomesOneSaveAndAnUnchangedOneSavesNothing) {
  const QString stamp = column(1, "updated_at");
  // 12.5 is the stored 12.50: nothing is written.
  EXPECT_EQ(commit(1, "withdrawal", text(QStringLiteral("12.5"))), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(commit(1, "comment", text(QStringLiteral("  food "))), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(commit(1, "date", InlineValue{.date = QDate(2024, 1, 5)}), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(column(1, "updated_at"), stamp);

  EXPECT_EQ(commit(1, "withdrawal", text(QStringLiteral("20"))), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(Decimal::parse(column(1, "amount"))->abs(), dec("20"));
  EXPECT_EQ(column(1, "type"), QString::number(code(TransactionType::withdrawal)));  // the type never changes
  EXPECT_EQ(commit(1, "num", text(QStringLiteral(" 8 "))), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(column(1, "number"), QStringLiteral("8"));
  EXPECT_EQ(commit(1, "date", InlineValue{.date = QDate(2024, 1, 9)}), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(column(1, "date").toLongLong(), storedDay("2024-01-09"));
  EXPECT_EQ(commit(1, "s", InlineValue{.state = TransactionState::cleared}), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(column(1, "state"), QString::number(code(TransactionState::cleared)));

  // A new name makes the payee; an empty one takes it off.
  EXPECT_EQ(commit(1, "payee", text(QStringLiteral("Baker"))), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(payees(), 2);
  EXPECT_NE(column(1, "payee_id"), QStringLiteral("1"));
  EXPECT_EQ(commit(1, "payee", text(QString())), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(column(1, "payee_id"), QString());
}

TEST_F(InlineCommitTest, RefusalsAreWordsAndTheStoredRowDecidesWhatIsEditable) {
  EXPECT_EQ(commit(1, "withdrawal", text(QStringLiteral("0"))),
            InlineCommitOutcome(InlineRefused{QStringLiteral("Amount must not be zero.")}));
  EXPECT_EQ(commit(1, "withdrawal", text(QStringLiteral("12.345"))),
            InlineCommitOutcome(InlineRefused{QStringLiteral("Amount allows at most 2 decimal places.")}));
  EXPECT_EQ(commit(3, "withdrawal", text(QStringLiteral("12.5"))),
            InlineCommitOutcome(InlineRefused{QStringLiteral("Amount takes whole numbers only, with no decimals.")}));
  // A stored amount with more decimals than its currency may be kept.
  EXPECT_EQ(commit(2, "withdrawal", text(QStringLiteral("3.125"))), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(commit(1, "num", text(QString(41, u'1'))),
            InlineCommitOutcome(InlineRefused{QStringLiteral("Number must be at most 40 characters.")}));

  EXPECT_EQ(commit(1, "deposit", text(QStringLiteral("4"))), InlineCommitOutcome(InlineNotEditable{}));
  EXPECT_EQ(commit(4, "withdrawal", text(QStringLiteral("4"))), InlineCommitOutcome(InlineNotEditable{}));
  EXPECT_EQ(commit(4, "payee", text(QStringLiteral("x"))), InlineCommitOutcome(InlineNotEditable{}));
  exec("INSERT INTO transaction_splits (id, transaction_id, amount, updated_at) VALUES (1, 2, '-3.125', 1)");
  EXPECT_EQ(commit(2, "category", text(QStringLiteral("Food"))), InlineCommitOutcome(InlineNotEditable{}));
  exec("UPDATE transactions SET state = 3 WHERE id = 1");
  EXPECT_EQ(commit(1, "s", InlineValue{.state = TransactionState::cleared}), InlineCommitOutcome(InlineNotEditable{}));

  exec("UPDATE transactions SET deleted_at = 9 WHERE id = 1");
  EXPECT_EQ(commit(1, "comment", text(QStringLiteral("x"))), InlineCommitOutcome(InlineRowGone{}));
  EXPECT_EQ(commit(99, "comment", text(QStringLiteral("x"))), InlineCommitOutcome(InlineRowGone{}));

  QFuture<InlineCommitOutcome> other = commitInlineEdit(*db, QStringLiteral("balance"), text(QStringLiteral("1")),
                                                        englishLocalizations(), NumberMarks{}, 2, 1);
  ASSERT_TRUE(spinUntil([&] { return other.isFinished(); }));
  EXPECT_THROW(other.waitForFinished(), InlineFieldNotEditable);
}

TEST_F(InlineCommitTest, AStateSetFromTheReceivingAccountChangesOnlyThatSide) {
  EXPECT_EQ(commit(4, "s", InlineValue{.state = TransactionState::cleared}, 2), InlineCommitOutcome(InlineCommitted{}));
  EXPECT_EQ(column(4, "transfer_state"), QString::number(code(TransactionState::cleared)));
  EXPECT_EQ(column(4, "state"), QString::number(code(TransactionState::uncleared)));
}

}  // namespace
}  // namespace pv
