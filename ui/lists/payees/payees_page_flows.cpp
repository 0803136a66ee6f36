// The flows of the payees page that ask something first or can be undone:
// delete, merge, delete unused, default category and the trash.
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "database/engine/watch.h"
#include "ledger/payees/payee_actions.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/lists/list_result_view.h"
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

void PayeesPage::remove(const ManagedEntity& entity) {
  write([id = entity.id, name = entity.name](const PayeeActions& actions) { return actions.remove(id, name); });
}

void PayeesPage::merge() {
  const std::shared_ptr<AppDatabase> db = document();
  if (!db) return;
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
    PayeeMerge merge{.targetId = target.id, .targetName = target.name};
    if (fixed) {
      for (const MergeChoice& choice : selected) merge.sourceIds.push_back(choice.id);
    } else if (source) {
      merge.sourceIds.push_back(source->id);
      merge.sourceName = source->name;
    }
    return thenOn(this, PayeeActions(*db, l10nOf(this)).merge(std::move(merge)),
                  [this, held = std::weak_ptr<AppDatabase>(db)](const ListUndo& undo) {
                    offerListUndo(container_, held, undo);
                    if (isVisible()) {
                      selection_.clear();
                      refreshSoon();
                    }
                  });
  };
  parts.refusalText = &PayeeActions::mergeRefusalWords;
  parts.reportError = [this](std::exception_ptr error) { showFailure(error); };
  showMergeDialog(this, std::move(parts));
}

void PayeesPage::deleteUnused() {
  const std::shared_ptr<AppDatabase> db = document();
  if (!db) return;
  whenFinished(this, PayeeActions(*db, l10nOf(this)).deleteUnused(false), [this, db](const QFuture<ListResult>& found) {
    if (!holdsValue(found)) return;
    const ListResult result = found.result();
    const auto* question = std::get_if<ListQuestion>(&result);
    if (question == nullptr) return showListResult(*this, container_, db, result);
    if (!confirmPayeeDelete(this, u"payees-delete-unused"_s, question->words)) return;
    // The document may have changed while the question was open.
    write([](const PayeeActions& actions) { return actions.deleteUnused(true); });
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
  if (!answer) return;
  write([payeeId, name = *answer](const PayeeActions& actions) { return actions.setDefaultCategory(payeeId, name); });
}

void PayeesPage::showTrash() {
  const std::shared_ptr<AppDatabase> db = document();
  if (!db) return;
  const PayeeActions actions(*db, l10nOf(this));
  TrashDialogParts parts;
  parts.title = u"Deleted Payees"_s;
  parts.items = [watch = actions.deleted()](std::function<void(const std::vector<TrashItem>&)> onItems,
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
  parts.purge = [actions](qint64 id) { return actions.purge(id); };
  parts.restore = [actions](qint64 id) { return actions.restore(id); };
  parts.reportError = [this](std::exception_ptr error) { showFailure(error); };
  showTrashDialog(this, std::move(parts));
}

}  // namespace pv
