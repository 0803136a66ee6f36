#include "ui/home/page/dashboard_page.h"
#include "core/narrow_code.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/shell_values.h"
#include "app/state/platform_values.h"
#include "app/state/document_session.h"
#include "app/state/ledger_streams.h"
#include "app/state/onboarding_services.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/access/accounts/accounts.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/access/money/investments.h"
#include "database/tables/investment_transactions_table.h"
#include "investments/investment_service.h"
#include "investments/state/investment_state.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_state.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"
#include "reports/state/report_state.h"
#include "schedule/home/dashboard_totals.h"
#include "schedule/home/home_clock.h"
#include "schedule/tests/dashboard_rows.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/foundation/tests/symbol_texts.h"
#include "ui/home/page/dashboard_figures.h"
#include "ui/home/page/dashboard_inputs.h"
#include "ui/home/page/home_actions.h"
#include "ui/home/page/home_card_parts.h"

namespace pv {
namespace {

using testsupport::spinUntil;

const QDateTime kDashboardNow(QDate(2026, 3, 15), QTime(12, 0));

TEST(HomeRowShape, FollowsTheMeasuredWidths) {
  struct Case {
    int date;
    int amount;
    int available;
    HomeRowShape shape;
  };
  // 122 + date + 16 + amount against the width; then date + 16 + amount
  // against the width less 26.
  const Case cases[] = {
      {60, 80, 278, HomeRowShape::oneLine},   {60, 80, 277, HomeRowShape::twoLines},
      {60, 80, 182, HomeRowShape::twoLines},  {60, 80, 181, HomeRowShape::stacked},
      {0, 0, 138, HomeRowShape::oneLine},     {0, 0, 137, HomeRowShape::twoLines},
      {200, 200, 100, HomeRowShape::stacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date << "+" << c.amount << " in " << c.available);
    EXPECT_EQ(homeRowShape(c.date, c.amount, c.available), c.shape);
  }
}

TEST(HomeRowWidget, MeasuresItsTextsAndTapsAsOne) {
  testsupport::ensureApplication();
  HomeRowContent content;
  content.icon = AppIcon::arrowDownLeft;
  content.title = QStringLiteral("Groceries at the corner shop");
  content.date = QStringLiteral("Mar 3");
  content.amount = QStringLiteral("-$1,234.56");
  const int dateWidth = QFontMetrics(content.dateFont).horizontalAdvance(content.date);
  const int amountWidth = QFontMetrics(content.amountFont).horizontalAdvance(content.amount);
  int taps = 0;
  QWidget window;
  auto* row = new HomeRow(QStringLiteral("row"), content, [&taps] { ++taps; }, &window);
  window.show();
  const int oneLine = 122 + dateWidth + 16 + amountWidth;
  const struct {
    int width;
    HomeRowShape shape;
  } cases[] = {{oneLine, HomeRowShape::oneLine},
               {oneLine - 1, HomeRowShape::twoLines},
               {dateWidth + 16 + amountWidth + 26, HomeRowShape::twoLines},
               {dateWidth + 16 + amountWidth + 25, HomeRowShape::stacked}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    row->resize(c.width, 60);
    EXPECT_EQ(row->shape(), c.shape);
  }
  QTest::mouseClick(row, Qt::LeftButton);
  QTest::keyClick(row, Qt::Key_Return);
  EXPECT_EQ(taps, 2);
}

// A tile shows its whole amount, in smaller type where the card is too
// narrow for the headline size, as wide as the page makes it or squeezed.
TEST(MetricCardWidget, TheValueIsShownWholeInSmallerTypeWhereItIsTooWide) {
  testsupport::ensureApplication();
  const QString large = QStringLiteral("-$68,876,328,402.75");
  const struct {
    const char* name;
    bool compact;
    int width;
    QString value;
    bool smaller;
  } cases[] = {
      {"a small amount keeps the headline size", false, 220, QStringLiteral("$5.00"), false},
      {"a large amount on a wide card", false, 220, large, true},
      {"a large amount on a compact card", true, 150, large, true},
  };
  MetricCardContent small;
  small.value = QStringLiteral("$5.00");
  QWidget reference;
  auto* headline = new MetricCard(QStringLiteral("reference"), small, {}, &reference);
  const double headlineSize = headline->findChild<QLabel*>(QStringLiteral("reference-value"))->font().pointSizeF();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MetricCardContent content;
    content.label = QStringLiteral("Net worth");
    content.value = c.value;
    content.compact = c.compact;
    QWidget window;
    auto* card = new MetricCard(QStringLiteral("metric"), content, {}, &window);
    card->setFixedWidth(c.width);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* value = card->findChild<QLabel*>(QStringLiteral("metric-value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), c.value);
    const double needed = QFontMetricsF(value->font(), value).horizontalAdvance(value->text());
    EXPECT_LE(std::ceil(needed), value->contentsRect().width()) << value->font().pointSizeF();
    EXPECT_EQ(value->font().pointSizeF() < headlineSize, c.smaller) << value->font().pointSizeF();
  }
}

using testsupport::account;
using testsupport::ledgerTransaction;
using testsupport::transaction;

Currency currency(qint64 id, const char* code) {
  Currency c;
  c.id = id;
  c.code = QString::fromLatin1(code);
  c.symbol = QString::fromLatin1(code);
  c.decimalPlaces = 2;
  return c;
}

TEST(DashboardFigures, NetWorthIsMixedWithoutBaseAndNotesItsConversion) {
  const std::shared_ptr<const AppLocalizations> words = StateContainer().read(liveCatalogueProvider);
  DashboardSnapshot snapshot;
  snapshot.now = kDashboardNow;
  snapshot.accounts = {account(1, 1, "100"), account(2, 2, "50")};
  snapshot.currencies = {currency(1, "USD"), currency(2, "EUR")};

  // Two currencies, no base currency.
  DashboardFigures figures = computeDashboardFigures(snapshot);
  NetWorthFigure worth = netWorthFigure(figures.ledger, snapshot.currencies, std::nullopt, *words);
  EXPECT_EQ(worth.value, QStringLiteral("Mixed currencies"));
  EXPECT_FALSE(worth.note.has_value());
  EXPECT_TRUE(worth.fallbackCodes.isEmpty());

  // With the base in USD and no EUR rate: converted, EUR taken one to one.
  snapshot.baseCurrencyId = 1;
  figures = computeDashboardFigures(snapshot);
  worth = netWorthFigure(figures.ledger, snapshot.currencies, snapshot.baseCurrencyId, *words);
  EXPECT_EQ(worth.note, std::optional<QString>(QStringLiteral("Converted to USD")));
  EXPECT_EQ(worth.fallbackCodes, QStringList{QStringLiteral("EUR")});

  // A base currency whose row is missing.
  snapshot.baseCurrencyId = 9;
  figures = computeDashboardFigures(snapshot);
  worth = netWorthFigure(figures.ledger, snapshot.currencies, snapshot.baseCurrencyId, *words);
  EXPECT_EQ(worth.note, std::optional<QString>(QStringLiteral("Mixed currencies, converted")));
}

TEST(DashboardFigures, ThisMonthCountsInScopeTransactionsAndConvertsThem) {
  DashboardSnapshot snapshot;
  snapshot.now = kDashboardNow;
  snapshot.accounts = {account(1, 1, "0"), account(2, 2, "0")};
  snapshot.currencies = {currency(1, "USD"), currency(2, "EUR")};
  snapshot.baseCurrencyId = 1;
  snapshot.rates = {FxRate{2, 1, *Decimal::parse(std::string_view("2")), QDate(2026, 3, 1)}};
  LedgerTransaction fromElsewhere = ledgerTransaction(4, 7, QDate(2026, 3, 3), TransactionType::transfer, "30");
  fromElsewhere.transferAccountId = 1;
  snapshot.transactions = std::make_shared<const SharedRows<LedgerTransaction>>(std::vector<LedgerTransaction>{
      ledgerTransaction(1, 1, QDate(2026, 3, 2), TransactionType::deposit, "100"),
      ledgerTransaction(2, 2, QDate(2026, 3, 5), TransactionType::withdrawal, "10"),    // 20 in USD
      ledgerTransaction(3, 1, QDate(2026, 2, 28), TransactionType::withdrawal, "999"),  // last month
      fromElsewhere,
      ledgerTransaction(5, 7, QDate(2026, 3, 4), TransactionType::withdrawal,
                        "55"),  // another portfolio's
  });
  const DashboardFigures figures = computeDashboardFigures(snapshot);
  std::vector<qint64> ids;
  for (const LedgerTransaction& each : figures.activity.recent) ids.push_back(each.id);
  // The transfer from another portfolio's account is in scope.
  EXPECT_EQ(ids, (std::vector<qint64>{2, 4, 1, 3}));
  // This month's figures leave transfers out.
  EXPECT_EQ(figures.thisMonth, (std::vector<qint64>{1, 2}));
  EXPECT_EQ(figures.income, Decimal(100));
  EXPECT_EQ(figures.expense, Decimal(20));
  EXPECT_EQ(figures.net(), Decimal(80));
  EXPECT_TRUE(figures.fallbackCodes.isEmpty());

  // Without the rate the EUR spending is taken one to one and listed.
  snapshot.rates.clear();
  const DashboardFigures unconverted = computeDashboardFigures(snapshot);
  EXPECT_EQ(unconverted.expense, Decimal(10));
  EXPECT_EQ(unconverted.fallbackCodes, QStringList{QStringLiteral("EUR")});
}

TEST(DashboardFigures, TheCashOfBuysAndSellsIsNeitherSpendingNorIncome) {
  DashboardSnapshot snapshot;
  snapshot.now = kDashboardNow;
  snapshot.accounts = {account(1, std::nullopt, "0")};
  snapshot.transactions = std::make_shared<const SharedRows<LedgerTransaction>>(std::vector<LedgerTransaction>{
      ledgerTransaction(1, 1, QDate(2026, 3, 2), TransactionType::withdrawal, "250"),  // a buy's cash
      ledgerTransaction(2, 1, QDate(2026, 3, 3), TransactionType::deposit, "400"),     // a sale's
      ledgerTransaction(3, 1, QDate(2026, 3, 4), TransactionType::deposit, "30"),      // a dividend's
      ledgerTransaction(4, 1, QDate(2026, 3, 5), TransactionType::withdrawal, "20"),
      ledgerTransaction(5, 1, QDate(2026, 2, 5), TransactionType::withdrawal, "70"),  // last month's buy
  });
  snapshot.buyAndSellCash = std::make_shared<const std::unordered_set<qint64>>(std::unordered_set<qint64>{1, 2, 5});
  DashboardTotals totals;
  const DashboardFigures figures = computeDashboardFigures(snapshot, nullptr, nullptr, &totals);
  EXPECT_EQ(figures.thisMonth, (std::vector<qint64>{3, 4}));
  EXPECT_EQ(figures.income, Decimal(30));
  EXPECT_EQ(figures.expense, Decimal(20));
  // The twelve months' bars leave them out too; the balance keeps them.
  std::map<QDate, Decimal> flows;
  for (const CashflowPoint& month : figures.activity.lastTwelveMonths) flows.emplace(month.date, month.amount);
  EXPECT_EQ(flows[QDate(2026, 2, 1)], Decimal(0));
  EXPECT_EQ(flows[QDate(2026, 3, 1)], Decimal(10));
  EXPECT_EQ(figures.ledger.summary.total, std::optional<Decimal>(Decimal(90)));

  // A new list of trades is read afresh by the totals kept from before.
  snapshot.buyAndSellCash = std::make_shared<const std::unordered_set<qint64>>(std::unordered_set<qint64>{1});
  const DashboardFigures fewer = computeDashboardFigures(snapshot, nullptr, nullptr, &totals);
  EXPECT_EQ(fewer.income, Decimal(430));
  EXPECT_EQ(fewer.expense, Decimal(20));
}

// Lists the test holds back until it lets them through by hand.
const SettableProvider<bool> transactionsGate(QStringLiteral("transactionsGate"), false);
const SettableProvider<bool> tradesGate(QStringLiteral("tradesGate"), false);

class DashboardPageTest : public ::testing::Test {
 protected:
  DashboardPageTest() { testsupport::ensureApplication(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void portfolios() {
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES "
                        "(1, 'Main', 'p1', 1), (2, 'Other', 'p2', 1)"));
  }
  void accounts() {
    portfolios();
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES "
                        "(1, 'Checking', 'a1', 1, %1, 0, '1000', 0, 1), (2, 'Savings', 'a2', 1, %2, 1, '250', 0, 1), "
                        "(3, 'Elsewhere', 'a3', 2, %1, 0, '5', 0, 1)")
             .arg(code(AccountType::checking))
             .arg(code(AccountType::savings)));
  }
  void spend(qint64 id, qint64 account, const char* on, TransactionType type, const char* amount,
             TransactionState state = TransactionState::uncleared) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                        "VALUES (%1, %2, %3, %4, %5, '%6', 1)")
             .arg(id)
             .arg(account)
             .arg(testsupport::storedDay(on))
             .arg(code(type))
             .arg(code(state))
             .arg(QString::fromLatin1(amount)));
  }

  static std::vector<Override> pinned(std::vector<Override> more = {}) {
    more.push_back(Override::of(homeClockProvider,
                                ComputedProvider<std::shared_ptr<Clock>>(
                                    QStringLiteral("homeClockProvider"),
                                    [](Ref&) -> std::shared_ptr<Clock> {
                                      return std::make_shared<FakeClock>(kDashboardNow);
                                    })));
    return more;
  }

  std::unique_ptr<QWidget> open(StateContainer& container, int width = 900) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("home.pvdb")});
    auto window = std::make_unique<QWidget>();
    window->resize(width, 700);
    host = new SnackBarHost(window.get(), std::make_shared<FakeClock>(kDashboardNow));
    page = new DashboardPage(container, window.get());
    page->setGeometry(0, 0, width, 700);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  template <class W = QWidget>
  W* find(const char* name) {
    return page->findChild<W*>(QString::fromLatin1(name));
  }
  bool shows(const char* name) {
    QWidget* found = find(name);
    return found != nullptr && found->isVisibleTo(page);
  }
  // The colour a label's text is painted in: inside a button a label takes
  // the button's roles unless told otherwise.
  QColor painted(const char* name) {
    const QLabel* label = find<QLabel>(name);
    return label->palette().color(label->foregroundRole());
  }
  QString snackText() {
    for (const QLabel* label : host->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) return label->text();
    }
    return {};
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("home.pvdb");
  DashboardPage* page = nullptr;
  SnackBarHost* host = nullptr;
};

