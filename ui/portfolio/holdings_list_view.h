// A list of holding tiles on the Holdings tab, each painted as the tiles
// always looked: the title and subtitle, the price column (the clock of an
// old price, the mark of a converted currency, the price and the day's
// change or the gain) and four buttons: open the quote page, view the
// trades, add a trade, delete. At least 560 pixels wide the price and the
// buttons share the title's row in a 336-pixel block; narrower, the title
// and subtitle take up to two lines each and the buttons wrap underneath. A
// click elsewhere on a tile edits the investment. The view is as tall as
// its tiles: it stands in the tab's scrolling column. UI thread only.
#pragma once

#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <vector>

#include "ui/foundation/design/design_system.h"
#include "ui/portfolio/holdings_list_model.h"
#include "ui/portfolio/painted_rows_view.h"

namespace pv {

// In the order Tab visits them.
enum class HoldingTileControl { openQuote, viewTransactions, addTransaction, remove };
enum class HoldingTilePart { title, subtitle, price, detail, stale, converted };

class HoldingsListView final : public PaintedRowsView {
 public:
  static constexpr int kWideFrom = 560;
  static constexpr int kTrailingWidth = 336;

  explicit HoldingsListView(FinanceColors colours, QWidget* parent = nullptr);
  ~HoldingsListView() override;

  void setTiles(std::vector<HoldingTile> tiles);
  [[nodiscard]] const HoldingsListModel& tiles() const noexcept { return *model_; }
  [[nodiscard]] bool wide() const { return viewport()->width() >= kWideFrom; }
  // Where the tile draws the button or the part, in the viewport's
  // coordinates; empty when it draws none (no clock for today's price).
  [[nodiscard]] QRect controlRect(const QModelIndex& index, HoldingTileControl control) const;
  [[nodiscard]] QRect partRect(const QModelIndex& index, HoldingTilePart part) const;

  std::function<void(const HoldingTile& tile, HoldingTileControl control)> onControl;
  std::function<void(const HoldingTile& tile)> onEdit;

  [[nodiscard]] std::vector<std::pair<int, QRect>> controlsOf(const QModelIndex& index) const override;
  [[nodiscard]] bool controlEnabled(const QModelIndex& index, int control) const override;

 protected:
  void activate(const QModelIndex& index, int control) override;
  void rowClicked(const QModelIndex& index) override;
  [[nodiscard]] qint64 keyOf(const QModelIndex& index) const override;
  [[nodiscard]] QModelIndex indexOfKey(qint64 key) const override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;

 private:
  class Delegate;
  HoldingsListModel* model_;
  Delegate* delegate_;
};

}  // namespace pv
