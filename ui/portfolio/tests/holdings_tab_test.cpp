#include "ui/portfolio/holdings_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/shell_values.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/converters.h"
#include "database/tables/accounts_table.h"
#include "database/access/money/investments.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tests/qt_printing.h"
#include "documents/attachments/attachments_state.h"
#include "investments/state/currency_state.h"
#include "investments/state/default_link_site.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "market/quote_providers.h"
#include "ui/charts/chart_geometry.h"
#include "ui/charts/money_pie_chart.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/portfolio/holdings_list_view.h"
#include "ui/portfolio/holdings_summary_header.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

template <class T>
std::vector<T> loadedOrEmpty(const AsyncValue<std::vector<T>>& value) {
  return value.hasData() ? value.value() : std::vector<T>();
}

QString boundDay(const QDate& date) { return QString::number(CalendarDayConverter::bound(date)); }

// Currencies 1 USD (the base) and 2 EUR, one dollar account. Each test puts
// its investments in before the document is shown; the fixture then plays
// the portfolio page: it makes the holding rows from the state values and
// hands them to the tab whenever one of them changes.
class HoldingsTabTest : public ::testing::Test {
 public:
  HoldingsTabTest() {
    testsupport::ensureApplication();
    const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
    colours = theme.finance;
    exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2), "
         "(2, 'EUR', 'Euro', '\u20ac', 2)"_s);
    exec(u"INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '1')"_s);
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, currency_id, portfolio_id, updated_at) VALUES "
         "(1, 'Broker', 'a1', 1, 1, 1)"_s);
  }
  ~HoldingsTabTest() override { delete tab.data(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  void investment(qint64 id, const char* symbol, int type, std::optional<qint64> currency = 1,
                  const char* linkSite = "", const char* name = "") {
    exec(u"INSERT INTO investments (id, symbol, name, type, currency_id, link_site, uid, updated_at) "
         "VALUES (%1, '%2', '%3', %4, %5, '%6', 'i%1', 1)"_s.arg(id)
             .arg(QString::fromUtf8(symbol), QString::fromUtf8(name))
             .arg(type)
             .arg(currency ? QString::number(*currency) : u"NULL"_s, QString::fromLatin1(linkSite)));
  }
  void buy(qint64 investment, const char* shares, const char* price, QDate on = QDate(2026, 1, 5)) {
    exec(u"INSERT INTO investment_transactions (investment_id, account_id, date, type, count, price, uid, "
         "updated_at) VALUES (%1, 1, %2, 1, '%3', '%4', 't%1%3', 1)"_s.arg(investment)
             .arg(boundDay(on), QString::fromLatin1(shares), QString::fromLatin1(price)));
  }
  void price(qint64 investment, const char* value, const char* change, QDate on) {
    exec(u"INSERT INTO investment_prices (investment_id, date, price, change, uid, updated_at) "
         "VALUES (%1, %2, '%3', '%4', 'q%1', 1)"_s.arg(investment)
             .arg(boundDay(on), QString::fromLatin1(value), QString::fromLatin1(change)));
  }
  int count(const QString& sql) {
    return db->run<int>([sql](Connection& c) {
        Statement select = c.prepare(sql);
        select.step();
        return static_cast<int>(select.row().integer(0));
      }).result();
  }

  std::vector<HoldingRow> rows() {
    const auto prices = container.read(latestInvestmentPricesProvider);
    const auto cash = container.read(investmentCashAmountsProvider);
    const std::vector<Investment> investments = loadedOrEmpty(container.read(investmentsStreamProvider));
    const std::vector<InvestmentTransaction> trades =
        loadedOrEmpty(container.read(investmentTransactionsStreamProvider));
    return computeHoldings(investments, trades, prices.hasData() ? prices.value() : std::map<qint64, InvestmentPrice>{},
                           container.read(investmentAccountCurrenciesProvider),
                           cash.hasData() ? cash.value() : std::map<qint64, Decimal>{}, [](const QString& id) {
                             const QuoteProvider* provider = quoteProviderById(id);
                             return provider != nullptr ? provider->displayName() : QString();
                           });
  }
  void feed() {
    if (tab != nullptr) tab->setRows(rows(), hideSoldOut, mode);
  }
  // From the event loop: a value must not be read while it notifies.
  void feedSoon() {
    if (feedQueued || tab == nullptr) return;
    feedQueued = true;
    QTimer::singleShot(0, tab, [this] {
      feedQueued = false;
      feed();
    });
  }
  // Opens the document and shows the tab `width` wide once everything it
  // reads has loaded.
  HoldingsTab& show(int width, std::vector<Override> overrides = {}) {
    if (!overrides.empty()) container.updateOverrides(std::move(overrides));
    container.controller(documentManagerProvider).setSession({db, u"holdings.pvdb"_s});
    const auto changed = [this](const auto*, const auto&) { feedSoon(); };
    held.push_back(container.listen(investmentsStreamProvider, changed));
    held.push_back(container.listen(investmentTransactionsStreamProvider, changed));
    held.push_back(container.listen(latestInvestmentPricesProvider, changed));
    held.push_back(container.listen(investmentCashAmountsProvider, changed));
    held.push_back(container.listen(investmentAccountCurrenciesProvider, changed));
    HoldingsTabParts parts;
    parts.colours = colours;
    parts.setHideSoldOut = [this](bool hide) { hideSoldOut = hide; feed(); };
    parts.setAllocationMode = [this](AllocationMode next) { chosenModes.push_back(next); };
    parts.edit = [this](qint64 id) { edited.push_back(id); };
    parts.addTransaction = [this](qint64 id) { added.push_back(id); };
    parts.viewTransactions = [this](qint64 id) { viewed.push_back(id); };
    tab = new HoldingsTab(container, std::move(parts));
    tab->resize(width, 900);
    tab->show();
    held.push_back(container.listen(currencyStylesReadyProvider, changed));
    held.push_back(container.listen(defaultCurrencyProvider, changed));
    EXPECT_TRUE(spinUntil([&] {
      return container.read(investmentsStreamProvider).hasData() &&
             container.read(investmentTransactionsStreamProvider).hasData() &&
             container.read(latestInvestmentPricesProvider).hasData() &&
             container.read(accountsStreamProvider).hasData() && container.read(currencyStylesReadyProvider) &&
             container.read(defaultCurrencyProvider) == 1;
    }));
    feed();
    // Drawn from the event loop: wait until every investment has its tile.
    const std::size_t expected = loadedOrEmpty(container.read(investmentsStreamProvider)).size();
    EXPECT_TRUE(spinUntil([&] { return shown<QWidget>("holdings-heading") != nullptr && tiles().size() == expected; }));
    return *tab;
  }

  // The named widget of the body now shown (the one before may linger until
  // its deletion).
  template <class W = QWidget>
  W* shown(const char* name) {
    for (W* found : tab->findChildren<W*>(QString::fromLatin1(name))) {
      if (found->isVisibleTo(tab)) return found;
    }
    return nullptr;
  }
  // A tile: its view and its row there.
  struct Tile {
    HoldingsListView* view = nullptr;
    QModelIndex index;
    explicit operator bool() const { return view != nullptr && index.isValid(); }
    [[nodiscard]] QString text(int role) const { return index.data(role).toString(); }
    [[nodiscard]] QRect control(HoldingTileControl which) const { return view->controlRect(index, which); }
    [[nodiscard]] QRect part(HoldingTilePart which) const { return view->partRect(index, which); }
  };
  // The tiles shown, held ones first.
  std::vector<Tile> tiles() {
    std::vector<Tile> out;
    for (HoldingsListView* view : {tab->held(), tab->watchlist()}) {
      if (!view->isVisibleTo(tab)) continue;
      for (int row = 0; row < view->tiles().rowCount(); ++row) out.push_back({view, view->tiles().index(row)});
    }
    return out;
  }
  Tile tile(qint64 investmentId) {
    for (const Tile& found : tiles()) {
      if (found.index.data(HoldingsListModel::investmentIdRole).toLongLong() == investmentId) return found;
    }
    return {};
  }
  // The tooltip the tile's view shows for a pointer resting on `at`.
  static QString toolTipAt(const Tile& on, const QPoint& at) {
    QHelpEvent help(QEvent::ToolTip, at, on.view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(on.view->viewport(), &help);
    const QString shown = help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
  }
  void click(const Tile& on, HoldingTileControl which) {
    ASSERT_TRUE(on);
    const QRect at = on.control(which);
    ASSERT_FALSE(at.isEmpty());
    QTest::mouseClick(on.view->viewport(), Qt::LeftButton, {}, at.center());
  }
  template <class W>
  W* in(QWidget* parent, const char* name) {
    W* found = parent == nullptr ? nullptr : parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QString text(QWidget* parent, const char* name) {
    auto* label = in<QLabel>(parent, name);
    return label == nullptr ? QString() : label->text();
  }
  // Resizes the tab so that `part` becomes `width` wide.
  void makeWide(QWidget* (HoldingsTabTest::*part)(), int width) {
    QWidget* now = (this->*part)();
    HoldingsTab* const whole = tab.data();
    ASSERT_NE(now, nullptr);
    ASSERT_NE(whole, nullptr);
    const int margin = whole->width() - now->width();
    whole->resize(width + margin, whole->height());
    ASSERT_TRUE(spinUntil([&] {
      QWidget* current = (this->*part)();
      return current != nullptr && current->width() == width;
    })) << width;
    // The switch of arrangement lays the part out again from the event loop.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCoreApplication::processEvents();
    }
  }
  // Lays out what the last change asked for, then saves the picture (once
  // the ring has grown in, as the chart tests do).
  void snap(const QString& name) {
    if (shown("moneyPieChart") != nullptr) QTest::qWait(2 * charts::kAnimationMs);
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCoreApplication::processEvents();
    }
    if (HoldingsTab* const whole = tab.data()) testsupport::saveScreenshot(*whole, name);
  }
  QWidget* summary() { return shown("holdings-summary"); }
  QWidget* allocationHeader() {
    QWidget* title = shown("allocation-title");
    return title == nullptr ? nullptr : title->parentWidget();
  }
  // The tiles are as wide as their view.
  QWidget* firstTile() { return tiles().empty() ? nullptr : tiles().front().view->viewport(); }
  static int top(QWidget* widget, QWidget* within) { return widget->mapTo(within, QPoint(0, 0)).y(); }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("holdings.pvdb");
  StateContainer container;
  std::vector<StateSubscription> held;
  QPointer<HoldingsTab> tab;
  FinanceColors colours;
  bool hideSoldOut = true;
  bool feedQueued = false;
  AllocationMode mode = AllocationMode::byInvestment;
  std::vector<AllocationMode> chosenModes;
  std::vector<qint64> edited, added, viewed;
};

TEST_F(HoldingsTabTest, OnlyWatchedInvestmentsShowTheHoldingsRowAndTheWatchlist) {
  investment(1, "AAPL", 1, 1, "", "Apple");
  investment(2, "MSFT", 1);
  price(1, "190.5", "2.5", QDate::currentDate());
  show(700);
  EXPECT_EQ(shown("holdings-summary"), nullptr);
  EXPECT_EQ(shown("holdings-allocation"), nullptr);
  EXPECT_EQ(text(tab, "holdings-heading"), u"Holdings"_s);
  ASSERT_NE(shown<QCheckBox>("hide-sold-out"), nullptr);
  EXPECT_TRUE(shown<QCheckBox>("hide-sold-out")->isChecked());
  EXPECT_EQ(text(tab, "watchlist-heading"), u"Watchlist"_s);
  ASSERT_EQ(tiles().size(), 2u);
  const Tile apple = tile(1);
  ASSERT_TRUE(apple);
  EXPECT_EQ(apple.view, tab->watchlist());
  EXPECT_EQ(apple.text(Qt::DisplayRole), u"AAPL  Apple"_s);
  EXPECT_EQ(apple.text(HoldingsListModel::subtitleRole), u"Watching"_s);
  EXPECT_EQ(apple.text(HoldingsListModel::priceRole), u"$190.50"_s);
  EXPECT_EQ(apple.text(HoldingsListModel::detailRole), u"+$2.50 (1.3%) today"_s);
  EXPECT_TRUE(apple.index.data(HoldingsListModel::positiveRole).toBool()) << "drawn in the positive colour";
  EXPECT_EQ(tile(2).text(HoldingsListModel::priceRole), u"\u2014"_s);
  EXPECT_EQ(tile(2).text(HoldingsListModel::detailRole), u"no price"_s);

  QTest::mouseClick(shown<QCheckBox>("hide-sold-out"), Qt::LeftButton);
  EXPECT_FALSE(hideSoldOut) << "the switch calls the page's setter";
  QTest::mouseClick(apple.view->viewport(), Qt::LeftButton, {},
                    apple.view->visualRect(apple.index).topLeft() + QPoint(20, 10));
  EXPECT_EQ(edited, std::vector<qint64>{1}) << "a press on the tile edits the investment";
  snap(u"holdings_tab_watchlist"_s);
}

TEST_F(HoldingsTabTest, OneSliceShowsTheTooFewTextAndTwoDrawTheChart) {
  investment(1, "AAPL", 1);
  buy(1, "10", "100");
  price(1, "110", "1", QDate::currentDate());
  show(800);
  ASSERT_NE(shown("holdings-allocation"), nullptr);
  EXPECT_EQ(text(tab, "allocation-too-few"), u"Not enough variety yet to chart this breakdown."_s);
  EXPECT_EQ(shown("moneyPieChart"), nullptr);
  EXPECT_EQ(text(tab, "holdings-total-value"), u"$1,100.00"_s);
  EXPECT_EQ(text(tab, "holdings-today"), u"+$10.00 (0.9%)"_s);
  EXPECT_EQ(text(tab, "holdings-total-gain"), u"+$100.00"_s);
  EXPECT_EQ(shown("holdings-note"), nullptr) << "all in the base currency";
  EXPECT_TRUE(tile(1).part(HoldingTilePart::converted).isEmpty());
  EXPECT_EQ(tile(1).text(HoldingsListModel::subtitleRole), u"10 sh  \u00b7  Cost $1,000.00"_s);
  EXPECT_EQ(tile(1).text(HoldingsListModel::detailRole), u"+$100.00 (10.0%)"_s);

  investment(2, "BND", 3);
  buy(2, "5", "50");
  container.controller(documentManagerProvider).setSession({});
  container.controller(documentManagerProvider).setSession({db, u"holdings.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return shown<QWidget>("moneyPieChart") != nullptr && tiles().size() == 2; }));
  auto* chart = shown<MoneyPieChart>("moneyPieChart");
  ASSERT_EQ(chart->data().slices.size(), 2u);
  EXPECT_EQ(chart->data().slices[0].label, u"AAPL"_s);
  EXPECT_DOUBLE_EQ(chart->data().slices[0].value, 1100);
  EXPECT_EQ(chart->data().slices[1].label, u"BND"_s);
  EXPECT_EQ(chart->data().slices[0].color, colours.chartSeries[0]);
  EXPECT_EQ(chart->data().slices[1].color, colours.chartSeries[1]);
  EXPECT_EQ(chart->data().semanticLabel, u"Allocation byInvestment"_s);
  EXPECT_EQ(chart->height(), 140);
  EXPECT_TRUE(shown<QPushButton>("allocation-by-investment")->isChecked());
  snap(u"holdings_tab_chart"_s);

  QTest::mouseClick(shown<QPushButton>("allocation-by-type"), Qt::LeftButton);
  EXPECT_EQ(chosenModes, std::vector<AllocationMode>{AllocationMode::byType});
  mode = AllocationMode::byType;
  feed();
  ASSERT_TRUE(spinUntil([&] {
    return shown<MoneyPieChart>("moneyPieChart") != nullptr &&
           shown<MoneyPieChart>("moneyPieChart")->data().semanticLabel == u"Allocation byType"_s;
  }));
  EXPECT_TRUE(shown<QPushButton>("allocation-by-type")->isChecked());
  EXPECT_EQ(shown<MoneyPieChart>("moneyPieChart")->data().slices[1].label, u"Bond"_s);
}

TEST_F(HoldingsTabTest, AStalePriceShowsTheClockWithItsDay) {
  const QDate yesterday = QDate::currentDate().addDays(-1);
  investment(1, "OLD", 1);
  investment(2, "NEW", 1);
  buy(1, "1", "10");
  buy(2, "1", "10");
  price(1, "11", "0", yesterday);
  price(2, "12", "0", QDate::currentDate());
  show(800);
  const QRect clock = tile(1).part(HoldingTilePart::stale);
  ASSERT_FALSE(clock.isEmpty());
  EXPECT_EQ(toolTipAt(tile(1), clock.center()),
            u"Price as of "_s + container.read(loftdeskDateFormatProvider).shortDate(yesterday) + u", not today"_s);
  EXPECT_EQ(toolTipAt(tile(1), tile(1).control(HoldingTileControl::addTransaction).center()), u"Add transaction"_s);
  EXPECT_TRUE(tile(2).part(HoldingTilePart::stale).isEmpty());
  EXPECT_TRUE(tile(2).text(HoldingsListModel::staleToolTipRole).isEmpty());
}

TEST_F(HoldingsTabTest, PartsRearrangeAtTheirBreakpoints) {
  investment(1, "AAPL", 1, 1, "", "Apple Inc.");
  investment(2, "BND", 3);
  buy(1, "10", "100");
  buy(2, "5", "50");
  show(900);
  const auto sameRow = [](QWidget* a, QWidget* b, QWidget* within) {
    return std::abs(top(a, within) - top(b, within)) < a->height();
  };

  makeWide(&HoldingsTabTest::summary, 520);
  auto* header = static_cast<HoldingsSummaryHeader*>(summary());
  EXPECT_TRUE(header->wide());
  EXPECT_TRUE(sameRow(in<QWidget>(header, "holdings-total-value"), in<QWidget>(header, "holdings-today"), header));
  makeWide(&HoldingsTabTest::summary, 519);
  header = static_cast<HoldingsSummaryHeader*>(summary());
  EXPECT_FALSE(header->wide());
  EXPECT_GT(top(in<QWidget>(header, "holdings-today"), header),
            top(in<QWidget>(header, "holdings-total-value"), header))
      << "the figures wrap under the value";

  makeWide(&HoldingsTabTest::allocationHeader, 520);
  EXPECT_TRUE(allocationHeader()->property("wide").toBool());
  EXPECT_TRUE(sameRow(shown("allocation-title"), shown("allocation-modes-scroll"), allocationHeader()));
  makeWide(&HoldingsTabTest::allocationHeader, 519);
  EXPECT_FALSE(allocationHeader()->property("wide").toBool());
  EXPECT_GT(top(shown("allocation-modes-scroll"), allocationHeader()), top(shown("allocation-title"), allocationHeader()));

  // A tile's parts: the price column is as wide as its detail line.
  makeWide(&HoldingsTabTest::firstTile, 560);
  ASSERT_TRUE(spinUntil([&] { return tab->held()->wide(); }));
  Tile first = tiles().front();
  const QRect title = first.part(HoldingTilePart::title);
  const QRect remove = first.control(HoldingTileControl::remove);
  EXPECT_LT(std::abs(title.top() - remove.top()), remove.height()) << "the title and the buttons share a row";
  const int trailing = remove.left() + remove.width() - first.part(HoldingTilePart::detail).left();
  EXPECT_EQ(trailing, HoldingsListView::kTrailingWidth) << "the price and the actions share 336 pixels";
  snap(u"holdings_tab_wide"_s);
  makeWide(&HoldingsTabTest::firstTile, 559);
  ASSERT_TRUE(spinUntil([&] { return !tab->held()->wide(); }));
  first = tiles().front();
  EXPECT_GT(first.control(HoldingTileControl::remove).top(), first.part(HoldingTilePart::detail).bottom())
      << "the actions wrap under the price";
  // The view grew with its tiles: the next one stands under the buttons.
  EXPECT_GT(tab->held()->visualRect(tiles()[1].index).top(), first.control(HoldingTileControl::remove).bottom());
  EXPECT_EQ(tab->held()->height(), tab->held()->visualRect(tiles()[1].index).bottom() + 1);
  tab->resize(380, 900);
  ASSERT_TRUE(spinUntil([&] { return summary() != nullptr && summary()->width() < 380; }));
  snap(u"holdings_tab_narrow"_s);
}

TEST_F(HoldingsTabTest, AHoldingWithoutARateIsCountedAtCostAndMarked) {
  investment(1, "SAP", 1, 2, "", "SAP SE");
  investment(2, "ACME", 1, 1);
  buy(1, "10", "12");
  buy(2, "2", "50");
  price(1, "15", "1", QDate::currentDate());
  price(2, "60", "5", QDate::currentDate());
  show(800);
  EXPECT_EQ(text(tab, "holdings-note"), u"Converted to USD"_s);
  auto* mark = shown<QLabel>("holdings-fx-fallback");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->toolTip(), u"No exchange rate for EUR \u2014 counted at the cash paid. Set a rate in Currencies."_s);
  // SAP adds its cost and nothing to the gain or today's change.
  EXPECT_EQ(text(tab, "holdings-total-value"), u"$240.00"_s);
  EXPECT_EQ(text(tab, "holdings-total-gain"), u"+$20.00"_s);
  EXPECT_EQ(text(tab, "holdings-today"), u"+$10.00 (4.3%)"_s);
  EXPECT_FALSE(tile(1).part(HoldingTilePart::converted).isEmpty());
  EXPECT_TRUE(tile(1).index.data(HoldingsListModel::convertedRole).toBool());
  EXPECT_TRUE(tile(2).part(HoldingTilePart::converted).isEmpty());
  EXPECT_EQ(tile(1).text(HoldingsListModel::priceRole), u"\u20ac15.00"_s) << "in its own currency";
}

TEST_F(HoldingsTabTest, DeletingAsksNothingAndUndoBringsTheTileBack) {
  investment(1, "ACME", 1);
  investment(2, "BND", 3);
  buy(1, "4", "25");
  buy(2, "1", "10");
  price(1, "30", "1", QDate::currentDate());
  show(800);
  const QString before = tile(1).text(HoldingsListModel::detailRole);
  click(tile(1), HoldingTileControl::remove);
  ASSERT_TRUE(spinUntil([&] { return !tile(1); })) << "the streams take the tile away";
  EXPECT_TRUE(edited.empty()) << "the delete button is not a press on the tile";
  const std::shared_ptr<const UndoEntry> entry = container.read(undoProvider);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->singleUndoLabel, u"ACME moved to trash"_s);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM investment_transactions WHERE deleted_at IS NULL"_s), 2);

  container.controller(undoProvider).consumeForUndo()->undo().waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return static_cast<bool>(tile(1)); }));
  EXPECT_EQ(tile(1).text(HoldingsListModel::detailRole), before) << "its trades and figures unchanged";
  EXPECT_EQ(tile(1).text(HoldingsListModel::subtitleRole), u"4 sh  \u00b7  Cost $100.00"_s);
}

