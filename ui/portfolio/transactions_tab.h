// The Transactions tab of the portfolio page: the trades newest first,
// narrowed to one investment or showing all, an "Add transaction" button and
// a delete on each trade (asked first; the trade's cash entry goes with it).
// The page hands it the trades, the symbols and the chosen investment; the
// tab watches the money styles, the date format and the investments, and
// draws again from the event loop. UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QBoxLayout;
class QPushButton;
class QStackedWidget;

namespace pv {

class StateContainer;
class TradesListView;
struct InvestmentTransaction;

// By date from newest to oldest, and among one day's trades by id from
// highest to lowest. Shared with the tab's export.
[[nodiscard]] std::vector<InvestmentTransaction> tradesNewestFirst(std::span<const InvestmentTransaction> trades);

struct TransactionsTabParts {
  std::function<void()> addTransaction;
  std::function<void(std::optional<qint64> investmentId)> selectInvestment;
};

// objectName "transactions-tab": the filter row ("investment-filter-label",
// the drop-down "investment-filter"), the trades in the view "trades-list"
// (TradesListView: a line per trade with its delete button), or
// "trades-empty"; the button "add-transaction". The question is
// "delete-trade-dialog" with "delete-trade-cancel" and
// "delete-trade-confirm".
class TransactionsTab final : public QWidget {
 public:
  static constexpr int kStackedBelow = 480;

  // `container` outlives the tab.
  TransactionsTab(StateContainer& container, TransactionsTabParts parts, QWidget* parent = nullptr);
  ~TransactionsTab() override;

  // The trades to show (already narrowed), every investment's symbol by id
  // and the chosen investment (none: all).
  void setTrades(std::vector<InvestmentTransaction> trades, std::map<qint64, QString> symbols,
                 std::optional<qint64> selected);
  [[nodiscard]] TradesListView* list() const noexcept { return list_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void redrawSoon();
  void redraw();
  void arrange();
  void confirmDelete(qint64 tradeId);
  void deleteTrade(qint64 tradeId);

  StateContainer& container_;
  TransactionsTabParts parts_;
  std::vector<InvestmentTransaction> trades_;
  std::map<qint64, QString> symbols_;
  std::optional<qint64> selected_;
  bool observing_ = false;
  bool redrawQueued_ = false;

  QBoxLayout* filterRow_ = nullptr;
  QLabel* filterLabel_ = nullptr;
  QComboBox* filter_ = nullptr;
  QStackedWidget* body_ = nullptr;
  TradesListView* list_ = nullptr;
  QWidget* emptyBox_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* add_ = nullptr;
};

}  // namespace pv
