#include "schedule/editing/schedule_editor.h"

#include <gtest/gtest.h>

#include <QTime>
#include <QTimeZone>

#include <optional>
#include <set>
#include <vector>

#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/tests/qt_printing.h"
#include "schedule_save_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::FT;
using TT = TransactionType;

ScheduledTransaction storedRow() {
  ScheduledTransaction row;
  row.id = 7;
  row.accountId = 2;
  row.type = code(TT::transfer);
  row.amount = dec("12.50");
  row.transferAccountId = 3;
  row.transferAmount = dec("-11");
  row.comment = QStringLiteral("Rent in");
  row.frequencyCode = code(FT::oneWeek);
  row.anchorDate = day("2024-06-01");
  row.nextDate = day("2024-06-15");
  row.remainingPayments = 4;
  row.automatic = true;
  row.reminderLeadDays = 3;
  return row;
}

TEST(ScheduleEditorOpening, AnEditShowsTheStoredRowAndRemembersWhatItOpenedWith) {
  const ScheduleEditor editor(ScheduleFormConfig{.existing = storedRow()}, testing::kUsMarks);
  const ScheduleFormState& form = editor.fields();
  EXPECT_TRUE(editor.isEdit());
  EXPECT_FALSE(editor.opensWithFormula());
  EXPECT_EQ(form.accountId, 2);
  EXPECT_EQ(form.type, TT::transfer);
  EXPECT_EQ(form.amountText, QStringLiteral("12.5"));
  EXPECT_EQ(form.transferAccountId, 3);
  EXPECT_EQ(form.transferAmountText, QStringLiteral("11")) << "the size of the stored amount";
  EXPECT_EQ(form.commentText, QStringLiteral("Rent in"));
  EXPECT_EQ(form.frequency, FT::oneWeek);
  EXPECT_EQ(form.startDate, day("2024-06-01")) << "the anchor, not the next date";
  EXPECT_EQ(editor.dueDay(), day("2024-06-15"));
  EXPECT_TRUE(form.numbered);
  EXPECT_EQ(form.countText, QStringLiteral("4"));
  EXPECT_EQ(form.leadDaysText, QStringLiteral("3"));
  EXPECT_TRUE(form.automatic);
  EXPECT_FALSE(form.holdsLines);
  EXPECT_EQ(form.payeeText, QString()) << "an edit's names come from the lists";
  EXPECT_EQ(form.openedAmount, dec("12.50"));
  EXPECT_EQ(form.openedType, TT::transfer);
  EXPECT_EQ(form.openedTransferAccountId, 3);
  EXPECT_TRUE(form.openedNumbered);
  EXPECT_EQ(form.openedCountText, QStringLiteral("4"));
}

TEST(ScheduleEditorOpening, StoredFormulasLinesAndEmptyFieldsOpenAsTheFormShowsThem) {
  ScheduledTransaction formula = storedRow();
  formula.amountExpression = QStringLiteral("Balance(\"Cash\")");
  formula.transferAmountExpression.reset();
  formula.remainingPayments.reset();
  formula.reminderLeadDays = 0;
  const ScheduleEditor worked(ScheduleFormConfig{.existing = formula}, testing::kUsMarks);
  EXPECT_TRUE(worked.opensWithFormula());
  EXPECT_EQ(worked.fields().amountText, QStringLiteral("Balance(\"Cash\")"));
  EXPECT_EQ(worked.fields().transferAmountText, QString()) << "a formula schedule stores no fixed transfer amount";
  EXPECT_FALSE(worked.fields().numbered);
  EXPECT_EQ(worked.fields().countText, QString());
  EXPECT_EQ(worked.fields().leadDaysText, QString());

  ScheduledTransaction split = storedRow();
  split.children = QStringLiteral("{\"s\":[{\"a\":\"5\",\"k\":\"c1\"},{\"a\":\"7.5\",\"k\":\"c2\"}]}");
  EXPECT_TRUE(ScheduleEditor(ScheduleFormConfig{.existing = split}, testing::kUsMarks).fields().holdsLines);
  split.children = QStringLiteral("{\"s\":[]}");
  EXPECT_FALSE(ScheduleEditor(ScheduleFormConfig{.existing = split}, testing::kUsMarks).fields().holdsLines);
}