TEST_F(HoldingsTabTest, AFailedDeletePushesNoUndoAndKeepsTheTile) {
  investment(1, "ACME", 1);
  buy(1, "4", "25");
  show(800);
  auto* messages = new SnackBarHost(tab, std::make_shared<FakeClock>());
  exec(u"CREATE TEMP TRIGGER refuse BEFORE UPDATE ON investments BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  click(tile(1), HoldingTileControl::remove);
  ASSERT_TRUE(spinUntil([&] { return isShowingFailureSnackBar(*messages); })) << "the failure is told";
  EXPECT_TRUE(tile(1));
  EXPECT_EQ(container.read(undoProvider), nullptr);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM investments WHERE deleted_at IS NULL"_s), 1);
}

TEST_F(HoldingsTabTest, TheQuotePageOpensOnTheHoldingsSiteElseTheDefault) {
  const QString called = documents.folder() + u"/called"_s;
  const QString opener = documents.folder() + u"/opener"_s;
  QFile script(opener);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(u"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"_s.arg(called).toUtf8());
  script.close();
  ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  investment(1, "AAPL", 1, 1, "finviz");
  investment(2, "BRK.B", 1, 1, "");
  investment(3, "../x?y#z", 1, 1, "nowhere");
  db->setSetting(QString::fromLatin1(kDefaultLinkSiteSetting), u"cnbc"_s).waitForFinished();
  show(800, {Override::of(systemOpenerProvider,
                          ComputedProvider<QString>(u"systemOpenerProvider"_s, [opener](Ref&) { return opener; }))});
  const int tip = HoldingsListModel::openToolTipRole;
  ASSERT_TRUE(spinUntil([&] { return container.read(defaultLinkSiteProvider) == u"cnbc"_s && tiles().size() == 3 &&
                                     tile(2).text(tip) == u"Open on CNBC"_s; }));
  EXPECT_EQ(tile(1).text(tip), u"Open on Finviz"_s);
  EXPECT_EQ(tile(3).text(tip), u"Open on the web"_s);
  for (const qint64 id : {1, 2, 3}) click(tile(id), HoldingTileControl::openQuote);
  const auto opened = [&] {
    QFile log(called);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  };
  ASSERT_TRUE(spinUntil([&] { return opened().count(u'\n') == 3; }));
  QStringList lines = opened().split(u'\n', Qt::SkipEmptyParts);
  lines.sort();
  EXPECT_EQ(lines, (QStringList{u"https://finance.yahoo.com/quote/..%2Fx%3Fy%23z"_s,
                                u"https://finviz.com/quote.ashx?t=AAPL"_s, u"https://www.cnbc.com/quotes/BRK.B"_s}));
  click(tile(2), HoldingTileControl::viewTransactions);
  click(tile(3), HoldingTileControl::addTransaction);
  EXPECT_EQ(viewed, std::vector<qint64>{2});
  EXPECT_EQ(added, std::vector<qint64>{3});
}

// Tab goes from button to button across the tiles, passing over an open
// button without a quote page; Space presses the button with the focus,
// and a press on the disabled one edits nothing.
TEST_F(HoldingsTabTest, TabWalksTheTilesButtonsAndSpacePressesTheOneWithTheFocus) {
  investment(1, "..", 1);  // makes no address: nothing to open
  investment(2, "MSFT", 1);
  buy(1, "1", "10");
  buy(2, "1", "10");
  show(800);
  tab->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tab.data()));
  HoldingsListView* tiled = tab->held();
  EXPECT_FALSE(tiled->controlEnabled(tile(1).index, static_cast<int>(HoldingTileControl::openQuote)));
  tiled->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(spinUntil([&] { return tiled->hasFocus(); }));
  const auto focusIs = [&](qint64 id, HoldingTileControl which) {
    return tiled->focused(tile(id).index, static_cast<int>(which));
  };
  EXPECT_TRUE(focusIs(1, HoldingTileControl::viewTransactions));
  const std::vector<std::pair<qint64, HoldingTileControl>> walk = {{1, HoldingTileControl::addTransaction},
                                                                   {1, HoldingTileControl::remove},
                                                                   {2, HoldingTileControl::openQuote},
                                                                   {2, HoldingTileControl::viewTransactions}};
  for (const auto& [id, which] : walk) {
    QTest::keyClick(tiled, Qt::Key_Tab);
    EXPECT_TRUE(focusIs(id, which)) << id << " " << static_cast<int>(which);
  }
  QTest::keyClick(tiled, Qt::Key_Space);
  EXPECT_EQ(viewed, std::vector<qint64>{2});
  QTest::keyClick(tiled, Qt::Key_Backtab);
  QTest::keyClick(tiled, Qt::Key_Backtab);
  EXPECT_TRUE(focusIs(1, HoldingTileControl::remove));

  QTest::mouseClick(tiled->viewport(), Qt::LeftButton, {}, tile(1).control(HoldingTileControl::openQuote).center());
  EXPECT_TRUE(edited.empty()) << "a press on a disabled button is no press on the tile";
}

