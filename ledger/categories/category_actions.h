// The categories page's writes without its widgets: adding by name, the
// edit dialog's changes, the portfolio a category is pinned to, the delete
// and the clean-up of unused categories with their undo, the merge and its
// refusals' words, and the trash. Each user action is one transaction that
// answers with one result; a failure is refused in the words of its fault.
// The futures finish on the database worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/budget_period.h"
#include "core/decimal.h"
#include "database/engine/watch.h"
#include "database/tables/categories_table.h"
#include "ledger/lists/list_result.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
class MergeRefusedException;

// The writes a saved edit needs, each only when its value changed.
struct CategoryEdits {
  std::optional<QString> name{};
  std::optional<std::pair<Decimal, BudgetPeriod>> budget{};
  std::optional<QString> notes{};
  std::optional<QString> code{};
  [[nodiscard]] bool empty() const { return !name && !budget && !notes && !code; }
};

// What the edit dialog's fields hold.
struct CategoryEditInputs {
  QString name{};
  bool expense = true;
  Decimal amount{};  // as typed, not negative
  BudgetPeriod period = BudgetPeriod::oneMonth;
  QString notes{};
  QString code{};
};

// The edits from the stored category to the inputs, texts trimmed; a blank
// name renames nothing and an expense budget is stored negative.
[[nodiscard]] CategoryEdits categoryEditsOf(const Category& stored, const CategoryEditInputs& inputs);

class CategoryActions {
 public:
  // `words` is read on the worker too.
  CategoryActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words);

  // The live category of the trimmed name, else a new one shared by every
  // portfolio; a blank name does nothing.
  [[nodiscard]] QFuture<ListResult> add(const QString& typed) const;
  // Renames, then sets the budget, the notes and the code, as far as given.
  [[nodiscard]] QFuture<ListResult> edit(qint64 categoryId, CategoryEdits edits) const;
  // Pinned to the portfolio, or shared by every one when none.
  [[nodiscard]] QFuture<ListResult> setPortfolio(qint64 categoryId, std::optional<qint64> portfolioId) const;
  // To the trash, with an undo named by the row's `segment`.
  [[nodiscard]] QFuture<ListResult> remove(qint64 categoryId, const QString& segment) const;
  // The categories nothing uses, of every portfolio.
  [[nodiscard]] QFuture<ListResult> deleteUnused(bool confirmed) const;

  // Folds the source into the target with an undo; fails with
  // MergeRefusedException, nothing written, when the rules refuse it (words
  // by mergeRefusalWords), else with the fault.
  [[nodiscard]] QFuture<ListUndo> merge(qint64 sourceId, const QString& sourceName, qint64 targetId,
                                        const QString& targetName) const;
  [[nodiscard]] static QString mergeRefusalWords(const MergeRefusedException& refusal);

  // The trash: the deleted categories of every portfolio, most recently
  // deleted first; a restore and a purge, each failing with its fault.
  [[nodiscard]] Watch<std::vector<Category>> deleted() const;
  [[nodiscard]] QFuture<void> restore(qint64 categoryId) const;
  [[nodiscard]] QFuture<void> purge(qint64 categoryId) const;

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
};

}  // namespace pv
