// The body of a list page of named entities (the payee page): a header with
// the count, the page's own controls and an add button, one row per entity
// with selection, rename, delete and portfolio scope, and an empty state.
// The rows are a model under one view whose delegate draws and presses
// their controls, so thousands of entities cost no widget each. It keeps no
// state of its own: the page gives every part again when something changes,
// and the view stays, with its scroll position. UI thread only; the futures
// of its actions are not waited for.
#pragma once

#include <QFuture>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "ui/foundation/lists/managed_entity.h"

class QBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QPushButton;
class QVBoxLayout;

namespace pv {

class ManagedEntityDelegate;
class ManagedEntityModel;

struct ManagedEntityListParts {
  QString addLabel;        // "Add payee"; also the add dialog's title
  QString emptyTitle;      // "No payees yet"
  QString deleteTooltip;   // "Delete payee"
  QString renameTitle;     // "Rename payee"
  std::function<QString(int)> countText;  // "3 payees"
  QIcon icon{};
  QString nameHelper{};    // "A store, person, or company"
  std::vector<ManagedEntity> entities{};
  bool showPortfolios = false;
  std::optional<qint64> activePortfolioId{};
  QString activePortfolioName{};
  std::function<QFuture<void>(const QString& name)> onAdd{};
  std::function<QFuture<void>(qint64 id, const QString& name)> onRename{};
  std::function<QFuture<void>(qint64 id, std::optional<qint64> portfolioId)> onSetPortfolio{};
  std::function<std::optional<QString>(const ManagedEntity&)> subtitleOf{};
  // The page's own buttons at the start of a row's, and what pressing one
  // of them does.
  std::function<std::vector<EntityRowAction>(const ManagedEntity&)> actionsOf{};
  std::function<void(const ManagedEntity&, const QString& key)> onAction{};
  std::function<void(const ManagedEntity&)> onDelete{};
  std::function<QWidget*()> header{};  // the page's own header controls, made anew
  std::set<qint64> selectedIds{};
  std::function<void(qint64)> onToggleSelected{};
};

class ManagedEntityList final : public QWidget {
 public:
  static constexpr int kOneRowHeaderWidth = 480;  // narrower headers wrap

  explicit ManagedEntityList(ManagedEntityListParts parts, QWidget* parent = nullptr);
  ~ManagedEntityList() override;

  // Shows new parts: the rows that stayed keep their place on screen.
  void setParts(ManagedEntityListParts parts);

  // The name dialog over the list for renaming `entity`, then the rename
  // when the trimmed answer is new and not empty.
  void rename(const ManagedEntity& entity);
  // The name dialog for a new entity, then the add when the trimmed answer
  // is not empty.
  void add();

  // The subtitle of a row: its portfolio scope when shown, then the page's
  // own text, joined by "  ·  "; none when there are no parts.
  [[nodiscard]] std::optional<QString> subtitleFor(const ManagedEntity& entity) const;

  [[nodiscard]] QListView& view() const noexcept { return *view_; }
  [[nodiscard]] const ManagedEntityModel& model() const noexcept { return *model_; }
  // Where a control of the row of `id` is drawn in the view's viewport,
  // after scrolling the row into view: one of the names in
  // entity_control (managed_entity_delegate.h) or a key of the page's
  // actions. Empty when there is no such row or control.
  [[nodiscard]] QRect controlRect(qint64 id, const QString& control);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void press(const QModelIndex& index, const QString& control, const QRect& drawnAt);
  void openPortfolioMenu(const ManagedEntity& entity, const QPoint& at);
  void openRowMenu(const QModelIndex& index);
  // The menu of that name, emptied; one of each is kept.
  [[nodiscard]] QMenu& freshMenu(const QString& name);
  void addPortfolioChoices(QMenu& menu, const ManagedEntity& entity);
  void placeHeader();
  // The active portfolio's name followed by " only".
  [[nodiscard]] QString portfolioOnlyText() const;
  [[nodiscard]] std::optional<QString> subtitleFor(const ManagedEntity& entity, const QString& onlyHere) const;
  // The delegate's look from the parts and the list's own colours.
  void setLook();

  ManagedEntityListParts parts_;
  QVBoxLayout* layout_;
  QWidget* headerBox_;
  QBoxLayout* headerLayout_;
  QLabel* count_;
  QPushButton* addButton_;
  QWidget* headerControls_ = nullptr;
  QWidget* empty_;
  QLabel* emptyIcon_;
  QLabel* emptyTitle_;
  QListView* view_;
  ManagedEntityModel* model_;
  ManagedEntityDelegate* delegate_;
  QMenu* portfolioMenu_ = nullptr;
  QMenu* rowMenu_ = nullptr;
};

// The name dialog: one field labelled "Name" with the helper; the text on
// "Save" or Enter, none on "Cancel".
[[nodiscard]] std::optional<QString> askName(QWidget* parent, const QString& title, const QString& helper,
                                             const QString& initial);

}  // namespace pv