// New rows change the tiles of the view the tab keeps, in place: the
// current tile stays.
TEST_F(HoldingsTabTest, NewRowsChangeTheTilesInTheirViewKeepingTheCurrentOne) {
  investment(1, "AAPL", 1);
  investment(2, "MSFT", 1);
  buy(1, "1", "10");
  buy(2, "1", "10");
  show(800);
  HoldingsListView* tiled = tab->held();
  tiled->setCurrentIndex(tile(2).index);
  InvestmentPricesCompanion quote =
      InvestmentPricesCompanion::insert(2, QDate::currentDate(), *Decimal::parse(std::string_view("12")));
  quote.change = *Decimal::parse(std::string_view("1"));
  upsertInvestmentPrice(*db, quote).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return tile(2).text(HoldingsListModel::priceRole) == u"$12.00"_s; }));
  EXPECT_EQ(tab->held(), tiled);
  EXPECT_EQ(tiled->currentIndex(), tile(2).index);
  EXPECT_EQ(tile(2).text(HoldingsListModel::detailRole), u"+$2.00 (20.0%)"_s);
}

// The tiles' views do not scroll themselves: the wheel is the tab's.
TEST_F(HoldingsTabTest, TheWheelOverTheTilesIsLeftToTheTab) {
  for (qint64 id = 1; id <= 30; ++id) {
    investment(id, QStringLiteral("S%1").arg(id, 2, 10, QLatin1Char('0')).toLatin1().constData(), 1);
    buy(id, "1", "10");
  }
  show(800);
  tab->resize(800, 400);
  auto* scroll = tab->findChild<ScrollableReveal*>(u"holdings-scroll"_s);
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  EXPECT_EQ(tab->held()->height(), tab->held()->visualRect(tiles().back().index).bottom() + 1)
      << "the view is as tall as its tiles";
  const QPoint at = tab->held()->visualRect(tiles().front().index).center();
  QWheelEvent wheel(at, tab->held()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(tab->held()->viewport(), &wheel);
  EXPECT_FALSE(wheel.isAccepted()) << "left to the widgets around the view: the tab's scroll area";
  EXPECT_EQ(tab->held()->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace pv
