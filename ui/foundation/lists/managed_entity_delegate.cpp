#include "ui/foundation/lists/managed_entity_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/managed_entity_model.h"
#include "ui/foundation/lists/painted_buttons.h"

namespace pv {
namespace {

// A row's divider stands above it, as a three-pixel line widget stood
// between the rows.
constexpr int kEntityDivider = 3;

PaintedButton renameButton() { return {.kind = PaintedButton::Kind::flatPush, .text = QStringLiteral("Rename")}; }
}  // namespace

struct ManagedEntityDelegate::Metrics {
  QFont font;
  // As a horizontal box of the style's margins and spacing places them.
  int left = 0, top = 0, right = 0, bottom = 0, spacing = 0, lineGap = 0, line = 0;
  QIcon check, active, inactive, pin, globe, close;
  QSize toggle, portfolio, remove, rename;
  int plainHeight = 0, subtitledHeight = 0;  // of a row under its divider
  int ownWidth = 0;                          // of a row without the page's actions
};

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
  metrics_.reset();
}

const EntityRow* ManagedEntityDelegate::rowAt(const QModelIndex& index) const {
  const auto* model = dynamic_cast<const ManagedEntityModel*>(index.model());
  if (model == nullptr || !index.isValid() || index.row() >= model->rowCount()) return nullptr;
  return &model->at(index.row());
}

const ManagedEntityDelegate::Metrics& ManagedEntityDelegate::metrics() const {
  const QWidget& surface = *view().viewport();
  if (metrics_ && metrics_->font == surface.font()) return *metrics_;
  actionSizes_.clear();
  auto made = std::make_shared<Metrics>();
  Metrics& m = *made;
  QStyle* const style = surface.style();
  m.font = surface.font();
  m.left = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &surface);
  m.top = style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &surface);
  m.right = style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &surface);
  m.bottom = style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &surface);
  m.spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &surface);
  m.lineGap = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &surface);
  m.line = surface.fontMetrics().height();
  m.check = symbolIcon(Symbol::check, look_.checkInk);
  m.active = QIcon(look_.icon.pixmap(20, 20, QIcon::Normal));
  m.inactive = QIcon(look_.icon.pixmap(20, 20, QIcon::Disabled));
  m.pin = symbolIcon(Symbol::pin, look_.symbolInk);
  m.globe = symbolIcon(Symbol::globe, look_.symbolInk);
  m.close = appIcon(AppIcon::close, look_.symbolInk);
  // Icons of one size make buttons of one size.
  m.toggle = paintedButtonSize(surface, PaintedButton{.icon = m.check});
  m.portfolio = paintedButtonSize(surface, PaintedButton{.icon = m.pin, .hasMenu = true});
  m.remove = paintedButtonSize(surface, PaintedButton{.icon = m.close});
  m.rename = paintedButtonSize(surface, renameButton());
  const int texts = m.line;
  int buttons = std::max({m.toggle.height(), m.remove.height(), m.rename.height(),
                          actionSize(QStringLiteral("X")).height()});
  if (look_.showPortfolios) buttons = std::max(buttons, m.portfolio.height());
  m.plainHeight = std::max(buttons, texts) + m.top + m.bottom;
  m.subtitledHeight = std::max(buttons, 2 * texts + m.lineGap) + m.top + m.bottom;
  m.ownWidth = m.left + m.toggle.width() + m.spacing + m.spacing + m.remove.width() + m.spacing + m.rename.width() +
               m.right;
  if (look_.showPortfolios) m.ownWidth += m.portfolio.width() + m.spacing;
  metrics_ = std::move(made);
  return *metrics_;
}

QSize ManagedEntityDelegate::actionSize(const QString& text) const {
  const auto known = actionSizes_.constFind(text);
  if (known != actionSizes_.cend()) return *known;
  const QSize size = paintedButtonSize(*view().viewport(), PaintedButton{.text = text});
  actionSizes_.insert(text, size);
  return size;
}