TEST_F(DashboardPageTest, ALoadingListShowsOnlyTheProgressAndAFailedAccountListOnlyItsError) {
  accounts();
  const StreamProvider<SharedRows<LedgerTransaction>> held(
      QStringLiteral("allTransactionsStreamProvider"),
      [](Ref& ref) -> std::optional<Watch<SharedRows<LedgerTransaction>>> {
        AppDatabase* const document = ref.watch(databaseProvider);
        if (document == nullptr || !ref.watch(transactionsGate)) return std::nullopt;
        return watchAllTransactions(*document);
      });
  {
    StateContainer container(pinned({Override::of(allTransactionsStreamProvider, held)}));
    const std::unique_ptr<QWidget> window = open(container);
    // The accounts arrive; the transactions stay loading until let through.
    ASSERT_TRUE(spinUntil([&] { return container.read(scopedAccountsProvider).hasData(); }));
    ASSERT_TRUE(spinUntil([&] { return shows("dashboard-loading"); }));
    EXPECT_FALSE(shows("home-summary"));
    EXPECT_FALSE(shows("dashboard-welcome"));
    container.set(transactionsGate, true);
    ASSERT_TRUE(spinUntil([&] { return shows("home-summary"); }));
    EXPECT_FALSE(shows("dashboard-loading"));
  }

  const StreamProvider<std::vector<Account>> failing(
      QStringLiteral("scopedAccountsProvider"), [](Ref& ref) -> std::optional<Watch<std::vector<Account>>> {
        AppDatabase* const document = ref.watch(databaseProvider);
        if (document == nullptr) return std::nullopt;
        return document->watches().watch<std::vector<Account>>(
            {QStringLiteral("accounts")},
            [](Connection&) -> std::vector<Account> { throw std::runtime_error("accounts unreadable"); });
      });
  StateContainer container(pinned({Override::of(scopedAccountsProvider, failing),
                                   Override::of(allTransactionsStreamProvider, held)}));
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return shows("dashboard-error"); }));
  QLabel* text = find("dashboard-error")->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().startsWith(QStringLiteral("Error: "))) << text->text().toStdString();
  EXPECT_TRUE(text->text().contains(QStringLiteral("accounts unreadable"))) << text->text().toStdString();
  EXPECT_FALSE(shows("dashboard-loading"));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_error"));
}

