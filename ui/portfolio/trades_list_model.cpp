#include "ui/portfolio/trades_list_model.h"

#include <QStringList>

namespace pv {

QVariant TradesListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const TradeLine& line = row(index.row());
  switch (role) {
    case Qt::DisplayRole: return line.title;
    case Qt::AccessibleTextRole: return QStringList{line.title, line.subtitle, line.date}.join(QStringLiteral(", "));
    case tradeIdRole: return line.tradeId;
    case subtitleRole: return line.subtitle;
    case dateRole: return line.date;
    default: return {};
  }
}

}  // namespace pv
