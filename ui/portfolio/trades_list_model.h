// The lines of the Transactions tab: each trade with the texts its line
// shows, newest first. UI thread only.
#pragma once

#include <QString>
#include <QtGlobal>

#include "ui/portfolio/keyed_rows_model.h"

namespace pv {

struct TradeLine {
  qint64 tradeId = 0;
  QString title;     // "{symbol} — {type}"
  QString subtitle;  // the comment, else shares at price
  QString date;      // in the short form
  [[nodiscard]] qint64 key() const noexcept { return tradeId; }
  friend bool operator==(const TradeLine&, const TradeLine&) = default;
};

class TradesListModel final : public KeyedRowsModel<TradeLine> {
 public:
  enum Role { tradeIdRole = Qt::UserRole + 1, subtitleRole, dateRole };

  using KeyedRowsModel::KeyedRowsModel;

  // Qt::DisplayRole is the title; Qt::AccessibleTextRole the line read out.
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace pv
