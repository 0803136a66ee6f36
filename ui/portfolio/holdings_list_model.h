// The tiles of the Holdings tab: each holding row with the texts its tile
// shows. UI thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

#include "investments/holdings_calc.h"
#include "ui/portfolio/keyed_rows_model.h"

namespace pv {

struct HoldingTile {
  HoldingRow row;
  QString title;     // the symbol, two blanks and the name
  QString subtitle;  // the parts joined by "  ·  "
  QString price;     // "—" without a price
  QString detail;    // "no price", the change today or the gain
  bool positive = true;  // the detail in the positive colour, else the negative
  QString staleToolTip;  // "Price as of {date}, not today" when the price is old, else empty
  bool converted = false;  // shown in another currency than the base
  QString openToolTip;     // "Open on {site}" or "Open on the web"
  std::optional<QUrl> quotePage;  // what the open button opens; none disables it
  [[nodiscard]] qint64 key() const noexcept { return row.investmentId; }
  friend bool operator==(const HoldingTile&, const HoldingTile&) = default;
};

class HoldingsListModel final : public KeyedRowsModel<HoldingTile> {
 public:
  enum Role {
    investmentIdRole = Qt::UserRole + 1,
    subtitleRole,
    priceRole,
    detailRole,
    positiveRole,
    staleToolTipRole,
    convertedRole,
    openToolTipRole,
  };

  using KeyedRowsModel::KeyedRowsModel;

  // Qt::DisplayRole is the title; Qt::AccessibleTextRole the tile read out.
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace pv
