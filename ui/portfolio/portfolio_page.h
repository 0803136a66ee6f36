// The portfolio section's screen: a toolbar (the Holdings and Transactions
// tabs, export and print, "Update quotes", "Add investment") over the two
// tabs, with the outcome of the last quote update under it. The page owns
// what both tabs share: whether sold-out positions are hidden, the
// allocation breakdown and the investment the Transactions tab is narrowed
// to. It follows the investments, their trades, prices and cash amounts and
// draws again from the event loop. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/state_fwd.h"
#include "ui/foundation/lists/list_export.h"
#include "ui/investments/allocation.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace pv {

class AppDatabase;
class AppLocalizations;
class HoldingsTab;
class MarketDataClient;
class TransactionsTab;
struct ApiKeys;
struct HoldingRow;
struct Investment;
struct InvestmentTransaction;
struct QuoteUpdateResult;
struct ReportGrid;

// One quote run over the open document: a QuoteService with 300 ms between
// two requests to one service, timed on portfolioClockProvider's clock. The
// future finishes on the UI thread.
using PortfolioQuoteUpdater = std::function<QFuture<QuoteUpdateResult>(
    std::vector<Investment> investments, ApiKeys keys, std::shared_ptr<MarketDataClient> client)>;
extern const ComputedProvider<PortfolioQuoteUpdater> portfolioQuoteUpdaterProvider;
// The save panel of the portfolio's exports; the platform's unless replaced.
using PortfolioSavePanelMaker = std::function<SavePanel(QWidget* context)>;
extern const ComputedProvider<PortfolioSavePanelMaker> portfolioSavePanelProvider;

struct QuoteUpdateLines {
  QString status;
  std::optional<QString> missingSource;
  friend bool operator==(const QuoteUpdateLines&, const QuoteUpdateLines&) = default;
};
// The two lines under the toolbar after a run: "Updated {done} of {total}
// quote(s)." (or that nothing is set up) followed, when a service could not
// be reached, by " Could not reach {names}. Try again later."; and the
// missing-source line only when exactly one unknown provider id is carried
// by two or more.
[[nodiscard]] QuoteUpdateLines quoteUpdateLines(const AppLocalizations& catalogue, const QuoteUpdateResult& result);

// objectName "portfolio-page". States: "portfolio-loading",
// "portfolio-error", "portfolio-empty" (with "portfolio-add-first") or the
// body: the toolbar "portfolio-toolbar" (the tab bar "portfolio-tabs", the
// export and print controls, "portfolio-update-quotes" with
// "portfolio-quotes-spinner", "portfolio-add-investment"), the lines
// "portfolio-quote-status" and "portfolio-missing-source", and the tabs
// "holdings-tab" and "transactions-tab".
class PortfolioPage final : public QWidget {
 public:
  static constexpr int kOneRowFrom = 640;
  static constexpr int kHoldingsTab = 0;
  static constexpr int kTransactionsTab = 1;

  // `container` outlives the page.
  explicit PortfolioPage(StateContainer& container, QWidget* parent = nullptr);
  ~PortfolioPage() override;

  [[nodiscard]] int currentTab() const;
  [[nodiscard]] bool updatingQuotes() const noexcept { return updating_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Shown { loading, error, empty, body };

  void redrawSoon();
  void redraw();
  void showState(Shown state);
  void arrangeToolbar();
  void showTab(int index);
  void setSelected(std::optional<qint64> investmentId);
  void showInvestmentDialog(std::optional<qint64> investmentId);
  void showTransactionDialog(std::optional<qint64> investmentId);
  void updateQuotes();
  void setUpdating(bool updating);
  void showLines();
  void exportPortfolio(const QString& format);
  void printPortfolio();
  // The machine-readable grid and the readable one of the tab shown now.
  [[nodiscard]] std::pair<ReportGrid, ReportGrid> gridsOfTab() const;
  [[nodiscard]] std::vector<InvestmentTransaction> shownTrades() const;

  StateContainer& container_;
  const AppDatabase* database_ = nullptr;
  bool observing_ = false;
  bool redrawQueued_ = false;
  bool hideSoldOut_ = true;
  AllocationMode mode_ = AllocationMode::byType;
  bool updating_ = false;
  std::optional<QString> quoteStatus_;
  std::optional<QString> missingSource_;
  std::optional<qint64> selected_;
  std::function<void()> printAction_;
  // What the body shows now.
  std::vector<HoldingRow> rows_;
  std::vector<Investment> investments_;
  std::vector<InvestmentTransaction> trades_;

  QStackedWidget* states_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QBoxLayout* toolbarLayout_ = nullptr;
  QWidget* controls_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QPushButton* updateQuotes_ = nullptr;
  QProgressBar* quotesSpinner_ = nullptr;
  QPushButton* addInvestment_ = nullptr;
  QLabel* quoteStatusLine_ = nullptr;
  QLabel* missingSourceLine_ = nullptr;
  QStackedWidget* tabs_ = nullptr;
  HoldingsTab* holdings_ = nullptr;
  TransactionsTab* transactions_ = nullptr;
};

}  // namespace pv