class ScriptedSampleLoader final : public SampleLoader {
 public:
  explicit ScriptedSampleLoader(SampleLoadResult result) : result_(std::move(result)) {}
  QFuture<SampleLoadResult> loadSampleData(AppDatabase&, std::shared_ptr<CatalogSource>) override {
    ++calls;
    return QtFuture::makeReadyFuture(result_);
  }
  int calls = 0;

 private:
  SampleLoadResult result_;
};

TEST_F(DashboardPageTest, APortfolioWithoutAccountsWelcomesAndAFailedSampleLoadSaysWhy) {
  portfolios();
  exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                      "initial_balance, is_closed, updated_at) VALUES (3, 'Elsewhere', 'a3', 2, %1, 0, '5', 0, 1)")
           .arg(code(AccountType::checking)));
  struct Case {
    std::optional<QString> message;
    QString shown;
  };
  const Case cases[] = {{std::nullopt, QStringLiteral("Could not load sample.")},
                        {QStringLiteral("This document already has accounts."),
                         QStringLiteral("This document already has accounts.")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    auto loader = std::make_shared<ScriptedSampleLoader>(SampleLoadResult{false, c.message});
    StateContainer container(pinned({Override::of(
        sampleLoaderProvider, ComputedProvider<std::shared_ptr<SampleLoader>>(
                                  QStringLiteral("sampleLoader"),
                                  [loader](Ref&) -> std::shared_ptr<SampleLoader> { return loader; }))}));
    const std::unique_ptr<QWidget> window = open(container);
    ASSERT_TRUE(spinUntil([&] { return shows("dashboard-welcome"); }));
    EXPECT_FALSE(shows("home-summary"));
    EXPECT_EQ(find<QLabel>("dashboard-welcome-title")->text(), QStringLiteral("Welcome to Pennyvane Loftdesk"));
    EXPECT_EQ(find<QLabel>("dashboard-welcome-body")->text(),
              QStringLiteral("Add an account to get started, or bring your existing data over from Pennyvane."));
    testsupport::saveScreenshot(*window, QStringLiteral("dashboard_welcome"));
    const QStringList symbols = testsupport::symbolTexts(*page);
    EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();

    QTest::mouseClick(find<QPushButton>("dashboard-load-sample"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return snackText() == c.shown; })) << snackText().toStdString();
    EXPECT_EQ(loader->calls, 1);
    EXPECT_TRUE(shows("dashboard-welcome"));
  }
}