ManagedEntityDelegate::Laid ManagedEntityDelegate::layOut(const QRect& itemRect, const EntityRow& row,
                                                          bool first) const {
  const Metrics& m = metrics();
  Laid laid;
  laid.body = itemRect;
  if (!first) laid.body.setTop(itemRect.top() + kEntityDivider);

  // Buttons at their own size, centred in the height, the texts taking
  // what is left.
  const QRect content = laid.body.adjusted(m.left, m.top, -m.right, -m.bottom);
  const auto centred = [&content](int x, const QSize& size) {
    return QRect(QPoint(x, content.top() + (content.height() - size.height()) / 2), size);
  };

  const QRect toggleAt = centred(content.left(), m.toggle);
  laid.controls.push_back({QString::fromUtf16(entity_control::select), toggleAt,
                           PaintedButton{.icon = row.selected ? m.check : row.entity.inactive ? m.inactive : m.active,
                                         .checked = row.selected}});

  // The trailing buttons, from the right edge inwards.
  std::vector<Laid::Control> trailing;
  int right = content.right() + 1;
  const auto place = [&](QString key, const QSize& size, PaintedButton button) {
    trailing.push_back({std::move(key), centred(right - size.width(), size), std::move(button)});
    right -= size.width();
  };
  place(QString::fromUtf16(entity_control::rename), m.rename, renameButton());
  right -= m.spacing;
  if (look_.showPortfolios) {
    place(QString::fromUtf16(entity_control::portfolio), m.portfolio,
          PaintedButton{.icon = row.entity.portfolioId ? m.pin : m.globe, .hasMenu = true});
    right -= m.spacing;
  }
  place(QString::fromUtf16(entity_control::remove), m.remove, PaintedButton{.icon = m.close});
  right -= m.spacing;
  // The page's actions stand together, with no gap between them.
  for (auto action = row.actions.rbegin(); action != row.actions.rend(); ++action) {
    place(action->key, actionSize(action->text), PaintedButton{.text = action->text});
  }
  if (!row.actions.empty()) right -= m.spacing;
  std::reverse(trailing.begin(), trailing.end());
  for (Laid::Control& control : trailing) laid.controls.push_back(std::move(control));

  const int textLeft = toggleAt.right() + 1 + m.spacing;
  const QRect texts(QPoint(textLeft, content.top()), QPoint(std::max(textLeft, right) - 1, content.bottom()));
  if (!row.subtitle) {
    laid.name = texts;
  } else {
    // Two lines of the font's height; what the row has beyond them is
    // shared between the two, as a column of two labels shares it.
    const int extra = std::max(0, texts.height() - 2 * m.line - m.lineGap);
    laid.name = QRect(texts.left(), texts.top(), texts.width(), m.line + extra / 2);
    laid.subtitle = QRect(texts.left(), laid.name.bottom() + 1 + m.lineGap, texts.width(),
                          texts.bottom() - laid.name.bottom() - m.lineGap);
  }
  return laid;
}

QSize ManagedEntityDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const EntityRow* row = rowAt(index);
  if (row == nullptr) return {};
  // Every row is one of two heights, which keeps laying out thousands of
  // rows cheap; its width is what its buttons need.
  const Metrics& m = metrics();
  int width = m.ownWidth;
  if (!row->actions.empty()) width += m.spacing;
  for (const EntityRowAction& action : row->actions) width += actionSize(action.text).width();
  const int height = row->subtitle ? m.subtitledHeight : m.plainHeight;
  return {width, height + (index.row() > 0 ? kEntityDivider : 0)};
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

  // Names and subtitles are the user's: drawn as plain text.
  painter->setFont(surface.font());
  const QFontMetrics& fontMetrics = option.fontMetrics;
  painter->setPen(palette.color(row->entity.inactive ? QPalette::PlaceholderText : QPalette::WindowText));
  painter->drawText(laid.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    fontMetrics.elidedText(row->entity.name, Qt::ElideRight, laid.name.width()));
  if (row->subtitle) {
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(laid.subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fontMetrics.elidedText(*row->subtitle, Qt::ElideRight, laid.subtitle.width()));
  }
  paintKeyboardFocus(*painter, option, laid.body, palette.color(row->selected ? QPalette::AlternateBase : QPalette::Window));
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
