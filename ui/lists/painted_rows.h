// What the delegates of the painted lists share: prototypes of the widgets
// their rows used to hold, painting through them, and the box metrics the
// rows' layouts had. UI thread only.
#pragma once

#include <QPalette>
#include <QRect>
#include <QStyle>

#include <vector>

class QFont;
class QFrame;
class QIcon;
class QPainter;
class QString;
class QToolButton;
class QWidget;

namespace pv {

template <class Widget>
class PaintPrototype;

// A raised-on-hover tool button with `words` as its text, or as its tooltip
// beside `icon`.
[[nodiscard]] PaintPrototype<QToolButton>* buttonPrototype(QWidget& owner, const QString& words,
                                                           const QIcon* icon = nullptr);
// A horizontal line, sunken or in `plainRole`.
[[nodiscard]] PaintPrototype<QFrame>* dividerPrototype(QWidget& owner, bool sunken,
                                                       QPalette::ColorRole plainRole = QPalette::WindowText);

// The button in `rect`, hovered, pressed or focused as `state` says.
void paintButton(QPainter& painter, const PaintPrototype<QToolButton>& button, const QRect& rect,
                 QStyle::State state);
// The line across `rect`, as the frame draws itself.
void paintDivider(QPainter& painter, const PaintPrototype<QFrame>& line, const QRect& rect);
// Plain text in `rect` as a label in `like` draws it, cut with an ellipsis
// when `elide` and wider than the rect.
void paintText(QPainter& painter, const QWidget& like, const QRect& rect, Qt::Alignment alignment,
               const QFont& font, QPalette::ColorRole role, const QString& text, bool elide = true);

// The margins and spacing a box layout gets from the style in `like`.
struct BoxMetrics {
  int left = 9;
  int top = 9;
  int right = 9;
  int bottom = 9;
  int spacing = 6;
};
[[nodiscard]] BoxMetrics boxMetrics(const QWidget& like);

// `size` at `x`, centred in the height of `band`, as a box layout places a
// widget of fixed height.
[[nodiscard]] QRect centredIn(const QRect& band, int x, QSize size);
// Widgets of `sizes` side by side, `spacing` apart, ending at the right of
// `band` and centred in its height; from left to right.
[[nodiscard]] std::vector<QRect> placedAtEnd(const QRect& band, const std::vector<QSize>& sizes, int spacing);

}  // namespace pv
