#include <gmock/gmock.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "app/tests/event_loop.h"
#include "database/tables/tags_table.h"
#include "report_widgets_fixture.h"
#include "reports/state/report_state.h"
#include "ui/reports/filters/filter_list_dialog.h"
#include "ui/reports/filters/report_filter_buttons.h"
#include "ui/reports/filters/report_filters_button.h"
#include "ui/reports/filters/report_filters_panel.h"
#include "ui/reports/filters/report_period_texts.h"

namespace pv {
namespace {

using testsupport::child;
using testsupport::click;
using testsupport::spinUntil;
using testsupport::whenModal;

void clickRow(QListWidget& list, int row) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
}

std::vector<Qt::CheckState> boxes(const QListWidget& list) {
  std::vector<Qt::CheckState> states;
  for (int row = 0; row < list.count(); ++row) states.push_back(list.item(row)->checkState());
  return states;
}

QStringList labels(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

TEST(ReportFiltersButton, TheBadgeShowsTheCountFromOneOn) {
  testsupport::ensureApplication();
  int pressed = 0;
  ReportFiltersButton button(0, [&pressed] { ++pressed; });
  button.show();
  EXPECT_EQ(button.toolTip(), QStringLiteral("Filters"));
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Filters"));
  EXPECT_FALSE(button.badge().isVisible());
  button.setCount(3);
  EXPECT_TRUE(button.badge().isVisible());
  EXPECT_EQ(button.badge().text(), QStringLiteral("3"));
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  testsupport::saveScreenshot(button, QStringLiteral("report_filters_button"));
}

TEST(FilterListDialog, TapsFollowTheSubtreeAndOnlyDoneGivesTheTicks) {
  testsupport::ensureApplication();
  const std::vector<Category> rows{{.id = 1, .name = QStringLiteral("Home")},
                                   {.id = 2, .name = QStringLiteral("Home:Rent")},
                                   {.id = 3, .name = QStringLiteral("Home:Water")},
                                   {.id = 4, .name = QStringLiteral("Trip:Fuel")}};
  const testsupport::ScopedAppTheme themed(testsupport::reportsLightTheme());
  FilterListDialog dialog(QStringLiteral("Categories"), categoryChoices(rows), {2});
  dialog.show();
  QListWidget& list = dialog.list();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Categories"));
  EXPECT_EQ(labels(list), (QStringList{"Home", "Rent", "Water", "Trip", "Fuel"}));
  using S = Qt::CheckState;
  EXPECT_THAT(boxes(list), ::testing::ElementsAre(S::PartiallyChecked, S::Checked, S::Unchecked, S::Unchecked,
                                                  S::Unchecked));
  testsupport::saveScreenshot(dialog, QStringLiteral("filter_list_dialog"));
  clickRow(list, 0);  // mixed: the whole subtree
  EXPECT_EQ(dialog.chosen(), (std::set<qint64>{1, 2, 3}));
  clickRow(list, 0);
  EXPECT_TRUE(dialog.chosen().empty());
  clickRow(list, 3);  // a grouping entry ticks the child below it
  EXPECT_EQ(boxes(list)[4], S::Checked);
  click(dialog, "filter-list-select-all");
  EXPECT_EQ(dialog.chosen(), (std::set<qint64>{1, 2, 3, 4}));
  click(dialog, "filter-list-clear-all");
  EXPECT_THAT(boxes(list), ::testing::Each(S::Unchecked));
  list.setCurrentRow(1);
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_EQ(dialog.chosen(), (std::set<qint64>{2}));

  // Through the entry point: Done gives the ticks, Cancel none.
  const std::vector<FilterChoice> flat = flatChoices({{7, QStringLiteral("A")}, {8, QStringLiteral("B")}});
  whenModal([](QWidget& shown) {
    clickRow(*child<QListWidget>(shown, "filter-list"), 1);
    click(shown, "filter-list-done");
  });
  EXPECT_EQ(showFilterListDialog(nullptr, flat, {7}, QStringLiteral("Tags")), (std::set<qint64>{7, 8}));
  whenModal([](QWidget& shown) {
    clickRow(*child<QListWidget>(shown, "filter-list"), 1);
    click(shown, "filter-list-cancel");
  });
  EXPECT_EQ(showFilterListDialog(nullptr, flat, {7}, QStringLiteral("Tags")), std::nullopt);
  whenModal([](QWidget& shown) { static_cast<QDialog&>(shown).reject(); });
  EXPECT_EQ(showFilterListDialog(nullptr, flat, {}, QStringLiteral("Tags")), std::nullopt);
}

class ReportFilterButtonsTest : public testsupport::ReportWidgetsTest {
 protected:
  std::unique_ptr<ReportFilterButtons> buttonsOver(ReportCriteria criteria, bool offerDates = true) {
    auto buttons = std::make_unique<ReportFilterButtons>(
        container, std::move(criteria), [this](ReportCriteria next) { changes.push_back(next); },
        ReportFilterRows{rowsOf(accountsStreamProvider), rowsOf(categoriesStreamProvider),
                         rowsOf(payeesStreamProvider)},
        offerDates);
    buttons->resize(520, 120);
    buttons->show();
    return buttons;
  }
  static QString caption(const QWidget& buttons, const char* name) { return child<QPushButton>(buttons, name)->text(); }

  // Presses `button`, then answers the tick list: the labels it shows and
  // its boxes are kept, `answer` does the rest.
  void pressList(QWidget& buttons, const char* button, std::function<void(QWidget&)> answer) {
    whenModal([this, answer = std::move(answer)](QWidget& shown) {
      seenTitle = shown.windowTitle();
      seenLabels = labels(*child<QListWidget>(shown, "filter-list"));
      seenBoxes = boxes(*child<QListWidget>(shown, "filter-list"));
      answer(shown);
    });
    click(buttons, button);
  }

  std::vector<ReportCriteria> changes;
  QString seenTitle;
  QStringList seenLabels;
  std::vector<Qt::CheckState> seenBoxes;
};

TEST_F(ReportFilterButtonsTest, ListsConfirmIntoTheFilterAndCaptionsCount) {
  const auto buttons = buttonsOver(startCriteria());
  EXPECT_EQ(caption(*buttons, "report-filter-accounts"), QStringLiteral("Accounts"));
  testsupport::saveScreenshot(*buttons, QStringLiteral("report_filter_buttons"));

  pressList(*buttons, "report-filter-accounts", [](QWidget& shown) {
    click(shown, "filter-list-select-all");
    click(shown, "filter-list-done");
  });
  EXPECT_EQ(seenTitle, QStringLiteral("Accounts"));
  EXPECT_EQ(seenLabels, (QStringList{"checking", "Old card", "Savings"}));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0]->useAccountsFilter);
  EXPECT_EQ(changes[0]->accountIds, (std::set<qint64>{1, 2, 3}));
  buttons->setCriteria(changes[0]);
  EXPECT_EQ(caption(*buttons, "report-filter-accounts"), QStringLiteral("Accounts (3)"));

