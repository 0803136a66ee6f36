// The goal form's rules and writes without its widgets: the checks of its
// fields, the checks Save makes before writing, the add or the edit in one
// transaction, and the delete. Pure but for the writes; any thread, the
// futures finish on the database worker.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

#include "core/enums.h"
#include "core/money.h"
#include "core/validation.h"

namespace pv {

class AppDatabase;
class AppLocalizations;

// The form's fields as typed.
struct GoalDraft {
  QString name{};
  GoalType type = GoalType::savings;
  std::optional<qint64> linkedAccountId{};
  QString amount{};
  std::optional<QDate> targetDate{};
};

// Saved, or refused with the words the form shows; nothing written then.
struct GoalSaved {
  std::optional<QString> refused{};
};

// The target amount's field and rule: required, positive.
inline constexpr const char* kGoalAmountField = "targetAmount";
[[nodiscard]] AmountRule goalTargetRule();
// The words under the name field ("Required" for a blank one), none when
// it passes.
[[nodiscard]] std::optional<QString> goalNameError(const QString& name);
// The target amount's check, to be worded by the screen.
[[nodiscard]] ValidationResult goalAmountCheck(const QString& amount, const NumberMarks& marks);

class GoalEditor {
 public:
  // Edits the goal of `goalId`, else adds one to `portfolioId`. `words` is
  // read on the worker too.
  GoalEditor(AppDatabase& db, std::shared_ptr<const AppLocalizations> words, std::optional<qint64> goalId,
             qint64 portfolioId);

  // Why Save refuses the draft before it writes, in order: a blank name, no
  // account, an amount that is not a positive number; none when it may.
  [[nodiscard]] static std::optional<QString> refusal(const GoalDraft& draft, const NumberMarks& marks);
  // The name trimmed; the edit keeps the goal's kind as given. A write that
  // fails is refused in the words of goalsSaveFailed.
  [[nodiscard]] QFuture<GoalSaved> save(GoalDraft draft, NumberMarks marks) const;

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
  std::optional<qint64> goalId_;
  qint64 portfolioId_;
};

// Soft-deletes the goal with no question and no undo; fails with its fault.
[[nodiscard]] QFuture<void> removeGoal(AppDatabase& db, qint64 goalId);

}  // namespace pv
