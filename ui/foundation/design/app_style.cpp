#include "ui/foundation/design/app_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <memory>

namespace pv {
namespace {

// On a card the style has shaped: whether it had a styled background of its
// own before.
constexpr char kCardShaped[] = "_pv_card_shaped";
constexpr char16_t kPasswordBullet = 0x2022;

bool isCard(const QWidget* widget) { return widget != nullptr && widget->property("card").toBool(); }

// A card the style paints: only these have the mark, so most widgets are
// told apart by an attribute.
bool isShapedCard(const QWidget* widget) {
  return widget != nullptr && widget->testAttribute(Qt::WA_StyledBackground) &&
         widget->property(kCardShaped).isValid();
}

bool isRail(const QWidget* widget) {
  return widget != nullptr && widget->objectName() == QLatin1String("navigationRail");
}

bool inRail(const QWidget* widget) {
  for (const QWidget* above = widget->parentWidget(); above != nullptr; above = above->parentWidget()) {
    if (isRail(above)) return true;
  }
  return false;
}

bool isCheckedRailButton(const QStyleOption* option, const QWidget* widget) {
  return (option->state & QStyle::State_On) && qobject_cast<const QAbstractButton*>(widget) != nullptr &&
         inRail(widget);
}

void shapeCard(QWidget& card) {
  // Only the card's own background: what sits on it keeps the application's
  // palette, as under the style sheet before.
  if (!card.property(kCardShaped).isValid()) {
    card.setProperty(kCardShaped, card.testAttribute(Qt::WA_StyledBackground));
  }
  card.setAttribute(Qt::WA_StyledBackground);
  card.setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void paintCardShape(QPainter& painter, const QRect& rect, const ColorScheme& scheme) {
  const qreal radius = AppTheme::kCardRadius;
  const qreal half = AppTheme::kCardBorder / 2.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect), radius, radius);
  painter.fillPath(outline, scheme.surface);
  painter.setPen(QPen(scheme.outlineVariant, AppTheme::kCardBorder));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect).adjusted(half, half, -half, -half), radius - half, radius - half);
  painter.restore();
}

void paintRailPill(QPainter& painter, const QRect& rect, const ColorScheme& scheme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect), AppStyle::kRailButtonRadius, AppStyle::kRailButtonRadius);
  painter.fillPath(pill, scheme.secondaryContainer);
  painter.restore();
}

}  // namespace

AppStyle::AppStyle(const ColorScheme& scheme, const QString& baseName)
    : QProxyStyle(QStyleFactory::create(baseName)), scheme_(scheme) {}

void AppStyle::setScheme(const ColorScheme& scheme) {
  scheme_ = scheme;
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget* widget : widgets) {
    if (isShapedCard(widget) || isRail(widget)) widget->update();
  }
}

void AppStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (isCard(widget)) {
    shapeCard(*widget);
  } else if (isRail(widget)) {
    widget->setAttribute(Qt::WA_StyledBackground);
  }
}

void AppStyle::unpolish(QWidget* widget) {
  const QVariant shaped = widget->property(kCardShaped);
  if (shaped.isValid()) {
    widget->setProperty(kCardShaped, QVariant());
    widget->setAttribute(Qt::WA_StyledBackground, shaped.toBool());
  }
  QProxyStyle::unpolish(widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case PE_Widget:
      if (isShapedCard(widget)) {
        paintCardShape(*painter, option->rect, scheme_);
        return;
      }
      if (isRail(widget)) {
        painter->fillRect(option->rect, scheme_.surface);
        return;
      }
      break;
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel:
    case PE_PanelButtonTool:
      if (isCheckedRailButton(option, widget)) {
        paintRailPill(*painter, option->rect, scheme_);
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  // A card's border is painted with its background.
  if (element == CE_ShapedFrame && isShapedCard(widget)) return;
  if ((element == CE_PushButtonLabel || element == CE_ToolButtonLabel) && isCheckedRailButton(option, widget)) {
    std::unique_ptr<QStyleOption> onPill;
    if (const auto* push = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      onPill = std::make_unique<QStyleOptionButton>(*push);
    } else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
      onPill = std::make_unique<QStyleOptionToolButton>(*tool);
    }
    if (onPill != nullptr) {
      onPill->palette.setColor(QPalette::ButtonText, scheme_.onSecondaryContainer);
      onPill->palette.setColor(QPalette::WindowText, scheme_.onSecondaryContainer);
      QProxyStyle::drawControl(element, onPill.get(), painter, widget);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  if (element == SE_ShapedFrameContents && isShapedCard(widget)) {
    const int border = AppTheme::kCardBorder;
    return option->rect.adjusted(border, border, -border, -border);
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returned) const {
  if (hint == SH_LineEdit_PasswordCharacter) return kPasswordBullet;
  return QProxyStyle::styleHint(hint, option, widget, returned);
}

}  // namespace pv
