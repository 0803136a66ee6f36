#include "ui/foundation/lists/managed_entity_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <utility>

#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/managed_entity_model.h"
#include "ui/foundation/lists/painted_buttons.h"

namespace pv {
namespace {

// A row's divider stands above it, as a three-pixel line widget stood
// between the rows.
constexpr int kEntityDivider = 3;

enum class SizeKind : char { tool = 't', push = 'p', icon = 'i', menuIcon = 'm' };

}  // namespace

struct ManagedEntityDelegate::Laid {
  struct Control {
    QString key;
    QRect rect;
    PaintedButton button;
  };
  QRect body;  // the row under its divider
  QRect name;
  QRect subtitle;
  std::vector<Control> controls;
};

ManagedEntityDelegate::ManagedEntityDelegate(QAbstractItemView& view, Pressed pressed)
    : PressableRowDelegate(view, QString::fromUtf16(entity_control::row), std::move(pressed)) {}

void ManagedEntityDelegate::setLook(Look look) {
  look_ = std::move(look);
  iconsMade_ = false;
}

const EntityRow* ManagedEntityDelegate::rowAt(const QModelIndex& index) const {
  const auto* model = dynamic_cast<const ManagedEntityModel*>(index.model());
  if (model == nullptr || !index.isValid() || index.row() >= model->rowCount()) return nullptr;
  return &model->at(index.row());
}

void ManagedEntityDelegate::refreshIcons() const {
  if (std::exchange(iconsMade_, true)) return;
  checkIcon_ = symbolIcon(Symbol::check, look_.checkInk);
  activeIcon_ = QIcon(look_.icon.pixmap(20, 20, QIcon::Normal));
  inactiveIcon_ = QIcon(look_.icon.pixmap(20, 20, QIcon::Disabled));
  pinIcon_ = symbolIcon(Symbol::pin, look_.symbolInk);
  globeIcon_ = symbolIcon(Symbol::globe, look_.symbolInk);
}

QSize ManagedEntityDelegate::buttonSize(const PaintedButton& button) const {
  const QWidget& surface = *view().viewport();
  const QString font = surface.font().key();
  if (font != measuredFont_) {
    measuredFont_ = font;
    sizes_.clear();
  }
  // Buttons of one kind and text are one size; icons of one size are too.
  SizeKind kind = SizeKind::tool;
  if (button.kind != PaintedButton::Kind::tool) {
    kind = SizeKind::push;
  } else if (!button.icon.isNull()) {
    kind = button.hasMenu ? SizeKind::menuIcon : SizeKind::icon;
  }
  const QString key = QChar(static_cast<char16_t>(kind)) + (button.icon.isNull() ? button.text : QString());
  const auto known = sizes_.constFind(key);
  if (known != sizes_.cend()) return *known;
  const QSize size = paintedButtonSize(surface, button);
  sizes_.insert(key, size);
  return size;
}

ManagedEntityDelegate::Laid ManagedEntityDelegate::layOut(const QRect& itemRect, const EntityRow& row,
                                                          bool first) const {
  refreshIcons();
  const QWidget& surface = *view().viewport();
  QStyle* const style = surface.style();
  Laid laid;
  laid.body = itemRect;
  if (!first) laid.body.setTop(itemRect.top() + kEntityDivider);

  // As a horizontal box of the style's margins and spacing would place
  // them: buttons at their own size, centred in the height, the texts
  // taking what is left.
  const int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &surface);
  const QRect content = laid.body.adjusted(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &surface),
                                           style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &surface),
                                           -style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &surface),
                                           -style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &surface));
  const auto centred = [&content](int x, const QSize& size) {
    return QRect(QPoint(x, content.top() + (content.height() - size.height()) / 2), size);
  };

  PaintedButton toggle{.icon = row.selected ? checkIcon_ : row.entity.inactive ? inactiveIcon_ : activeIcon_,
                       .checked = row.selected};
  const QRect toggleAt = centred(content.left(), buttonSize(toggle));
  laid.controls.push_back({QString::fromUtf16(entity_control::select), toggleAt, std::move(toggle)});

  // The trailing buttons, from the right edge inwards.
  std::vector<Laid::Control> trailing;
  trailing.push_back({QString::fromUtf16(entity_control::rename), {},
                      PaintedButton{.kind = PaintedButton::Kind::flatPush, .text = QStringLiteral("Rename")}});
  if (look_.showPortfolios) {
    trailing.push_back({QString::fromUtf16(entity_control::portfolio), {},
                        PaintedButton{.icon = row.entity.portfolioId ? pinIcon_ : globeIcon_, .hasMenu = true}});
  }
  trailing.push_back({QString::fromUtf16(entity_control::remove), {}, PaintedButton{.text = QStringLiteral("\u2715")}});
  int right = content.right() + 1;
  for (Laid::Control& control : trailing) {
    const QSize size = buttonSize(control.button);
    control.rect = centred(right - size.width(), size);
    right = control.rect.left() - spacing;
  }
  // The page's actions stand together, with no gap between them.
  if (!row.actions.empty()) {
    int x = right;
    for (auto action = row.actions.rbegin(); action != row.actions.rend(); ++action) {
      PaintedButton button{.text = action->text};
      const QSize size = buttonSize(button);
      x -= size.width();
      trailing.push_back({action->key, centred(x, size), std::move(button)});
    }
    right = x - spacing;
  }
  std::reverse(trailing.begin(), trailing.end());
  for (Laid::Control& control : trailing) laid.controls.push_back(std::move(control));

  const int textLeft = toggleAt.right() + 1 + spacing;
  const QRect texts(QPoint(textLeft, content.top()), QPoint(std::max(textLeft, right) - 1, content.bottom()));
  if (!row.subtitle) {
    laid.name = texts;
  } else {
    // Two lines of the font's height; what the row has beyond them is
    // shared between the two, as a column of two labels shares it.
    const int line = surface.fontMetrics().height();
    const int gap = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &surface);
    const int extra = std::max(0, texts.height() - 2 * line - gap);
    const int nameHeight = line + extra / 2;
    laid.name = QRect(texts.left(), texts.top(), texts.width(), nameHeight);
    laid.subtitle = QRect(texts.left(), laid.name.bottom() + 1 + gap, texts.width(),
                          texts.bottom() - laid.name.bottom() - gap);
  }
  return laid;
}

