#include "ui/register/grid/register_cell_delegate.h"

#include <QPainter>
#include <QTableView>

#include "core/decimal.h"
#include "database/values/register/register_rows.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/register/grid/register_cells.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid_model.h"

namespace pv {

namespace {

constexpr int kPadding = 8;
constexpr int kSplitIcon = 14;
constexpr int kClipIcon = 16;
constexpr int kDot = 8;
constexpr int kDotGap = 4;
constexpr int kBalanceWeight = 500;

QFont cellFont(const QFont& base, bool italic, int weight) {
  QFont font(base);
  font.setPixelSize(RegisterGridStyle::kTextPixelSize);
  font.setItalic(italic);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

}  // namespace

RegisterCellDelegate::RegisterCellDelegate(const RegisterGridModel& model, const QTableView& view, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), view_(view) {}

void RegisterCellDelegate::setGridStyle(const RegisterGridStyle& style) {
  style_ = style;
  billBackgrounds_ = {style.rowColour, style.activatedColour, composited(style.checkedColour, style.rowColour)};
  mutedCache_.clear();
}

QColor RegisterCellDelegate::muted(const QColor& colour) const {
  const std::array<QRgb, 4> key{colour.rgba(), billBackgrounds_[0].rgba(), billBackgrounds_[1].rgba(),
                                billBackgrounds_[2].rgba()};
  const auto found = mutedCache_.find(key);
  if (found != mutedCache_.end()) return found->second;
  const QColor result = mutedKeepingContrast(colour, billBackgrounds_);
  mutedCache_.emplace(key, result);
  return result;
}

QColor RegisterCellDelegate::baseTextColour(int row) const {
  const std::optional<qint64> tag = gridRowId(model_.cellText(row, RegisterField::tagColor));
  std::optional<quint32> argb;
  if (tag && *tag >= 0 && *tag <= 0xFFFFFFFFLL) argb = static_cast<quint32>(*tag);
  return readableTagTextColor(argb, style_.activatedColour, style_.rowColour).value_or(style_.cellTextColour);
}

RegisterTextLook RegisterCellDelegate::textLook(int row) const {
  const QColor colour = baseTextColour(row);
  if (!isBillRowId(model_.rowAt(row).id)) return {colour, false};
  return {muted(colour), true};
}

QColor RegisterCellDelegate::balanceColour(int row) const {
  const std::optional<Decimal> balance = Decimal::parse(model_.cellText(row, RegisterField::balance));
  const QColor colour = balance && balance->isNegative() ? style_.finance.negative : baseTextColour(row);
  return isBillRowId(model_.rowAt(row).id) ? muted(colour) : colour;
}

QColor RegisterCellDelegate::rowBackground(int row) const {
  return view_.currentIndex().isValid() && view_.currentIndex().row() == row ? style_.activatedColour
                                                                             : style_.rowColour;
}

QSize RegisterCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const std::optional<RegisterField> field = fieldAt(index.column());
  const int width = field && registerColumn(*field).width > 0 ? registerColumn(*field).width
                                                              : QStyledItemDelegate::sizeHint(option, index).width();
  return {width, RegisterGridStyle::kRowHeight};
}

void RegisterCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const std::optional<RegisterField> field = fieldAt(index.column());
  if (!field || index.row() >= model_.rowCount()) return;
  const int row = index.row();
  painter->save();
  painter->fillRect(option.rect, rowBackground(row));
  if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, style_.checkedColour);
  if (view_.currentIndex() == index) {
    painter->setPen(view_.hasFocus() ? style_.currentCellBorderFocused : style_.currentCellBorderUnfocused);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }

  const RegisterTextLook look = textLook(row);
  const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
  const RegisterColumn& column = registerColumn(*field);
  QFont font = cellFont(option.font, look.italic, QFont::Normal);
  painter->setFont(font);
  painter->setPen(look.colour);

  switch (column.drawing) {
    case RegisterCellDrawing::plain: {
      const QString text = painter->fontMetrics().elidedText(model_.cellText(row, *field), Qt::ElideRight,
                                                             area.width());
      painter->drawText(area, static_cast<int>(column.alignment), text);
      break;
    }
    case RegisterCellDrawing::balance: {
      const std::optional<Decimal> balance = Decimal::parse(model_.cellText(row, RegisterField::balance));
      const std::optional<MoneyStyle>& money = model_.moneyStyle();
      if (!balance || !money) break;
      painter->setFont(cellFont(option.font, look.italic, kBalanceWeight));
      painter->setPen(balanceColour(row));
      const QString text = painter->fontMetrics().elidedText(money->format(*balance), Qt::ElideLeft, area.width());
      painter->drawText(area, static_cast<int>(column.alignment), text);
      break;
    }
    case RegisterCellDrawing::category: {
      if (model_.cellText(row, RegisterField::splitInfo).isEmpty()) {
        const QString text = painter->fontMetrics().elidedText(model_.cellText(row, *field), Qt::ElideRight,
                                                               area.width());
        painter->drawText(area, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), text);
        break;
      }
      const QRect icon(area.left(), area.center().y() - kSplitIcon / 2, kSplitIcon, kSplitIcon);
      symbolIcon(Symbol::split, look.colour, kSplitIcon).paint(painter, icon);
      painter->drawText(area.adjusted(kSplitIcon + kDotGap, 0, 0, 0),
                        static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("Split"));
      break;
    }
    case RegisterCellDrawing::attachment: {
      if (model_.cellText(row, RegisterField::clip) != QLatin1String("1")) break;
      const QRect icon(option.rect.center().x() - kClipIcon / 2 + 1, option.rect.center().y() - kClipIcon / 2 + 1,
                       kClipIcon, kClipIcon);
      symbolIcon(Symbol::paperclip, look.colour, kClipIcon).paint(painter, icon);
      break;
    }
    case RegisterCellDrawing::tags:
      paintTags(*painter, area, model_.cellText(row, RegisterField::tagInfo), font);
      break;
  }
  painter->restore();
}

void RegisterCellDelegate::paintTags(QPainter& painter, const QRect& area, const QString& tagInfo,
                                     const QFont& font) const {
  const QFontMetrics metrics(font);
  const QString ellipsis = QStringLiteral("\u2026");
  int x = area.left();
  const std::vector<RegisterTag> tags = decodeTagInfo(tagInfo);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const RegisterTag& tag = tags[i];
    if (tag.color != kNoTagColour) {
      if (x + kDot > area.right()) {
        painter.drawText(QRect(x, area.top(), area.right() - x, area.height()),
                         static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), ellipsis);
        return;
      }
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(tag.color));
      painter.drawEllipse(QRect(x, area.center().y() - kDot / 2, kDot, kDot));
      painter.restore();
      x += kDot + kDotGap;
    }
    const QString text = i + 1 < tags.size() ? tag.name + QStringLiteral(", ") : tag.name;
    const int room = area.right() - x;
    if (room <= 0) return;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    painter.drawText(QRect(x, area.top(), room, area.height()), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter),
                     shown);
    if (shown != text) return;
    x += metrics.horizontalAdvance(text);
  }
}

}  // namespace pv
