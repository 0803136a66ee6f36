// The goal form's rules below the screen: the field checks, the order of
// Save's refusals, the add and the edit as stored, a failed write in the
// form's words, and the delete.
#include "schedule/home/goal_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/text/app_localizations_en.h"
#include "schedule_save_document.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

class GoalEditorTest : public ::testing::Test {
 protected:
  [[nodiscard]] GoalEditor editor(std::optional<qint64> goalId = std::nullopt) {
    return GoalEditor(doc.db(), std::make_shared<AppLocalizationsEn>(), goalId, 1);
  }
  static GoalDraft trip() {
    return GoalDraft{
        .name = u"  Trip "_s, .linkedAccountId = 2, .amount = u"1,500.50"_s, .targetDate = QDate(2027, 6, 1)};
  }
  QStringList goals() {
    return doc.rows(u"SELECT portfolio_id, name, type, linked_account_id, target_amount, target_date, "
                    "deleted_at IS NOT NULL FROM goals ORDER BY id"_s);
  }

  testing::ScheduleSaveDocument doc;
};

TEST(GoalChecks, TheFieldsAndSavesRefusalsComeInOrder) {
  EXPECT_EQ(goalNameError(u"   "_s), std::optional<QString>(u"Required"_s));
  EXPECT_EQ(goalNameError(QString(201, u'W')), std::optional<QString>(u"Goal name must be at most 200 characters."_s));
  EXPECT_EQ(goalNameError(u"Trip"_s), std::nullopt);
  EXPECT_FALSE(goalAmountCheck(u"0"_s, NumberMarks{}).isValid());
  EXPECT_FALSE(goalAmountCheck(u"-5"_s, NumberMarks{}).isValid());
  EXPECT_FALSE(goalAmountCheck(QString(), NumberMarks{}).isValid());
  EXPECT_TRUE(goalAmountCheck(u"12.50"_s, NumberMarks{}).isValid());

  struct Case {
    GoalDraft draft;
    std::optional<QString> refused;
  };
  const Case cases[] = {
      {{.name = u" "_s, .amount = u"0"_s}, u"Name is required."_s},
      {{.name = u"Trip"_s, .amount = u"0"_s}, u"Choose an account."_s},
      {{.name = u"Trip"_s, .linkedAccountId = 1, .amount = u"0"_s}, u"Target amount must be a positive number."_s},
      {{.name = u"Trip"_s, .linkedAccountId = 1, .amount = u"x"_s}, u"Target amount must be a positive number."_s},
      {{.name = u"Trip"_s, .linkedAccountId = 1, .amount = u"10"_s}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GoalEditor::refusal(c.draft, NumberMarks{}), c.refused) << c.draft.name.toStdString();
  }
}

TEST_F(GoalEditorTest, AnAddAndAnEditStoreTheTrimmedNameAndTheAmountAndARefusedDraftWritesNothing) {
  GoalDraft none = trip();
  none.linkedAccountId.reset();
  EXPECT_EQ(editor().save(none, NumberMarks{}).result().refused, std::optional<QString>(u"Choose an account."_s));
  EXPECT_TRUE(goals().isEmpty());

  ASSERT_EQ(editor().save(trip(), NumberMarks{}).result().refused, std::nullopt);
  const QStringList added = goals();
  ASSERT_EQ(added.size(), 1);
  EXPECT_TRUE(added[0].startsWith(u"1|'Trip'|1|2|'1500.5'|"_s)) << added[0].toStdString();
  EXPECT_FALSE(added[0].endsWith(u"|NULL|0"_s)) << "a target date";

  GoalDraft debt = trip();
  debt.name = u"Card"_s;
  debt.type = GoalType::debtPayoff;
  debt.linkedAccountId = 4;
  debt.targetDate.reset();
  ASSERT_EQ(editor(1).save(debt, NumberMarks{}).result().refused, std::nullopt);
  const QStringList edited = goals();
  ASSERT_EQ(edited.size(), 1);
  EXPECT_TRUE(edited[0].startsWith(u"1|'Card'|2|4|'1500.5'|"_s)) << edited[0].toStdString();
  EXPECT_TRUE(edited[0].endsWith(u"|NULL|0"_s)) << edited[0].toStdString();

  removeGoal(doc.db(), 1).waitForFinished();
  EXPECT_TRUE(goals()[0].endsWith(u"|1"_s));
}

TEST_F(GoalEditorTest, AFailedWriteIsRefusedInTheFormsWordsAndWritesNothing) {
  doc.exec("CREATE TRIGGER no_goals BEFORE INSERT ON goals BEGIN SELECT RAISE(ABORT, 'goals are closed'); END");
  const std::optional<QString> refused = editor().save(trip(), NumberMarks{}).result().refused;
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->startsWith(u"Could not save this goal: "_s)) << refused->toStdString();
  EXPECT_TRUE(refused->contains(u"goals are closed"_s));
  EXPECT_TRUE(goals().isEmpty());
}

}  // namespace
}  // namespace pv
