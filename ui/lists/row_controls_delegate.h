// The delegate of a list whose rows carry controls painted in place of
// widgets, so that a row costs no widget. It lays each row's controls out
// (through the subclass), reports a click on one, or on the row beside them,
// and keeps the hover, press and keyboard focus they are drawn with: Tab and
// Backtab walk the controls row by row and leave the list after its last
// one, as the buttons of widget rows did; Up and Down keep the kind of
// control; Space, Return and Enter press the focused one. UI thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>
#include <vector>

class QAbstractItemView;

namespace pv {

class RowControlsDelegate : public QStyledItemDelegate {
 public:
  // The row itself, beside its controls.
  static constexpr int kRow = 0;

  struct Control {
    int id = kRow;
    QRect rect;  // in the viewport
    QString toolTip{};
  };

  // Becomes the delegate of `view`, which has its model, watches its input
  // and sets it up for painted rows: no frame, the window's background, no
  // selection or editing, focus by Tab alone, scrolling by pixel in steps
  // of 20. The view outlives the delegate's use.
  explicit RowControlsDelegate(QAbstractItemView& view);
  ~RowControlsDelegate() override;

  // Where `control` of the row at `index` is drawn now, in the viewport;
  // null when the row has no such control or lies outside the viewport.
  [[nodiscard]] QRect controlRect(const QModelIndex& index, int control) const;
  // The row's controls where they are drawn now, in keyboard order.
  [[nodiscard]] std::vector<Control> controlsAt(const QModelIndex& index) const;
  // The control that has the keyboard focus, kRow when none does.
  [[nodiscard]] int focusedControl(const QModelIndex& index) const;

  // What a click or a key on `control` of the row at `index` does; a click
  // on the row beside its controls comes as kRow.
  void setOnActivated(std::function<void(const QModelIndex& index, int control)> act) { activated_ = std::move(act); }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  // The controls of the row at `index` laid out in `rect` (the row's, in the
  // viewport), in keyboard order.
  [[nodiscard]] virtual std::vector<Control> controls(const QModelIndex& index, const QRect& rect) const = 0;
  // The part of `rect` a click on the row counts in (not its dividers).
  [[nodiscard]] virtual QRect rowArea(const QModelIndex& index, const QRect& rect) const;
  // Whether a click on the row beside its controls acts.
  [[nodiscard]] virtual bool rowActs(const QModelIndex& index) const;
  // Whether the pointer over the row is a pointing hand; as rowActs unless
  // told otherwise.
  [[nodiscard]] virtual bool handOver(const QModelIndex& index) const;
  // How `control` of the row is to be drawn now: hovered, pressed, focused.
  [[nodiscard]] QStyle::State controlState(const QModelIndex& index, int control) const;
  [[nodiscard]] QAbstractItemView& view() const noexcept { return view_; }
  // After the view's palette changed (a new theme): redraw what was drawn in
  // its colours.
  virtual void repaintSymbols() {}

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Spot {
    QPersistentModelIndex index;
    int control = kRow;
    [[nodiscard]] bool is(const QModelIndex& other, int id) const {
      return index.isValid() && index == other && control == id;
    }
    friend bool operator==(const Spot& a, const Spot& b) { return a.index == b.index && a.control == b.control; }
  };
  [[nodiscard]] Spot spotAt(const QPoint& at) const;
  void repaint(const QModelIndex& index) const;
  void setHover(const Spot& spot);
  void setFocus(const Spot& spot);
  void activate(const Spot& spot);
  // Moves the keyboard focus by one control; false past either end.
  bool step(bool forward);
  bool viewportEvent(QEvent* event);
  bool viewEvent(QEvent* event);
  // Where the pointer rests now, after the rows moved under it.
  void followPointer();

  QAbstractItemView& view_;
  std::function<void(const QModelIndex&, int)> activated_;
  Spot hover_;
  Spot pressed_;
  Spot focus_;
};

}  // namespace pv
