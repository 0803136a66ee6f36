// The names of accounts and banks on the accounts page, read back as they
// are painted: a name that looks like markup is painted as written, a long
// one is cut with an ellipsis and the row's buttons stay in it; the form
// refuses a name past the data's text rule and writes nothing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/validation.h"
#include "database/engine/result_row.h"
#include "ui/accounts/form/account_form_dialog.h"
#include "ui/accounts/page/accounts_page.h"
#include "ui/accounts/rows/account_row.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::paintedTexts;
using testsupport::paintsMarkupRead;
using testsupport::paintsWhole;

const QString& kMarkup = testsupport::kMarkupName;
// No blank to break it at: only an ellipsis keeps it in its row.
const QString kLong = QString(200, u'W');

// Account 1 and its bank take the name.
class AccountNamesTest : public AccountsScreensTest {
 protected:
  void seed(const QString& name) {
    addAccounts();
    const QString quoted = u"'"_s + QString(name).replace(u"'"_s, u"''"_s) + u"'"_s;
    exec(u"INSERT INTO banks (id, name, country, address, phone, website, uid, updated_at) VALUES (5, %1, 'US', '', '', '', 'b5', 1)"_s.arg(quoted));
    exec(u"UPDATE accounts SET name = %1, bank_id = 5 WHERE id = 1"_s.arg(quoted));
    openDocument();
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }
  AccountRow* row() { return find<AccountRow>(page, u"accounts-row-1"_s); }
  qint64 count(const QString& sql) {
    return db
        ->run<qint64>([sql](Connection& c) {
          Statement statement = c.prepare(sql);
          return statement.step() ? statement.row().integer(0) : qint64{-1};
        })
        .result();
  }

  AccountsPage page{container};
};

TEST_F(AccountNamesTest, AMarkupNameIsPaintedAsWritten) {
  seed(kMarkup);
  // The row is drawn again as the figures arrive: each look finds it anew.
  const auto painted = [&] {
    AccountRow* shown = row();
    if (shown == nullptr) return false;
    int whole = 0;
    for (const QString& run : paintedTexts(*shown)) whole += run == kMarkup ? 1 : 0;
    return whole == 2;  // the account's name and the bank's
  };
  EXPECT_TRUE(testsupport::spinUntil(painted)) << (row() != nullptr ? testsupport::paintedRuns(*row()) : std::string("no row"));
  ASSERT_NE(row(), nullptr);
  EXPECT_FALSE(paintsMarkupRead(*row())) << testsupport::paintedRuns(*row());
  testsupport::saveScreenshot(page, u"accounts_markup_name"_s);
}

TEST_F(AccountNamesTest, ALongNameIsCutAndTheRowsButtonsStayInIt) {
  seed(kLong);
  const auto cut = [&] {
    AccountRow* shown = row();
    if (shown == nullptr) return 0;
    int cuts = 0;
    for (const QString& run : paintedTexts(*shown)) {
      cuts += run.startsWith(u"WWW"_s) && run.endsWith(u'\u2026') && run.size() < kLong.size() ? 1 : 0;
    }
    return cuts;
  };
  EXPECT_TRUE(testsupport::spinUntil([&] { return cut() == 2; })) << (row() != nullptr ? testsupport::paintedRuns(*row()) : "no row");
  AccountRow* shown = row();
  ASSERT_NE(shown, nullptr);
  EXPECT_LE(shown->mapTo(&page, QPoint(0, 0)).x() + shown->width(), page.width());
  for (const char* name : {"account-row-edit", "account-row-delete", "account-row-menu"}) {
    SCOPED_TRACE(name);
    auto* button = shown->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    const QRect at(button->mapTo(shown, QPoint(0, 0)), button->size());
    EXPECT_TRUE(shown->rect().contains(at)) << at.x() << "+" << at.width() << " outside " << shown->width();
  }
  testsupport::saveScreenshot(page, u"accounts_long_name"_s);
}

// The account's name, and a bank typed in to be made on save, are held to
// the data's text rule; the form stays open and nothing is written.
TEST_F(AccountNamesTest, TheFormRefusesANameOverTheRule) {
  seed(u"Checking plus"_s);
  const int most = TextRule{}.max;
  QWidget parent;
  parent.show();
  struct Case {
    const char* what;
    QString name, bank, nameWords, formWords;
  };
  const Case cases[] = {
      {"account", QString(most + 1, u'x'), QString(), u"Account name must be at most %1 characters."_s.arg(most),
       QString()},
      {"new bank", u"Fresh"_s, QString(most + 1, u'y'), QString(), u"Bank name must be at most %1 characters."_s.arg(most)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* form = new AccountFormDialog(container, std::nullopt, u"EUR"_s, &parent);
    QPointer<AccountFormDialog> open = form;
    form->open();
    ASSERT_TRUE(testsupport::spinUntil([&] {
      return form->chosenGroup().has_value() && form->chosenCurrency().has_value() &&
             form->findChild<QLineEdit*>(u"bank-field"_s) != nullptr;
    }));
    form->findChild<QLineEdit*>(u"account-form-name"_s)->setText(c.name);
    if (!c.bank.isEmpty()) QTest::keyClicks(form->findChild<QLineEdit*>(u"bank-field"_s), c.bank);
    QTest::mouseClick(form->findChild<QPushButton*>(u"account-form-save"_s), Qt::LeftButton);
    ASSERT_TRUE(testsupport::passQueuedWork());  // a write would have run by now
    ASSERT_FALSE(open.isNull());
    auto* nameError = form->findChild<QLabel*>(u"account-form-name-error"_s);
    EXPECT_EQ(nameError->isVisibleTo(form) ? nameError->text() : QString(), c.nameWords);
    auto* formError = form->findChild<QLabel*>(u"account-form-error"_s);
    EXPECT_EQ(formError->isVisibleTo(form) ? formError->text() : QString(), c.formWords);
    delete form;
  }
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM accounts"_s), 4);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM banks"_s), 1);
}

}  // namespace
}  // namespace pv
