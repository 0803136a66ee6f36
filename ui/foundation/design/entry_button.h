// A flat push button whose one line of text sits at the left, 8 pixels in,
// in a demi-bold weight while checked: an entry of a list of choices. It
// paints itself, so a list of them costs no style sheet. The text takes the
// button's foreground role (ButtonText, or Link for a link). UI thread only.
#pragma once

#include <QPushButton>

namespace pv {

class EntryButton final : public QPushButton {
 public:
  static constexpr int kPaddingX = 8;
  static constexpr int kPaddingY = 3;

  explicit EntryButton(QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pv