TEST_F(DashboardPageTest, TheSummaryShowsThisMonthAndATileOpensItsReport) {
  accounts();
  spend(1, 1, "2026-03-02", TransactionType::deposit, "500");
  spend(2, 1, "2026-03-04", TransactionType::withdrawal, "120");
  spend(3, 2, "2026-02-20", TransactionType::withdrawal, "75");
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  // The amounts take the money style once the currencies have given it.
  ASSERT_TRUE(spinUntil(
      [&] { return shows("metric-net") && find<QLabel>("metric-net-value")->text().contains(QStringLiteral("380.00")); }));
  EXPECT_EQ(find<QLabel>("metric-spending-label")->text(), QStringLiteral("Spending this month"));
  EXPECT_TRUE(find<QLabel>("metric-spending-value")->text().contains(QStringLiteral("120.00")));
  EXPECT_TRUE(find<QLabel>("metric-income-value")->text().contains(QStringLiteral("500.00")));
  EXPECT_TRUE(find<QLabel>("metric-net-value")->text().contains(QStringLiteral("380.00")));
  // 1000 + 250 + 500 - 120 - 75, the other portfolio's account left out.
  EXPECT_TRUE(find<QLabel>("metric-net-worth-value")->text().contains(QStringLiteral("1,555.00")))
      << find<QLabel>("metric-net-worth-value")->text().toStdString();
  EXPECT_EQ(find<QPushButton>("metric-income")->accessibleName(),
            QStringLiteral("Income this month: ") + find<QLabel>("metric-income-value")->text());
  const FinanceColors& colours = financeColors(Brightness::light, false);
  EXPECT_EQ(painted("metric-spending-value"), colours.negative);
  EXPECT_EQ(painted("metric-income-value"), colours.positive);
  EXPECT_TRUE(shows("home-accounts"));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_summary"));
  const QStringList symbols = testsupport::symbolTexts(*page);
  EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();

  QTest::mouseClick(find<QPushButton>("metric-spending"), Qt::LeftButton);
  const ReportCriteria criteria = container.read(reportCriteriaProvider);
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::category);
  EXPECT_EQ(criteria->period.type(), PeriodType::currentMonth);
  EXPECT_TRUE(criteria->periodChosen);
  EXPECT_TRUE(criteria->useDateFilter);
  EXPECT_FALSE(criteria->includeTransfers);
  EXPECT_TRUE(criteria->includeClosedAccounts);
  const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
  EXPECT_EQ(ids[static_cast<std::size_t>(container.read(selectedSectionProvider))], DestinationId::reports);

  QTest::mouseClick(find<QPushButton>("metric-net"), Qt::LeftButton);
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::cashflow);
}

