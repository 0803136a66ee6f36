// The trades of the Transactions tab, one painted line each: the title,
// the comment or the shares at their price under it, the date and a delete
// button; the lines 1-pixel rules apart. A line does nothing when clicked.
// UI thread only.
#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

#include "ui/portfolio/painted_rows_view.h"
#include "ui/portfolio/trades_list_model.h"

namespace pv {

enum class TradeLineControl { remove };

// objectName "trades-list".
class TradesListView final : public PaintedRowsView {
 public:
  explicit TradesListView(QWidget* parent = nullptr);
  ~TradesListView() override;

  void setLines(std::vector<TradeLine> lines);
  [[nodiscard]] const TradesListModel& lines() const noexcept { return *model_; }
  // Where the line draws the button, in the viewport's coordinates.
  [[nodiscard]] QRect controlRect(const QModelIndex& index, TradeLineControl control) const;

  // The delete button of a trade's line was pressed.
  std::function<void(qint64 tradeId)> onDelete;

  [[nodiscard]] std::vector<std::pair<int, QRect>> controlsOf(const QModelIndex& index) const override;

 protected:
  void activate(const QModelIndex& index, int control) override;
  [[nodiscard]] qint64 keyOf(const QModelIndex& index) const override;
  [[nodiscard]] QModelIndex indexOfKey(qint64 key) const override;

 private:
  class Delegate;
  TradesListModel* model_;
  Delegate* delegate_;
};

}  // namespace pv