TEST(ScheduleEditorOpening, ANewScheduleStartsOnThePrefillsDayElseOnTheProposedOne) {
  const ScheduleEditor plain(ScheduleFormConfig{.initialDay = day("2030-05-09")}, testing::kUsMarks);
  EXPECT_FALSE(plain.isEdit());
  EXPECT_EQ(plain.fields().startDate, day("2030-05-09"));
  EXPECT_EQ(plain.fields().type, TT::withdrawal);
  EXPECT_EQ(plain.fields().frequency, FT::oneMonth);
  EXPECT_EQ(plain.fields().accountId, std::nullopt);
  EXPECT_EQ(plain.fields().openedAmount, std::nullopt);

  SchedulePrefill prefill;
  prefill.accountId = 1;
  prefill.type = TT::transfer;
  prefill.amount = dec("100");
  prefill.date = day("2030-06-08");
  prefill.payeeName = QStringLiteral("Shop");
  prefill.categoryName = QStringLiteral("Food");
  prefill.comment = QStringLiteral("To savings");
  prefill.transferAccountId = 2;
  prefill.transferAmount = dec("90");
  prefill.lines = {SplitDraft{.categoryId = 1, .amount = dec("100")}};
  const ScheduleEditor copied(ScheduleFormConfig{.prefill = prefill, .initialDay = day("2030-05-09")},
                              testing::kUsMarks);
  const ScheduleFormState& form = copied.fields();
  EXPECT_EQ(form.startDate, day("2030-06-08"));
  EXPECT_EQ(form.accountId, 1);
  EXPECT_EQ(form.type, TT::transfer);
  EXPECT_EQ(form.amountText, QStringLiteral("100"));
  EXPECT_EQ(form.transferAccountId, 2);
  EXPECT_EQ(form.transferAmountText, QStringLiteral("90"));
  EXPECT_EQ(form.payeeText, QStringLiteral("Shop"));
  EXPECT_EQ(form.categoryText, QStringLiteral("Food"));
  EXPECT_EQ(form.commentText, QStringLiteral("To savings"));
  EXPECT_TRUE(form.holdsLines);
  EXPECT_EQ(form.openedAmount, dec("100"));
  EXPECT_EQ(form.openedTransferAccountId, 2);

  // A prefill that is no transfer brings no receiving account.
  prefill.type = TT::withdrawal;
  prefill.date = QDate();
  const ScheduleEditor expense(ScheduleFormConfig{.prefill = prefill, .initialDay = day("2030-05-09")},
                               testing::kUsMarks);
  EXPECT_EQ(expense.fields().transferAccountId, std::nullopt);
  EXPECT_EQ(expense.fields().transferAmountText, QString());
  EXPECT_EQ(expense.fields().startDate, day("2030-05-09"));

  // An edit never takes a prefill.
  const ScheduleEditor edit(ScheduleFormConfig{.existing = storedRow(), .prefill = prefill}, testing::kUsMarks);
  EXPECT_EQ(edit.fields().prefill, std::nullopt);
}

Account account(qint64 id, const char* name) {
  Account a;
  a.id = id;
  a.name = QString::fromLatin1(name);
  return a;
}

std::vector<qint64> idsOf(const std::vector<Account>& accounts) {
  std::vector<qint64> ids;
  for (const Account& each : accounts) ids.push_back(each.id);
  return ids;
}

TEST(ScheduleEditorRules, TheAccountsAndTheTransferTarget) {
  const std::vector<Account> accounts = {account(1, "Checking"), account(2, "Savings"), account(3, "Euro")};
  EXPECT_EQ(idsOf(transferTargets(accounts, 1, std::nullopt)), (std::vector<qint64>{2, 3}));
  EXPECT_EQ(idsOf(transferTargets(accounts, 1, 1)), (std::vector<qint64>{1, 2, 3})) << "the chosen target stays";
  EXPECT_EQ(idsOf(transferTargets(accounts, std::nullopt, std::nullopt)), (std::vector<qint64>{1, 2, 3}));

  ScheduleEditor editor(ScheduleFormConfig{.initialDay = day("2030-05-09")}, testing::kUsMarks);
  editor.takeFirstAccount({});
  EXPECT_EQ(editor.fields().accountId, std::nullopt);
  editor.takeFirstAccount(accounts);
  EXPECT_EQ(editor.fields().accountId, 1);
  editor.fields().accountId = 3;
  editor.takeFirstAccount(accounts);
  EXPECT_EQ(editor.fields().accountId, 3) << "a chosen account stays";

  editor.fields().transferAmountText = QStringLiteral("90");
  EXPECT_TRUE(editor.chooseTransferAccount(2));
  EXPECT_EQ(editor.fields().transferAmountText, QString()) << "another target clears the amount";
  editor.fields().transferAmountText = QStringLiteral("90");
  EXPECT_FALSE(editor.chooseTransferAccount(2));
  EXPECT_EQ(editor.fields().transferAmountText, QStringLiteral("90")) << "the same target keeps it";
}