TEST_F(DashboardPageTest, BuyingAndSellingSharesIsNeitherSpendingNorIncome) {
  accounts();
  spend(1, 1, "2026-03-04", TransactionType::withdrawal, "120");
  exec(QStringLiteral("INSERT INTO investments (id, symbol, updated_at) VALUES (1, 'FUND', 1)"));
  InvestmentService trades(*db);
  const auto trade = [&](const char* on, InvestmentTransactionType type, TradeFigures figures) {
    trades.addInvestmentTransaction(1, QDate::fromString(QString::fromLatin1(on), Qt::ISODate), 1,
                                    QStringLiteral("FUND"), type, std::move(figures))
        .waitForFinished();
  };
  trade("2026-03-05", InvestmentTransactionType::buy, {.count = Decimal(10), .price = Decimal(25)});
  trade("2026-03-06", InvestmentTransactionType::sell, {.count = Decimal(4), .price = Decimal(30)});
  trade("2026-03-07", InvestmentTransactionType::dividend, {.dividend = Decimal(15)});
  // The trades are held back until the rest has loaded: the page waits for them.
  const StreamProvider<std::vector<InvestmentTransaction>> held(
      QStringLiteral("investmentTransactionsStreamProvider"),
      [](Ref& ref) -> std::optional<Watch<std::vector<InvestmentTransaction>>> {
        AppDatabase* const document = ref.watch(databaseProvider);
        if (document == nullptr || !ref.watch(tradesGate)) return std::nullopt;
        return watchAllInvestmentTransactions(*document);
      });
  StateContainer container(pinned({Override::of(investmentTransactionsStreamProvider, held)}));
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] {
    return container.read(scopedAccountsProvider).hasData() && container.read(allTransactionsStreamProvider).hasData() &&
           container.read(splitsStreamProvider).hasData() && container.read(payeesStreamProvider).hasData() &&
           container.read(categoriesStreamProvider).hasData();
  }));
  const std::shared_ptr<const DashboardInputs> waiting = container.read(dashboardInputsProvider);
  EXPECT_EQ(waiting->gate.kind, DashboardGateKind::loading);
  EXPECT_EQ(waiting->snapshot, nullptr);
  EXPECT_TRUE(shows("dashboard-loading"));
  container.set(tradesGate, true);
  // The amounts are blank until the currencies have given the money style.
  ASSERT_TRUE(spinUntil([&] { return shows("metric-net") && !find<QLabel>("metric-net-value")->text().isEmpty(); }));
  EXPECT_TRUE(find<QLabel>("metric-spending-value")->text().contains(QStringLiteral("120.00")))
      << find<QLabel>("metric-spending-value")->text().toStdString();
  EXPECT_TRUE(find<QLabel>("metric-income-value")->text().contains(QStringLiteral("15.00")))
      << find<QLabel>("metric-income-value")->text().toStdString();
}

