#include "ui/portfolio/holdings_list_model.h"

#include <QStringList>

namespace pv {

QVariant HoldingsListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const HoldingTile& tile = row(index.row());
  switch (role) {
    case Qt::DisplayRole: return tile.title;
    case Qt::AccessibleTextRole:
      return QStringList{tile.title, tile.subtitle, tile.price, tile.detail}.join(QStringLiteral(", "));
    case investmentIdRole: return tile.row.investmentId;
    case subtitleRole: return tile.subtitle;
    case priceRole: return tile.price;
    case detailRole: return tile.detail;
    case positiveRole: return tile.positive;
    case staleToolTipRole: return tile.staleToolTip;
    case convertedRole: return tile.converted;
    case openToolTipRole: return tile.openToolTip;
    default: return {};
  }
}

}  // namespace pv
