// A scrolling area that shows there is more than fits: fades at the edges
// with more content beyond them, and a round button that scrolls down by
// most of a screen.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QStringList>

#include <functional>

class QPropertyAnimation;
class QToolButton;

namespace pv {

struct RevealEdges {
  bool top = false;     // more content above
  bool bottom = false;  // more content below
  friend bool operator==(const RevealEdges&, const RevealEdges&) = default;
};

// Nothing to scroll gives neither; otherwise an edge counts from 8 pixels in.
[[nodiscard]] RevealEdges revealEdges(double maxExtent, double minExtent, double offset);

class ScrollableReveal final : public QScrollArea {
 public:
  static constexpr int kFadeHeight = 28;
  static constexpr int kAnimationMs = 250;

  explicit ScrollableReveal(QWidget* parent = nullptr);

  [[nodiscard]] RevealEdges edges() const noexcept { return edges_; }
  // Down by 80 % of the viewport, not past the end; a jump when `animate`
  // is off (reduced motion).
  void revealMore(bool animate = true);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class Fade;
  void refresh();
  void place();

  RevealEdges edges_;
  Fade* topFade_;
  Fade* bottomFade_;
  QToolButton* more_;
  QPropertyAnimation* animation_;
};

// The tooltip of the "≈" beside a converted total: a line for each list that
// names something; empty when neither does.
[[nodiscard]] QString fxFallbackText(const QStringList& convertedOneToOne, const QStringList& countedAtCost);

// "≈", bold and muted, beside a converted total; takes no space when nothing
// lacked a rate.
class FxFallbackIndicator final : public QLabel {
 public:
  FxFallbackIndicator(const QStringList& convertedOneToOne, const QStringList& countedAtCost,
                      QWidget* parent = nullptr);
};

}  // namespace pv