TEST_F(DashboardPageTest, TheNetWorthTileNotesWhatItConvertedTo) {
  portfolios();
  exec(QStringLiteral("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES "
                      "(1, 'USD', 'US Dollar', '$', 2), (2, 'EUR', 'Euro', 'E', 2)"));
  exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                      "initial_balance, is_closed, currency_id, updated_at) VALUES "
                      "(1, 'Dollars', 'a1', 1, %1, 0, '100', 0, 1, 1), (2, 'Euros', 'a2', 1, %1, 1, '50', 0, 2, 1)")
           .arg(code(AccountType::checking)));
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  // The first currency is the base; the euros have no rate and count one to one.
  ASSERT_TRUE(spinUntil([&] {
    auto* note = find<QLabel>("metric-net-worth-note");
    return note != nullptr && note->isVisibleTo(page) && note->text() == QStringLiteral("Converted to USD");
  }));
  auto* fx = find<QLabel>("metric-net-worth-fx");
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->toolTip().contains(QStringLiteral("EUR"))) << fx->toolTip().toStdString();
  EXPECT_TRUE(find<QPushButton>("metric-net-worth")->accessibleName().endsWith(QStringLiteral(" (Converted to USD)")));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_converted"));
}

TEST_F(DashboardPageTest, ZeroSpendingIsPlainAndAZeroNetCountsAsIncome) {
  accounts();
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return shows("metric-net"); }));
  const QColor plain = painted("metric-net-worth-value");
  EXPECT_EQ(painted("metric-spending-value"), plain);
  EXPECT_EQ(painted("metric-income-value"), plain);
  EXPECT_NE(painted("metric-net-value"), plain);
}

TEST_F(DashboardPageTest, TheSummaryGoesTwoByTwoBelowSixHundredPixels) {
  accounts();
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container, 600);
  ASSERT_TRUE(spinUntil([&] { return shows("metric-net"); }));
  EXPECT_EQ(find("metric-spending")->width(), 220);
  EXPECT_EQ(find("metric-income")->width(), 220);

  window->resize(599, 700);
  page->setGeometry(0, 0, 599, 700);
  ASSERT_TRUE(spinUntil([&] {
    QWidget* worth = find("metric-net-worth");
    QWidget* spending = find("metric-spending");
    QWidget* income = find("metric-income");
    return worth != nullptr && spending != nullptr && income != nullptr && worth->y() == spending->y() &&
           income->y() > worth->y() + worth->height() && worth->width() != 220;
  }));
  QWidget* worth = find("metric-net-worth");
  QWidget* spending = find("metric-spending");
  EXPECT_LE(std::abs(worth->width() - spending->width()), 1);
  EXPECT_EQ(spending->x() - (worth->x() + worth->width()), 16);
  EXPECT_EQ(find("metric-income")->y() - (worth->y() + worth->height()), 16);
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_compact"));
}

