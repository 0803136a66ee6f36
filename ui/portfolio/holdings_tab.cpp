#include "ui/portfolio/holdings_tab.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

#include "app/platform/launch_url.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/shell_values.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
#include "app/text/app_localizations.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/money/investments.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"
#include "documents/attachments/attachments_state.h"
#include "investments/link_sites.h"
#include "investments/state/currency_state.h"
#include "investments/state/default_link_site.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "ui/charts/money_pie_chart.h"
#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/portfolio/holdings_list_view.h"
#include "ui/portfolio/holdings_figures.h"
#include "ui/portfolio/holdings_summary_header.h"
#include "ui/portfolio/loaded_or_empty.h"

namespace pv {
namespace {

constexpr int kChartHeight = 140;

QLabel* heading(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  QFont bold = label->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.1);
  label->setFont(bold);
  return label;
}

// The allocation card's header: the title and the breakdown choice on one
// row from 520 pixels, the choice under the title (scrolling sideways)
// below that.
class AllocationHeader final : public QWidget {
 public:
  AllocationHeader(AllocationMode mode, std::function<void(AllocationMode)> choose, QWidget* parent)
      : QWidget(parent) {
    row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    title_ = heading(QStringLiteral("allocation-title"), QStringLiteral("Allocation"), this);
    modes_ = new QWidget;
    modes_->setObjectName(QStringLiteral("allocation-modes"));
    auto* segments = new QHBoxLayout(modes_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(modes_);
    group->setExclusive(true);
    const struct {
      AllocationMode mode;
      const char* name;
      const char* label;
    } choices[] = {{AllocationMode::byInvestment, "allocation-by-investment", "By investment"},
                   {AllocationMode::byAccount, "allocation-by-account", "By account"},
                   {AllocationMode::byType, "allocation-by-type", "By type"}};
    for (const auto& choice : choices) {
      auto* button = new QPushButton(QString::fromLatin1(choice.label), modes_);
      button->setObjectName(QString::fromLatin1(choice.name));
      button->setCheckable(true);
      button->setChecked(choice.mode == mode);
      button->setAutoDefault(false);
      group->addButton(button);
      segments->addWidget(button);
      const AllocationMode chosen = choice.mode;
      QObject::connect(button, &QPushButton::clicked, this, [choose, chosen, mode] {
        if (choose && chosen != mode) choose(chosen);
      });
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("allocation-modes-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);
    // A scroll area grows by default, and would pull the card taller.
    scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scroll_->setWidget(modes_);
    modes_->adjustSize();
    row_->addWidget(title_);
    row_->addWidget(scroll_);
    arrange(false);
  }

  [[nodiscard]] bool wide() const noexcept { return wide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= HoldingsTab::kAllocationWideFrom);
  }

 private:
  void arrange(bool wide) {
    if (arranged_ && wide == wide_) return;
    arranged_ = true;
    wide_ = wide;
    row_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    row_->setStretchFactor(title_, wide ? 1 : 0);
    const QSize segments = modes_->sizeHint();
    if (wide) {
      scroll_->setFixedSize(segments);
    } else {
      scroll_->setMinimumWidth(0);
      scroll_->setMaximumWidth(QWIDGETSIZE_MAX);
      scroll_->setFixedHeight(segments.height() + scroll_->horizontalScrollBar()->sizeHint().height());
    }
    setProperty("wide", wide);
  }

  bool wide_ = false;
  bool arranged_ = false;
  QBoxLayout* row_;
  QLabel* title_;
  QWidget* modes_;
  QScrollArea* scroll_;
};

}  // namespace

HoldingsTab::HoldingsTab(StateContainer& container, HoldingsTabParts parts, QWidget* parent)
    : QWidget(parent), container_(container), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("holdings-tab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new ScrollableReveal(this);
  scroll_->setObjectName(QStringLiteral("holdings-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  header_ = new QWidget(body_);
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(8);
  column->addWidget(header_);
  held_ = tilesView("holdings-list");
  column->addWidget(held_);
  watchlistHeading_ = heading(QStringLiteral("watchlist-heading"), l10nOf(this)->portfolioWatchlistHeading(), body_);
  column->addWidget(watchlistHeading_);
  watchlist_ = tilesView("watchlist-list");
  column->addWidget(watchlist_);
  column->addStretch();
  scroll_->setWidget(body_);

  const auto changed = [this](const auto&) {
    if (observing_) redrawSoon();
  };
  container_.observe(this, accountsStreamProvider, changed);
  container_.observe(this, defaultCurrencyProvider, changed);
  container_.observe(this, latestFxRatesProvider, changed);
  container_.observe(this, currenciesStreamProvider, changed);
  container_.observe(this, baseMoneyStyleProvider, changed);
  container_.observe(this, currencyStylesProvider, changed);
  container_.observe(this, moneyStyleFallbackProvider, changed);
  container_.observe(this, sameCurrencyIdsProvider, changed);
  container_.observe(this, investmentAccountCurrenciesProvider, changed);
  container_.observe(this, loftdeskDateFormatProvider, changed);
  container_.observe(this, defaultLinkSiteProvider, changed);
  observing_ = true;
  redraw();
}

HoldingsTab::~HoldingsTab() = default;

void HoldingsTab::setRows(std::vector<HoldingRow> rows, bool hideSoldOut, AllocationMode mode) {
  rows_ = std::move(rows);
  hideSoldOut_ = hideSoldOut;
  mode_ = mode;
  redrawSoon();
}

void HoldingsTab::redrawSoon() {
  if (redrawQueued_) return;
  redrawQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    redrawQueued_ = false;
    redraw();
  });
}

void HoldingsTab::redraw() {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  std::map<qint64, QString> accountNames;
  for (const Account& account : loadedOrEmpty(container_.read(accountsStreamProvider))) {
    accountNames[account.id] = account.name;
  }
  const std::vector<Currency> currencies = loadedOrEmpty(container_.read(currenciesStreamProvider));
  const std::shared_ptr<const std::vector<FxRate>> rates = container_.read(latestFxRatesProvider);
  HoldingsTabInputs inputs;
  inputs.rows = rows_;
  inputs.mode = mode_;
  inputs.accountNames = accountNames;
  inputs.baseCurrencyId = container_.read(defaultCurrencyProvider);
  if (rates != nullptr) inputs.rates = *rates;
  inputs.currencies = currencies;
  inputs.same = container_.read(sameCurrencyIdsProvider);
  inputs.accountCurrencies = container_.read(investmentAccountCurrenciesProvider);
  const HoldingsTabFigures figures = holdingsTabFigures(inputs, *l10n);

  const MoneyStyle baseStyle = container_.read(baseMoneyStyleProvider);
  const std::map<qint64, MoneyStyle> styles = container_.read(currencyStylesProvider);
  const MoneyStyle fallback = container_.read(moneyStyleFallbackProvider);
  const LoftdeskDateFormat dateFormat = container_.read(loftdeskDateFormatProvider);
  const QString defaultSite = container_.read(defaultLinkSiteProvider);
  const QDate today = QDate::currentDate();

  const int scrolled = scroll_->verticalScrollBar()->value();
  // The header's parts are made again; the tiles' views stay.
  for (QWidget* part : header_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    part->hide();
    part->deleteLater();
  }
  QLayout* header = header_->layout();
  if (!figures.held.empty()) {
    HoldingsSummaryParts summary;
    summary.totalValue = figures.totalValue;
    summary.dayChange = figures.dayChange;
    summary.dayChangePercent = figures.dayChangePercent;
    summary.totalGain = figures.totalGain;
    summary.colours = parts_.colours;
    summary.baseStyle = baseStyle;
    summary.note = figures.note;
    summary.oneToOneCodes = figures.oneToOneCodes;
    summary.atCostCodes = figures.atCostCodes;
    header->addWidget(new HoldingsSummaryHeader(summary, header_));
    QWidget* card = allocationCard(figures.slices);
    card->setParent(header_);
    header->addWidget(card);
  }
  QWidget* row = holdingsRow();
  row->setParent(header_);
  header->addWidget(row);

  const auto tilesOf = [&](const std::vector<HoldingRow>& rows) {
    std::vector<HoldingTile> tiles;
    tiles.reserve(rows.size());
    for (const HoldingRow& holding : rows) {
      const MoneyStyle style =
          holding.currencyId ? styleOfCurrency(styles, *holding.currencyId, fallback) : baseStyle;
      const HoldingPriceLines lines = holdingPriceLines(*l10n, holding, style);
      HoldingTile tile;
      tile.row = holding;
      tile.title = holdingTitle(holding);
      tile.subtitle = holdingSubtitleParts(*l10n, holding, style).join(QStringLiteral("  \u00b7  "));
      tile.price = lines.price;
      tile.detail = lines.detail;
      tile.positive = lines.positive;
      if (isStalePrice(holding, today)) tile.staleToolTip = l10n->portfolioPriceAsOf(dateFormat.shortDate(*holding.priceDate));
      tile.converted = holding.currencyId.has_value() && inputs.baseCurrencyId.has_value() &&
                       !isBaseCurrency(holding.currencyId, inputs.baseCurrencyId, inputs.same);
      const QString site = holdingLinkSiteId(holding.linkSite, defaultSite);
      const LinkSite* known = linkSiteById(site);
      tile.openToolTip = known != nullptr ? l10n->portfolioOpenOn(known->label) : QStringLiteral("Open on the web");
      tile.quotePage = linkSiteOrDefault(site).address(holding.symbol, holding.exchange);
      tiles.push_back(std::move(tile));
    }
    return tiles;
  };
  held_->setTiles(tilesOf(figures.held));
  held_->setVisible(!figures.held.empty());
  watchlist_->setTiles(tilesOf(figures.watchlist));
  watchlist_->setVisible(!figures.watchlist.empty());
  watchlistHeading_->setText(l10n->portfolioWatchlistHeading());
  watchlistHeading_->setVisible(!figures.watchlist.empty());
  scroll_->verticalScrollBar()->setValue(scrolled);
}

HoldingsListView* HoldingsTab::tilesView(const char* name) {
  auto* view = new HoldingsListView(parts_.colours, body_);
  view->setObjectName(QString::fromLatin1(name));
  view->onEdit = [this](const HoldingTile& tile) {
    if (parts_.edit) parts_.edit(tile.row.investmentId);
  };
  view->onControl = [this](const HoldingTile& tile, HoldingTileControl control) {
    const qint64 id = tile.row.investmentId;
    switch (control) {
      case HoldingTileControl::openQuote:
        if (tile.quotePage) openQuotePage(*tile.quotePage);
        break;
      case HoldingTileControl::viewTransactions:
        if (parts_.viewTransactions) parts_.viewTransactions(id);
        break;
      case HoldingTileControl::addTransaction:
        if (parts_.addTransaction) parts_.addTransaction(id);
        break;
      case HoldingTileControl::remove: deleteInvestment(tile.row); break;
    }
  };
  return view;
}

QWidget* HoldingsTab::allocationCard(const std::vector<AllocationSlice>& slices) {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("holdings-allocation"));
  card->setProperty("card", true);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(8);
  column->addWidget(new AllocationHeader(mode_, parts_.setAllocationMode, card));
  if (slices.size() < 2) {
    auto* few = new QLabel(l10n->portfolioAllocationTooFew(), card);
    few->setObjectName(QStringLiteral("allocation-too-few"));
    few->setTextFormat(Qt::PlainText);
    few->setWordWrap(true);
    few->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(few);
    return card;
  }
  MoneyPieChart::Data chartData;
  const std::vector<QColor>& palette = parts_.colours.chartSeries;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const QColor colour = palette.empty() ? QColor(Qt::gray) : palette[i % palette.size()];
    chartData.slices.push_back({slices[i].label, slices[i].value.toDouble(), colour});
  }
  chartData.emptyText = QStringLiteral("No data");
  switch (mode_) {
    case AllocationMode::byInvestment: chartData.semanticLabel = l10n->portfolioAllocationSemanticsByInvestment(); break;
    case AllocationMode::byAccount: chartData.semanticLabel = l10n->portfolioAllocationSemanticsByAccount(); break;
    case AllocationMode::byType: chartData.semanticLabel = l10n->portfolioAllocationSemanticsByType(); break;
  }
  auto* chart = new MoneyPieChart(card);
  chart->setFixedHeight(kChartHeight);
  chart->setData(std::move(chartData));
  column->addWidget(chart);
  return card;
}

