#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "app/tests/event_loop.h"
#include "database/tables/portfolios_table.h"
#include "report_widgets_fixture.h"
#include "reports/state/favorite_reports_state.h"
#include "reports/state/report_state.h"
#include "ui/reports/catalogue/report_bars.h"
#include "ui/reports/catalogue/report_catalog.h"
#include "ui/reports/filters/report_filters_button.h"

namespace pv {
namespace {

using testsupport::child;
using testsupport::click;
using testsupport::spinUntil;
using testsupport::whenModal;

class ReportBarsTest : public testsupport::ReportWidgetsTest {
 protected:
  ReportBarInputs inputs(ReportKind kind, ReportCriteria effective) {
    return {kind, std::move(effective), rowsOf(accountsStreamProvider), rowsOf(categoriesStreamProvider),
            rowsOf(payeesStreamProvider)};
  }
  void addFavorite(const char* name, ReportKind kind, ReportCriteria criteria) {
    StateSubscription keep = container.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
    const QFuture<FavoriteAddOutcome> added =
        container.controller(favoriteReportsProvider).add({QString::fromUtf8(name), kind, std::move(criteria)});
    ASSERT_TRUE(spinUntil([&] { return added.isFinished(); }));
  }
  static QStringList texts(const QWidget& parent, const char* name) {
    QStringList found;
    for (const auto* widget : parent.findChildren<QWidget*>(QString::fromLatin1(name))) {
      if (const auto* label = qobject_cast<const QLabel*>(widget)) found << label->text();
      if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) found << button->text();
    }
    return found;
  }
};

TEST_F(ReportBarsTest, TheCatalogueListsFavouritesAndEveryKindByGroup) {
  StateSubscription keep = container.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return container.read(favoriteReportsProvider).hasData(); }));
  ReportCatalog catalog(container);
  catalog.resize(ReportCatalog::kWidth, 700);
  catalog.show();
  EXPECT_EQ(child<QLabel>(catalog, "report-catalog-favorites-heading"), nullptr);
  EXPECT_EQ(texts(catalog, "report-catalog-group"),
            (QStringList{"GENERAL", "CATEGORY", "PAYEE", "BUDGET", "INVESTMENT REPORTS"}));
  EXPECT_TRUE(child<QPushButton>(catalog, "report-catalog-kind-category")->isChecked());
  click(catalog, "report-catalog-kind-budgetCategory");
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::budgetCategory);
  ASSERT_TRUE(spinUntil([&] {
    auto* entry = child<QPushButton>(catalog, "report-catalog-kind-budgetCategory");
    return entry != nullptr && entry->isChecked();
  }));
  EXPECT_FALSE(child<QPushButton>(catalog, "report-catalog-kind-category")->isChecked());

  // A favourite shows at once; tapping it opens its kind with its criteria.
  const ReportCriteria criteria = startCriteria()->copyWith({.text = QStringLiteral("fuel")});
  addFavorite("Fuel this year", ReportKind::payeeByMonth, criteria);
  ASSERT_TRUE(spinUntil([&] { return child<QLabel>(catalog, "report-catalog-favorites-heading") != nullptr; }));
  EXPECT_EQ(child<QLabel>(catalog, "report-catalog-favorites-heading")->text(), QStringLiteral("FAVORITE REPORTS"));
  EXPECT_EQ(texts(catalog, "report-catalog-favorite"), QStringList{QStringLiteral("Fuel this year")});
  testsupport::saveScreenshot(catalog, QStringLiteral("report_catalog"));
  click(catalog, "report-catalog-favorite");
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::payeeByMonth);
  EXPECT_EQ(container.read(reportCriteriaProvider), criteria);
  bool organized = false;
  whenModal([&](QWidget& dialog) {
    organized = dialog.objectName() == QStringLiteral("favorite-organize-dialog");
    click(dialog, "favorites-close");
  });
  ASSERT_TRUE(spinUntil([&] { return child<QPushButton>(catalog, "report-catalog-organize") != nullptr; }));
  click(catalog, "report-catalog-organize");
  EXPECT_TRUE(organized);
}

