#include "ui/portfolio/portfolio_page.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "investments/holdings_calc.h"
#include "investments/state/investment_state.h"
#include "market/api_keys_controller.h"
#include "market/quote_client_state.h"
#include "market/quote_providers.h"
#include "market/quote_service.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/list_actions.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/investments/investment_form_dialog.h"
#include "ui/investments/investment_form_sources.h"
#include "ui/investments/investment_transaction_dialog.h"
#include "ui/portfolio/holdings_tab.h"
#include "ui/portfolio/loaded_or_empty.h"
#include "ui/portfolio/portfolio_icons.h"
#include "ui/portfolio/transactions_tab.h"

namespace pv {
namespace {

AppTheme themeOf(StateContainer& state) {
  const ThemeChoice choice = state.read(themeControllerProvider);
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  return dark ? choice.dark() : choice.light();
}

QLabel* smallLine(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->hide();
  return label;
}

QString providerNameOf(const QString& id) {
  const QuoteProvider* provider = quoteProviderById(id);
  return provider != nullptr ? provider->displayName() : QString();
}

}  // namespace

const ComputedProvider<PortfolioQuoteUpdater> portfolioQuoteUpdaterProvider(
    QStringLiteral("portfolioQuoteUpdaterProvider"), [](Ref& ref) -> PortfolioQuoteUpdater {
      AppDatabase* db = ref.watch(databaseProvider);
      const std::shared_ptr<Clock> clock = ref.watch(portfolioClockProvider);
      return [db, clock](std::vector<Investment> investments, ApiKeys keys, std::shared_ptr<MarketDataClient> client) {
        if (db == nullptr) {
          return QtFuture::makeExceptionalFuture<QuoteUpdateResult>(
              std::make_exception_ptr(Error("no open document")));
        }
        QuoteService service(*db, *clock, kQuotePause);
        QFuture<QuoteUpdateResult> run = service.updateQuotes(std::move(investments), std::move(keys), std::move(client));
        // The run's pauses use the clock until it ends.
        whenFinished(run, [clock](const QFuture<QuoteUpdateResult>&) {});
        return run;
      };
    });

const ComputedProvider<PortfolioSavePanelMaker> portfolioSavePanelProvider(
    QStringLiteral("portfolioSavePanelProvider"),
    [](Ref&) -> PortfolioSavePanelMaker { return [](QWidget* context) { return platformSavePanel(context); }; });

namespace {

// "A", "A and B", "A, B and C": the services' names, else their ids.
QString serviceNames(const std::vector<QString>& ids) {
  QStringList names;
  for (const QString& id : ids) {
    const QuoteProvider* provider = quoteProviderById(id);
    names.push_back(provider != nullptr ? provider->displayName() : id);
  }
  const QString last = names.takeLast();
  return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

QuoteUpdateLines quoteUpdateLines(const AppLocalizations& catalogue, const QuoteUpdateResult& result) {
  QuoteUpdateLines lines;
  lines.status = result.attempted != 0 ? catalogue.portfolioQuotesUpdated(result.updated, result.attempted)
                                       : QStringLiteral("No investments are set up for auto quote download yet.");
  if (!result.unreachable.empty()) {
    lines.status += QStringLiteral(" Could not reach %1. Try again later.").arg(serviceNames(result.unreachable));
  }
  if (result.unknownSources.size() == 1 && result.unknownSources.front().second >= 2) {
    const auto& [source, count] = result.unknownSources.front();
    lines.missingSource = catalogue.portfolioQuotesNoSource(count, source);
  }
  return lines;
}

PortfolioPage::PortfolioPage(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("portfolio-page"));
  const AppTheme theme = themeOf(container_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  states_ = new QStackedWidget(this);
  outer->addWidget(states_);

  loading_ = new QWidget;
  loading_->setObjectName(QStringLiteral("portfolio-loading"));
  auto* loadingLayout = new QVBoxLayout(loading_);
  loadingLayout->addWidget(busyBar(QStringLiteral("portfolio-loading-bar"), loading_), 0, Qt::AlignCenter);
  states_->addWidget(loading_);

  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("portfolio-error"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setAlignment(Qt::AlignCenter);
  states_->addWidget(error_);

  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("portfolio-empty"));
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->addStretch();
  auto* icon = new QLabel(empty_);
  icon->setPixmap(portfolioIcon(PortfolioSymbol::trendingUp, theme.scheme.onSurfaceVariant, 48).pixmap(48, 48));
  emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* heading = new QLabel(QStringLiteral("No investments yet"), empty_);
  heading->setObjectName(QStringLiteral("portfolio-empty-heading"));
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  emptyLayout->addWidget(heading, 0, Qt::AlignHCenter);
  auto* words = new QLabel(QStringLiteral("Track stocks, funds, and bonds \u2014 buys/sells post to your account\n"
                                          "automatically, and quotes can update from your own free API key."),
                           empty_);
  words->setObjectName(QStringLiteral("portfolio-empty-text"));
  words->setTextFormat(Qt::PlainText);
  words->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(words, 0, Qt::AlignHCenter);
  auto* addFirst = new QPushButton(QStringLiteral("Add an investment"), empty_);
  addFirst->setObjectName(QStringLiteral("portfolio-add-first"));
  addFirst->setIcon(symbolIcon(Symbol::add, theme.scheme.onSurface));
  addFirst->setProperty("filled", true);
  addFirst->setAutoDefault(false);
  emptyLayout->addWidget(addFirst, 0, Qt::AlignHCenter);
  emptyLayout->addStretch();
  states_->addWidget(empty_);

  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("portfolio-body"));
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(12, 8, 12, 0);
  column->setSpacing(4);
  toolbar_ = new QWidget(body_);
  toolbar_->setObjectName(QStringLiteral("portfolio-toolbar"));
  toolbarLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, toolbar_);
  toolbarLayout_->setContentsMargins(0, 0, 0, 0);
  toolbarLayout_->setSpacing(8);
  tabBar_ = new QTabBar(toolbar_);
  tabBar_->setObjectName(QStringLiteral("portfolio-tabs"));
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setExpanding(false);
  tabBar_->setDrawBase(false);
  tabBar_->addTab(QStringLiteral("Holdings"));
  tabBar_->addTab(QStringLiteral("Transactions"));
  controls_ = new QWidget(toolbar_);
  controls_->setObjectName(QStringLiteral("portfolio-controls"));
  auto* flow = new FlowLayout(8, 8, controls_);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->addWidget(new ListActions(
      QStringLiteral("Export portfolio"), QStringLiteral("Print portfolio"),
      [this](const QString& format) { exportPortfolio(format); }, [this] { printPortfolio(); }, controls_));
  auto* quotes = new QWidget(controls_);
  auto* quotesRow = new QHBoxLayout(quotes);
  quotesRow->setContentsMargins(0, 0, 0, 0);
  quotesRow->setSpacing(4);
  quotesSpinner_ = busyBar(QStringLiteral("portfolio-quotes-spinner"), quotes);
  quotesSpinner_->setFixedWidth(20);
  quotesSpinner_->hide();
  updateQuotes_ = new QPushButton(QStringLiteral("Update quotes"), quotes);
  updateQuotes_->setObjectName(QStringLiteral("portfolio-update-quotes"));
  updateQuotes_->setFlat(true);
  updateQuotes_->setAutoDefault(false);
  updateQuotes_->setIcon(portfolioIcon(PortfolioSymbol::sync, theme.scheme.primary));
  quotesRow->addWidget(quotesSpinner_);
  quotesRow->addWidget(updateQuotes_);
  flow->addWidget(quotes);
  addInvestment_ = new QPushButton(QStringLiteral("Add investment"), controls_);
  addInvestment_->setObjectName(QStringLiteral("portfolio-add-investment"));
  addInvestment_->setIcon(symbolIcon(Symbol::add, theme.scheme.onSurface));
  addInvestment_->setProperty("filled", true);
  addInvestment_->setAutoDefault(false);
  flow->addWidget(addInvestment_);
  toolbarLayout_->addWidget(tabBar_);
  toolbarLayout_->addWidget(controls_);
  column->addWidget(toolbar_);
  quoteStatusLine_ = smallLine(QStringLiteral("portfolio-quote-status"), body_);
  missingSourceLine_ = smallLine(QStringLiteral("portfolio-missing-source"), body_);
  column->addWidget(quoteStatusLine_);
  column->addWidget(missingSourceLine_);

