#include "schedule/editing/schedule_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/text/app_localizations_en.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tests/qt_printing.h"
#include "schedule_save_document.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::day;
using testing::dec;

// Monthly withdrawals from Cash; the payee Landlord is row 1.
class ScheduleActionsTest : public ::testing::Test {
 protected:
  qint64 add(QDate next, const char* amount = "80", void (*more)(ScheduledTransactionsCompanion&) = nullptr) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec(amount), code(FrequencyType::oneMonth), next, next);
    row.portfolioId = 1;
    row.uid = std::optional<QString>(u"s%1"_s.arg(++added));
    if (more != nullptr) more(row);
    return addScheduledTransaction(doc.db(), row).result();
  }
  ScheduledTransaction stored(qint64 id) { return getScheduledTransaction(doc.db(), id).result(); }
  ScheduleActionDone post(qint64 id, std::optional<QString> payee = std::nullopt) {
    return postScheduleOccurrenceNow(doc.db(), english, stored(id), payee).result();
  }

  testing::ScheduleSaveDocument doc;
  std::shared_ptr<const AppLocalizations> english = std::make_shared<AppLocalizationsEn>();
  int added = 0;
};

TEST_F(ScheduleActionsTest, ASkipMovesOnlyASchedulesStillListedAsTheyAre) {
  const qint64 id = add(day("2030-03-15"));
  ScheduleActionDone done = skipSchedules(doc.db(), {{id, day("2030-02-15"), 1}}).result();
  EXPECT_EQ(done.count, 0) << "listed before it moved";
  EXPECT_EQ(done.refused, std::nullopt) << "a stale skip says nothing";
  EXPECT_EQ(stored(id).nextDate, day("2030-03-15"));

  done = skipSchedules(doc.db(), {{id, day("2030-03-15"), 2}}).result();
  EXPECT_EQ(done.count, 2);
  EXPECT_EQ(stored(id).nextDate, day("2030-05-15"));
  EXPECT_EQ(doc.count("transactions"), 0);
}

TEST_F(ScheduleActionsTest, PostingNowBooksTheNextDateAZeroAmountIncludedAndAMovedOnePassesSilently) {
  const qint64 id = add(day("2030-03-15"));
  const ScheduledTransaction listed = stored(id);
  EXPECT_EQ(post(id).count, 1);
  EXPECT_EQ(doc.rows(u"SELECT amount FROM transactions WHERE account_id = 1"_s).size(), 1);
  EXPECT_EQ(stored(id).nextDate, day("2030-04-15")) << "booked on its next date, not today";

  const ScheduleActionDone again = postScheduleOccurrenceNow(doc.db(), english, listed, std::nullopt).result();
  EXPECT_EQ(again.count, 0) << "moved meanwhile";
  EXPECT_EQ(again.refused, std::nullopt);

  const qint64 zero = add(day("2031-01-10"), "0");
  EXPECT_EQ(post(zero).count, 1);
  EXPECT_EQ(doc.count("transactions"), 2);
}

TEST_F(ScheduleActionsTest, AFormulaOrLinesThatCannotBePostedAreRefusedInTheirWordsWritingNothing) {
  const qint64 formula = add(day("2030-03-15"), "0", [](ScheduledTransactionsCompanion& row) {
    row.amountExpression = std::optional<QString>(u"Balance(\"Nowhere\")"_s);
  });
  const qint64 held = add(day("2030-03-15"), "80", [](ScheduledTransactionsCompanion& row) {
    row.children = std::optional<QString>(u"{\"s\":7}"_s);
  });
  const QStringList before = doc.snapshot();
  const QString refusal =
      u"\u201cLandlord\u201d was not posted: its formula cannot be worked out (no account is named \u201cNowhere\u201d)."_s;
  EXPECT_EQ(post(formula, u"Landlord"_s).refused, refusal);
  const ScheduleOccurrenceAmounts worked =
      workOutScheduleOccurrence(doc.db(), english, stored(formula), u"Landlord"_s).result();
  EXPECT_EQ(worked.refused, refusal) << "entering refuses alike";
  EXPECT_EQ(post(held).refused, u"This schedule's split lines can't be posted as they are, so nothing was posted."_s);
  EXPECT_EQ(post(held).count, 0);
  EXPECT_EQ(doc.snapshot(), before);
  EXPECT_EQ(doc.count("transactions"), 0);

  const ScheduleOccurrenceAmounts fixed = workOutScheduleOccurrence(doc.db(), english, stored(held), {}).result();
  EXPECT_EQ(fixed.refused, std::nullopt);
  EXPECT_EQ(fixed.amounts.amount, dec("80"));
}

TEST_F(ScheduleActionsTest, TheTrashUndoAndRestoreBringTheSameRowBack) {
  const qint64 plain = add(day("2030-03-15"));
  const qint64 paid = add(day("2030-03-20"));
  EXPECT_EQ(trashSchedule(doc.db(), *english, paid, u" Landlord "_s).result().undoLabel, u"Landlord moved to trash"_s);
  const ScheduleTrashed trashed = trashSchedule(doc.db(), *english, plain, std::nullopt).result();
  EXPECT_EQ(trashed.undoLabel, u"Schedule moved to trash"_s);
  EXPECT_TRUE(stored(plain).deletedAt.has_value());

  trashed.undo().waitForFinished();
  EXPECT_FALSE(stored(plain).deletedAt.has_value());
  EXPECT_EQ(doc.count("scheduled_transactions"), 2) << "the same row, not a copy";

  const std::optional<ScheduledTransaction> restored = restoreTrashedSchedule(doc.db(), paid).result();
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->id, paid);
  EXPECT_FALSE(restored->deletedAt.has_value()) << "read as restored";
  EXPECT_EQ(restoreTrashedSchedule(doc.db(), paid).result(), std::nullopt) << "nothing left to restore";
}

}  // namespace
}  // namespace pv
