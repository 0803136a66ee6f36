#include "ui/portfolio/portfolio_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations_en.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investments_table.h"
#include "investments/investment_service.h"
#include "investments/state/investment_state.h"
#include "keychain/memory_secret_store.h"
#include "keychain/secret_store_provider.h"
#include "market/api_keys.h"
#include "market/quote_service.h"
#include "reports/grid/report_grid.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/print/grid_print.h"
#include "ui/foundation/print/report_printer.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/investments/investment_form_sources.h"
#include "ui/portfolio/holdings_list_view.h"
#include "ui/portfolio/trades_list_view.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

class RecordingReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions&) override {}
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString& code, const TelemetryParams& data) override {
    QStringList entries;
    for (const auto& [key, value] : data) entries << key + u'=' + value.toString();
    anomalies.push_back(code + u' ' + entries.join(u','));
  }
  std::vector<QString> anomalies;
};

// Quote runs the test ends by hand.
struct FakeQuotes {
  std::vector<std::shared_ptr<QPromise<QuoteUpdateResult>>> runs;
  QFuture<QuoteUpdateResult> start() {
    auto promise = std::make_shared<QPromise<QuoteUpdateResult>>();
    promise->start();
    runs.push_back(promise);
    return promise->future();
  }
};

// One dollar account (the base currency) in a window with a message bar;
// trades are booked through the investment service, so each has its cash
// entry.
class PortfolioPageTest : public ::testing::Test {
 protected:
  PortfolioPageTest() {
    testsupport::ensureApplication();
    exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2)"_s);
    exec(u"INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '1')"_s);
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, currency_id, portfolio_id, updated_at) VALUES "
         "(1, 'Broker', 'a1', 1, 1, 1)"_s);
  }
  ~PortfolioPageTest() override {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == u"delete-trade-dialog"_s) delete top;
    }
    window.reset();
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QString cells(const QString& sql) { return testsupport::queryCells(*db, sql); }
  void investment(qint64 id, const char* symbol, const char* provider = "") {
    exec(u"INSERT INTO investments (id, symbol, name, type, currency_id, quote_provider, uid, updated_at) "
         "VALUES (%1, '%2', '', 1, 1, '%3', 'i%1', 1)"_s.arg(id)
             .arg(QString::fromLatin1(symbol), QString::fromLatin1(provider)));
  }
  // Books a trade; gives its id.
  qint64 trade(qint64 investmentId, InvestmentTransactionType type, const char* shares, const char* price, QDate on,
               qint64 account = 1) {
    InvestmentService service(*db);
    TradeFigures figures;
    figures.count = *Decimal::parse(std::string_view(shares));
    figures.price = *Decimal::parse(std::string_view(price));
    return service.addInvestmentTransaction(account, on, investmentId, u"trade"_s, type, std::move(figures)).result();
  }

  PortfolioPage& show(int width = 900) {
    container.controller(documentManagerProvider).setSession({db, u"portfolio.pvdb"_s});
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page = new PortfolioPage(container, window.get());
    layout->addWidget(page);
    host = new SnackBarHost(window.get(), std::make_shared<FakeClock>());
    window->resize(width, 800);
    window->show();
    EXPECT_TRUE(spinUntil([&] {
      return !visible("portfolio-loading") && container.read(latestInvestmentPricesProvider).hasData();
    }));
    settle();
    return *page;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCoreApplication::processEvents();
    }
  }
  template <class W = QWidget>
  W* find(const char* name) {
    W* found = nullptr;
    for (W* candidate : page->findChildren<W*>(QString::fromLatin1(name))) {
      if (candidate->isVisibleTo(window.get())) return candidate;
      if (found == nullptr) found = candidate;
    }
    return found;
  }
  bool visible(const char* name) {
    QWidget* found = find(name);
    return found != nullptr && found->isVisibleTo(window.get());
  }
  QString text(const char* name) {
    auto* label = find<QLabel>(name);
    return label == nullptr ? QString() : label->text();
  }
  // The trades' view when the Transactions tab shows its lines.
  TradesListView* tradesList() {
    auto* view = page->findChild<TradesListView*>(u"trades-list"_s);
    return view != nullptr && view->isVisibleTo(window.get()) ? view : nullptr;
  }
  std::vector<QModelIndex> tradeLines() {
    std::vector<QModelIndex> out;
    if (TradesListView* view = tradesList()) {
      for (int row = 0; row < view->lines().rowCount(); ++row) out.push_back(view->lines().index(row));
    }
    return out;
  }
  std::vector<qint64> shownTradeIds() {
    std::vector<qint64> ids;
    for (const QModelIndex& line : tradeLines()) ids.push_back(line.data(TradesListModel::tradeIdRole).toLongLong());
    return ids;
  }
  void clickDelete(const QModelIndex& line) {
    ASSERT_NE(tradesList(), nullptr);
    const QRect at = tradesList()->controlRect(line, TradeLineControl::remove);
    ASSERT_FALSE(at.isEmpty());
    QTest::mouseClick(tradesList()->viewport(), Qt::LeftButton, {}, at.center());
  }
  // The view of the Holdings tab that shows the holding's tile, or none.
  HoldingsListView* tilesOf(qint64 investmentId) {
    for (HoldingsListView* view : page->findChildren<HoldingsListView*>()) {
      if (view->isVisibleTo(window.get()) && view->tiles().indexOfKey(investmentId).isValid()) return view;
    }
    return nullptr;
  }
  QModelIndex tile(qint64 investmentId) {
    HoldingsListView* view = tilesOf(investmentId);
    return view != nullptr ? view->tiles().indexOfKey(investmentId) : QModelIndex();
  }
  void clickTile(qint64 investmentId, HoldingTileControl control) {
    HoldingsListView* view = tilesOf(investmentId);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->controlRect(tile(investmentId), control).center());
  }
  QDialog* question() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == u"delete-trade-dialog"_s && top->isVisible()) return qobject_cast<QDialog*>(top);
    }
    return nullptr;
  }
  // Exports the tab shown through the fake save panel and gives the file.
  QString exported(const char* format) {
    const QString path = folder.filePath(u"export."_s + QString::fromLatin1(format));
    savedTo = path;
    QFile::remove(path);
    exportNow(QString::fromLatin1(format));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  }
  // The export control's menu entry for `format`.
  void exportNow(const QString& format) {
    for (QToolButton* button : page->findChildren<QToolButton*>()) {
      if (!button->isVisibleTo(window.get()) || button->menu() == nullptr) continue;
      for (QAction* action : button->menu()->actions()) {
        if (action->text().compare(format, Qt::CaseInsensitive) == 0) {
          action->trigger();
          return;
        }
      }
    }
    ADD_FAILURE() << "no export entry " << format.toStdString();
  }
  void snap(const QString& name) {
    settle();
    testsupport::saveScreenshot(*window, name);
  }

  QTemporaryDir folder;
  QString savedTo;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeQuotes> quotes = std::make_shared<FakeQuotes>();
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::vector<std::pair<QString, ReportGrid>> printed;
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("portfolio.pvdb");
  StateContainer container{{
      Override::of(portfolioClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(u"portfolioClockProvider"_s,
                                                            [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
      Override::of(portfolioQuoteUpdaterProvider,
                   ComputedProvider<PortfolioQuoteUpdater>(u"portfolioQuoteUpdaterProvider"_s,
                                                           [q = quotes](Ref&) -> PortfolioQuoteUpdater {
                                                             return [q](std::vector<Investment>, ApiKeys,
                                                                        std::shared_ptr<MarketDataClient>) {
                                                               return q->start();
                                                             };
                                                           })),
      Override::of(portfolioSavePanelProvider,
                   ComputedProvider<PortfolioSavePanelMaker>(u"portfolioSavePanelProvider"_s,
                                                             [this](Ref&) -> PortfolioSavePanelMaker {
                                                               return [this](QWidget*) -> SavePanel {
                                                                 return [this](const QString&, const QString&) {
                                                                   return std::optional<QString>(savedTo);
                                                                 };
                                                               };
                                                             })),
      Override::of(reportPrinterProvider,
                   ComputedProvider<ReportPrinter>(u"reportPrinterProvider"_s, [this](Ref&) -> ReportPrinter {
                     return [this](QWidget*, const ReportGrid& grid, const QString& title) {
                       printed.emplace_back(title, grid);
                     };
                   })),
      Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                              u"crashReporterProvider"_s,
                                              [r = reporter](Ref&) -> std::shared_ptr<CrashReporter> { return r; })),
      Override::of(secretStoreProvider,
                   ComputedProvider<std::shared_ptr<SecretStore>>(
                       u"secretStoreProvider"_s,
                       [](Ref&) -> std::shared_ptr<SecretStore> { return std::make_shared<MemorySecretStore>(); })),
  }};
  std::unique_ptr<QWidget> window;
  PortfolioPage* page = nullptr;
  SnackBarHost* host = nullptr;
};

