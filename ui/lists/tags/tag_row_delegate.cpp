#include "ui/lists/tags/tag_row_delegate.h"

#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

#include "ui/lists/paint_prototype.h"
#include "ui/lists/painted_rows.h"
#include "ui/lists/tags/tag_list_model.h"

namespace pv {
namespace {

constexpr int kTagDot = 24;
constexpr int kTagListMargin = 8;  // above the first row and below the last
constexpr int kTagDividerHeight = 3;

}  // namespace

struct TagRowDelegate::Geometry {
  QRect content;
  QRect dot;
  QRect name;
  QRect divider;  // empty under the last row
  std::vector<Control> controls;
};

TagRowDelegate::TagRowDelegate(QListView& view, const TagListModel& model)
    : RowControlsDelegate(view), list_(view), model_(model) {
  edit_ = buttonPrototype(view, QStringLiteral("Edit tag"));
  remove_ = buttonPrototype(view, QStringLiteral("Delete tag"));
  divider_ = dividerPrototype(view, false, QPalette::Midlight);
}

TagRowDelegate::~TagRowDelegate() = default;

int TagRowDelegate::contentHeight(const QFont& font) const {
  const BoxMetrics box = boxMetrics(list_);
  return box.top + box.bottom +
         std::max({kTagDot, QFontMetrics(font).height(), edit_->sizeHint().height(), remove_->sizeHint().height()});
}

TagRowDelegate::Geometry TagRowDelegate::geometryOf(const QModelIndex& index, const QRect& rect) const {
  Geometry out;
  const bool first = index.row() == 0;
  const bool last = index.row() == model_.rowCount() - 1;
  out.content =
      QRect(rect.left(), rect.top() + (first ? kTagListMargin : 0), rect.width(), contentHeight(list_.font()));
  if (!last) out.divider = QRect(rect.left(), out.content.bottom() + 1, rect.width(), kTagDividerHeight);
  const BoxMetrics box = boxMetrics(list_);
  const QRect inner = out.content.adjusted(box.left, box.top, -box.right, -box.bottom);
  out.dot = centredIn(inner, inner.left(), QSize(kTagDot, kTagDot));
  const std::vector<QRect> buttons = placedAtEnd(inner, {edit_->sizeHint(), remove_->sizeHint()}, box.spacing);
  out.controls = {{static_cast<int>(TagControl::edit), buttons[0], QStringLiteral("Edit tag")},
                  {static_cast<int>(TagControl::remove), buttons[1], QStringLiteral("Delete tag")}};
  const int nameLeft = out.dot.right() + 1 + box.spacing;
  out.name = QRect(nameLeft, inner.top(), std::max(0, buttons[0].left() - box.spacing - nameLeft), inner.height());
  if (list_.layoutDirection() == Qt::RightToLeft) {
    out.dot = QStyle::visualRect(Qt::RightToLeft, rect, out.dot);
    out.name = QStyle::visualRect(Qt::RightToLeft, rect, out.name);
    for (Control& control : out.controls) control.rect = QStyle::visualRect(Qt::RightToLeft, rect, control.rect);
  }
  return out;
}

std::vector<RowControlsDelegate::Control> TagRowDelegate::controls(const QModelIndex& index, const QRect& rect) const {
  return geometryOf(index, rect).controls;
}

QRect TagRowDelegate::rowArea(const QModelIndex& index, const QRect& rect) const {
  return geometryOf(index, rect).content;
}

bool TagRowDelegate::handOver(const QModelIndex&) const { return false; }

QSize TagRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool first = index.row() == 0;
  const bool last = index.row() == model_.rowCount() - 1;
  return {0, contentHeight(option.font) + (first ? kTagListMargin : 0) + (last ? kTagListMargin : kTagDividerHeight)};
}

void TagRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Geometry geometry = geometryOf(index, option.rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor::fromRgba(index.data(TagListModel::kColourRole).value<quint32>()));
  painter->drawEllipse(QRectF(geometry.dot));
  painter->restore();
  paintText(*painter, list_, geometry.name, Qt::AlignLeft | Qt::AlignVCenter, option.font, QPalette::WindowText,
            index.data().toString());
  for (const Control& control : geometry.controls) {
    paintButton(*painter, control.id == static_cast<int>(TagControl::edit) ? *edit_ : *remove_, control.rect,
                controlState(index, control.id));
  }
  if (!geometry.divider.isEmpty()) paintDivider(*painter, *divider_, geometry.divider);
}

}  // namespace pv