  // Only active payees are offered; a stale id alone turns the filter off.
  buttons->setCriteria(startCriteria()->copyWith({.usePayeesFilter = true, .payeeIds = std::set<qint64>{2}}));
  EXPECT_EQ(caption(*buttons, "report-filter-payees"), QStringLiteral("Payees (1)"));
  pressList(*buttons, "report-filter-payees", [](QWidget& shown) { click(shown, "filter-list-done"); });
  EXPECT_EQ(seenLabels, (QStringList{"Acme", "Baker"}));
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[1]->usePayeesFilter);
  EXPECT_TRUE(changes[1]->payeeIds.empty());

  // A list whose filter is off opens with nothing ticked.
  buttons->setCriteria(startCriteria()->copyWith({.useCategoriesFilter = false, .categoryIds = std::set<qint64>{1, 2}}));
  pressList(*buttons, "report-filter-categories", [](QWidget& shown) {
    clickRow(*child<QListWidget>(shown, "filter-list"), 2);  // Home, with its three children
    click(shown, "filter-list-done");
  });
  EXPECT_THAT(seenBoxes, ::testing::Each(Qt::Unchecked));
  EXPECT_EQ(seenLabels, (QStringList{"Car", "Fuel", "Home", "Power", "Rent", "Water"}));
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[2]->categoryIds, (std::set<qint64>{1, 2, 3, 4}));
  buttons->setCriteria(changes[2]);
  EXPECT_EQ(caption(*buttons, "report-filter-categories"), QStringLiteral("Categories (1)"));

  // Cancelling changes nothing.
  pressList(*buttons, "report-filter-accounts", [](QWidget& shown) {
    click(shown, "filter-list-select-all");
    click(shown, "filter-list-cancel");
  });
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(ReportFilterButtonsTest, TagsComeOnceFromTheDocumentAndAFailedListIsEmpty) {
  const auto buttons = buttonsOver(startCriteria());
  pressList(*buttons, "report-filter-tags", [](QWidget& shown) {
    click(shown, "filter-list-select-all");
    click(shown, "filter-list-done");
  });
  ASSERT_TRUE(spinUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(seenLabels, (QStringList{"Trip", "work"}));
  EXPECT_EQ(changes[0]->tagIds, (std::set<qint64>{1, 2}));

  StateContainer failing({Override::of(
      tagsStreamProvider,
      StreamProvider<std::vector<Tag>>(QStringLiteral("tags"), [](Ref& ref) -> std::optional<Watch<std::vector<Tag>>> {
        AppDatabase* const open = ref.watch(databaseProvider);
        if (open == nullptr) return std::nullopt;
        return open->watches().watch<std::vector<Tag>>(
            {QStringLiteral("tags")}, [](Connection&) -> std::vector<Tag> { throw std::runtime_error("no tags"); });
      }))});
  failing.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  ReportFilterButtons broken(failing, startCriteria(), [this](ReportCriteria next) { changes.push_back(next); }, {},
                             true);
  broken.show();
  bool shown = false;
  pressList(broken, "report-filter-tags", [&shown](QWidget& dialog) {
    shown = true;
    click(dialog, "filter-list-done");
  });
  ASSERT_TRUE(spinUntil([&] { return shown; }));
  EXPECT_TRUE(seenLabels.isEmpty());
  EXPECT_FALSE(changes.back()->useTagsFilter);
}

TEST_F(ReportFilterButtonsTest, TextIsTrimmedAndCancelKeepsIt) {
  const auto buttons = buttonsOver(startCriteria()->copyWith({.text = QStringLiteral(" rent ")}));
  EXPECT_EQ(caption(*buttons, "report-filter-text"), QStringLiteral("Text (1)"));
  QString seeded;
  whenModal([&seeded](QWidget& shown) {
    auto* field = child<QLineEdit>(shown, "text-filter-field");
    seeded = field->text();
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
  });
  click(*buttons, "report-filter-text");
  EXPECT_EQ(seeded, QStringLiteral(" rent "));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->text, QString());
  buttons->setCriteria(changes[0]);
  EXPECT_EQ(caption(*buttons, "report-filter-text"), QStringLiteral("Text"));

  whenModal([](QWidget& shown) {
    child<QLineEdit>(shown, "text-filter-field")->setText(QStringLiteral(" fuel "));
    click(shown, "text-filter-done");
  });
  click(*buttons, "report-filter-text");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1]->text, QStringLiteral("fuel"));
  whenModal([](QWidget& shown) {
    child<QLineEdit>(shown, "text-filter-field")->setText(QStringLiteral("x"));
    click(shown, "text-filter-cancel");
  });
  click(*buttons, "report-filter-text");
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ReportFilterButtonsTest, SetDatesAsksTwoDaysAndStopsWhenTheButtonsGo) {
  // The current month, March 2025, on the fake clock.
  auto buttons = buttonsOver(startCriteria()->copyWith({.period = Period(PeriodType::currentMonth)}));
  std::vector<DatePickerParts> asked;
  const auto answer = [this, &asked](std::optional<QDate> day) {
    whenModal([this, &asked, day](QWidget& shown) {
      auto& picker = static_cast<LoftdeskDatePicker&>(shown);
      asked.push_back({picker.calendar().minimumDate(), picker.calendar().selectedDate(),
                       picker.calendar().maximumDate(), child<QLabel>(shown, "date-picker-help")->text()});
      if (!day.has_value()) {
        click(shown, "date-picker-cancel");
        return;
      }
      picker.input().setText(shortDate(*day));
      click(shown, "date-picker-ok");
    });
  };
  // A first day after the period's end starts the second picker on it.
  answer(QDate(2025, 4, 10));
  QTimer::singleShot(0, [&] { answer(QDate(2025, 4, 20)); });
  click(*buttons, "report-filter-dates");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, QDate(1970, 1, 1));
  EXPECT_EQ(asked[0].initial, QDate(2025, 3, 1));
  EXPECT_EQ(asked[0].last, QDate(2100, 1, 1));
  EXPECT_EQ(asked[0].helpText, QStringLiteral("From"));
  EXPECT_EQ(asked[1].first, QDate(2025, 4, 10));
  EXPECT_EQ(asked[1].initial, QDate(2025, 4, 10));
  EXPECT_EQ(asked[1].helpText, QStringLiteral("To"));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->period, Period(PeriodType::customDates, QDate(2025, 4, 10), QDate(2025, 4, 20)));
  EXPECT_TRUE(changes[0]->useDateFilter);
  EXPECT_TRUE(changes[0]->periodChosen);

  // Cancelling the first picker changes nothing.
  answer(std::nullopt);
  click(*buttons, "report-filter-dates");
  EXPECT_EQ(changes.size(), 1u);

  // The buttons go while the first picker is open: no second picker.
  asked.clear();
  QPointer<ReportFilterButtons> watched(buttons.get());
  whenModal([&](QWidget& shown) {
    asked.push_back({});
    auto& picker = static_cast<LoftdeskDatePicker&>(shown);
    picker.input().setText(shortDate(QDate(2025, 1, 5)));
    buttons.release()->deleteLater();
    QTimer::singleShot(0, &picker, [&picker] { picker.accept(); });
  });
  QMetaObject::invokeMethod(watched.data(), [&] { click(*watched, "report-filter-dates"); }, Qt::QueuedConnection);
  ASSERT_TRUE(spinUntil([&] { return watched.isNull(); }));
  testsupport::settle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ReportFilterButtonsTest, ThePanelWritesEachChangeIntoTheStoredCriteria) {
  container.controller(reportCriteriaProvider)
      .set(startCriteria()->copyWith({.useAccountsFilter = true, .accountIds = std::set<qint64>{1}}));
  container.set(selectedReportProvider, ReportKind::last30Days);
  auto window = std::make_unique<QWidget>();
  window->resize(900, 700);
  window->show();
  ReportFilterRows rows{rowsOf(accountsStreamProvider), rowsOf(categoriesStreamProvider), rowsOf(payeesStreamProvider)};
  bool checked = false;
  whenModal([&](QWidget& panel) {
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Filters"));
    EXPECT_FALSE(child<QPushButton>(panel, "report-filter-dates")->isVisible());
    EXPECT_EQ(child<QPushButton>(panel, "report-filter-accounts")->text(), QStringLiteral("Accounts (1)"));
    testsupport::saveScreenshot(panel, QStringLiteral("report_filters_panel"));
    auto* closed = child<QCheckBox>(panel, "report-filters-include-closed");
    EXPECT_TRUE(closed->isChecked());
    QTest::mouseClick(closed, Qt::LeftButton, {}, QPoint(8, closed->height() / 2));
    EXPECT_FALSE(container.read(reportCriteriaProvider)->includeClosedAccounts);
    // A change elsewhere shows at once; the kind brings the date button back.
    container.set(selectedReportProvider, ReportKind::payee);
    EXPECT_TRUE(child<QPushButton>(panel, "report-filter-dates")->isVisible());
    whenModal([&](QWidget& list) {
      click(list, "filter-list-clear-all");
      click(list, "filter-list-done");
    });
    click(panel, "report-filter-accounts");
    EXPECT_EQ(child<QPushButton>(panel, "report-filter-accounts")->text(), QStringLiteral("Accounts"));
    checked = true;
    click(panel, "report-filters-done");
  });
  showReportFiltersPanel(window.get(), container, std::move(rows));
  EXPECT_TRUE(checked);
  const ReportCriteria stored = container.read(reportCriteriaProvider);
  EXPECT_FALSE(stored->useAccountsFilter);
  EXPECT_FALSE(stored->includeClosedAccounts);
}

TEST_F(ReportFilterButtonsTest, TheCustomRangeLabelFollowsTheDateOrder) {
  const Period custom(PeriodType::customDates, QDate(2024, 2, 1), QDate(2024, 3, 5));
  const struct {
    DateFormatChoice choice;
    const char* label;
  } cases[] = {{DateFormatChoice::yearMonthDay, "2024-02-01 \u2013 2024-03-05"},
               {DateFormatChoice::monthDayYear, "02/01/2024 \u2013 03/05/2024"},
               {DateFormatChoice::dayMonthYear, "01/02/2024 \u2013 05/03/2024"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StateContainer ordered({Override::of(dateFormatControllerProvider, seededDateFormatController(c.choice))});
    EXPECT_EQ(customRangeLabel(ordered, custom), QString::fromUtf8(c.label));
  }
  // The fake clock's today fills a missing day.
  EXPECT_EQ(customRangeLabel(container, Period(PeriodType::customDates, QDate(2025, 3, 1))),
            shortDate(QDate(2025, 3, 1)) + QString::fromUtf8(" \u2013 ") + shortDate(QDate(2025, 3, 9)));
}

}  // namespace
}  // namespace pv