TEST_F(PortfolioPageTest, NoInvestmentsShowTheEmptyStateAndPrintNothing) {
  show();
  EXPECT_TRUE(visible("portfolio-empty"));
  EXPECT_FALSE(visible("portfolio-toolbar"));
  EXPECT_EQ(text("portfolio-empty-heading"), u"No investments yet"_s);
  EXPECT_EQ(text("portfolio-empty-text"),
            u"Track stocks, funds, and bonds \u2014 buys/sells post to your account\nautomatically, and quotes can "
            "update from your own free API key."_s);
  ASSERT_TRUE(visible("portfolio-add-first"));
  requestPrint(container, portfolioPrintRequestProvider);
  settle();
  EXPECT_TRUE(printed.empty());
  snap(u"portfolio_empty"_s);
}

TEST_F(PortfolioPageTest, AFailedInvestmentsStreamShowsTheErrorWithoutTheToolbar) {
  // A type that is not a number cannot be read into an investment row.
  exec(u"INSERT INTO investments (id, symbol, type, uid, updated_at) VALUES (1, 'BAD', 'not a number', 'i1', 1)"_s);
  show();
  ASSERT_TRUE(visible("portfolio-error"));
  EXPECT_TRUE(text("portfolio-error").startsWith(u"Error: "_s)) << text("portfolio-error").toStdString();
  EXPECT_FALSE(visible("portfolio-toolbar"));
  requestPrint(container, portfolioPrintRequestProvider);
  settle();
  EXPECT_TRUE(printed.empty());
}

