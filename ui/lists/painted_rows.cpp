#include "ui/lists/painted_rows.h"

#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include "ui/foundation/design/literal_text.h"
#include "ui/lists/paint_prototype.h"

namespace pv {

PaintPrototype<QToolButton>* buttonPrototype(QWidget& owner, const QString& words, const QIcon* icon) {
  auto* button = new PaintPrototype<QToolButton>(&owner);
  setLiteralText(*button, words);
  if (icon != nullptr) {
    button->setIcon(*icon);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  button->setAutoRaise(true);
  return button;
}

PaintPrototype<QFrame>* dividerPrototype(QWidget& owner, bool sunken, QPalette::ColorRole plainRole) {
  auto* line = new PaintPrototype<QFrame>(&owner);
  line->setFrameShape(QFrame::HLine);
  if (sunken) {
    line->setFrameShadow(QFrame::Sunken);
  } else {
    line->setForegroundRole(plainRole);
  }
  return line;
}

void paintButton(QPainter& painter, const PaintPrototype<QToolButton>& button, const QRect& rect,
                 QStyle::State state) {
  QStyleOptionToolButton option;
  button.initStyleOption(&option);
  option.rect = rect;
  option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Sunken);
  option.state |= state;
  if (state & QStyle::State_Sunken) option.state &= ~QStyle::State_Raised;
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);  // as the widget's own paint is clipped to it
  button.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &button);
  painter.restore();
}

void paintDivider(QPainter& painter, const PaintPrototype<QFrame>& line, const QRect& rect) {
  QStyleOptionFrame option;
  line.initStyleOption(&option);
  option.rect = rect;
  // A plain line takes the frame's foreground role, as the frame's own paint does.
  option.palette.setBrush(QPalette::WindowText, line.palette().brush(line.foregroundRole()));
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  line.style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, &line);
  painter.restore();
}

void paintText(QPainter& painter, const QWidget& like, const QRect& rect, Qt::Alignment alignment,
               const QFont& font, QPalette::ColorRole role, const QString& text, bool elide) {
  if (text.isEmpty() || rect.isEmpty()) return;
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);  // a label's glyphs stop at its edges
  painter.setFont(font);
  const QString shown = elide ? QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()) : text;
  const Qt::Alignment placed = QStyle::visualAlignment(like.layoutDirection(), alignment);
  like.style()->drawItemText(&painter, rect, static_cast<int>(placed), like.palette(), like.isEnabled(), shown, role);
  painter.restore();
}

BoxMetrics boxMetrics(const QWidget& like) {
  const QStyle& style = *like.style();
  const auto metric = [&](QStyle::PixelMetric which, int fallback) {
    const int value = style.pixelMetric(which, nullptr, &like);
    return value >= 0 ? value : fallback;
  };
  return {.left = metric(QStyle::PM_LayoutLeftMargin, 9),
          .top = metric(QStyle::PM_LayoutTopMargin, 9),
          .right = metric(QStyle::PM_LayoutRightMargin, 9),
          .bottom = metric(QStyle::PM_LayoutBottomMargin, 9),
          .spacing = metric(QStyle::PM_LayoutHorizontalSpacing, 6)};
}

QRect centredIn(const QRect& band, int x, QSize size) {
  return {x, band.top() + (band.height() - size.height()) / 2, size.width(), size.height()};
}

std::vector<QRect> placedAtEnd(const QRect& band, const std::vector<QSize>& sizes, int spacing) {
  int width = 0;
  for (const QSize& size : sizes) width += size.width();
  if (!sizes.empty()) width += spacing * (static_cast<int>(sizes.size()) - 1);
  int x = band.right() + 1 - width;
  std::vector<QRect> placed;
  placed.reserve(sizes.size());
  for (const QSize& size : sizes) {
    placed.push_back(centredIn(band, x, size));
    x += size.width() + spacing;
  }
  return placed;
}

}  // namespace pv
