#include "ui/foundation/lists/trash_rows.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>

#include <utility>

#include "ui/foundation/lists/changed_stretch.h"
#include "ui/foundation/lists/painted_buttons.h"

namespace pv {

void TrashItemModel::setItems(const std::vector<TrashItem>& items) {
  const ChangedStretch stretch =
      changedStretch(items_, items, [](const TrashItem& a, const TrashItem& b) { return a.id == b.id; });
  if (stretch.oldEnd > stretch.first) {
    beginRemoveRows(QModelIndex(), stretch.first, stretch.oldEnd - 1);
    items_.erase(items_.begin() + stretch.first, items_.begin() + stretch.oldEnd);
    endRemoveRows();
  }
  if (stretch.newEnd > stretch.first) {
    beginInsertRows(QModelIndex(), stretch.first, stretch.newEnd - 1);
    items_.insert(items_.begin() + stretch.first, items.begin() + stretch.first, items.begin() + stretch.newEnd);
    endInsertRows();
  }
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row] == items[row]) continue;
    items_[row] = items[row];
    const QModelIndex changed = index(static_cast<int>(row));
    dataChanged(changed, changed);
  }
}

std::optional<int> TrashItemModel::rowOf(qint64 id) const {
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row].id == id) return static_cast<int>(row);
  }
  return std::nullopt;
}

int TrashItemModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant TrashItemModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const TrashItem& item = at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return item.label;
    case idRole:
      return item.id;
    default:
      return {};
  }
}

Qt::ItemFlags TrashItemModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

struct TrashRowDelegate::Laid {
  QRect body;  // the row under the gap and divider above it
  QRect label;
  QRect restore;
  QRect purge;
  PaintedButton restoreButton;
  PaintedButton purgeButton;
};

TrashRowDelegate::TrashRowDelegate(QAbstractItemView& view, Pressed pressed)
    : PressableRowDelegate(view, QString(), std::move(pressed)) {}

TrashRowDelegate::Laid TrashRowDelegate::layOut(const QRect& itemRect, bool first) const {
  const QWidget& surface = *view().viewport();
  QStyle* const style = surface.style();
  Laid laid;
  laid.restoreButton = {.kind = PaintedButton::Kind::push, .text = QStringLiteral("Restore"), .autoDefault = true};
  // The theme's error colour (its BrightText role) on the button's text.
  laid.purgeButton = {.kind = PaintedButton::Kind::push,
                      .text = QStringLiteral("Delete permanently"),
                      .autoDefault = true,
                      .textColour = surface.palette().color(QPalette::BrightText)};
  laid.body = itemRect;
  if (!first) {
    // A column of rows and dividers spaces each from the next.
    const int gap = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &surface);
    laid.body.setTop(itemRect.top() + 2 * gap + 3);
  }
  const int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &surface);
  const QRect content = laid.body.adjusted(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &surface),
                                           style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &surface),
                                           -style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &surface),
                                           -style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &surface));
  const QSize purgeSize = paintedButtonSize(surface, laid.purgeButton);
  const QSize restoreSize = paintedButtonSize(surface, laid.restoreButton);
  const auto centred = [&content](int x, const QSize& size) {
    return QRect(QPoint(x, content.top() + (content.height() - size.height()) / 2), size);
  };
  laid.purge = centred(content.right() + 1 - purgeSize.width(), purgeSize);
  laid.restore = centred(laid.purge.left() - spacing - restoreSize.width(), restoreSize);
  laid.label = QRect(QPoint(content.left(), content.top()), QPoint(laid.restore.left() - spacing - 1, content.bottom()));
  return laid;
}

QSize TrashRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const QWidget& surface = *view().viewport();
  QStyle* const style = surface.style();
  const Laid laid = layOut(QRect(), true);
  const QSize restore = paintedButtonSize(surface, laid.restoreButton);
  const QSize purge = paintedButtonSize(surface, laid.purgeButton);
  const int buttons = std::max(restore.height(), purge.height());
  const int height = std::max(buttons, surface.fontMetrics().height()) +
                     style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &surface) +
                     style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &surface);
  const int gap = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &surface);
  const int width = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &surface) +
                    style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &surface) + restore.width() +
                    purge.width() + 2 * style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &surface);
  return {width, height + (index.row() > 0 ? 2 * gap + 3 : 0)};
}

void TrashRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = dynamic_cast<const TrashItemModel*>(index.model());
  if (model == nullptr) return;
  const Laid laid = layOut(option.rect, index.row() == 0);
  const QWidget& surface = *view().viewport();
  const QPalette& palette = option.palette;
  painter->save();
  if (index.row() > 0) {
    // A three-pixel divider with its line in the middle, between the gaps.
    painter->setPen(palette.color(QPalette::Midlight));
    const int y = laid.body.top() - surface.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &surface) - 2;
    painter->drawLine(option.rect.left(), y, option.rect.right(), y);
  }
  painter->setFont(surface.font());
  painter->setPen(palette.color(QPalette::WindowText));
  const QString label = model->at(index.row()).label;
  painter->drawText(laid.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(label, Qt::ElideRight, laid.label.width()));
  const QString restore = QString::fromUtf16(trash_control::restore);
  const QString purge = QString::fromUtf16(trash_control::purge);
  paintButton(*painter, surface, laid.restore, laid.restoreButton, hovered(index, restore), pressedDown(index, restore));
  paintButton(*painter, surface, laid.purge, laid.purgeButton, hovered(index, purge), pressedDown(index, purge));
  paintKeyboardFocus(*painter, option, laid.body, palette.color(QPalette::Window));
  painter->restore();
}

QRect TrashRowDelegate::controlRect(const QModelIndex& index, const QString& control) const {
  if (!index.isValid()) return {};
  const QRect item = view().visualRect(index);
  if (item.isEmpty()) return {};
  const Laid laid = layOut(item, index.row() == 0);
  if (control == QStringView(trash_control::restore)) return laid.restore;
  if (control == QStringView(trash_control::purge)) return laid.purge;
  return {};
}

QString TrashRowDelegate::controlAt(const QModelIndex& index, const QPoint& point) const {
  if (!index.isValid()) return {};
  const Laid laid = layOut(view().visualRect(index), index.row() == 0);
  if (laid.restore.contains(point)) return QString::fromUtf16(trash_control::restore);
  if (laid.purge.contains(point)) return QString::fromUtf16(trash_control::purge);
  return {};
}

}  // namespace pv
