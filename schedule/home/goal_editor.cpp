#include "schedule/home/goal_editor.h"

#include <exception>
#include <utility>

#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/resilience.h"
#include "database/access/money/budgets_and_goals.h"
#include "database/database.h"
#include "database/edit_write.h"
#include "database/tables/goals_table.h"

namespace pv {

AmountRule goalTargetRule() {
  return {.allowNegative = false,
          .allowZero = false,
          .field = QString::fromLatin1(kGoalAmountField),
          .label = QStringLiteral("Target amount"),
          .required = true};
}

std::optional<QString> goalNameError(const QString& name) {
  if (name.trimmed().isEmpty()) return QStringLiteral("Required");
  return Validate::text(name, QStringLiteral("name"), QStringLiteral("Goal name")).messageFor(QStringLiteral("name"));
}

ValidationResult goalAmountCheck(const QString& amount, const NumberMarks& marks) {
  return Validate::amount(amount, marks, goalTargetRule());
}

GoalEditor::GoalEditor(AppDatabase& db, std::shared_ptr<const AppLocalizations> words, std::optional<qint64> goalId,
                       qint64 portfolioId)
    : db_(db), words_(std::move(words)), goalId_(goalId), portfolioId_(portfolioId) {}

std::optional<QString> GoalEditor::refusal(const GoalDraft& draft, const NumberMarks& marks) {
  if (draft.name.trimmed().isEmpty()) return QStringLiteral("Name is required.");
  if (!draft.linkedAccountId) return QStringLiteral("Choose an account.");
  const std::optional<Decimal> amount = parseAmount(draft.amount, marks);
  if (!amount || *amount <= Decimal()) return QStringLiteral("Target amount must be a positive number.");
  return std::nullopt;
}

QFuture<GoalSaved> GoalEditor::save(GoalDraft draft, NumberMarks marks) const {
  if (std::optional<QString> refused = refusal(draft, marks)) return QtFuture::makeReadyFuture(GoalSaved{refused});
  const QString name = draft.name.trimmed();
  const Decimal amount = *parseAmount(draft.amount, marks);
  AppDatabase* const db = &db_;
  return writeOrRefuse<GoalSaved>(
      db_,
      [db, draft = std::move(draft), name, amount, goalId = goalId_,
       portfolioId = portfolioId_](TransactionContext& tx) {
        if (goalId) {
          GoalsCompanion changes;
          changes.name = name;
          changes.type = code(draft.type);
          changes.linkedAccountId = *draft.linkedAccountId;
          changes.targetAmount = amount;
          changes.targetDate = draft.targetDate;
          updateGoal(*db, tx, *goalId, changes);
        } else {
          GoalsCompanion rest;
          rest.portfolioId = portfolioId;
          rest.targetDate = draft.targetDate;
          (void)addGoal(*db, tx,
                        GoalsCompanion::insert(name, code(draft.type), *draft.linkedAccountId, amount,
                                               std::move(rest)));
        }
        return GoalSaved{};
      },
      [words = words_](const std::exception_ptr& failure) {
        return GoalSaved{words->goalsSaveFailed(errorText(failure))};
      });
}

QFuture<void> removeGoal(AppDatabase& db, qint64 goalId) { return deleteGoal(db, goalId); }

}  // namespace pv
