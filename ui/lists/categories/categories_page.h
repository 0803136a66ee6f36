// The categories page: the active portfolio's category tree, derived from
// the names, with each path's budget of the current window against what
// was spent or received; adding, editing, deleting with an undo, merging
// with an undo, deleting the unused ones with an undo, and the trash,
// through the categories' service. A failed write says why in the window's
// message area and leaves the document as it was. UI thread only.
#pragma once

#include <QWidget>

#include <QFuture>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "database/tables/categories_table.h"
#include "ledger/lists/list_result.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QTreeView;

namespace pv {

class CategoryActions;
class CategoryAddDialog;
class CategoryEditDialog;
class CategoryRowDelegate;
class CategoryTreeModel;
class StateContainer;

class CategoriesPage final : public QWidget {
 public:
  // `state` outlives the page.
  explicit CategoriesPage(StateContainer& state, QWidget* parent = nullptr);
  ~CategoriesPage() override;

  // The page's actions; the dialogs are window-modal and act when closed.
  void add(const QString& prefix = QString());
  void edit(const Category& category);
  void remove(const Category& category, const QString& segment);
  void merge();
  void deleteUnused();
  void showTrash();
  void toggle(const QString& path);

  [[nodiscard]] const std::set<QString>& collapsed() const noexcept { return collapsed_; }
  // The tree, its rows and their painter.
  [[nodiscard]] QTreeView& tree() const noexcept { return *tree_; }
  [[nodiscard]] const CategoryTreeModel& model() const noexcept { return *model_; }
  [[nodiscard]] const CategoryRowDelegate& rows() const noexcept { return *delegate_; }
  // The dialogs while they are open, else null.
  [[nodiscard]] CategoryAddDialog* addDialog() const noexcept { return addDialog_; }
  [[nodiscard]] CategoryEditDialog* editDialog() const noexcept { return editDialog_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Seen;
  // The categories shown now; null while they load or failed.
  [[nodiscard]] const std::vector<Category>* shownCategories() const;
  void render();
  // Expands every path but the collapsed ones.
  void applyCollapsed();
  void arrangeHeader();
  // Runs the action on the open document's service and shows its result.
  void write(const std::function<QFuture<ListResult>(const CategoryActions&)>& action);
  void failed(const std::exception_ptr& error);
  void rowActivated(const QModelIndex& index, int control);
  // The row's menu under its control: the availability choices alone or
  // every action of the row.
  void showRowMenu(const QModelIndex& index, int control);
  void setPinned(qint64 id, bool pinned);

  StateContainer& state_;
  std::unique_ptr<Seen> seen_;
  std::set<QString> collapsed_;
  QStackedWidget* stack_;
  QLabel* error_;
  QLabel* count_;
  QWidget* header_;
  std::optional<bool> wideHeader_;
  QStackedWidget* body_;
  CategoryTreeModel* model_;
  QTreeView* tree_;
  CategoryRowDelegate* delegate_;
  bool applying_ = false;
  CategoryAddDialog* addDialog_ = nullptr;
  CategoryEditDialog* editDialog_ = nullptr;
};

}  // namespace pv
