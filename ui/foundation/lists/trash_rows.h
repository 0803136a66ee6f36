// The trash dialog's rows: the items as an item model, and a delegate that
// draws each with its label and its "Restore" and "Delete permanently"
// buttons, thin dividers between them, and presses those buttons. UI
// thread only.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <vector>

#include "ui/foundation/lists/pressable_row_delegate.h"
#include "ui/foundation/lists/trash_item.h"

namespace pv {

struct PaintedButton;

namespace trash_control {
inline constexpr char16_t restore[] = u"trash-restore";
inline constexpr char16_t purge[] = u"trash-purge";
}  // namespace trash_control

class TrashItemModel final : public QAbstractListModel {
 public:
  enum Role { idRole = Qt::UserRole + 1 };

  using QAbstractListModel::QAbstractListModel;

  // The items become `items`, replacing only the stretch that changed.
  void setItems(const std::vector<TrashItem>& items);

  [[nodiscard]] const TrashItem& at(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  [[nodiscard]] std::optional<int> rowOf(qint64 id) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<TrashItem> items_;
};

class TrashRowDelegate final : public PressableRowDelegate {
 public:
  TrashRowDelegate(QAbstractItemView& view, Pressed pressed);

  [[nodiscard]] QRect controlRect(const QModelIndex& index, const QString& control) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  [[nodiscard]] QString controlAt(const QModelIndex& index, const QPoint& point) const override;

 private:
  struct Laid;
  [[nodiscard]] Laid layOut(const QRect& itemRect, bool first) const;
};

}  // namespace pv
