// The Tags section of the main window: the document's tags with their
// colours, where a tag is added, renamed, recoloured or deleted for good.
// It keeps no state of its own: the list comes from the state graph. A
// failed delete says so in a failure bar. UI thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "app/state/state_fwd.h"
#include "database/tables/tags_table.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace pv {

class TagListModel;
class TagRowDelegate;

class TagsPage final : public QWidget {
 public:
  explicit TagsPage(StateContainer& container, QWidget* parent = nullptr);
  ~TagsPage() override;

  // The list, its rows and their painter.
  [[nodiscard]] QListView& list() const noexcept { return *list_; }
  [[nodiscard]] const TagListModel& model() const noexcept { return *model_; }
  [[nodiscard]] const TagRowDelegate& rows() const noexcept { return *delegate_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void confirmDelete(const Tag& tag);
  void placeAddButton();

  StateContainer& container_;
  QStackedWidget* stack_;
  QWidget* loading_;
  QLabel* failed_;
  QWidget* content_;
  QLabel* count_;
  QStackedWidget* body_;
  QWidget* empty_;
  TagListModel* model_;
  QListView* list_;
  TagRowDelegate* delegate_;
  QPushButton* add_;
  bool refreshPending_ = false;
};

}  // namespace pv
