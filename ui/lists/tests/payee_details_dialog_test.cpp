#include "ui/lists/payees/payee_details_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "database/access/lists/payees_and_categories.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/tests/list_page_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

class PayeeDetailsDialogTest : public ::testing::Test, public testsupport::ListPageFixture {
 protected:
  PayeeDetailsDialogTest() {
    exec("INSERT INTO payees (id, name, is_active, comment, city, email, uid, updated_at) VALUES "
         "(1, 'Bakery', 1, '', NULL, NULL, 'y1', 1), (2, 'Cafe', 1, 'Open late', 'Leeds', 'hi@cafe.test', 'y2', 1)");
    openDocument();
  }

  Payee row(qint64 id) {
    return db->run<Payee>([this, id](Connection& connection) {
              Statement select = connection.prepare(u"SELECT * FROM payees WHERE id = ?"_s);
              select.bind(1, id);
              if (!select.step()) throw std::logic_error("no payee");
              return db->payees().map(select.row());
            })
        .result();
  }
  std::unique_ptr<PayeeDetailsDialog> open(qint64 id) {
    auto dialog = std::make_unique<PayeeDetailsDialog>(container, row(id), window.get());
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }
  template <class W>
  static W& field(QWidget& dialog, const char* key) {
    W* found = dialog.findChild<W*>(u"payee-details-"_s + QString::fromLatin1(key));
    if (found == nullptr) throw std::logic_error(key);
    return *found;
  }
  QStringList stored(qint64 id) {
    return testing::describedRows(*db, u"SELECT street, city, state, zip, country, home_phone, work_phone, "
                                       u"mobile_phone, email, website, comment FROM payees WHERE id = %1"_s.arg(id));
  }
};

TEST_F(PayeeDetailsDialogTest, OpensOnTheRowAndSavesEveryFieldTrimmed) {
  const auto cafe = open(2);
  EXPECT_EQ(cafe->windowTitle(), u"Payee details · Cafe"_s);
  EXPECT_EQ(field<QLineEdit>(*cafe, "city").text(), u"Leeds"_s);
  EXPECT_EQ(field<QLineEdit>(*cafe, "email").text(), u"hi@cafe.test"_s);
  EXPECT_EQ(field<QPlainTextEdit>(*cafe, "notes").toPlainText(), u"Open late"_s);
  EXPECT_EQ(field<QLineEdit>(*cafe, "home-phone").inputMethodHints(), Qt::ImhDialableCharactersOnly);
  EXPECT_EQ(field<QLineEdit>(*cafe, "email").inputMethodHints(), Qt::ImhEmailCharactersOnly);
  EXPECT_EQ(field<QLineEdit>(*cafe, "website").inputMethodHints(), Qt::ImhUrlCharactersOnly);
  testsupport::saveScreenshot(*cafe, u"payee_details_dialog"_s);
  cafe->reject();

  const auto bakery = open(1);
  field<QPlainTextEdit>(*bakery, "street").setPlainText(u"  12 High Street  "_s);
  field<QLineEdit>(*bakery, "city").setText(u"   "_s);
  const QString sixLines = u"one\ntwo\nthree\nfour\nfive\nsix"_s;
  field<QPlainTextEdit>(*bakery, "notes").setPlainText(sixLines);
  field<QPushButton>(*bakery, "save").click();
  ASSERT_TRUE(spinUntil([&] { return !bakery->isVisible(); }));
  EXPECT_EQ(bakery->result(), QDialog::Accepted);
  const QString nulls = u"NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"_s;
  EXPECT_EQ(stored(1), QStringList{u"'12 High Street'|"_s + nulls + u"'"_s + sixLines + u"'"_s});
}

TEST_F(PayeeDetailsDialogTest, AFailedSaveKeepsTheTypedTextsAndSaysWhyUnderThem) {
  exec("CREATE TRIGGER refuse_details BEFORE UPDATE ON payees BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const QStringList before = stored(1);
  const auto dialog = open(1);
  field<QLineEdit>(*dialog, "city").setText(u"York"_s);
  field<QPushButton>(*dialog, "save").click();
  EXPECT_TRUE(dialog->saving());
  EXPECT_FALSE(field<QPushButton>(*dialog, "cancel").isEnabled());
  ASSERT_TRUE(spinUntil([&] { return !dialog->saving(); }));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(field<QLabel>(*dialog, "error").text(), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(field<QLineEdit>(*dialog, "city").text(), u"York"_s);
  EXPECT_TRUE(field<QPushButton>(*dialog, "save").isEnabled());
  EXPECT_EQ(stored(1), before);
  testsupport::saveScreenshot(*dialog, u"payee_details_dialog_failed"_s);

  exec("DROP TRIGGER refuse_details");
  field<QPushButton>(*dialog, "save").click();
  ASSERT_TRUE(spinUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(testing::textOf(*db, u"SELECT city FROM payees WHERE id = 1"_s), u"York"_s);
}

TEST_F(PayeeDetailsDialogTest, ASaveThatEndsAfterTheDialogClosedTouchesNothingOnScreen) {
  const auto dialog = open(1);
  field<QLineEdit>(*dialog, "city").setText(u"Hull"_s);
  field<QPushButton>(*dialog, "save").click();
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] { return testing::textOf(*db, u"SELECT city FROM payees WHERE id = 1"_s) == u"Hull"_s; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_TRUE(dialog->saving());
}

}  // namespace
}  // namespace pv