TEST_F(DashboardPageTest, OpeningAReconciledTransactionTurnsHidingOffAndNamesTheAccount) {
  accounts();
  spend(7, 2, "2026-03-03", TransactionType::deposit, "40", TransactionState::reconciled);
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return shows("metric-net"); }));
  container.controller(hideReconciledProvider, qint64{2}).set(true);
  ASSERT_TRUE(container.read(hideReconciledProvider, qint64{2}));

  LedgerTransaction reconciled;
  reconciled.id = 7;
  reconciled.accountId = 2;
  reconciled.date = QDate(2026, 3, 3);
  reconciled.type = narrowCode(code(TransactionType::deposit));
  reconciled.state = narrowCode(code(TransactionState::reconciled));
  reconciled.amount = Decimal(40);
  openTransactionInRegister(container, page, reconciled, {{1, QStringLiteral("Checking")}, {2, QStringLiteral("Savings")}},
                            {1, 2});
  EXPECT_FALSE(container.read(hideReconciledProvider, qint64{2}));
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(2));
  EXPECT_EQ(container.read(registerFocusRequestProvider), std::optional<RegisterFocusRequest>(RegisterFocusRequest{2, 7}));
  const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
  EXPECT_EQ(ids[static_cast<std::size_t>(container.read(selectedSectionProvider))], DestinationId::register_);
  ASSERT_TRUE(spinUntil([&] {
    return snackText() == QStringLiteral("Hide reconciled turned off for Savings, so the chosen transaction shows.");
  })) << snackText().toStdString();

  // An unreconciled one leaves hiding alone.
  container.controller(hideReconciledProvider, qint64{1}).set(true);
  LedgerTransaction plain = reconciled;
  plain.id = 8;
  plain.accountId = 1;
  plain.state = narrowCode(code(TransactionState::uncleared));
  openTransactionInRegister(container, page, plain, {{1, QStringLiteral("Checking")}}, {1, 2});
  EXPECT_TRUE(container.read(hideReconciledProvider, qint64{1}));
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::optional<qint64>(1));
}

// Moves the pinned "now" on by this many seconds.
const SettableProvider<int> secondsOn(QStringLiteral("secondsOn"), 0);

TEST_F(DashboardPageTest, NewFiguresKeepTheCardsTheirInputsLeaveAloneAndTheScrollPosition) {
  accounts();
  spend(1, 1, "2026-03-02", TransactionType::deposit, "500");
  StateContainer container({Override::of(homeClockProvider,
                                         ComputedProvider<std::shared_ptr<Clock>>(
                                             QStringLiteral("homeClockProvider"), [](Ref& ref) -> std::shared_ptr<Clock> {
                                               return std::make_shared<FakeClock>(kDashboardNow.addSecs(ref.watch(secondsOn)));
                                             }))});
  const std::unique_ptr<QWidget> window = open(container);
  // The cards are read once the money style has come: its coming makes the
  // summary anew.
  ASSERT_TRUE(spinUntil([&] {
    if (!shows("metric-net") || !shows("home-account-1")) return false;
    const auto* amount = find("home-account-1")->findChild<QLabel*>(QStringLiteral("accounts-amount"));
    return find<QLabel>("metric-net-value")->text().contains(QStringLiteral("500.00")) && amount != nullptr &&
           amount->text().contains(QStringLiteral("1,500.00"));
  }));
  auto* scroll = find<QScrollArea>("dashboard-scroll");
  QWidget* const summary = find("home-summary");
  QWidget* const cashFlow = find("home-cashflow");
  QWidget* const accountsCard = find("home-accounts");
  ASSERT_NE(cashFlow, nullptr);
  QScrollBar* const bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum() / 2);
  const int scrolled = bar->value();

  // A second later every figure is the same: the cards stay as they are.
  std::shared_ptr<const DashboardFigures> before = page->figures();
  container.set(secondsOn, 1);
  ASSERT_TRUE(spinUntil([&] { return page->figures() != before; }));
  EXPECT_EQ(find<QScrollArea>("dashboard-scroll"), scroll);
  EXPECT_EQ(find("home-summary"), summary);
  EXPECT_EQ(find("home-cashflow"), cashFlow);
  EXPECT_EQ(find("home-accounts"), accountsCard);

  // A new transaction changes the summary and the cash flow, which are made
  // anew; the accounts card shows its new balance in place.
  before = page->figures();
  db->run<void>([](Connection& c) {
      c.prepare(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                               "VALUES (2, 1, %1, %2, %3, '120', 1)")
                    .arg(testsupport::storedDay("2026-03-04"))
                    .arg(code(TransactionType::withdrawal))
                    .arg(code(TransactionState::uncleared)))
          .run();
      c.noteWritten(QStringLiteral("transactions"));
    }).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return page->figures() != before; }));
  EXPECT_TRUE(find<QLabel>("metric-spending-value")->text().contains(QStringLiteral("120.00")));
  EXPECT_NE(find("home-summary"), summary);
  EXPECT_EQ(find("home-accounts"), accountsCard);
  ASSERT_TRUE(spinUntil([&] {
    const auto* amount = find("home-account-1")->findChild<QLabel*>(QStringLiteral("accounts-amount"));
    return amount != nullptr && amount->text().contains(QStringLiteral("1,380.00"));
  }));
  EXPECT_EQ(find<QScrollArea>("dashboard-scroll"), scroll);
  EXPECT_EQ(bar->value(), scrolled);
  EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("home-summary")).size(), 1);
  EXPECT_TRUE(shows("metric-spending"));
  EXPECT_TRUE(shows("home-cashflow"));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_updated_in_place"));
}

