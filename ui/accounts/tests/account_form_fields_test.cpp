// The account form's amount words under their fields, its loading and failure
// lines, the growing comment, the order "next" moves in and the rename notice.
#include "ui/accounts/form/account_form_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/testing/fake_clock.h"
#include "database/engine/result_row.h"
#include "database/engine/watch.h"
#include "database/engine/watch_hub.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/accounts/form/growing_text_field.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

class AccountFormFieldsTest : public AccountsScreensTest {
 protected:
  template <class W>
  static W* in(QWidget& dialog, const char* name) {
    return dialog.findChild<W*>(QString::fromLatin1(name));
  }
  static bool ready(const AccountFormDialog& dialog) {
    return dialog.chosenGroup().has_value() && dialog.chosenCurrency().has_value();
  }
  static QString fieldError(QWidget& dialog, const char* field) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(field) + QStringLiteral("-error"));
    return label != nullptr && label->isVisibleTo(&dialog) ? label->text() : QString();
  }
  // The bank field, by its name: the picker has no meta-object of its own.
  static BankPicker* bankPicker(QWidget& form) {
    return static_cast<BankPicker*>(form.findChild<QWidget*>(QStringLiteral("account-form-bank")));
  }
  void groups() {
    exec(QStringLiteral("INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
                        "(10, 1, 'Daily', 0, 'g10', 1)"));
  }
  static Account stored(qint64 id, const char* name) {
    Account account;
    account.id = id;
    account.name = QString::fromLatin1(name);
    account.groupId = 10;
    account.initialBalance = Decimal();
    return account;
  }
};

// A document whose number format writes "1.234,5".
StateContainer commaMarks() {
  return StateContainer({Override::of(numberMarksProvider,
                                      ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"), [](Ref&) {
                                        return NumberMarks{QStringLiteral(","), QStringLiteral(".")};
                                      }))});
}

// The words themselves are the editor's (ledger/tests/account_editor_test.cpp).
TEST_F(AccountFormFieldsTest, AnAmountsWordsShowUnderItsOwnFieldInTheDocumentsMarks) {
  addAccounts();
  StateContainer marked = commaMarks();
  marked.controller(documentManagerProvider).setSession({db, QStringLiteral("acc.pvdb")});
  struct Case {
    const char* code;
    const char* field;
    const char* other;  // a field left without words
  };
  const Case cases[] = {{"USD", "account-form-apr", "account-form-balance"},
                        {"KWD", "account-form-balance", "account-form-apr"}};
  QWidget parent;
  parent.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.field);
    auto* form = new AccountFormDialog(marked, std::nullopt, QString::fromLatin1(c.code), &parent);
    form->open();
    ASSERT_TRUE(spinUntil([&] { return ready(*form); }));
    in<QLineEdit>(*form, c.field)->setText(QStringLiteral("1.234"));
    QTest::mouseClick(in<QPushButton>(*form, "account-form-save"), Qt::LeftButton);
    EXPECT_EQ(fieldError(*form, c.field), QStringLiteral("1.234 can be read two ways. Type 1,234 or 1234."));
    EXPECT_EQ(fieldError(*form, c.other), QString());
    if (QString::fromLatin1(c.code) == QStringLiteral("KWD")) {
      ASSERT_TRUE(testsupport::passQueuedWork());  // the scroll area lays the shown words out
      testsupport::saveScreenshot(*form, QStringLiteral("account_form_two_readings"));
    }
    delete form;
  }
}

