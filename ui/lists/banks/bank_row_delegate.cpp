#include "ui/lists/banks/bank_row_delegate.h"

#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

#include "ui/foundation/design/symbol_icons.h"
#include "ui/lists/banks/bank_list_model.h"
#include "ui/lists/paint_prototype.h"
#include "ui/lists/painted_rows.h"

namespace pv {
namespace {

constexpr int kBankAvatar = 24;
constexpr int kBankDividerHeight = 3;

QSize bankSubtitleSize(const QFont& font, const QString& subtitle) {
  if (subtitle.isEmpty()) return {};
  return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, subtitle).size();
}

}  // namespace

struct BankRowDelegate::Geometry {
  QRect content;
  QRect avatar;
  QRect title;
  QRect subtitle;  // empty without
  QRect divider;  // empty under the last row
  std::vector<Control> controls;
};

BankRowDelegate::BankRowDelegate(QListView& view, const BankListModel& model)
    : RowControlsDelegate(view), list_(view), model_(model) {
  edit_ = buttonPrototype(view, QStringLiteral("Edit bank"));
  remove_ = buttonPrototype(view, QStringLiteral("Delete bank"));
  divider_ = dividerPrototype(view, true);
  repaintSymbols();
}

BankRowDelegate::~BankRowDelegate() = default;

void BankRowDelegate::repaintSymbols() {
  const QIcon bank = symbolIcon(Symbol::bank, list_.palette().color(QPalette::Text), kBankAvatar);
  avatar_ = bank.pixmap(kBankAvatar, kBankAvatar);
}

// The name alone, or the name, the spacing and the subtitle lines.
int BankRowDelegate::contentHeight(const QFont& font, const QString& subtitle) const {
  const BoxMetrics box = boxMetrics(list_);
  int texts = QFontMetrics(font).height();
  if (!subtitle.isEmpty()) texts += box.spacing + bankSubtitleSize(font, subtitle).height();
  return box.top + box.bottom +
         std::max({kBankAvatar, texts, edit_->sizeHint().height(), remove_->sizeHint().height()});
}

BankRowDelegate::Geometry BankRowDelegate::geometryOf(const QModelIndex& index, const QRect& rect) const {
  Geometry out;
  const bool last = index.row() == model_.rowCount() - 1;
  const QString subtitle = index.data(BankListModel::kSubtitleRole).toString();
  out.content = QRect(rect.left(), rect.top(), rect.width(), contentHeight(list_.font(), subtitle));
  if (!last) out.divider = QRect(rect.left(), out.content.bottom() + 1, rect.width(), kBankDividerHeight);
  const BoxMetrics box = boxMetrics(list_);
  const QRect inner = out.content.adjusted(box.left, box.top, -box.right, -box.bottom);
  out.avatar = centredIn(inner, inner.left(), QSize(kBankAvatar, kBankAvatar));
  const std::vector<QRect> buttons = placedAtEnd(inner, {edit_->sizeHint(), remove_->sizeHint()}, box.spacing);
  out.controls = {{static_cast<int>(BankControl::edit), buttons[0], QStringLiteral("Edit bank")},
                  {static_cast<int>(BankControl::remove), buttons[1], QStringLiteral("Delete bank")}};
  const int left = out.avatar.right() + 1 + box.spacing;
  const int width = std::max(0, buttons[0].left() - box.spacing - left);
  if (subtitle.isEmpty()) {
    out.title = QRect(left, inner.top(), width, inner.height());
  } else {
    const int titleHeight = QFontMetrics(list_.font()).height();
    out.title = QRect(left, inner.top(), width, titleHeight);
    out.subtitle = QRect(left, out.title.bottom() + 1 + box.spacing, width,
                         bankSubtitleSize(list_.font(), subtitle).height());
  }
  if (list_.layoutDirection() == Qt::RightToLeft) {
    for (QRect* part : {&out.avatar, &out.title, &out.subtitle}) {
      if (!part->isEmpty()) *part = QStyle::visualRect(Qt::RightToLeft, rect, *part);
    }
    for (Control& control : out.controls) control.rect = QStyle::visualRect(Qt::RightToLeft, rect, control.rect);
  }
  return out;
}

std::vector<RowControlsDelegate::Control> BankRowDelegate::controls(const QModelIndex& index, const QRect& rect) const {
  return geometryOf(index, rect).controls;
}

QRect BankRowDelegate::rowArea(const QModelIndex& index, const QRect& rect) const {
  return geometryOf(index, rect).content;
}

QSize BankRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool last = index.row() == model_.rowCount() - 1;
  return {0, contentHeight(option.font, index.data(BankListModel::kSubtitleRole).toString()) +
                 (last ? 0 : kBankDividerHeight)};
}

void BankRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Geometry geometry = geometryOf(index, option.rect);
  painter->drawPixmap(geometry.avatar.topLeft(), avatar_);
  paintText(*painter, list_, geometry.title, Qt::AlignLeft | Qt::AlignVCenter, option.font, QPalette::WindowText,
            index.data().toString());
  paintText(*painter, list_, geometry.subtitle, Qt::AlignLeft | Qt::AlignVCenter, option.font,
            QPalette::PlaceholderText, index.data(BankListModel::kSubtitleRole).toString(), false);
  for (const Control& control : geometry.controls) {
    paintButton(*painter, control.id == static_cast<int>(BankControl::edit) ? *edit_ : *remove_, control.rect,
                controlState(index, control.id));
  }
  if (!geometry.divider.isEmpty()) paintDivider(*painter, *divider_, geometry.divider);
}

}  // namespace pv