// Moves the pinned "now" on by this many days: every figure is made anew.
const SettableProvider<int> daysOn(QStringLiteral("daysOn"), 0);

std::vector<Override> onMovingDays() {
  return {Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                              QStringLiteral("homeClockProvider"), [](Ref& ref) -> std::shared_ptr<Clock> {
                                                return std::make_shared<FakeClock>(kDashboardNow.addDays(ref.watch(daysOn)));
                                              }))};
}

QDate daysOnDate(int days) { return kDashboardNow.addDays(days).date(); }

// The day of each computation as it began, told from the figures' threads.
class SeenDays {
 public:
  void add(QDate day) {
    const std::lock_guard<std::mutex> lock(mutex_);
    days_.push_back(day);
  }
  [[nodiscard]] bool saw(QDate day) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::find(days_.begin(), days_.end(), day) != days_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<QDate> days_;
};

TEST_F(DashboardPageTest, TheChangesOfOneTurnMakeOneComputationOfTheLastOfThem) {
  accounts();
  spend(1, 1, "2026-03-02", TransactionType::deposit, "500");
  StateContainer container(onMovingDays());
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return shows("metric-net"); }));
  auto seen = std::make_shared<SeenDays>();
  page->setFiguresStartHook([seen](const DashboardSnapshot& snapshot) { seen->add(snapshot.now.date()); });

  for (const int days : {1, 2, 3}) container.set(daysOn, days);
  ASSERT_TRUE(spinUntil([&] { return page->figures()->today == daysOnDate(3); }));
  EXPECT_TRUE(seen->saw(daysOnDate(3)));
  EXPECT_FALSE(seen->saw(daysOnDate(1)));
  EXPECT_FALSE(seen->saw(daysOnDate(2)));
  EXPECT_TRUE(shows("metric-net"));
}

TEST_F(DashboardPageTest, AComputationOvertakenByNewInputsStopsAndIsNeverShown) {
  accounts();
  StateContainer container(onMovingDays());
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return shows("metric-net"); }));
  // The first computation of day 1 is held as it begins.
  auto gate = std::make_shared<QSemaphore>();
  auto entered = std::make_shared<std::atomic<bool>>(false);
  page->setFiguresStartHook([gate, entered](const DashboardSnapshot& snapshot) {
    if (snapshot.now.date() != daysOnDate(1) || entered->exchange(true)) return;
    gate->acquire();
  });
  const auto letGo = qScopeGuard([gate] { gate->release(); });
  const DashboardPage::FigureRuns before = page->figureRuns();

  container.set(daysOn, 1);
  ASSERT_TRUE(spinUntil([&] { return entered->load(); }));
  container.set(daysOn, 2);
  ASSERT_TRUE(spinUntil([&] { return page->figureRuns().started >= before.started + 2; }));
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return page->figureRuns().cancelled > before.cancelled; }));
  ASSERT_TRUE(spinUntil([&] { return page->figures()->today == daysOnDate(2); }));
  EXPECT_TRUE(shows("metric-net"));
}

}  // namespace
}  // namespace pv
