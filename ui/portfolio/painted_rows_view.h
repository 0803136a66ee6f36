// A list view whose rows carry buttons that its delegate paints: the view
// finds which button a press hit, draws the one under the mouse raised and
// the pressed one sunk, and presses it on release. The keyboard reaches the
// buttons as it reached button widgets: Tab and Shift+Tab go from button to
// button through the rows and out of the list, Space or Enter presses the
// one with the focus. A subclass says which buttons a row shows and where,
// and what each does. Across a reset of its model the view keeps the
// current row by the key a subclass gives. UI thread only.
#pragma once

#include <QIcon>
#include <QListView>
#include <QPersistentModelIndex>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace pv {

class PaintedRowsView;

// The size of a tool button with auto-raise and only an icon, as the view's
// style makes it.
[[nodiscard]] QSize rowButtonSize(const QWidget& view, int iconSize);
// Draws such a button in the row as the style draws the widget: raised
// under the mouse, sunk while pressed, greyed when disabled.
void paintRowButton(QPainter& painter, const PaintedRowsView& view, const QModelIndex& index, int control,
                    const QRect& rect, const QIcon& icon, int iconSize);

class PaintedRowsView : public QListView {
 public:
  explicit PaintedRowsView(QWidget* parent = nullptr);
  ~PaintedRowsView() override;

  // What the delegate draws raised, pressed or with the focus.
  [[nodiscard]] bool hovered(const QModelIndex& index, int control) const;
  [[nodiscard]] bool pressed(const QModelIndex& index, int control) const;
  [[nodiscard]] bool focused(const QModelIndex& index, int control) const;

  // The buttons the row shows, in Tab order, each with where it is drawn
  // (in the viewport's coordinates).
  [[nodiscard]] virtual std::vector<std::pair<int, QRect>> controlsOf(const QModelIndex& index) const = 0;
  [[nodiscard]] virtual bool controlEnabled(const QModelIndex& index, int control) const;

  // Set after the model: the view follows its resets.
  void setModel(QAbstractItemModel* model) override;

 protected:
  virtual void activate(const QModelIndex& index, int control) = 0;
  // A click on the row outside its buttons; nothing by default.
  virtual void rowClicked(const QModelIndex& index);
  // What names the row across a reset of the model.
  [[nodiscard]] virtual qint64 keyOf(const QModelIndex& index) const = 0;
  [[nodiscard]] virtual QModelIndex indexOfKey(qint64 key) const = 0;
  // Shows the row: within the view, and within a scroll area the view
  // stands in.
  void reveal(const QModelIndex& index);
  // The mouse pointer over a row outside its buttons (an arrow unless set).
  void setRowCursor(Qt::CursorShape shape);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Target {
    QPersistentModelIndex row;
    int control = 0;
    friend bool operator==(const Target&, const Target&) = default;
  };
  [[nodiscard]] std::optional<Target> targetAt(const QPoint& point) const;
  [[nodiscard]] std::vector<int> enabledControls(const QModelIndex& index) const;
  bool moveFocus(bool next);
  void setHovered(std::optional<Target> target);
  void repaintRow(const QModelIndex& index);

  std::optional<Target> hovered_;
  std::optional<Target> pressed_;
  QPersistentModelIndex pressedRow_;  // pressed outside its buttons
  std::optional<int> focusedControl_;  // of the current row
  Qt::CursorShape rowCursor_ = Qt::ArrowCursor;
  std::optional<qint64> currentBeforeReset_;
  int scrollBeforeReset_ = 0;
  QMetaObject::Connection aboutToReset_;
  QMetaObject::Connection reset_;
};

}  // namespace pv
