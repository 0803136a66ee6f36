// Paints the rows of the banks list as the page's rows look: a bank symbol,
// the name over the subtitle lines that have content, and the edit and
// delete buttons at the end, with a divider between rows. UI thread only.
#pragma once

#include <QPixmap>

#include "ui/lists/row_controls_delegate.h"

class QFrame;
class QListView;
class QToolButton;

namespace pv {

class BankListModel;
template <class Widget>
class PaintPrototype;

enum class BankControl : int { edit = 1, remove };

class BankRowDelegate final : public RowControlsDelegate {
 public:
  // Paints the rows `model` gives `view`; both outlive the delegate's use.
  BankRowDelegate(QListView& view, const BankListModel& model);
  ~BankRowDelegate() override;

  using RowControlsDelegate::controlRect;
  [[nodiscard]] QRect controlRect(const QModelIndex& index, BankControl control) const {
    return RowControlsDelegate::controlRect(index, static_cast<int>(control));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  [[nodiscard]] std::vector<Control> controls(const QModelIndex& index, const QRect& rect) const override;
  [[nodiscard]] QRect rowArea(const QModelIndex& index, const QRect& rect) const override;
  void repaintSymbols() override;

 private:
  struct Geometry;
  [[nodiscard]] Geometry geometryOf(const QModelIndex& index, const QRect& rect) const;
  [[nodiscard]] int contentHeight(const QFont& font, const QString& subtitle) const;

  QListView& list_;
  const BankListModel& model_;
  QPixmap avatar_;
  PaintPrototype<QToolButton>* edit_;
  PaintPrototype<QToolButton>* remove_;
  PaintPrototype<QFrame>* divider_;
};

}  // namespace pv