int ManagedEntityDelegate::rowHeight(bool withSubtitle) const {
  const QWidget& surface = *view().viewport();
  QStyle* const style = surface.style();
  refreshIcons();
  int buttons = buttonSize(PaintedButton{.kind = PaintedButton::Kind::flatPush, .text = QStringLiteral("Rename")})
                    .height();
  buttons = std::max(buttons, buttonSize(PaintedButton{.text = QStringLiteral("\u2715")}).height());
  buttons = std::max(buttons, buttonSize(PaintedButton{.icon = activeIcon_.isNull() ? checkIcon_ : activeIcon_})
                                  .height());
  if (look_.showPortfolios) buttons = std::max(buttons, buttonSize(PaintedButton{.icon = pinIcon_, .hasMenu = true}).height());
  const int line = surface.fontMetrics().height();
  const int texts =
      withSubtitle ? 2 * line + style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &surface) : line;
  return std::max(buttons, texts) + style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &surface) +
         style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &surface);
}

QSize ManagedEntityDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const EntityRow* row = rowAt(index);
  if (row == nullptr) return {};
  refreshIcons();
  const QWidget& surface = *view().viewport();
  QStyle* const style = surface.style();
  // Every row is one of two heights, which keeps laying out thousands of
  // rows cheap; its width is what its buttons need.
  const int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &surface);
  int width = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &surface) +
              style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &surface) +
              buttonSize(PaintedButton{.icon = activeIcon_.isNull() ? checkIcon_ : activeIcon_}).width() +
              buttonSize(PaintedButton{.text = QStringLiteral("\u2715")}).width() +
              buttonSize(PaintedButton{.kind = PaintedButton::Kind::flatPush, .text = QStringLiteral("Rename")}).width() +
              3 * spacing;
  if (look_.showPortfolios) width += buttonSize(PaintedButton{.icon = pinIcon_, .hasMenu = true}).width() + spacing;
  if (!row->actions.empty()) width += spacing;
  for (const EntityRowAction& action : row->actions) width += buttonSize(PaintedButton{.text = action.text}).width();
  return {width, rowHeight(row->subtitle.has_value()) + (index.row() > 0 ? kEntityDivider : 0)};
}

void ManagedEntityDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const EntityRow* row = rowAt(index);
  if (row == nullptr) return;
  const Laid laid = layOut(option.rect, *row, index.row() == 0);
  const QWidget& surface = *view().viewport();
  const QPalette& palette = option.palette;
  painter->save();
  if (index.row() > 0) {
    painter->setPen(palette.color(QPalette::Midlight));
    const int y = option.rect.top() + kEntityDivider / 2;
    painter->drawLine(option.rect.left(), y, option.rect.right(), y);
  }
  if (row->selected) painter->fillRect(laid.body, palette.brush(QPalette::AlternateBase));

  for (const Laid::Control& control : laid.controls) {
    paintButton(*painter, surface, control.rect, control.button, hovered(index, control.key),
                pressedDown(index, control.key));
  }

  painter->setFont(surface.font());
  const QFontMetrics& metrics = option.fontMetrics;
  painter->setPen(palette.color(row->entity.inactive ? QPalette::PlaceholderText : QPalette::WindowText));
  painter->drawText(laid.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    metrics.elidedText(row->entity.name, Qt::ElideRight, laid.name.width()));
  if (row->subtitle) {
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(laid.subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(*row->subtitle, Qt::ElideRight, laid.subtitle.width()));
  }
  // The current row shows the keyboard's focus once the keyboard moved it.
  if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange) &&
      view().hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(&surface);
    focus.state = option.state;
    focus.rect = laid.body;
    focus.backgroundColor = palette.color(row->selected ? QPalette::AlternateBase : QPalette::Window);
    surface.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &surface);
  }
  painter->restore();
}

QRect ManagedEntityDelegate::controlRect(const QModelIndex& index, const QString& control) const {
  const EntityRow* row = rowAt(index);
  if (row == nullptr) return {};
  const QRect item = view().visualRect(index);
  if (item.isEmpty()) return {};
  const Laid laid = layOut(item, *row, index.row() == 0);
  if (control == QStringView(entity_control::row)) return laid.body;
  for (const Laid::Control& each : laid.controls) {
    if (each.key == control) return each.rect;
  }
  return {};
}

QString ManagedEntityDelegate::controlAt(const QModelIndex& index, const QPoint& point) const {
  const EntityRow* row = rowAt(index);
  if (row == nullptr) return {};
  const Laid laid = layOut(view().visualRect(index), *row, index.row() == 0);
  for (const Laid::Control& each : laid.controls) {
    if (each.rect.contains(point)) return each.key;
  }
  return QString::fromUtf16(entity_control::row);
}

QString ManagedEntityDelegate::tipOf(const QModelIndex& index, const QString& control) const {
  const EntityRow* row = rowAt(index);
  if (row == nullptr) return {};
  if (control == QStringView(entity_control::remove)) return look_.deleteTooltip;
  if (control == QStringView(entity_control::portfolio)) return QStringLiteral("Available in");
  for (const EntityRowAction& action : row->actions) {
    if (action.key == control) return action.text;
  }
  return {};
}

}  // namespace pv
