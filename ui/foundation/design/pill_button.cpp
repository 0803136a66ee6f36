#include "ui/foundation/design/pill_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace pv {
namespace {

constexpr int kPillBorder = 1;

}  // namespace

PillButton::PillButton(const Shape& shape, QWidget* parent) : QToolButton(parent), shape_(shape) {}

void PillButton::setOutlined(bool outlined) {
  if (outlined_ == outlined) return;
  outlined_ = outlined;
  updateGeometry();
  update();
}

void PillButton::setMenuArrowShown(bool shown) {
  if (menuArrow_ == shown) return;
  menuArrow_ = shown;
  update();
}

// The icon and text as the tool button measures them.
QSize PillButton::contentSize(const QStyleOptionToolButton& option) const {
  int w = 0;
  int h = 0;
  if (option.toolButtonStyle != Qt::ToolButtonTextOnly) {
    w = option.iconSize.width();
    h = option.iconSize.height();
  }
  if (option.toolButtonStyle != Qt::ToolButtonIconOnly) {
    const QFontMetrics metrics = fontMetrics();
    QSize text = metrics.size(Qt::TextShowMnemonic, option.text);
    text.setWidth(text.width() + metrics.horizontalAdvance(QLatin1Char(' ')) * 2);
    if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
      h += 4 + text.height();
      w = std::max(w, text.width());
    } else if (option.toolButtonStyle == Qt::ToolButtonTextBesideIcon) {
      w += 4 + text.width();
      h = std::max(h, text.height());
    } else {
      w = text.width();
      h = text.height();
    }
  }
  return {w, h};
}

QSize PillButton::sizeHint() const {
  if (!outlined_) return QToolButton::sizeHint();
  ensurePolished();
  QStyleOptionToolButton option;
  initStyleOption(&option);
  QSize size = contentSize(option);
  size.setHeight(std::max(size.height(), shape_.minContentHeight));
  // The room a tool button's frame takes, then the padding and the outline.
  size += QSize(3, 3);
  size += QSize(2 * (shape_.paddingX + kPillBorder), 2 * (shape_.paddingY + kPillBorder));
  return size;
}

void PillButton::paintEvent(QPaintEvent* event) {
  if (outlined_) {
    paintPill();
  } else if (!menuArrow_) {
    paintPlain();
  } else {
    QToolButton::paintEvent(event);
  }
}

void PillButton::paintPlain() {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.features &= ~QStyleOptionToolButton::HasMenu;
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void PillButton::paintPill() {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const bool filled = shape_.fillWhenChecked && isChecked();
  const QRectF outer(rect());
  const qreal radius = std::min<qreal>(shape_.radius, std::min(outer.width(), outer.height()) / 2);
  if (filled) {
    QPainterPath area;
    area.addRoundedRect(outer, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(area, option.palette.color(QPalette::Highlight));
    painter.restore();
  }
  painter.save();
  painter.setPen(QPen(option.palette.color(QPalette::Mid), kPillBorder));
  if (radius > 0) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = kPillBorder / 2.0;
    painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), radius - half, radius - half);
  } else {
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  painter.restore();

  const int inset = kPillBorder;
  const QRect padded = rect().adjusted(inset, inset, -inset, -inset);
  QStyleOptionToolButton label = option;
  label.rect = padded.adjusted(shape_.paddingX, shape_.paddingY, -shape_.paddingX, -shape_.paddingY);
  if (filled) {
    const QColor text = option.palette.color(QPalette::HighlightedText);
    label.palette.setColor(QPalette::ButtonText, text);
    label.palette.setColor(QPalette::WindowText, text);
  }
  painter.drawControl(QStyle::CE_ToolButtonLabel, label);
  if (menuArrow_ && (option.features & QStyleOptionToolButton::HasMenu) &&
      !(option.features & QStyleOptionToolButton::MenuButtonPopup)) {
    const int side = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    QStyleOptionToolButton arrow = option;
    arrow.rect = QRect(padded.right() - side + 1, padded.bottom() - side + 1, side - 1, side - 1);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
  }
}

}  // namespace pv
