#include "ui/mileage/post_trip_expense_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/tests/query_cells.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/mileage/tests/mileage_fixture.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;
using pv::testsupport::queryCells;
using pv::testsupport::queryText;
using testsupport::dec;
using testsupport::spinUntil;
using testsupport::tripAt;
using testsupport::uidOf;

class PostTripExpenseDialogTest : public testsupport::MileageFixture {
 protected:
  PostTripExpenseDialogTest() {
    trip = tripAt("trip", QDateTime(QDate(2025, 3, 4), QTime(23, 30), Qt::LocalTime));
    trip.classification = TripClassification::business;
    trip.distanceMeters = dec("5000");
    trip.purpose = u"Client visit"_s;
    add(trip);
  }
  void addAccounts() {
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2)");
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, portfolio_id, name, currency_id, uid, updated_at) VALUES "
         "(1, 1, 'Checking', 1, 'a1', 1), (2, 1, 'Card', 1, 'a2', 1)");
  }
  void addRate(const char* uid, QDate from, const char* jurisdiction = "US-IRS") {
    add(MileageRate{.uid = uidOf(uid), .jurisdiction = QString::fromLatin1(jurisdiction), .year = from.year(),
                    .ratePerUnit = dec("0.67"), .effectiveFrom = from});
  }
  QPointer<PostTripExpenseDialog> open() {
    window->show();
    auto* dialog = new PostTripExpenseDialog(container, trip, window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
  }
  template <class W>
  static W* child(const QWidget& root, const char* name) {
    W* found = root.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The label's text while it is shown, else "".
  static QString shown(const QWidget& root, const char* name) {
    const QLabel* label = child<QLabel>(root, name);
    return label != nullptr && label->isVisible() ? label->text() : QString();
  }

  Trip trip;
};

TEST_F(PostTripExpenseDialogTest, WithoutAccountsOrRatesNothingCanBePosted) {
  QPointer<PostTripExpenseDialog> dialog = open();
  EXPECT_EQ(dialog->windowTitle(), "Post trip as expense");
  EXPECT_EQ(dialog->width(), PostTripExpenseDialog::kWidth);
  ASSERT_TRUE(spinUntil([&] { return !shown(*dialog, "post-trip-no-rates").isEmpty(); }));
  EXPECT_EQ(shown(*dialog, "post-trip-summary"), "3.1 mi on 03/04/2025");
  EXPECT_EQ(shown(*dialog, "post-trip-no-accounts"), "Add an account first.");
  EXPECT_EQ(shown(*dialog, "post-trip-no-rates"), "No mileage rate configured yet — add one in the Rates tab.");
  EXPECT_EQ(shown(*dialog, "post-trip-category"), "Category: Vehicle:Mileage");
  EXPECT_EQ(child<QLineEdit>(*dialog, "post-trip-comment")->text(), "Client visit");
  EXPECT_FALSE(child<QComboBox>(*dialog, "post-trip-account")->isVisible());
  EXPECT_FALSE(child<QPushButton>(*dialog, "post-trip-post")->isEnabled());
  pv::testsupport::saveScreenshot(*dialog, u"mileage_post_no_account"_s);

  // A rate that starts after the trip: the problem, and still no post.
  addRate("late", QDate(2025, 3, 5));
  ASSERT_TRUE(spinUntil([&] { return !shown(*dialog, "post-trip-problem").isEmpty(); }));
  EXPECT_EQ(shown(*dialog, "post-trip-problem"),
            "No rate configured for US-IRS as of 2025. Add one in the Rates tab first.");
  EXPECT_EQ(shown(*dialog, "post-trip-amount"), "");
  EXPECT_EQ(shown(*dialog, "post-trip-no-rates"), "");
  EXPECT_FALSE(child<QPushButton>(*dialog, "post-trip-post")->isEnabled());
  pv::testsupport::saveScreenshot(*dialog, u"mileage_post_no_rate"_s);
  dialog->post();
  EXPECT_EQ(queryText(*db, u"SELECT count(*) FROM transactions"_s), "0");
}

TEST_F(PostTripExpenseDialogTest, PostingStoresTheExactAmountAndCloses) {
  addAccounts();
  addRate("jan", QDate(2025, 1, 1));
  addRate("ca", QDate(2025, 1, 1), "CA");
  QPointer<PostTripExpenseDialog> dialog = open();
  // The first jurisdiction in character order, then the one chosen.
  ASSERT_TRUE(spinUntil([&] { return !shown(*dialog, "post-trip-amount").isEmpty(); }));
  auto* rateFor = child<QComboBox>(*dialog, "post-trip-rate-for");
  ASSERT_EQ(rateFor->count(), 2);
  EXPECT_EQ(rateFor->currentText(), "CA");
  rateFor->setCurrentIndex(1);
  emit rateFor->activated(1);
  ASSERT_TRUE(spinUntil([&] { return dialog->amount() && *dialog->amount() == dec("2.08159285"); }));
  EXPECT_EQ(shown(*dialog, "post-trip-amount"), "Amount: $2.08");
  EXPECT_EQ(child<QComboBox>(*dialog, "post-trip-account")->currentText(), "Card") << "the first listed";
  auto* account = child<QComboBox>(*dialog, "post-trip-account");
  account->setCurrentIndex(1);
  emit account->activated(1);
  child<QLineEdit>(*dialog, "post-trip-comment")->setText(u"   "_s);
  pv::testsupport::saveScreenshot(*dialog, u"mileage_post_amount"_s);

  QTest::mouseClick(child<QPushButton>(*dialog, "post-trip-post"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull(); }));
  EXPECT_EQ(queryCells(*db, u"SELECT t.account_id, t.amount, t.comment, c.name FROM transactions t "
                            "JOIN categories c ON c.id = t.category_id"_s),
            "1|2.08159285||Vehicle:Mileage");
  EXPECT_TRUE(tripsReach([](const std::vector<Trip>& trips) {
    return trips.size() == 1 && trips[0].linkedTransactionUid.has_value();
  }));
}

TEST_F(PostTripExpenseDialogTest, AFailedPostIsSaidUnderTheFieldsAndTheDialogStays) {
  addAccounts();
  addRate("jan", QDate(2025, 1, 1));
  QPointer<PostTripExpenseDialog> dialog = open();
  auto* post = child<QPushButton>(*dialog, "post-trip-post");
  ASSERT_TRUE(spinUntil([&] { return post->isEnabled(); }));
  // Posted elsewhere after the dialog opened.
  exec("INSERT INTO transactions (id, account_id, date, type, amount, uid) VALUES (7, 1, 1741600800, 2, '-5', 'x7')");
  exec("UPDATE trips SET linked_transaction_id = 7");

  QTest::mouseClick(post, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !dialog->posting() && !shown(*dialog, "post-trip-error").isEmpty(); }));
  EXPECT_EQ(shown(*dialog, "post-trip-error"),
            u"Could not post this trip: postTripAsExpense: trip "_s + trip.uid + u" is already posted (transaction 7)"_s);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(post->isEnabled());
  EXPECT_EQ(post->text(), "Post");
  EXPECT_EQ(queryText(*db, u"SELECT count(*) FROM transactions"_s), "1");
  pv::testsupport::saveScreenshot(*dialog, u"mileage_post_failed"_s);
}

}  // namespace
}  // namespace pv::mileage
