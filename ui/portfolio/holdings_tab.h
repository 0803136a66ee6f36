// The Holdings tab of the portfolio page: the summary in the base currency,
// the allocation chart with its breakdown choice, the "Holdings" row with
// the hide sold-out switch, one tile per held investment and the watchlist.
// The page hands it the rows and its two choices with their setters; the
// tab watches the rest (accounts, currencies, rates, money styles, date
// format, default site) and draws again on every change, from the event
// loop. A tile's delete asks nothing and offers an undo. UI thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <vector>

#include "investments/holdings_calc.h"
#include "ui/foundation/design/design_system.h"
#include "ui/investments/allocation.h"

class QLabel;

namespace pv {

class HoldingsListView;
class ScrollableReveal;
class StateContainer;
struct HoldingTile;

struct HoldingsTabParts {
  FinanceColors colours;
  std::function<void(bool hide)> setHideSoldOut;
  std::function<void(AllocationMode mode)> setAllocationMode;
  std::function<void(qint64 investmentId)> addTransaction;
  std::function<void(qint64 investmentId)> edit;
  std::function<void(qint64 investmentId)> viewTransactions;
};

// objectName "holdings-tab", scrolling in "holdings-scroll". Its parts: the
// summary ("holdings-summary"), the allocation card ("holdings-allocation":
// "allocation-title", the modes "allocation-by-investment",
// "allocation-by-account" and "allocation-by-type" in "allocation-modes",
// then "allocation-too-few" or the chart "moneyPieChart"),
// "holdings-heading", "hide-sold-out-label", the switch "hide-sold-out",
// the held tiles in the view "holdings-list", "watchlist-heading" and the
// watchlist's tiles in "watchlist-list". The views stay while the tab
// lives; new rows change their tiles.
class HoldingsTab final : public QWidget {
 public:
  static constexpr int kAllocationWideFrom = 520;

  // `container` outlives the tab.
  HoldingsTab(StateContainer& container, HoldingsTabParts parts, QWidget* parent = nullptr);
  ~HoldingsTab() override;

  // The rows as the page shows them (sold-out ones already left out when
  // hidden) and the page's two choices.
  void setRows(std::vector<HoldingRow> rows, bool hideSoldOut, AllocationMode mode);
  [[nodiscard]] HoldingsListView* held() const noexcept { return held_; }
  [[nodiscard]] HoldingsListView* watchlist() const noexcept { return watchlist_; }

 private:
  void redrawSoon();
  void redraw();
  QWidget* allocationCard(const std::vector<AllocationSlice>& slices);
  QWidget* holdingsRow();
  void deleteInvestment(const HoldingRow& row);
  void openQuotePage(const QUrl& address);
  HoldingsListView* tilesView(const char* name);

  StateContainer& container_;
  HoldingsTabParts parts_;
  std::vector<HoldingRow> rows_;
  bool hideSoldOut_ = true;
  AllocationMode mode_ = AllocationMode::byType;
  bool observing_ = false;
  bool redrawQueued_ = false;
  ScrollableReveal* scroll_;
  QWidget* body_ = nullptr;
  QWidget* header_ = nullptr;  // the summary, the allocation card and the "Holdings" row
  HoldingsListView* held_ = nullptr;
  QLabel* watchlistHeading_ = nullptr;
  HoldingsListView* watchlist_ = nullptr;
};

}  // namespace pv
