#include "ui/portfolio/transactions_tab.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/stream_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "app/text/app_localizations.h"
#include "core/date_format.h"
#include "core/enums.h"
#include "core/future_watch.h"
#include "core/money.h"
#include "database/access/money/investments.h"
#include "database/access/money/money_styles.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/values/accounts/account_money_style.h"
#include "documents/manager/open_failures.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/portfolio/loaded_or_empty.h"
#include "ui/portfolio/trade_currency.h"
#include "ui/portfolio/trades_list_view.h"

namespace pv {
namespace {

QString typeLabel(qint64 storedCode) {
  const std::string_view name = enumName(fromCode<InvestmentTransactionType>(static_cast<int>(storedCode)));
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

std::vector<InvestmentTransaction> tradesNewestFirst(std::span<const InvestmentTransaction> trades) {
  std::vector<InvestmentTransaction> sorted(trades.begin(), trades.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const InvestmentTransaction& a, const InvestmentTransaction& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.id > b.id;
  });
  return sorted;
}

TransactionsTab::TransactionsTab(StateContainer& container, TransactionsTabParts parts, QWidget* parent)
    : QWidget(parent), container_(container), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("transactions-tab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  filterRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  filterRow_->setSpacing(8);
  filterLabel_ = plainLabel(QStringLiteral("investment-filter-label"), QStringLiteral("Investment"), this);
  filter_ = new QComboBox(this);
  filter_->setObjectName(QStringLiteral("investment-filter"));
  filter_->setAccessibleName(QStringLiteral("Investment"));
  filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  filterRow_->addWidget(filterLabel_);
  filterRow_->addWidget(filter_);
  filterRow_->addStretch();
  column->addLayout(filterRow_);

  body_ = new QStackedWidget(this);
  list_ = new TradesListView(body_);
  list_->onDelete = [this](qint64 tradeId) { confirmDelete(tradeId); };
  body_->addWidget(list_);
  emptyBox_ = new QWidget(body_);
  auto* emptyColumn = new QVBoxLayout(emptyBox_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  empty_ = plainLabel(QStringLiteral("trades-empty"), QString(), emptyBox_);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  emptyColumn->addStretch();
  emptyColumn->addWidget(empty_);
  emptyColumn->addStretch();
  body_->addWidget(emptyBox_);
  column->addWidget(body_, 1);

  auto* foot = new QHBoxLayout;
  foot->addStretch();
  add_ = new QPushButton(QStringLiteral("Add transaction"), this);
  add_->setObjectName(QStringLiteral("add-transaction"));
  add_->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
  add_->setProperty("filled", true);
  add_->setAutoDefault(false);
  foot->addWidget(add_);
  column->addLayout(foot);

  QObject::connect(add_, &QPushButton::clicked, this, [this] {
    if (parts_.addTransaction) parts_.addTransaction();
  });
  QObject::connect(filter_, &QComboBox::activated, this, [this](int index) {
    const QVariant item = filter_->itemData(index);
    const std::optional<qint64> chosen = item.isValid() ? std::optional<qint64>(item.toLongLong()) : std::nullopt;
    if (parts_.selectInvestment) parts_.selectInvestment(chosen);
  });

  const auto changed = [this](const auto&) {
    if (observing_) redrawSoon();
  };
  container_.observe(this, investmentsStreamProvider, changed);
  container_.observe(this, currencyStylesProvider, changed);
  container_.observe(this, baseMoneyStyleProvider, changed);
  container_.observe(this, moneyStyleFallbackProvider, changed);
  container_.observe(this, investmentAccountCurrenciesProvider, changed);
  container_.observe(this, loftdeskDateFormatProvider, changed);
  observing_ = true;
  arrange();
  redraw();
}

TransactionsTab::~TransactionsTab() = default;

void TransactionsTab::setTrades(std::vector<InvestmentTransaction> trades, std::map<qint64, QString> symbols,
                                std::optional<qint64> selected) {
  trades_ = std::move(trades);
  symbols_ = std::move(symbols);
  selected_ = selected;
  redraw();
}

void TransactionsTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void TransactionsTab::arrange() {
  const bool stacked = width() < kStackedBelow;
  filterRow_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // Stacked, the drop-down takes the whole width and cuts long symbols.
  filter_->setSizeAdjustPolicy(stacked ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                                       : QComboBox::AdjustToContents);
  filter_->setSizePolicy(stacked ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  filter_->setMinimumContentsLength(stacked ? 1 : 0);
  filterRow_->setStretch(2, stacked ? 0 : 1);
}

void TransactionsTab::redrawSoon() {
  if (std::exchange(redrawQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        redrawQueued_ = false;
        redraw();
      },
      Qt::QueuedConnection);
}

void TransactionsTab::redraw() {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  // The drop-down: every investment by symbol, capitals first (code units).
  std::vector<std::pair<QString, qint64>> bySymbol;
  for (const auto& [id, symbol] : symbols_) bySymbol.emplace_back(symbol, id);
  std::stable_sort(bySymbol.begin(), bySymbol.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  filter_->clear();
  filter_->addItem(QStringLiteral("All investments"));
  for (const auto& [symbol, id] : bySymbol) filter_->addItem(symbol, id);
  filter_->setCurrentIndex(selected_ ? std::max(0, filter_->findData(*selected_)) : 0);

  const std::map<qint64, MoneyStyle> styles = container_.read(currencyStylesProvider);
  const MoneyStyle base = container_.read(baseMoneyStyleProvider);
  const MoneyStyle fallback = container_.read(moneyStyleFallbackProvider);
  const std::map<qint64, std::optional<qint64>> accountCurrencies = container_.read(investmentAccountCurrenciesProvider);
  const LoftdeskDateFormat dates = container_.read(loftdeskDateFormatProvider);
  std::map<qint64, std::optional<qint64>> investmentCurrency;
  for (const Investment& investment : loadedOrEmpty(container_.read(investmentsStreamProvider))) {
    investmentCurrency[investment.id] = investment.currencyId;
  }
  const auto styleOf = [&](const InvestmentTransaction& trade) {
    const std::optional<qint64> currency = tradeCurrency(trade, investmentCurrency, accountCurrencies);
    return currency ? styleOfCurrency(styles, *currency, fallback) : base;
  };

  const std::vector<InvestmentTransaction> sorted = tradesNewestFirst(trades_);
  std::vector<TradeLine> lines;
  lines.reserve(sorted.size());
  for (const InvestmentTransaction& trade : sorted) {
    TradeLine line;
    line.tradeId = trade.id;
    const auto symbol = symbols_.find(trade.investmentId);
    line.title = (symbol != symbols_.end() ? symbol->second : QStringLiteral("?")) + QStringLiteral(" \u2014 ") +
                 typeLabel(trade.type);
    const MoneyStyle style = styleOf(trade);
    line.subtitle = !trade.comment.isEmpty()
                        ? trade.comment
                        : l10n->portfolioSharesAtPrice(withDecimalMark(trade.count.toString(), style.marks),
                                                       style.format(trade.price));
    line.date = dates.shortDate(trade.date);
    lines.push_back(std::move(line));
  }
  // The view stays: a new list changes its lines in place.
  list_->setLines(std::move(lines));
  empty_->setText(selected_ ? QStringLiteral("No transactions for this investment yet")
                            : QStringLiteral("No investment transactions yet"));
  body_->setCurrentWidget(sorted.empty() ? emptyBox_ : static_cast<QWidget*>(list_));
}

void TransactionsTab::confirmDelete(qint64 tradeId) {
  auto* question = new QDialog(this);
  question->setObjectName(QStringLiteral("delete-trade-dialog"));
  question->setWindowTitle(QStringLiteral("Delete this transaction?"));
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setModal(true);
  auto* column = new QVBoxLayout(question);
  auto* heading = plainLabel(QStringLiteral("delete-trade-title"), question->windowTitle(), question);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  auto* body = plainLabel(QStringLiteral("delete-trade-text"),
                          QStringLiteral("This also deletes its cash entry in the register. This can't be undone."),
                          question);
  body->setWordWrap(true);
  column->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), question);
  cancel->setObjectName(QStringLiteral("delete-trade-cancel"));
  auto* confirm = new QPushButton(QStringLiteral("Delete"), question);
  confirm->setObjectName(QStringLiteral("delete-trade-confirm"));
  confirm->setProperty("filled", true);
  cancel->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, question, &QDialog::accept);
  // Only "Delete" deletes; Escape or closing the window counts as no.
  QObject::connect(question, &QDialog::accepted, this, [this, tradeId] { deleteTrade(tradeId); });
  question->open();
}

void TransactionsTab::deleteTrade(qint64 tradeId) {
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return;
  const std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  QPointer<TransactionsTab> alive(this);
  whenFinished(deleteInvestmentTransaction(*db, tradeId), [reporter, alive](const QFuture<void>& done) {
    const std::exception_ptr failure = failureOf(done);
    if (failure == nullptr) return;
    try {
      if (reporter != nullptr) {
        reporter->recordAnomaly(QStringLiteral("portfolio.trade_delete_failed"),
                                {{QStringLiteral("error"), errorTypeName(failure)}});
      }
    } catch (...) {
      // A reporter that fails changes nothing for the user.
    }
    if (alive.isNull()) return;
    if (SnackBarHost* host = nearestSnackBarHost(alive.data())) {
      showFailureSnackBarOnce(*host, QStringLiteral("Couldn't delete this transaction. Nothing was changed."));
    }
  });
}

}  // namespace pv
