// The categories page's whole-list actions: merge, delete unused and trash.
#include <QCoreApplication>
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
#include "app/state/undo_stack.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/trash.h"
#include "database/engine/watch.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/lists/categories/categories_page.h"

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
    return thenOn(this, mergeCategories(*db, from.id, target.id), [this, db, from, target](const MergeResult& result) {
      auto entry = std::make_shared<UndoEntry>();
      entry->singleUndoLabel =
          l10nOf(this)->categoriesMergeResult(from.name, target.name, static_cast<int>(result.replacements()));
      entry->undo = [db, result] {
        return thenOn(qApp, undoMergeCategories(*db, result), [](qint64) {});
      };
      state_.controller(undoProvider).push(std::move(entry));
    });
  };
  parts.refusalText = [](const MergeRefusedException& refusal) {
    switch (refusal.refusal()) {
      case MergeRefusal::sourceHasSubcategories:
        return QStringLiteral("This category has subcategories, so it can't be merged. Merge its subcategories first.");
      case MergeRefusal::targetInsideSource:
        return QStringLiteral("A category can't be merged into one of its own subcategories.");
      default:
        return QStringLiteral("Choose a category to merge and a different category to merge it into.");
    }
  };
  parts.reportError = [self = QPointer<CategoriesPage>(this)](std::exception_ptr error) {
    if (self) self->failed(error);
  };
  showMergeDialog(this, std::move(parts));
}

void CategoriesPage::deleteUnused() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  whenFinished(unusedCategoryIds(*db), [self = QPointer<CategoriesPage>(this), db](QFuture<std::vector<qint64>> found) {
    CategoriesPage* const page = self.data();
    if (page == nullptr) return;
    std::vector<qint64> unused;
    try {
      unused = found.result();
    } catch (...) {
      page->failed(std::current_exception());
      return;
    }
    const std::shared_ptr<const AppLocalizations> l10n = l10nOf(page);
    if (unused.empty()) {
      if (SnackBarHost* host = nearestSnackBarHost(page)) {
        (void)host->show({.message = l10n->categoriesDeleteUnusedResult(0)});
      }
      return;
    }
    auto* ask = new QDialog(page);
    ask->setObjectName(QStringLiteral("categories-delete-unused-dialog"));
    ask->setWindowTitle(QStringLiteral("Delete unused categories"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(ask);
    auto* question = plainLabel(l10n->categoriesDeleteUnusedQuestion(static_cast<int>(unused.size())), ask);
    question->setObjectName(QStringLiteral("categories-delete-unused-question"));
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* buttons = new QDialogButtonBox(ask);
    QPushButton* no = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("categories-delete-unused-cancel"));
    QPushButton* yes = buttons->addButton(literalText(QStringLiteral("Delete")), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("categories-delete-unused-confirm"));
    QObject::connect(no, &QPushButton::clicked, ask, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, ask, &QDialog::accept);
    layout->addWidget(buttons);
    // Dismissing the question counts as no.
    QObject::connect(ask, &QDialog::accepted, page, [page, db] {
      whenFinished(deleteUnusedCategories(*db),
                   [self = QPointer<CategoriesPage>(page), db](QFuture<std::vector<qint64>> done) {
                     CategoriesPage* const shown = self.data();
                     std::vector<qint64> deleted;
                     try {
                       deleted = done.result();
                     } catch (...) {
                       if (shown != nullptr) shown->failed(std::current_exception());
                       return;
                     }
                     if (deleted.empty() || shown == nullptr) return;
                     auto entry = std::make_shared<UndoEntry>();
                     entry->singleUndoLabel =
                         l10nOf(shown)->categoriesDeleteUnusedResult(static_cast<int>(deleted.size()));
                     entry->undo = [db, deleted] { return restoreCategories(*db, deleted); };
                     shown->state_.controller(undoProvider).push(std::move(entry));
                   });
    });
    ask->open();
  });
}

void CategoriesPage::showTrash() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  TrashDialogParts parts;
  parts.title = QStringLiteral("Deleted Categories");
  parts.items = [db](std::function<void(const std::vector<TrashItem>&)> onItems,
                     std::function<void(std::exception_ptr)> onError) -> std::shared_ptr<void> {
    WatchHandlers<std::vector<Category>> handlers;
    handlers.value = [onItems](const std::vector<Category>& deleted) {
      std::vector<TrashItem> items;
      items.reserve(deleted.size());
      for (const Category& category : deleted) items.push_back({category.id, category.name});
      onItems(items);
    };
    handlers.error = [onError](const std::exception_ptr& error) { onError(error); };
    return std::make_shared<WatchSubscription>(watchDeletedCategories(*db).subscribe(std::move(handlers)));
  };
  parts.restore = [db](qint64 id) { return restoreCategory(*db, id); };
  parts.purge = [db](qint64 id) { return purgeCategory(*db, id); };
  parts.reportError = [self = QPointer<CategoriesPage>(this)](std::exception_ptr error) {
    if (self) self->failed(error);
  };
  showTrashDialog(this, std::move(parts));
}

}  // namespace pv
