// The flows of the payees page that ask something first or can be undone:
// delete, merge, delete unused, default category and the trash.
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/lists/trash.h"
#include "database/engine/state_error.h"
#include "database/engine/watch.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/lists/payees/default_category_dialog.h"
#include "ui/lists/payees/payees_page.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Yes only for "Delete"; closing the question counts as "Cancel". The
// box is named `name`, its buttons `name` with "-cancel" and "-confirm".
bool confirmPayeeDelete(QWidget* parent, const QString& name, const QString& question) {
  QMessageBox box(parent);
  box.setObjectName(name + u"-question"_s);
  box.setIcon(QMessageBox::Question);
  setPlainTexts(box, question);
  QPushButton* cancel = box.addButton(literalText(u"Cancel"_s), QMessageBox::RejectRole);
  cancel->setObjectName(name + u"-cancel"_s);
  QPushButton* remove = box.addButton(literalText(u"Delete"_s), QMessageBox::DestructiveRole);
  remove->setObjectName(name + u"-confirm"_s);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == remove;
}

}  // namespace

void PayeesPage::pushUndo(const QString& label, std::function<QFuture<void>(AppDatabase&)> undo) {
  // The entry outlives no document: another one empties the stack, and the
  // weak hold keeps a closed one from being reached.
  const std::weak_ptr<AppDatabase> document = container_.read(documentManagerProvider).database;
  auto entry = std::make_shared<const UndoEntry>(UndoEntry{label, [document, undo = std::move(undo)] {
    if (const std::shared_ptr<AppDatabase> db = document.lock()) return undo(*db);
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(StateError("the document is closed")));
  }});
  container_.controller(undoProvider).push(std::move(entry));
}

void PayeesPage::remove(const ManagedEntity& entity) {
  AppDatabase* const db = database();
  if (db == nullptr) return;
  const qint64 id = entity.id;
  const QString label = l10nOf(this)->accountsMovedToTrash(entity.name);
  whenFinished(this, deletePayee(*db, id), [this, id, label](const QFuture<void>& done) {
    if (const std::exception_ptr failure = failureOf(done)) return showFailure(failure);
    pushUndo(label, [id](AppDatabase& d) { return restorePayee(d, id); });
  });
}

void PayeesPage::merge() {
  AppDatabase* const db = database();
  if (db == nullptr) return;
  std::vector<MergeChoice> choices;
  std::vector<MergeChoice> selected;
  for (const Payee& payee : payees_) {
    choices.push_back({payee.id, payee.name});
    if (selection_.contains(payee.id)) selected.push_back({payee.id, payee.name});
  }
  MergeDialogParts parts;
  parts.title = u"Merge payees"_s;
  parts.sourceLabel = u"Merge payee"_s;
  parts.targetLabel = u"with"_s;
  parts.choices = std::move(choices);
  if (selected.size() == 1) parts.initialSource = selected.front();
  const bool fixed = selected.size() > 1;
  if (fixed) parts.fixedSourcesText = u"Selected payees"_s;
  parts.onMerge = [this, db, fixed, selected](const std::optional<MergeChoice>& source,
                                              const MergeChoice& target) -> QFuture<void> {
    std::vector<qint64> sourceIds;
    if (fixed) {
      for (const MergeChoice& choice : selected) sourceIds.push_back(choice.id);
    } else if (source) {
      sourceIds.push_back(source->id);
    }
    const std::shared_ptr<const AppLocalizations> texts = l10nOf(this);
    const QString sourceName = source ? source->name : QString();
    return thenOn(this, mergePayees(*db, sourceIds, target.id),
                  [this, texts, fixed, sourceName, target, count = sourceIds.size()](const MergeResult& result) {
                    const int replaced = static_cast<int>(result.replacements());
                    const QString label =
                        fixed ? texts->payeesMergeManyResult(static_cast<int>(count), target.name, replaced)
                              : texts->categoriesMergeResult(sourceName, target.name, replaced);
                    pushUndo(label, [result](AppDatabase& d) { return QFuture<void>(undoMergePayees(d, result)); });
                    if (isVisible()) {
                      selection_.clear();
                      refreshSoon();
                    }
                  });
  };
  parts.refusalText = [](const MergeRefusedException&) {
    return u"Choose a payee to merge and a different payee to merge it into."_s;
  };
  parts.reportError = [this](std::exception_ptr error) { showFailure(error); };
  showMergeDialog(this, std::move(parts));
}