TEST_F(ReportBarsTest, ThePickerOffersTheKindsAndAStarOnlyWithFavourites) {
  StateSubscription keep = container.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return container.read(favoriteReportsProvider).hasData(); }));
  ReportPicker picker(container);
  picker.resize(420, 40);
  picker.show();
  auto* kinds = child<QComboBox>(picker, "report-picker");
  auto* star = child<QToolButton>(picker, "report-picker-favorites");
  EXPECT_EQ(kinds->count(), 13);
  EXPECT_EQ(kinds->currentText(), QStringLiteral("Spending by category"));
  EXPECT_FALSE(star->isVisible());
  kinds->setCurrentIndex(0);
  emit kinds->activated(0);
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::account);

  addFavorite("Mine", ReportKind::cashflow, startCriteria());
  ASSERT_TRUE(spinUntil([&] { return star->isVisible(); }));
  EXPECT_EQ(star->toolTip(), QStringLiteral("Favorite reports"));
  EXPECT_EQ(star->accessibleName(), QStringLiteral("Favorite reports"));
  const QList<QAction*> entries = star->menu()->actions();
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("Favorite reports"));
  EXPECT_FALSE(entries[0]->isEnabled());
  EXPECT_EQ(entries[1]->text(), QStringLiteral("Mine"));
  EXPECT_TRUE(entries[2]->isSeparator());
  EXPECT_EQ(entries[3]->text(), QStringLiteral("Organize..."));
  EXPECT_EQ(entries[3]->data().toString(), QStringLiteral("favorites-organize"));
  testsupport::saveScreenshot(picker, QStringLiteral("report_picker"));
  entries[1]->trigger();
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::cashflow);
  EXPECT_EQ(kinds->currentText(), QStringLiteral("Cash flow"));
}

TEST_F(ReportBarsTest, TheScopeBarNeedsTwoPortfoliosAndScrollsWhenNarrow) {
  {
    // Shown inside a page: the bar's own hiding holds.
    QWidget page;
    auto* single = new ReportScopeBar(container, &page);
    page.show();
    (void)rowsOf(portfoliosStreamProvider);
    testsupport::settle();
    EXPECT_FALSE(single->isVisible());
  }
  const std::shared_ptr<AppDatabase> two = documents.open("two.pvdb");
  two->run<void>([](Connection& c) {
       c.prepare(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, sort_order, updated_at) VALUES "
                                "(1, 'Main', 'p1', 1, 2), (2, 'Alpha', 'p2', 0, 2)"))
           .run();
     }).waitForFinished();
  StateContainer state;
  state.controller(documentManagerProvider).setSession({two, QStringLiteral("two.pvdb")});
  QWidget page;
  page.resize(500, 50);
  auto* bar = new ReportScopeBar(state, &page);
  bar->resize(500, 50);
  page.show();
  ASSERT_TRUE(spinUntil([&] { return bar->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return state.read(activePortfolioProvider) == 1; }));
  auto* portfolio = child<QToolButton>(*bar, "report-scope-portfolio");
  auto* consolidated = child<QToolButton>(*bar, "report-scope-consolidated");
  ASSERT_TRUE(spinUntil([&] { return portfolio->text() == QStringLiteral("Main"); }));
  EXPECT_TRUE(portfolio->isChecked());
  testsupport::saveScreenshot(*bar, QStringLiteral("report_scope_bar"));
  QTest::mouseClick(consolidated, Qt::LeftButton);
  EXPECT_TRUE(state.read(reportConsolidatedProvider));
  EXPECT_TRUE(consolidated->isChecked());
  // An active id that names no portfolio: the first of the list.
  state.controller(activePortfolioProvider).set(99);
  ASSERT_TRUE(spinUntil([&] { return portfolio->text() == QStringLiteral("Alpha"); }));
  bar->resize(90, 50);
  auto* scroll = bar->findChild<QScrollArea*>();
  ASSERT_TRUE(spinUntil([&] { return scroll->horizontalScrollBar()->maximum() > 0; }));
}

