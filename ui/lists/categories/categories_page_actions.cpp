// The categories page's whole-list actions: merge, delete unused and trash.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "app/state/async_value.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_streams.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "database/engine/watch.h"
#include "ledger/categories/category_actions.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/lists/categories/categories_page.h"
#include "ui/lists/list_result_view.h"

namespace pv {

void CategoriesPage::merge() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  const std::vector<Category>* categories = shownCategories();
  if (!db || categories == nullptr) return;
  std::vector<MergeChoice> choices;
  for (const Category& category : *categories) choices.push_back({category.id, category.name});
  MergeDialogParts parts{.title = QStringLiteral("Merge categories"),
                         .sourceLabel = QStringLiteral("Merge category"),
                         .targetLabel = QStringLiteral("into category"),
                         .choices = std::move(choices)};
  parts.onMerge = [this, db](const std::optional<MergeChoice>& source, const MergeChoice& target) -> QFuture<void> {
    const MergeChoice from = source.value_or(MergeChoice{});
    return thenOn(this, CategoryActions(*db, l10nOf(this)).merge(from.id, from.name, target.id, target.name),
                  [this, document = std::weak_ptr<AppDatabase>(db)](const ListUndo& undo) {
                    offerListUndo(state_, document, undo);
                  });
  };
  parts.refusalText = &CategoryActions::mergeRefusalWords;
  parts.reportError = [self = QPointer<CategoriesPage>(this)](std::exception_ptr error) {
    if (self) self->failed(error);
  };
  showMergeDialog(this, std::move(parts));
}

void CategoriesPage::deleteUnused() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  whenFinished(this, CategoryActions(*db, l10nOf(this)).deleteUnused(false), [this, db](const QFuture<ListResult>& found) {
    if (!holdsValue(found)) return;
    const ListResult result = found.result();
    const auto* question = std::get_if<ListQuestion>(&result);
    if (question == nullptr) return showListResult(*this, state_, db, result);
    auto* ask = new QDialog(this);
    ask->setObjectName(QStringLiteral("categories-delete-unused-dialog"));
    ask->setWindowTitle(QStringLiteral("Delete unused categories"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(ask);
    auto* words = plainLabel(question->words, ask);
    words->setObjectName(QStringLiteral("categories-delete-unused-question"));
    words->setWordWrap(true);
    layout->addWidget(words);
    auto* buttons = new QDialogButtonBox(ask);
    QPushButton* no = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("categories-delete-unused-cancel"));
    QPushButton* yes = buttons->addButton(literalText(QStringLiteral("Delete")), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("categories-delete-unused-confirm"));
    QObject::connect(no, &QPushButton::clicked, ask, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, ask, &QDialog::accept);
    layout->addWidget(buttons);
    // Dismissing the question counts as no.
    QObject::connect(ask, &QDialog::accepted, this,
                     [this] { write([](const CategoryActions& actions) { return actions.deleteUnused(true); }); });
    ask->open();
  });
}

void CategoriesPage::showTrash() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  const CategoryActions actions(*db, l10nOf(this));
  TrashDialogParts parts;
  parts.title = QStringLiteral("Deleted Categories");
  parts.items = [deleted = actions.deleted()](std::function<void(const std::vector<TrashItem>&)> onItems,
                                              std::function<void(std::exception_ptr)> onError) -> std::shared_ptr<void> {
    WatchHandlers<std::vector<Category>> handlers;
    handlers.value = [onItems](const std::vector<Category>& rows) {
      std::vector<TrashItem> items;
      items.reserve(rows.size());
      for (const Category& category : rows) items.push_back({category.id, category.name});
      onItems(items);
    };
    handlers.error = [onError](const std::exception_ptr& error) { onError(error); };
    return std::make_shared<WatchSubscription>(deleted.subscribe(std::move(handlers)));
  };
  parts.restore = [actions](qint64 id) { return actions.restore(id); };
  parts.purge = [actions](qint64 id) { return actions.purge(id); };
  parts.reportError = [self = QPointer<CategoriesPage>(this)](std::exception_ptr error) {
    if (self) self->failed(error);
  };
  showTrashDialog(this, std::move(parts));
}

}  // namespace pv