void PayeesPage::deleteUnused() {
  AppDatabase* const db = database();
  if (db == nullptr) return;
  whenFinished(this, unusedPayeeIds(*db), [this](const QFuture<std::vector<qint64>>& found) {
    if (const std::exception_ptr failure = failureOf(found)) return showFailure(failure);
    const std::shared_ptr<const AppLocalizations> texts = l10nOf(this);
    const auto count = static_cast<int>(found.result().size());
    if (count == 0) return showBrief(texts->payeesDeleteUnusedResult(0));
    if (!confirmPayeeDelete(this, u"payees-delete-unused"_s, texts->payeesDeleteUnusedQuestion(count))) return;
    // The document may have changed while the question was open.
    AppDatabase* const now = database();
    if (now == nullptr) return;
    whenFinished(this, deleteUnusedPayees(*now), [this, texts](const QFuture<std::vector<qint64>>& deleted) {
      if (const std::exception_ptr failure = failureOf(deleted)) return showFailure(failure);
      const std::vector<qint64> ids = deleted.result();
      // Nothing left to delete by now: no entry and no message.
      if (ids.empty()) return;
      pushUndo(texts->payeesDeleteUnusedResult(static_cast<int>(ids.size())),
               [ids](AppDatabase& d) { return restorePayees(d, ids); });
    });
  });
}

void PayeesPage::chooseDefaultCategory(qint64 payeeId) {
  const Payee* payee = listed(payeeId);
  if (payee == nullptr) return;
  std::optional<QString> current;
  if (payee->defaultCategoryId) {
    const auto found = categoryNames_.find(*payee->defaultCategoryId);
    if (found != categoryNames_.end()) current = found->second;
  }
  const std::optional<QString> answer = askDefaultCategory(this, payee->name, current, categoryList_);
  AppDatabase* const db = database();
  if (!answer || db == nullptr) return;
  if (answer->isEmpty()) return reportFailure(setPayeeDefaultCategory(*db, payeeId, std::nullopt));
  reportFailure(thenOn(this, getOrCreateCategory(*db, *answer), [db, payeeId](qint64 category) {
    return setPayeeDefaultCategory(*db, payeeId, category);
  }));
}

void PayeesPage::showTrash() {
  AppDatabase* const db = database();
  if (db == nullptr) return;
  TrashDialogParts parts;
  parts.title = u"Deleted Payees"_s;
  parts.items = [watch = watchDeletedPayees(*db)](std::function<void(const std::vector<TrashItem>&)> onItems,
                                                  std::function<void(std::exception_ptr)> onError) {
    return std::static_pointer_cast<void>(std::make_shared<WatchSubscription>(watch.subscribe(
        WatchHandlers<std::vector<Payee>>{.value =
                                              [onItems = std::move(onItems)](const std::vector<Payee>& rows) {
                                                std::vector<TrashItem> items;
                                                items.reserve(rows.size());
                                                for (const Payee& row : rows) items.push_back({row.id, row.name});
                                                onItems(items);
                                              },
                                          .error = [onError = std::move(onError)](
                                                       const std::exception_ptr& error) { onError(error); },
                                          .done = {}})));
  };
  parts.purge = [db](qint64 id) { return purgePayee(*db, id); };
  parts.restore = [db](qint64 id) { return restorePayee(*db, id); };
  parts.reportError = [this](std::exception_ptr error) { showFailure(error); };
  showTrashDialog(this, std::move(parts));
}

}  // namespace pv
