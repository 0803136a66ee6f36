// A tool button drawn as a pill: a rounded 1-pixel outline in the palette's
// mid colour around its icon and text, filled with the highlight while
// checked when its shape says so. It paints itself, so a row of them costs
// no style sheet. Without the outline it is the style's own tool button,
// with or without the arrow of its menu. UI thread only.
#pragma once

#include <QToolButton>

namespace pv {

class PillButton : public QToolButton {
 public:
  struct Shape {
    int radius = 20;
    int paddingX = 14;  // between the outline and the content
    int paddingY = 6;
    int minContentHeight = 0;
    bool fillWhenChecked = false;
  };

  explicit PillButton(const Shape& shape, QWidget* parent = nullptr);

  // Off: the style's tool button (auto-raised or not, as set).
  void setOutlined(bool outlined);
  [[nodiscard]] bool outlined() const noexcept { return outlined_; }
  // The arrow a button with a menu shows; shown by default.
  void setMenuArrowShown(bool shown);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QSize contentSize(const QStyleOptionToolButton& option) const;
  void paintPill();
  void paintPlain();

  Shape shape_;
  bool outlined_ = true;
  bool menuArrow_ = true;
};

}  // namespace pv
