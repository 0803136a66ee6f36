// The trash of the account, category, payee and schedule pages: lists the
// soft-deleted items as they come, restores one at once, and deletes one for
// good after an explicit yes. The items are a model under one view whose
// delegate draws and presses each row's buttons. It holds no state of its
// own. UI thread only; the futures it is handed may finish on any thread and
// are watched.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/foundation/lists/trash_item.h"

class QListView;
class QModelIndex;
class QStackedWidget;

namespace pv {

class TrashItemModel;
class TrashRowDelegate;

// A watch of the trash: subscribed, it tells each list until the returned
// handle is dropped (the shape of the state graph's event sources).
using TrashItemsSource = std::function<std::shared_ptr<void>(std::function<void(const std::vector<TrashItem>&)>,
                                                             std::function<void(std::exception_ptr)>)>;

struct TrashDialogParts {
  QString title;
  TrashItemsSource items;
  std::function<QFuture<void>(qint64 id)> purge;
  std::function<QFuture<void>(qint64 id)> restore;
  std::optional<QString> purgeWarning{};
  // A failed restore, which the dialog does not report itself.
  std::function<void(std::exception_ptr)> reportError{};
  // Asks "Delete permanently?" with the body; true only for an explicit yes.
  // The dialog's own confirmation when not given.
  std::function<bool(QWidget* parent, const QString& body)> confirm{};
  // Tells that a purge failed; a message box when not given.
  std::function<void(QWidget* parent, const QString& body)> tellFailure{};
};

class TrashDialog final : public QDialog {
 public:
  explicit TrashDialog(TrashDialogParts parts, QWidget* parent = nullptr);
  ~TrashDialog() override;

  // The items shown now; none before the first list arrives.
  [[nodiscard]] const std::optional<std::vector<TrashItem>>& shown() const noexcept { return shown_; }

  // Where a button of the row of `id` is drawn in the rows' viewport
  // (`rows().viewport()`), after scrolling the row into view: one of the
  // names in trash_control (trash_rows.h). Empty when the item is not
  // listed.
  [[nodiscard]] QRect controlRect(qint64 id, const QString& control);
  [[nodiscard]] QListView& rows() const noexcept { return *rows_; }

 private:
  void showItems(const std::vector<TrashItem>& items);
  void press(const QModelIndex& index, const QString& control);
  void restore(const TrashItem& item);
  void purge(const TrashItem& item);
  [[nodiscard]] bool onScreen(qint64 id) const;

  TrashDialogParts parts_;
  QStackedWidget* pages_;
  QListView* rows_;
  TrashItemModel* model_;
  TrashRowDelegate* delegate_;
  std::optional<std::vector<TrashItem>> shown_;
  std::shared_ptr<bool> alive_;
  std::shared_ptr<void> subscription_;
};

// Opens the trash modally over `context`; returns when it has closed.
void showTrashDialog(QWidget* context, TrashDialogParts parts);

// The confirmation's body: the quoted label, " will be deleted forever and
// cannot be recovered." and, when given, a blank line and the warning.
[[nodiscard]] QString trashConfirmBody(const QObject* context, const QString& label,
                                       const std::optional<QString>& purgeWarning);

}  // namespace pv