TEST_F(ReportBarsTest, TheFilterBarStoresChangedCopiesOfTheEffectiveCriteria) {
  // The stored criteria carry an account that is gone; the page's effective
  // criteria are pruned and on the kind's default period.
  const ReportCriteria stored =
      startCriteria()->copyWith({.useAccountsFilter = true, .accountIds = std::set<qint64>{1, 99}});
  container.controller(reportCriteriaProvider).set(stored);
  const ReportCriteria effective = prunedCriteria(stored, {1, 2, 3}, {1, 2, 3, 4, 5}, {1, 2, 3});
  ASSERT_NE(effective, stored);
  ReportFilterBar bar(container, inputs(ReportKind::subcategory, effective));
  bar.resize(800, 80);
  bar.show();
  testsupport::saveScreenshot(bar, QStringLiteral("report_filter_bar_wide"));
  auto* period = child<QComboBox>(bar, "report-period");
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->count(), 18);
  EXPECT_EQ(period->currentText(), QStringLiteral("Current Year"));
  EXPECT_EQ(child<ReportFiltersButton>(bar, "report-filters-button")->badge().text(), QStringLiteral("1"));

  // The filters button stores the pruned criteria before the panel opens.
  ReportCriteria storedWhenOpen;
  whenModal([&](QWidget& panel) {
    storedWhenOpen = container.read(reportCriteriaProvider);
    click(panel, "report-filters-done");
  });
  QTest::mouseClick(child<ReportFiltersButton>(bar, "report-filters-button"), Qt::LeftButton);
  EXPECT_EQ(storedWhenOpen, effective);

  // A period: a copy of the effective criteria with it chosen.
  period->setCurrentIndex(period->findText(QStringLiteral("Previous Month")));
  emit period->activated(period->currentIndex());
  const ReportCriteria chosen = container.read(reportCriteriaProvider);
  EXPECT_EQ(chosen->period, Period(PeriodType::previousMonth));
  EXPECT_TRUE(chosen->periodChosen);
  EXPECT_EQ(chosen->accountIds, effective->accountIds);

  // The switches of the subcategory report; the label does not react.
  bar.setInputs(inputs(ReportKind::subcategory, chosen));
  auto* subtotals = child<QCheckBox>(bar, "report-toggle-subtotals");
  ASSERT_NE(subtotals, nullptr);
  ASSERT_TRUE(spinUntil([&] { return subtotals->isVisible(); }));
  EXPECT_EQ(subtotals->accessibleName(), QStringLiteral("Show subtotals"));
  EXPECT_TRUE(subtotals->isChecked());
  QTest::mouseClick(child<QLabel>(bar, "report-toggle-subtotals-label"), Qt::LeftButton);
  EXPECT_EQ(container.read(reportCriteriaProvider), chosen);
  QTest::mouseClick(subtotals, Qt::LeftButton);
  const ReportCriteria noSubtotals = container.read(reportCriteriaProvider);
  EXPECT_EQ(noSubtotals->showSubTotals, std::optional<bool>(false));
  EXPECT_TRUE(noSubtotals->periodChosen);
  EXPECT_NE(child<QCheckBox>(bar, "report-toggle-transfers"), nullptr);
  EXPECT_NE(child<QCheckBox>(bar, "report-toggle-zero-rows"), nullptr);
}

