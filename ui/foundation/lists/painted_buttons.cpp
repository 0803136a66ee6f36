#include "ui/foundation/lists/painted_buttons.h"

#include <QPainter>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QWidget>

#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

// What QStyleOption::initFrom gives a button of `surface`, without the
// surface's own focus and hover.
template <class Option>
void initButtonOption(Option& option, const QWidget& surface, const PaintedButton& button) {
  option.initFrom(&surface);
  option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  if (button.textColour) option.palette.setColor(QPalette::ButtonText, *button.textColour);
}

QStyleOptionToolButton toolOption(const QWidget& surface, const PaintedButton& button) {
  QStyleOptionToolButton option;
  initButtonOption(option, surface, button);
  const int side = surface.style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, &surface);
  option.iconSize = QSize(side, side);
  option.icon = button.icon;
  option.text = literalText(button.text);
  option.arrowType = Qt::NoArrow;
  option.toolButtonStyle = button.icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly;
  option.state |= QStyle::State_AutoRaise;
  if (button.checked) option.state |= QStyle::State_On;
  option.subControls = QStyle::SC_ToolButton;
  option.activeSubControls = QStyle::SC_None;
  option.features = button.hasMenu ? QStyleOptionToolButton::HasMenu : QStyleOptionToolButton::None;
  option.font = surface.font();
  return option;
}

QStyleOptionButton pushOption(const QWidget& surface, const PaintedButton& button) {
  QStyleOptionButton option;
  initButtonOption(option, surface, button);
  option.features = QStyleOptionButton::None;
  if (button.kind == PaintedButton::Kind::flatPush) option.features |= QStyleOptionButton::Flat;
  if (button.autoDefault) option.features |= QStyleOptionButton::AutoDefaultButton;
  option.text = literalText(button.text);
  return option;
}

}  // namespace

QSize paintedButtonSize(const QWidget& surface, const PaintedButton& button) {
  const QFontMetrics metrics = surface.fontMetrics();
  QStyle* const style = surface.style();
  if (button.kind == PaintedButton::Kind::tool) {
    QStyleOptionToolButton option = toolOption(surface, button);
    QSize contents = option.iconSize;
    if (option.toolButtonStyle == Qt::ToolButtonTextOnly) {
      contents = metrics.size(Qt::TextShowMnemonic, option.text);
      contents.setWidth(contents.width() + metrics.horizontalAdvance(QLatin1Char(' ')) * 2);
    }
    option.rect.setSize(contents);
    return style->sizeFromContents(QStyle::CT_ToolButton, &option, contents, &surface);
  }
  QStyleOptionButton option = pushOption(surface, button);
  const QSize contents = metrics.size(Qt::TextShowMnemonic, option.text);
  option.rect.setSize(contents);
  return style->sizeFromContents(QStyle::CT_PushButton, &option, contents, &surface);
}

void paintButton(QPainter& painter, const QWidget& surface, const QRect& rect, const PaintedButton& button,
                 bool hovered, bool pressed) {
  QStyle* const style = surface.style();
  painter.save();
  if (button.kind == PaintedButton::Kind::tool) {
    QStyleOptionToolButton option = toolOption(surface, button);
    option.rect = rect;
    if (!button.checked && !pressed) option.state |= QStyle::State_Raised;
    if (hovered) option.state |= QStyle::State_MouseOver;
    if (pressed) option.state |= QStyle::State_Sunken;
    if (hovered || pressed) option.activeSubControls = QStyle::SC_ToolButton;
    style->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &surface);
  } else {
    QStyleOptionButton option = pushOption(surface, button);
    option.rect = rect;
    if (pressed) option.state |= QStyle::State_Sunken;
    if (button.kind != PaintedButton::Kind::flatPush && !pressed) option.state |= QStyle::State_Raised;
    if (hovered) option.state |= QStyle::State_MouseOver;
    style->drawControl(QStyle::CE_PushButton, &option, &painter, &surface);
  }
  painter.restore();
}

}  // namespace pv