TEST_F(AccountFormFieldsTest, TheGroupAndCurrencyFieldsShowTheirLoadingAndTheirFailure) {
  const StreamProvider<std::vector<AccountGroup>> never(
      QStringLiteral("never"), [](Ref&) -> std::optional<Watch<std::vector<AccountGroup>>> { return std::nullopt; });
  const StreamProvider<std::vector<Currency>> failing(
      QStringLiteral("failing"), [](Ref& ref) -> std::optional<Watch<std::vector<Currency>>> {
        AppDatabase* const open = ref.watch(databaseProvider);
        if (open == nullptr) return std::nullopt;
        return open->watches().watch<std::vector<Currency>>(
            {QStringLiteral("currencies")},
            [](Connection&) -> std::vector<Currency> { throw std::runtime_error("currencies unreadable"); });
      });
  StateContainer broken({Override::of(accountGroupsStreamProvider, never),
                         Override::of(currenciesStreamProvider, failing)});
  broken.controller(documentManagerProvider).setSession({db, QStringLiteral("acc.pvdb")});
  QWidget parent;
  parent.show();
  auto* form = new AccountFormDialog(broken, std::nullopt, QStringLiteral("EUR"), &parent);
  form->open();
  ASSERT_TRUE(spinUntil([&] { return in<QLabel>(*form, "account-form-currency-failure")->isVisibleTo(form); }));
  EXPECT_EQ(in<QLabel>(*form, "account-form-currency-failure")->text(), QStringLiteral("currencies unreadable"));
  EXPECT_FALSE(in<QProgressBar>(*form, "account-form-currency-loading")->isVisibleTo(form));
  EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("currency-picker-box")), nullptr);
  EXPECT_TRUE(in<QProgressBar>(*form, "account-form-group-loading")->isVisibleTo(form));
  EXPECT_FALSE(in<QLabel>(*form, "account-form-group-failure")->isVisibleTo(form));
  testsupport::saveScreenshot(*form, QStringLiteral("account_form_lists_loading_and_failed"));
  delete form;

  openDocument();
  auto* loaded = new AccountFormDialog(container, std::nullopt, QStringLiteral("EUR"), &parent);
  loaded->open();
  ASSERT_TRUE(spinUntil([&] { return ready(*loaded); }));
  EXPECT_FALSE(in<QProgressBar>(*loaded, "account-form-group-loading")->isVisibleTo(loaded));
  EXPECT_FALSE(in<QProgressBar>(*loaded, "account-form-currency-loading")->isVisibleTo(loaded));
  EXPECT_FALSE(in<QLabel>(*loaded, "account-form-currency-failure")->isVisibleTo(loaded));
  delete loaded;
}

TEST_F(AccountFormFieldsTest, TheCommentGrowsFromOneToThreeLinesAndNextMovesInReadingOrder) {
  addAccounts();
  openDocument();
  QWidget parent;
  parent.show();
  auto* form = new AccountFormDialog(container, std::nullopt, QStringLiteral("EUR"), &parent);
  form->open();
  ASSERT_TRUE(spinUntil([&] { return ready(*form) && bankPicker(*form) != nullptr; }));

  auto* comment = in<GrowingTextField>(*form, "account-form-comment");
  ASSERT_NE(comment, nullptr);
  const int one = comment->height();
  comment->setPlainText(QStringLiteral("first\nsecond"));
  const int two = comment->height();
  comment->setPlainText(QStringLiteral("1\n2\n3"));
  const int three = comment->height();
  comment->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  EXPECT_EQ(comment->height(), three) << "past three lines the field scrolls";
  comment->clear();
  EXPECT_EQ(comment->height(), one);

  form->activateWindow();
  ASSERT_TRUE(spinUntil([&] { return form->focusWidget() == in<QLineEdit>(*form, "account-form-name"); }))
      << "the name has the focus on open";
  // Return is "next" on one-line fields; Tab walks the same chain.
  const char* const chain[] = {"account-form-name", "account-form-group", "account-form-manage-groups"};
  for (std::size_t i = 1; i < std::size(chain); ++i) {
    QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(form->focusWidget()->objectName(), QString::fromLatin1(chain[i]));
  }
  QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(form->focusWidget(), static_cast<QWidget*>(&bankPicker(*form)->field())) << "then the bank";
  struct Step {
    const char* from;
    const char* to;
  };
  const Step steps[] = {{"account-form-number", "account-form-type"},
                        {"account-form-balance", "currency-picker-box"},
                        {"account-form-limit", "account-form-apr"},
                        {"account-form-apr", "account-form-comment"},
                        {"account-form-login", "account-form-closed"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.from);
    auto* field = in<QLineEdit>(*form, step.from);
    field->setFocus();
    ASSERT_TRUE(spinUntil([&] { return form->focusWidget() == field; }));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(form->focusWidget()->objectName(), QString::fromLatin1(step.to));
  }
  auto* name = in<QLineEdit>(*form, "account-form-name");
  name->setFocus();
  ASSERT_TRUE(spinUntil([&] { return form->focusWidget() == name; }));
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("account-form-group"));
  delete form;
}