  tabs_ = new QStackedWidget(body_);
  HoldingsTabParts holdings;
  holdings.colours = theme.finance;
  holdings.setHideSoldOut = [this](bool hide) {
    hideSoldOut_ = hide;
    redrawSoon();
  };
  holdings.setAllocationMode = [this](AllocationMode mode) {
    mode_ = mode;
    redrawSoon();
  };
  holdings.addTransaction = [this](qint64 id) { showTransactionDialog(id); };
  holdings.edit = [this](qint64 id) { showInvestmentDialog(id); };
  holdings.viewTransactions = [this](qint64 id) {
    setSelected(id);
    showTab(kTransactionsTab);
  };
  holdings_ = new HoldingsTab(container_, std::move(holdings), tabs_);
  TransactionsTabParts trades;
  trades.addTransaction = [this] { showTransactionDialog(std::nullopt); };
  trades.selectInvestment = [this](std::optional<qint64> id) { setSelected(id); };
  transactions_ = new TransactionsTab(container_, std::move(trades), tabs_);
  tabs_->addWidget(holdings_);
  tabs_->addWidget(transactions_);
  column->addWidget(tabs_, 1);
  states_->addWidget(body_);

  QObject::connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) { tabs_->setCurrentIndex(index); });
  QObject::connect(addFirst, &QPushButton::clicked, this, [this] { showInvestmentDialog(std::nullopt); });
  QObject::connect(addInvestment_, &QPushButton::clicked, this, [this] { showInvestmentDialog(std::nullopt); });
  QObject::connect(updateQuotes_, &QPushButton::clicked, this, [this] { updateQuotes(); });

  // Another document starts the shared choices afresh: an investment chosen
  // in the one before means nothing here.
  container_.observe(this, databaseProvider, [this](AppDatabase* const& db) {
    if (std::exchange(database_, db) == db || !observing_) return;
    selected_.reset();
    quoteStatus_.reset();
    missingSource_.reset();
    redrawSoon();
  });
  const auto changed = [this](const auto&) {
    if (observing_) redrawSoon();
  };
  container_.observe(this, investmentsStreamProvider, changed);
  container_.observe(this, investmentTransactionsStreamProvider, changed);
  container_.observe(this, latestInvestmentPricesProvider, changed);
  container_.observe(this, investmentCashAmountsProvider, changed);
  container_.observe(this, investmentAccountCurrenciesProvider, changed);
  observing_ = true;
  // The print dialog is modal: it opens once the counter's change has been
  // told, not inside that notification.
  printOnRequest(*this, container_, portfolioPrintRequestProvider, [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (printAction_) printAction_();
        },
        Qt::QueuedConnection);
  });
  arrangeToolbar();
  redraw();
}