TEST_F(ReportBarsTest, EachKindShowsItsOwnPiecesAndACustomPeriodEntryChangesNothing) {
  const struct {
    ReportKind kind;
    bool period, transfers, subtotals, zeroRows;
  } cases[] = {{ReportKind::last30Days, false, true, false, true},
               {ReportKind::account, true, false, true, true},
               {ReportKind::categoryByMonth, true, false, false, true},
               {ReportKind::performanceByInvestments, true, false, false, false},
               {ReportKind::payee, true, true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(title(c.kind).toStdString());
    ReportFilterBar bar(container, inputs(c.kind, startCriteria()));
    EXPECT_EQ(child<QComboBox>(bar, "report-period") != nullptr, c.period);
    EXPECT_NE(child<ReportFiltersButton>(bar, "report-filters-button"), nullptr);
    EXPECT_EQ(child<QCheckBox>(bar, "report-toggle-transfers") != nullptr, c.transfers);
    EXPECT_EQ(child<QCheckBox>(bar, "report-toggle-subtotals") != nullptr, c.subtotals);
    EXPECT_EQ(child<QCheckBox>(bar, "report-toggle-zero-rows") != nullptr, c.zeroRows);
  }

  const ReportCriteria custom = startCriteria()->copyWith(
      {.period = Period(PeriodType::customDates, QDate(2024, 2, 1), QDate(2024, 3, 5))});
  container.controller(reportCriteriaProvider).set(custom);
  ReportFilterBar bar(container, inputs(ReportKind::payee, custom));
  bar.resize(400, 80);
  bar.show();
  auto* period = child<QComboBox>(bar, "report-period");
  EXPECT_EQ(period->count(), 19);
  EXPECT_EQ(period->currentIndex(), 18);
  EXPECT_EQ(period->currentText(),
            shortDate(QDate(2024, 2, 1)) + QString::fromUtf8(" \u2013 ") + shortDate(QDate(2024, 3, 5)));
  emit period->activated(18);
  EXPECT_EQ(container.read(reportCriteriaProvider), custom);
  // Narrow: the period takes the width beside the filters button; wide: its own.
  EXPECT_TRUE(bar.narrow());
  const int besideButton = bar.width() - child<ReportFiltersButton>(bar, "report-filters-button")->sizeHint().width() - 8;
  EXPECT_EQ(period->width(), besideButton);
  testsupport::saveScreenshot(bar, QStringLiteral("report_filter_bar_narrow"));
  bar.resize(900, 80);
  ASSERT_TRUE(spinUntil([&] { return period->width() != besideButton; }));
  EXPECT_FALSE(bar.narrow());
  EXPECT_EQ(period->width(), period->sizeHint().width());
}

TEST_F(ReportBarsTest, TheActiveFilterLineNamesTheFiltersAndClearsOnlyTheKindsOwn) {
  QWidget page;
  page.resize(600, 40);
  auto* shown = new ReportActiveFilterLine(container, inputs(ReportKind::payee, startCriteria()), &page);
  ReportActiveFilterLine& line = *shown;
  line.resize(600, 40);
  page.show();
  EXPECT_FALSE(line.isVisible());

  const ReportCriteria filtered = startCriteria()->copyWith({.useAccountsFilter = true,
                                                             .accountIds = std::set<qint64>{1},
                                                             .useTagsFilter = true,
                                                             .tagIds = std::set<qint64>{2},
                                                             .text = QStringLiteral(" rent "),
                                                             .includeClosedAccounts = false});
  line.setInputs(inputs(ReportKind::payee, filtered));
  EXPECT_TRUE(line.isVisible());
  EXPECT_EQ(child<QLabel>(line, "report-active-filters-text")->text(),
            QString::fromUtf8("Filtered by: Accounts (1) \u00B7 Tags (1) \u00B7 Text \u201Crent\u201D \u00B7 No closed accounts"));
  testsupport::saveScreenshot(line, QStringLiteral("report_active_filters"));

  // The account balances report counts and clears only accounts and closed accounts.
  line.setInputs(inputs(ReportKind::account, filtered));
  EXPECT_EQ(child<QLabel>(line, "report-active-filters-text")->text(),
            QString::fromUtf8("Filtered by: Accounts (1) \u00B7 No closed accounts"));
  ReportFilterBar bar(container, inputs(ReportKind::account, filtered));
  EXPECT_EQ(child<ReportFiltersButton>(bar, "report-filters-button")->badge().text(), QStringLiteral("2"));
  click(line, "report-clear-filters");
  const ReportCriteria cleared = container.read(reportCriteriaProvider);
  EXPECT_FALSE(cleared->useAccountsFilter);
  EXPECT_TRUE(cleared->includeClosedAccounts);
  EXPECT_TRUE(cleared->useTagsFilter);
  EXPECT_EQ(cleared->text, QStringLiteral(" rent "));
}

}  // namespace
}  // namespace pv