TEST(ScheduleEditorRules, LeadDaysAskForAReminderOrTurnItOff) {
  const struct {
    const char* text;
    bool off;
    bool asks;
  } cases[] = {{"", false, false},  {"  ", false, false}, {"0", true, false},  {"00", true, false},
               {"1", false, true},  {" 3 ", false, true}, {"x", true, false},  {"99999999999999999999", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(leadDaysTurnReminderOff(QString::fromLatin1(c.text)), c.off);
    EXPECT_EQ(leadDaysAskForReminder(QString::fromLatin1(c.text)), c.asks);
  }
}

TEST(ScheduleEditorRules, APickedPayeeBringsItsDefaultCategoryWhileItExists) {
  Payee bakery;
  bakery.id = 1;
  bakery.name = QStringLiteral("Bakery");
  bakery.defaultCategoryId = 1;
  Payee landlord;
  landlord.id = 2;
  landlord.name = QStringLiteral("Landlord");
  Payee gone = bakery;
  gone.name = QStringLiteral("Gone");
  gone.defaultCategoryId = 9;
  Category food;
  food.id = 1;
  food.name = QStringLiteral("Food");
  const std::vector<Payee> payees = {bakery, landlord, gone};
  const std::vector<Category> categories = {food};
  EXPECT_EQ(payeeDefaultCategory(QStringLiteral("Bakery"), payees, categories), QStringLiteral("Food"));
  EXPECT_EQ(payeeDefaultCategory(QStringLiteral("Landlord"), payees, categories), std::nullopt);
  EXPECT_EQ(payeeDefaultCategory(QStringLiteral("Gone"), payees, categories), std::nullopt);
  EXPECT_EQ(payeeDefaultCategory(QStringLiteral("bakery"), payees, categories), std::nullopt) << "names match exactly";
}

TEST(ScheduleEditorPrefill, ATransferTransactionIsReadWithItsLinesAndTagsAndAMissingOneGivesNone) {
  testing::ScheduleSaveDocument doc;
  doc.exec("INSERT INTO transactions (id, account_id, date, type, state, amount, number, comment, "
           "transfer_account_id, transfer_amount, uid, updated_at) VALUES (40, 1, 1704708000, 3, 0, '-100', '', "
           "'To savings', 2, '90', 't40', 1)");
  doc.exec("INSERT INTO transaction_splits (transaction_id, category_id, amount, comment, uid, updated_at) VALUES "
           "(40, 1, '-100', 'all of it', 'sp1', 1)");
  doc.exec("INSERT INTO transaction_tags (transaction_id, tag_id, uid, updated_at) VALUES (40, 7, 'tt1', 1)");
  const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());
  const std::optional<SchedulePrefill> prefill = readSchedulePrefill(doc.db(), 40, now).result();
  ASSERT_TRUE(prefill.has_value());
  EXPECT_EQ(prefill->accountId, 1);
  EXPECT_EQ(prefill->type, TT::transfer);
  EXPECT_EQ(prefill->amount, dec("100"));
  EXPECT_EQ(prefill->transferAccountId, 2);
  EXPECT_EQ(prefill->transferAmount, dec("90"));
  EXPECT_EQ(prefill->comment, QStringLiteral("To savings"));
  EXPECT_EQ(prefill->date, day("2025-03-08").addMonths(1)) << "the first monthly day after now";
  ASSERT_EQ(prefill->lines.size(), 1u);
  EXPECT_EQ(prefill->lines[0].categoryId, 1);
  EXPECT_EQ(prefill->lines[0].amount, dec("-100"));
  EXPECT_EQ(prefill->lines[0].comment, QStringLiteral("all of it"));
  EXPECT_EQ(prefill->tagIds, (std::set<qint64>{7}));

  EXPECT_EQ(readSchedulePrefill(doc.db(), 404, now).result(), std::nullopt);
}

}  // namespace
}  // namespace pv