TEST_F(PortfolioPageTest, AQuoteUpdateRunsOnceAtATimeAndEndsInItsStatusLinesOrItsFault) {
  investment(1, "AAPL", "yahoo");
  show();
  ASSERT_TRUE(visible("portfolio-toolbar"));
  auto* button = find<QPushButton>("portfolio-update-quotes");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(quotes->runs.size(), 1u) << "a double press starts one run";
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(visible("portfolio-quotes-spinner"));
  EXPECT_FALSE(visible("portfolio-quote-status"));

  quotes->runs[0]->addResult(QuoteUpdateResult{5, 3, {{u"bogus"_s, 3}}});
  quotes->runs[0]->finish();
  ASSERT_TRUE(spinUntil([&] { return !page->updatingQuotes(); }));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(visible("portfolio-quotes-spinner"));
  EXPECT_EQ(text("portfolio-quote-status"), u"Updated 3 of 5 quote(s)."_s);
  EXPECT_EQ(text("portfolio-missing-source"),
            u"3 securities can't be updated: Loftdesk has no data source for bogus. Open one and choose a quote "
            "provider."_s);
  snap(u"portfolio_quotes_updated"_s);

  // Another document, and back: the lines of the run before are gone.
  const std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  container.controller(documentManagerProvider).setSession({other, u"other.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return visible("portfolio-empty"); }));
  container.controller(documentManagerProvider).setSession({db, u"portfolio.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return visible("portfolio-toolbar"); }));
  EXPECT_FALSE(visible("portfolio-quote-status"));
  EXPECT_FALSE(visible("portfolio-missing-source"));

  // A run that fails ends the updating state and says why.
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(quotes->runs.size(), 2u);
  EXPECT_FALSE(visible("portfolio-missing-source")) << "a new run clears both lines";
  quotes->runs[1]->setException(std::make_exception_ptr(std::runtime_error("disk I/O error")));
  quotes->runs[1]->finish();
  ASSERT_TRUE(spinUntil([&] { return !page->updatingQuotes(); }));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(text("portfolio-quote-status"), u"Something went wrong. Please try again."_s);
  EXPECT_FALSE(visible("portfolio-missing-source"));

  // A run that ends while the page is hidden leaves no lines behind.
  QTest::mouseClick(button, Qt::LeftButton);
  page->hide();
  quotes->runs[2]->addResult(QuoteUpdateResult{1, 1, {}});
  quotes->runs[2]->finish();
  ASSERT_TRUE(spinUntil([&] { return !page->updatingQuotes(); }));
  page->show();
  EXPECT_FALSE(visible("portfolio-quote-status"));
}

TEST(QuoteUpdateLines, StatusAndMissingSourceOfEachResult) {
  const AppLocalizationsEn english;
  const struct {
    QuoteUpdateResult result;
    QString status;
    std::optional<QString> missing;
  } cases[] = {
      {{0, 0, {}}, u"No investments are set up for auto quote download yet."_s, std::nullopt},
      {{5, 3, {}}, u"Updated 3 of 5 quote(s)."_s, std::nullopt},
      {{3, 0, {{u"zz"_s, 3}}},
       u"Updated 0 of 3 quote(s)."_s,
       u"3 securities can't be updated: Loftdesk has no data source for zz. Open one and choose a quote provider."_s},
      {{2, 1, {{u"zz"_s, 1}}}, u"Updated 1 of 2 quote(s)."_s, std::nullopt},
      {{4, 0, {{u"zz"_s, 2}, {u"yy"_s, 2}}}, u"Updated 0 of 4 quote(s)."_s, std::nullopt},
      {{1, 0, {}, {u"yahoo"_s}}, u"Updated 0 of 1 quote(s). Could not reach Yahoo Finance. Try again later."_s,
       std::nullopt},
      {{3, 1, {}, {u"finnhub"_s, u"fmp"_s, u"tiingo"_s}},
       u"Updated 1 of 3 quote(s). Could not reach Finnhub, Financial Modeling Prep and Tiingo. Try again later."_s,
       std::nullopt},
  };
  for (const auto& each : cases) {
    const QuoteUpdateLines lines = quoteUpdateLines(english, each.result);
    EXPECT_EQ(lines.status, each.status);
    EXPECT_EQ(lines.missingSource, each.missing) << each.status.toStdString();
  }
}

TEST_F(PortfolioPageTest, BelowSixHundredFortyPixelsTheTabBarStandsAboveTheButtons) {
  investment(1, "AAPL");
  show();
  int sides = 0;
  for (const int width : {PortfolioPage::kOneRowFrom + 30, PortfolioPage::kOneRowFrom + 20}) {
    window->resize(width, 800);
    settle();
    QWidget* toolbar = find("portfolio-toolbar");
    QWidget* tabs = find("portfolio-tabs");
    QWidget* add = find("portfolio-add-investment");
    ASSERT_TRUE(toolbar && tabs && add);
    const int toolbarWidth = toolbar->width();
    const int tabsBottom = tabs->mapTo(toolbar, QPoint(0, tabs->height())).y();
    const int addTop = add->mapTo(toolbar, QPoint()).y();
    if (toolbarWidth >= PortfolioPage::kOneRowFrom) {
      EXPECT_LT(addTop, tabsBottom) << "one row at " << toolbarWidth;
      EXPECT_GT(add->mapTo(toolbar, QPoint()).x(), tabs->mapTo(toolbar, QPoint()).x() + tabs->width());
      sides |= 1;
      snap(u"portfolio_wide_toolbar"_s);
    } else {
      EXPECT_GE(addTop, tabsBottom) << "stacked at " << toolbarWidth;
      EXPECT_EQ(tabs->mapTo(toolbar, QPoint()).x(), 0);
      sides |= 2;
      snap(u"portfolio_narrow_toolbar"_s);
    }
  }
  EXPECT_EQ(sides, 3) << "a width on each side of the line";
}

TEST_F(PortfolioPageTest, ViewTransactionsNarrowsTheTabAndItsExportAndHidingSoldOutShapesTheHoldings) {
  investment(1, "AAPL");
  investment(2, "msft");
  investment(3, "SOLD");
  const QDate day(2026, 1, 5);
  const qint64 first = trade(1, InvestmentTransactionType::buy, "10", "100", day);
  const qint64 second = trade(1, InvestmentTransactionType::buy, "2", "110", day);
  const qint64 earlier = trade(1, InvestmentTransactionType::buy, "1", "90", day.addDays(-3));
  trade(2, InvestmentTransactionType::buy, "5", "300", day.addDays(1));
  trade(3, InvestmentTransactionType::buy, "4", "20", day.addDays(-10));
  trade(3, InvestmentTransactionType::sell, "4", "25", day.addDays(-9));
  show();
  ASSERT_TRUE(visible("holdings-tab"));
  EXPECT_FALSE(tile(3).isValid()) << "sold out and hidden";
  EXPECT_FALSE(exported("csv").contains(u"SOLD"_s));
  requestPrint(container, portfolioPrintRequestProvider);
  ASSERT_TRUE(spinUntil([&] { return printed.size() == 1; }));
  EXPECT_EQ(printed[0].first, u"Portfolio"_s);
  EXPECT_EQ(printed[0].second.headers.first(), u"Symbol"_s);

  clickTile(1, HoldingTileControl::viewTransactions);
  ASSERT_TRUE(spinUntil([&] { return page->currentTab() == 1 && visible("transactions-tab"); }));
  settle();
  auto* filter = find<QComboBox>("investment-filter");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->currentText(), u"AAPL"_s);
  QStringList items;
  for (int i = 0; i < filter->count(); ++i) items << filter->itemText(i);
  EXPECT_EQ(items, (QStringList{u"All investments"_s, u"AAPL"_s, u"SOLD"_s, u"msft"_s}))
      << "small letters after capitals";
  EXPECT_EQ(shownTradeIds(), (std::vector<qint64>{second, first, earlier})) << "same day: the higher id first";
  const QStringList csv = exported("csv").split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(csv.size(), 4);
  EXPECT_TRUE(csv[0].startsWith(u"\"Date\",\"Action\""_s));
  EXPECT_TRUE(csv[1].startsWith(u"\"2026-01-05\",\"buy\",\"AAPL\",\"Broker\",\"\",\"110.00\",\"2\""_s)) << csv[1].toStdString();
  EXPECT_TRUE(csv[3].startsWith(u"\"2026-01-02\""_s));
  const QString html = exported("html");
  EXPECT_TRUE(html.contains(u"<td>01/05/2026</td>"_s) || html.contains(u"2026-01-05"_s));
  requestPrint(container, portfolioPrintRequestProvider);
  ASSERT_TRUE(spinUntil([&] { return printed.size() == 2; }));
  EXPECT_EQ(printed[1].second.rows.size(), 3);
  EXPECT_TRUE(buildGridPdf(printed[1].second, printed[1].first, loadPrintFonts(), a4Portrait(), u"now"_s)
                  .startsWith("%PDF"));
  snap(u"portfolio_transactions"_s);

  // "All investments" widens the list again; an investment without trades has its own words.
  filter->setCurrentIndex(0);
  emit filter->activated(0);
  ASSERT_TRUE(spinUntil([&] { return tradeLines().size() == 6; }));
  EXPECT_EQ(tradeLines().front().data(Qt::DisplayRole).toString(), u"msft \u2014 buy"_s);
  EXPECT_EQ(tradeLines().front().data(TradesListModel::subtitleRole).toString(), u"5 sh @ $300.00"_s);

  // Showing sold-out positions brings the sold one back, in the export too.
  QTest::mouseClick(page->findChild<QTabBar*>(u"portfolio-tabs"_s), Qt::LeftButton, {},
                    page->findChild<QTabBar*>(u"portfolio-tabs"_s)->tabRect(0).center());
  ASSERT_TRUE(spinUntil([&] { return visible("hide-sold-out"); }));
  QTest::mouseClick(find("hide-sold-out"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return tile(3).isValid(); }));
  EXPECT_TRUE(exported("csv").contains(u"\"SOLD\""_s));
}

TEST_F(PortfolioPageTest, ATradeLineShowsItsCommentOrItsSharesInTheStyleOfItsCurrency) {
  exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (2, 'EUR', 'Euro', '\u20ac', 2)"_s);
  exec(u"INSERT INTO accounts (id, name, uid, currency_id, portfolio_id, updated_at) VALUES "
       "(2, 'Euro broker', 'a2', 2, 1, 1)"_s);
  exec(u"INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'SAP', 'i1', 1), (8, 'GONE', 'i8', 1)"_s);
  const qint64 plain = trade(1, InvestmentTransactionType::buy, "3.50", "12.5", QDate(2026, 2, 1), 2);
  const qint64 noted = trade(8, InvestmentTransactionType::buy, "1", "13", QDate(2026, 2, 2), 2);
  exec(u"UPDATE investment_transactions SET comment = 'Bonus lot' WHERE id = %1"_s.arg(noted));
  exec(u"UPDATE investments SET deleted_at = 1 WHERE id = 8"_s);
  show();
  page->findChild<QTabBar*>(u"portfolio-tabs"_s)->setCurrentIndex(1);
  ASSERT_TRUE(spinUntil([&] { return tradeLines().size() == 2; }));
  EXPECT_EQ(shownTradeIds(), (std::vector<qint64>{noted, plain}));
  const auto cell = [&](std::size_t line, int role) { return tradeLines()[line].data(role).toString(); };
  EXPECT_EQ(cell(0, TradesListModel::subtitleRole), u"Bonus lot"_s);
  EXPECT_EQ(cell(0, Qt::DisplayRole), u"? \u2014 buy"_s) << "a deleted investment";
  EXPECT_EQ(cell(1, TradesListModel::subtitleRole), u"3.5 sh @ \u20ac12.50"_s)
      << "no currency of its own: the account's euros";
  EXPECT_EQ(cell(1, Qt::DisplayRole), u"SAP \u2014 buy"_s);
  EXPECT_EQ(cell(1, TradesListModel::dateRole), u"02/01/2026"_s);
}

TEST_F(PortfolioPageTest, DeletingATradeAsksFirstAndAFailureChangesNothing) {
  investment(1, "AAPL");
  const qint64 id = trade(1, InvestmentTransactionType::buy, "10", "100", QDate(2026, 1, 5));
  show();
  page->findChild<QTabBar*>(u"portfolio-tabs"_s)->setCurrentIndex(1);
  ASSERT_TRUE(spinUntil([&] { return tradeLines().size() == 1; }));
  const auto live = [&] {
    return cells(u"SELECT COUNT(*) FROM investment_transactions i JOIN transactions t ON t.id = "
                 "i.linked_transaction_id WHERE i.deleted_at IS NULL AND t.deleted_at IS NULL"_s);
  };
  ASSERT_EQ(live(), u"1"_s);

  clickDelete(tradeLines().front());
  QDialog* asked = question();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->findChild<QLabel*>(u"delete-trade-title"_s)->text(), u"Delete this transaction?"_s);
  EXPECT_EQ(asked->findChild<QLabel*>(u"delete-trade-text"_s)->text(),
            u"This also deletes its cash entry in the register. This can't be undone."_s);
  testsupport::saveScreenshot(*asked, u"portfolio_delete_question"_s);
  QTest::mouseClick(asked->findChild<QPushButton*>(u"delete-trade-cancel"_s), Qt::LeftButton);
  settle();
  EXPECT_EQ(live(), u"1"_s);

  // A refused write: reported by the error's type only, told once, nothing changed.
  exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON investment_transactions BEGIN "
       "SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
  for (int press = 0; press < 2; ++press) {
    clickDelete(tradeLines().front());
    ASSERT_NE(question(), nullptr);
    QTest::mouseClick(question()->findChild<QPushButton*>(u"delete-trade-confirm"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return reporter->anomalies.size() == static_cast<std::size_t>(press + 1); }));
  }
  EXPECT_TRUE(reporter->anomalies[0].startsWith(u"portfolio.trade_delete_failed error="_s));
  EXPECT_FALSE(reporter->anomalies[0].contains(u"disk"_s)) << "no message, only the type";
  const std::set<QString>& told = host->pendingFailureMessages();
  EXPECT_EQ(QStringList(told.begin(), told.end()).join(u'|'),
            u"Couldn't delete this transaction. Nothing was changed."_s);
  EXPECT_EQ(live(), u"1"_s);

  exec(u"DROP TRIGGER refuse"_s);
  clickDelete(tradeLines().front());
  QTest::mouseClick(question()->findChild<QPushButton*>(u"delete-trade-confirm"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return tradeLines().empty(); }));
  EXPECT_EQ(cells(u"SELECT COUNT(*) FROM investment_transactions i JOIN transactions t ON t.id = "
                  "i.linked_transaction_id WHERE i.deleted_at IS NOT NULL AND t.deleted_at IS NOT NULL AND i.id = "_s +
                  QString::number(id)),
            u"1"_s);
  EXPECT_EQ(text("trades-empty"), u"No investment transactions yet"_s);
}

