#include "ui/foundation/design/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace pv {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {}

FlowLayout::~FlowLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  // The current line's items, placed once the line is full (centred lines
  // need its width first).
  std::vector<std::pair<QLayoutItem*, QRect>> line;
  const auto place = [&] {
    const int used = line.empty() ? 0 : line.back().second.right() + 1 - area.x();
    const int shift = centred_ ? std::max(0, (area.width() - used) / 2) : 0;
    if (apply) {
      for (const auto& [item, at] : line) item->setGeometry(at.translated(shift, 0));
    }
    line.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize hint = item->sizeHint();
    // An item wider than the line shrinks to it (the chips elide).
    hint.setWidth(std::min(hint.width(), std::max(area.width(), item->minimumSize().width())));
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      place();
      x = area.x();
      y += lineHeight + vertical_;
      lineHeight = 0;
    }
    line.emplace_back(item, QRect(QPoint(x, y), hint));
    x += hint.width() + horizontal_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  place();
  const QMargins margins = contentsMargins();
  return y + lineHeight - rect.y() + margins.bottom();
}

}  // namespace pv