QWidget* HoldingsTab::holdingsRow() {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 0);
  line->setSpacing(8);
  line->addWidget(heading(QStringLiteral("holdings-heading"), l10n->portfolioHoldingsHeading(), row));
  auto* label = new ElidedLinesLabel(1, row);
  label->setObjectName(QStringLiteral("hide-sold-out-label"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFullText(l10n->portfolioHideSoldOut());
  line->addWidget(label, 1);
  auto* toggle = new QCheckBox(row);
  toggle->setObjectName(QStringLiteral("hide-sold-out"));
  toggle->setAccessibleName(l10n->portfolioHideSoldOut());
  toggle->setChecked(hideSoldOut_);
  QObject::connect(toggle, &QCheckBox::toggled, this, [this](bool on) {
    if (parts_.setHideSoldOut) parts_.setHideSoldOut(on);
  });
  line->addWidget(toggle);
  return row;
}

void HoldingsTab::deleteInvestment(const HoldingRow& row) {
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return;
  QPointer<SnackBarHost> host = nearestSnackBarHost(this);
  StateContainer* container = &container_;
  const qint64 id = row.investmentId;
  const QString label = l10nOf(this)->accountsMovedToTrash(row.symbol);
  // No question first: the undo entry takes the delete back.
  whenFinished(pv::deleteInvestment(*db, id), [container, db, id, label, host](const QFuture<void>& done) {
    try {
      rethrowIfFailed(done);
    } catch (...) {
      if (host != nullptr) showFailureSnackBarOnce(*host, classifyFault(std::current_exception()).message());
      return;
    }
    container->controller(undoProvider)
        .push(std::make_shared<UndoEntry>(UndoEntry{label, [db, id] { return restoreInvestment(*db, id); }}));
  });
}

void HoldingsTab::openQuotePage(const QUrl& address) {
  (void)launchUrl(address.toString(QUrl::FullyEncoded), container_.read(systemOpenerProvider));
}

}  // namespace pv