TEST_F(AccountFormFieldsTest, ARenameThatRewroteFormulasIsToldWithAnUndoThatPutsThemBack) {
  addAccounts();
  groups();
  exec(QStringLiteral("INSERT INTO scheduled_transactions (id, account_id, type, amount, frequency_code, anchor_date, "
                      "next_date, amount_expression, uid, updated_at) VALUES "
                      "(1, 2, 2, '1', 0, 0, 0, 'Balance(\"Checking\")/2', 's1', 1), "
                      "(2, 2, 2, '1', 0, 0, 0, 'Interest(\"checking\")', 's2', 1)"));
  openDocument();
  QWidget page;
  page.resize(800, 600);
  auto* host = new SnackBarHost(&page, std::make_shared<FakeClock>());
  page.show();
  auto* form = new AccountFormDialog(container, stored(1, "Checking"), std::nullopt, &page);
  QPointer<AccountFormDialog> dialog = form;
  form->open();
  ASSERT_TRUE(spinUntil([&] { return ready(*form); }));
  in<QLineEdit>(*form, "account-form-name")->setText(QStringLiteral("Everyday"));
  QTest::mouseClick(in<QPushButton>(*form, "account-form-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog == nullptr && host->current() != nullptr; }));
  const SnackBarContent& notice = host->current()->content();
  EXPECT_EQ(notice.message, QStringLiteral("2 scheduled transactions use \u201cChecking\u201d in a formula. They now say "
                                           "\u201cEveryday\u201d."));
  EXPECT_TRUE(notice.persistent) << "it stays until dismissed";
  EXPECT_EQ(notice.actionLabel, QStringLiteral("Undo"));
  auto formulas = [&] {
    return db
        ->run<QString>([](Connection& c) {
          Statement statement = c.prepare(QStringLiteral(
              "SELECT (SELECT name FROM accounts WHERE id = 1) || ':' || group_concat(amount_expression, ';') "
              "FROM (SELECT amount_expression FROM scheduled_transactions ORDER BY id)"));
          return statement.step() ? statement.row().text(0) : QString();
        })
        .result();
  };
  EXPECT_EQ(formulas(), QStringLiteral("Everyday:Balance(\"Everyday\")/2;Interest(\"Everyday\")"));
  testsupport::saveScreenshot(page, QStringLiteral("account_form_rename_notice"));
  ASSERT_TRUE(notice.onAction);
  notice.onAction();
  ASSERT_TRUE(spinUntil([&] { return formulas().startsWith(QStringLiteral("Checking:")); }));
  EXPECT_EQ(formulas(), QStringLiteral("Checking:Balance(\"Checking\")/2;Interest(\"checking\")"));
  host->hideCurrent();
  ASSERT_TRUE(spinUntil([&] { return host->current() == nullptr; }));

  // A name with a double quote cannot go into a formula: they are held.
  auto* quoted = new AccountFormDialog(container, stored(1, "Checking"), std::nullopt, &page);
  dialog = quoted;
  quoted->open();
  ASSERT_TRUE(spinUntil([&] { return ready(*quoted); }));
  in<QLineEdit>(*quoted, "account-form-name")->setText(QStringLiteral("The \"main\" one"));
  QTest::mouseClick(in<QPushButton>(*quoted, "account-form-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return dialog == nullptr && host->current() != nullptr &&
           host->current()->content().message.contains(QStringLiteral("double quote"));
  }));
  EXPECT_EQ(host->current()->content().message,
            QStringLiteral("2 scheduled transactions use \u201cChecking\u201d in a formula. A name with a double quote "
                           "can't be written into a formula, so they are held until you rename the account without "
                           "one."));
}

}  // namespace
}  // namespace pv