// Tab reaches each trade's delete button in turn, and Space asks first.
TEST_F(PortfolioPageTest, TabReachesEachTradesDeleteAndSpaceAsksFirst) {
  investment(1, "AAPL");
  const qint64 older = trade(1, InvestmentTransactionType::buy, "1", "10", QDate(2026, 1, 2));
  const qint64 newer = trade(1, InvestmentTransactionType::buy, "2", "11", QDate(2026, 1, 5));
  show();
  page->findChild<QTabBar*>(u"portfolio-tabs"_s)->setCurrentIndex(1);
  ASSERT_TRUE(spinUntil([&] { return tradeLines().size() == 2; }));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  TradesListView* list = tradesList();
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(spinUntil([&] { return list->hasFocus(); }));
  const int remove = static_cast<int>(TradeLineControl::remove);
  EXPECT_TRUE(list->focused(list->lines().indexOfKey(newer), remove));
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_TRUE(list->focused(list->lines().indexOfKey(older), remove));
  QTest::keyClick(list, Qt::Key_Space);
  QPointer<QDialog> asked = question();
  ASSERT_NE(asked, nullptr);
  QTest::mouseClick(asked->findChild<QPushButton*>(u"delete-trade-cancel"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return asked.isNull(); }));
  EXPECT_EQ(shownTradeIds(), (std::vector<qint64>{newer, older})) << "nothing deleted";
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_FALSE(list->hasFocus()) << "past the last button the focus leaves the list";

  // A new trade above it: the lines are made again and the current stays.
  list->setCurrentIndex(list->lines().indexOfKey(older));
  const qint64 newest = trade(1, InvestmentTransactionType::sell, "1", "12", QDate(2026, 1, 9));
  ASSERT_TRUE(spinUntil([&] { return tradeLines().size() == 3; }));
  EXPECT_EQ(tradesList(), list);
  EXPECT_EQ(shownTradeIds(), (std::vector<qint64>{newest, newer, older}));
  EXPECT_EQ(list->currentIndex(), list->lines().indexOfKey(older));
}

}  // namespace
}  // namespace pv