PortfolioPage::~PortfolioPage() = default;

int PortfolioPage::currentTab() const { return tabBar_->currentIndex(); }

void PortfolioPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeToolbar();
}

void PortfolioPage::arrangeToolbar() {
  // The toolbar spans the page less the body's side margins; the body may
  // not be laid out yet while another state is shown.
  const QMargins margins = body_->layout()->contentsMargins();
  const bool oneRow = width() - margins.left() - margins.right() >= kOneRowFrom;
  toolbarLayout_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  toolbarLayout_->setAlignment(tabBar_, oneRow ? Qt::Alignment() : Qt::AlignLeft);
  toolbarLayout_->setStretch(0, oneRow ? 1 : 0);
  // On one row the controls keep the width they need side by side; under the
  // tab bar they wrap within the width there is.
  int together = 0;
  const QList<QWidget*> parts = controls_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* part : parts) together += part->sizeHint().width() + 8;
  controls_->setMinimumWidth(oneRow ? together : 0);
  toolbarLayout_->setAlignment(controls_, oneRow ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment());
}

void PortfolioPage::redrawSoon() {
  if (std::exchange(redrawQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        redrawQueued_ = false;
        redraw();
      },
      Qt::QueuedConnection);
}

void PortfolioPage::showState(Shown state) {
  switch (state) {
    case Shown::loading: states_->setCurrentWidget(loading_); break;
    case Shown::error: states_->setCurrentWidget(error_); break;
    case Shown::empty: states_->setCurrentWidget(empty_); break;
    case Shown::body: states_->setCurrentWidget(body_); break;
  }
}

