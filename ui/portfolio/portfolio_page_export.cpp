#include "ui/portfolio/portfolio_page.h"

#include <QStackedWidget>
#include <QTabBar>

#include <map>
#include <optional>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/date_format.h"
#include "core/exchange.h"
#include "database/access/money/money_styles.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/holdings_calc.h"
#include "investments/holdings_valuation.h"
#include "investments/state/currency_state.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "reports/grid/report_grid.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/print/report_printer.h"
#include "ui/investments/portfolio_grids.h"
#include "ui/portfolio/loaded_or_empty.h"
#include "ui/portfolio/trade_currency.h"
#include "ui/portfolio/transactions_tab.h"

// The page's export and print: both grids of the tab shown, from what the
// body shows now.
namespace pv {
namespace {

}  // namespace

std::pair<ReportGrid, ReportGrid> PortfolioPage::gridsOfTab() const {
  const NumberMarks fileMarks = container_.read(readFileMarksProvider);
  const LoftdeskDateFormat dates = container_.read(loftdeskDateFormatProvider);
  const MoneyStyle base = container_.read(baseMoneyStyleProvider);
  const std::map<qint64, MoneyStyle> styles = container_.read(currencyStylesProvider);
  const MoneyStyle fallback = container_.read(moneyStyleFallbackProvider);
  const std::map<qint64, std::optional<qint64>> accountCurrencies =
      container_.read(investmentAccountCurrenciesProvider);
  const auto styleOf = [&](std::optional<qint64> currencyId) {
    return currencyId ? styleOfCurrency(styles, *currencyId, fallback) : base;
  };
  const GridWriters plain = GridWriters::plain();
  const GridWriters readable =
      GridWriters::readable([dates](const QDate& day) { return dates.shortDate(day); }, fileMarks);

  if (tabBar_->currentIndex() == kTransactionsTab) {
    std::map<qint64, QString> accountNames;
    for (const Account& account : loadedOrEmpty(container_.read(accountsStreamProvider))) {
      accountNames[account.id] = account.name;
    }
    std::map<qint64, QString> symbols;
    std::map<qint64, std::optional<qint64>> investmentCurrency;
    for (const Investment& investment : investments_) {
      symbols[investment.id] = investment.symbol;
      investmentCurrency[investment.id] = investment.currencyId;
    }
    const auto placesOf = [&](const InvestmentTransaction& trade) {
      return styleOf(tradeCurrency(trade, investmentCurrency, accountCurrencies)).decimalPlaces;
    };
    const std::vector<InvestmentTransaction> sorted = tradesNewestFirst(shownTrades());
    return {investmentTransactionsGrid(sorted, accountNames, placesOf, symbols, plain),
            investmentTransactionsGrid(sorted, accountNames, placesOf, symbols, readable)};
  }

  std::vector<HoldingRow> held;
  for (const HoldingRow& row : rows_) {
    if (row.hasTransactions) held.push_back(row);
  }
  const std::shared_ptr<const std::vector<FxRate>> rates = container_.read(latestFxRatesProvider);
  const std::map<qint64, ConvertedHolding> converted =
      convertPositions(held, accountCurrencies, container_.read(defaultCurrencyProvider),
                       rates != nullptr ? std::span<const FxRate>(*rates) : std::span<const FxRate>(),
                       container_.read(sameCurrencyIdsProvider));
  const CurrencyCodeOf codeOf = [&](std::optional<qint64> id) { return styleOf(id).code; };
  const CurrencyPlacesOf placesOf = [&](std::optional<qint64> id) { return styleOf(id).decimalPlaces; };
  return {holdingsGrid(rows_, base.code, base.decimalPlaces, converted, codeOf, placesOf, plain),
          holdingsGrid(rows_, base.code, base.decimalPlaces, converted, codeOf, placesOf, readable)};
}

void PortfolioPage::exportPortfolio(const QString& format) {
  if (states_->currentWidget() != body_) return;
  SnackBarHost* host = nearestSnackBarHost(this);
  if (host == nullptr) return;
  const auto [csv, readable] = gridsOfTab();
  saveGridExport(this, *host, QStringLiteral("Portfolio"), csv, format, readable,
                 container_.read(portfolioSavePanelProvider)(this));
}

void PortfolioPage::printPortfolio() {
  if (states_->currentWidget() != body_) return;
  const ReportGrid readable = gridsOfTab().second;
  container_.read(reportPrinterProvider)(this, readable, QStringLiteral("Portfolio"));
}

}  // namespace pv
