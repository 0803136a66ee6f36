#include "ledger/categories/category_actions.h"

#include <utility>

#include "app/text/app_localizations.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/lists/trash.h"
#include "database/database.h"

namespace pv {

CategoryEdits categoryEditsOf(const Category& stored, const CategoryEditInputs& inputs) {
  CategoryEdits edits;
  const QString name = inputs.name.trimmed();
  if (!name.isEmpty() && name != stored.name) edits.name = name;
  const Decimal amount = inputs.expense ? -inputs.amount : inputs.amount;
  if (amount != stored.budgetLimit || inputs.period != budgetPeriodOf(stored.budgetPeriod)) {
    edits.budget = std::pair{amount, inputs.period};
  }
  const QString notes = inputs.notes.trimmed();
  if (notes != stored.notes.value_or(QString())) edits.notes = notes;
  const QString code = inputs.code.trimmed();
  if (code != stored.code.value_or(QString())) edits.code = code;
  return edits;
}

CategoryActions::CategoryActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words)
    : db_(db), words_(std::move(words)) {}

QFuture<ListResult> CategoryActions::add(const QString& typed) const {
  const QString name = typed.trimmed();
  if (name.isEmpty()) return QtFuture::makeReadyFuture<ListResult>(ListDone{});
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, name](TransactionContext& tx) -> ListResult {
    (void)getOrCreateCategory(*db, tx, name);  // the list follows through its stream
    return ListDone{};
  });
}

QFuture<ListResult> CategoryActions::edit(qint64 categoryId, CategoryEdits edits) const {
  if (edits.empty()) return QtFuture::makeReadyFuture<ListResult>(ListDone{});
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, categoryId, edits = std::move(edits)](TransactionContext& tx) -> ListResult {
    if (edits.name) renameCategory(*db, tx, categoryId, *edits.name);
    if (edits.budget) setCategoryBudget(*db, tx, categoryId, edits.budget->first, edits.budget->second);
    if (edits.notes) setCategoryNotes(*db, tx, categoryId, *edits.notes);
    if (edits.code) setCategoryCode(*db, tx, categoryId, *edits.code);
    return ListDone{};
  });
}

QFuture<ListResult> CategoryActions::setPortfolio(qint64 categoryId, std::optional<qint64> portfolioId) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, categoryId, portfolioId](TransactionContext& tx) -> ListResult {
    setCategoryPortfolio(*db, tx, categoryId, portfolioId);
    return ListDone{};
  });
}

QFuture<ListResult> CategoryActions::remove(qint64 categoryId, const QString& segment) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, categoryId, label = words_->accountsMovedToTrash(segment)](TransactionContext& tx) {
    deleteCategory(*db, tx, categoryId);
    return ListResult(ListDone{.undo = ListUndo{label, [categoryId](AppDatabase& on) {
                                                  return restoreCategory(on, categoryId);
                                                }}});
  });
}

QFuture<ListResult> CategoryActions::deleteUnused(bool confirmed) const {
  AppDatabase* const db = &db_;
  const std::shared_ptr<const AppLocalizations> words = words_;
  UnusedRows rows{
      .find = [db](TransactionContext& tx) { return unusedCategoryIds(*db, tx); },
      .remove = [db](TransactionContext& tx) { return deleteUnusedCategories(*db, tx); },
      .restore = [](AppDatabase& on, std::vector<qint64> ids) { return restoreCategories(on, std::move(ids)); },
      .question = [words](int count) { return words->categoriesDeleteUnusedQuestion(count); },
      .deleted = [words](int count) { return words->categoriesDeleteUnusedResult(count); }};
  return deleteUnusedRows(db_, std::move(rows), confirmed);
}

QFuture<ListUndo> CategoryActions::merge(qint64 sourceId, const QString& sourceName, qint64 targetId,
                                         const QString& targetName) const {
  AppDatabase* const db = &db_;
  return db_.transaction<ListUndo>(
      [db, sourceId, targetId, sourceName, targetName, words = words_](TransactionContext& tx) {
        const MergeResult merged = mergeCategories(*db, tx, sourceId, targetId);
        return ListUndo{words->categoriesMergeResult(sourceName, targetName, static_cast<int>(merged.replacements())),
                        [merged](AppDatabase& on) { return QFuture<void>(undoMergeCategories(on, merged)); }};
      });
}

QString CategoryActions::mergeRefusalWords(const MergeRefusedException& refusal) {
  switch (refusal.refusal()) {
    case MergeRefusal::sourceHasSubcategories:
      return QStringLiteral("This category has subcategories, so it can't be merged. Merge its subcategories first.");
    case MergeRefusal::targetInsideSource:
      return QStringLiteral("A category can't be merged into one of its own subcategories.");
    default:
      return QStringLiteral("Choose a category to merge and a different category to merge it into.");
  }
}

Watch<std::vector<Category>> CategoryActions::deleted() const { return watchDeletedCategories(db_); }

QFuture<void> CategoryActions::restore(qint64 categoryId) const { return restoreCategory(db_, categoryId); }

QFuture<void> CategoryActions::purge(qint64 categoryId) const { return purgeCategory(db_, categoryId); }

}  // namespace pv