void PortfolioPage::redraw() {
  printAction_ = {};
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  const AsyncValue<std::vector<Investment>> investments = container_.read(investmentsStreamProvider);
  const AsyncValue<std::vector<InvestmentTransaction>> trades = container_.read(investmentTransactionsStreamProvider);
  if (investments.isLoading() || trades.isLoading()) return showState(Shown::loading);
  if (const AsyncError* failed = investments.errorOrNull()) {
    error_->setText(l10n->dashError(errorText(failed->error)));
    return showState(Shown::error);
  }
  if (investments.value().empty()) return showState(Shown::empty);
  const AsyncValue<std::map<qint64, InvestmentPrice>> prices = container_.read(latestInvestmentPricesProvider);
  if (prices.isLoading()) return showState(Shown::loading);
  if (const AsyncError* failed = prices.errorOrNull()) {
    error_->setText(l10n->dashError(errorText(failed->error)));
    return showState(Shown::error);
  }

  investments_ = investments.value();
  // A failed trades stream counts as no trades.
  trades_ = loadedOrEmpty(trades);
  const AsyncValue<std::map<qint64, Decimal>> cash = container_.read(investmentCashAmountsProvider);
  std::vector<HoldingRow> rows =
      computeHoldings(investments_, trades_, prices.value(), container_.read(investmentAccountCurrenciesProvider),
                      cash.hasData() ? cash.value() : std::map<qint64, Decimal>(), &providerNameOf);
  if (hideSoldOut_) std::erase_if(rows, [](const HoldingRow& row) { return row.isSoldOut(); });
  rows_ = std::move(rows);
  printAction_ = [this] { printPortfolio(); };

  std::map<qint64, QString> symbols;
  for (const Investment& investment : investments_) symbols[investment.id] = investment.symbol;
  holdings_->setRows(rows_, hideSoldOut_, mode_);
  transactions_->setTrades(shownTrades(), std::move(symbols), selected_);
  showLines();
  showState(Shown::body);
}

std::vector<InvestmentTransaction> PortfolioPage::shownTrades() const {
  if (!selected_) return trades_;
  std::vector<InvestmentTransaction> narrowed;
  for (const InvestmentTransaction& trade : trades_) {
    if (trade.investmentId == *selected_) narrowed.push_back(trade);
  }
  return narrowed;
}

void PortfolioPage::showTab(int index) { tabBar_->setCurrentIndex(index); }

void PortfolioPage::setSelected(std::optional<qint64> investmentId) {
  selected_ = investmentId;
  redrawSoon();
}

void PortfolioPage::showInvestmentDialog(std::optional<qint64> investmentId) {
  std::optional<Investment> editing;
  if (investmentId) {
    for (const Investment& investment : loadedOrEmpty(container_.read(investmentsStreamProvider))) {
      if (investment.id == *investmentId) editing = investment;
    }
    if (!editing) return;  // gone meanwhile
  }
  pv::showInvestmentDialog(container_, this, std::move(editing));
}

void PortfolioPage::showTransactionDialog(std::optional<qint64> investmentId) {
  auto* dialog = new InvestmentTransactionDialog(container_, investmentId, this);
  dialog->open();
}

void PortfolioPage::setUpdating(bool updating) {
  updating_ = updating;
  updateQuotes_->setEnabled(!updating);
  quotesSpinner_->setVisible(updating);
  updateQuotes_->setIcon(updating ? QIcon()
                                  : portfolioIcon(PortfolioSymbol::sync, themeOf(container_).scheme.primary));
}

void PortfolioPage::showLines() {
  quoteStatusLine_->setText(quoteStatus_.value_or(QString()));
  quoteStatusLine_->setVisible(quoteStatus_.has_value());
  missingSourceLine_->setText(missingSource_.value_or(QString()));
  missingSourceLine_->setVisible(missingSource_.has_value());
}

void PortfolioPage::updateQuotes() {
  if (updating_) return;
  const PortfolioQuoteUpdater updater = container_.read(portfolioQuoteUpdaterProvider);
  std::vector<Investment> investments = loadedOrEmpty(container_.read(investmentsStreamProvider));
  ApiKeys keys = container_.read(apiKeysProvider);
  std::shared_ptr<MarketDataClient> client = container_.read(quoteHttpClientProvider);
  setUpdating(true);
  quoteStatus_.reset();
  missingSource_.reset();
  showLines();
  // A page that is gone drops the outcome; a hidden one ends the updating
  // state but keeps no lines of a run the user left.
  whenFinished(this, updater(std::move(investments), std::move(keys), std::move(client)),
               [this](const QFuture<QuoteUpdateResult>& done) {
                 setUpdating(false);
                 if (!isVisible()) return;
                 if (const std::exception_ptr failure = failureOf(done)) {
                   quoteStatus_ = classifyFault(failure).message();
                 } else if (holdsValue(done)) {
                   const QuoteUpdateLines lines = quoteUpdateLines(*l10nOf(this), done.result());
                   quoteStatus_ = lines.status;
                   missingSource_ = lines.missingSource;
                 }
                 showLines();
               });
}

}  // namespace pv
