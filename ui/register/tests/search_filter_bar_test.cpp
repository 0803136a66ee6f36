#include "app/state/state_container.h"
#include "ui/register/search/search_filter_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/navigation/shell_inputs.h"
#include "app/state/ledger_values.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "ledger/register/register_query_state.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/foundation/tests/symbol_texts.h"
#include "ui/register/search/filters_dialog.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

class SearchFilterBarTest : public ::testing::Test {
 protected:
  SearchFilterBarTest() {
    testsupport::ensureApplication();
    window.resize(640, 480);
    bar = new SearchFilterBar(container, 2, {.focusChanged = [this](bool on) { focusReports.push_back(on); }},
                              &window);
    bar->setGeometry(0, 0, 640, 120);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    queryChanges = container.listen(registerQueryProvider, qint64{2},
                                    [this](const RegisterQuery*, const RegisterQuery&) { ++changes; });
  }

  template <class W>
  W* find(const char* name) const {
    return window.findChild<W*>(QString::fromLatin1(name));
  }
  RegisterQuery query(qint64 account = 2) { return container.read(registerQueryProvider, account); }
  void setQuery(RegisterQuery q, qint64 account = 2) {
    container.controller(registerQueryProvider, account).set(std::move(q));
  }
  bool chipShown(const char* name) const {
    auto* chip = find<QWidget>(name);
    return chip != nullptr && chip->isVisibleTo(&window);
  }
  // By name: the dialog has no meta-object of its own to find it by.
  FiltersDialog* shownDialog() const {
    return static_cast<FiltersDialog*>(window.findChild<QDialog*>(QStringLiteral("register-filters-dialog")));
  }
  FiltersDialog* openDialog() {
    QTest::mouseClick(find<QToolButton>("register-filters-button"), Qt::LeftButton);
    FiltersDialog* dialog = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (dialog = shownDialog()) != nullptr; }));
    if (dialog != nullptr) {
      dialog->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    return dialog;
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 5, 31), QTime(12, 0)));
  StateContainer container{{Override::of(registerClockProvider,
                                         ComputedProvider<std::shared_ptr<Clock>>(
                                             QStringLiteral("registerClockProvider"),
                                             [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; }))}};
  // Heard by the bar: declared before the window, so they outlive it.
  std::vector<bool> focusReports;
  int changes = 0;
  QWidget window;
  SearchFilterBar* bar = nullptr;
  StateSubscription queryChanges;
};

TEST_F(SearchFilterBarTest, TypingReachesTheQueryOnce250MsAfterTheLastKey) {
  auto* field = find<QLineEdit>("register-search-field");
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, QStringLiteral("Rent"));
  clock->advance(249ms);
  EXPECT_EQ(changes, 0);
  QTest::keyClick(field, Qt::Key_Space);
  clock->advance(249ms);
  EXPECT_EQ(changes, 0) << "each key starts the wait again";
  clock->advance(1ms);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(query().text, QStringLiteral("Rent ")) << "the text as typed";
  EXPECT_EQ(field->text(), QStringLiteral("Rent "));
  ASSERT_TRUE(spinUntil([&] { return chipShown("register-chip-search"); }));
  EXPECT_EQ(find<QWidget>("register-chip-search")->findChild<QLabel*>()->text(), QStringLiteral("Search: Rent"));
  EXPECT_TRUE(find<QToolButton>("register-search-clear")->isVisibleTo(&window));
  testsupport::saveScreenshot(window, QStringLiteral("register_search_bar_text"));

  // Blanks only: the text changes, but nothing shows.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("   "));
  clock->advance(250ms);
  EXPECT_EQ(query().text, QStringLiteral("   "));
  ASSERT_TRUE(spinUntil([&] { return !chipShown("register-chip-search"); }));
  EXPECT_FALSE(find<QToolButton>("register-search-clear")->isVisibleTo(&window));
  EXPECT_FALSE(find<QWidget>("register-filter-chips")->isVisibleTo(&window));
}

TEST_F(SearchFilterBarTest, TheBadgeCountsFiltersAndTheFieldFollowsQueriesSetElsewhere) {
  RegisterQuery q;
  q.text = QStringLiteral("market");
  q.type = TypeFilter::deposits;
  q.states = {TransactionState::cleared, TransactionState::uncleared};
  setQuery(q);
  auto* badge = find<QLabel>("register-filters-badge");
  ASSERT_TRUE(spinUntil([&] { return badge->isVisibleTo(&window); }));
  EXPECT_EQ(badge->text(), QStringLiteral("2")) << "the search text is no filter";
  EXPECT_EQ(find<QLineEdit>("register-search-field")->text(), QStringLiteral("market"));
  EXPECT_TRUE(chipShown("register-chip-states"));
  EXPECT_EQ(find<QWidget>("register-chip-states")->findChild<QLabel*>()->text(), QStringLiteral("Cleared, Uncleared"));
  testsupport::saveScreenshot(window, QStringLiteral("register_search_bar_filters"));
  const QStringList symbols = testsupport::symbolTexts(window);
  EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();

  // Another account shows its own text; coming back shows this one again.
  setQuery(RegisterQuery{.text = QStringLiteral("fuel")}, 3);
  bar->setAccountId(3);
  EXPECT_EQ(find<QLineEdit>("register-search-field")->text(), QStringLiteral("fuel"));
  EXPECT_FALSE(badge->isVisibleTo(&window));
  bar->setAccountId(2);
  EXPECT_EQ(find<QLineEdit>("register-search-field")->text(), QStringLiteral("market"));

  // A chip removes its part; the clear button removes everything.
  QTest::mouseClick(find<QToolButton>("register-chip-type-remove"), Qt::LeftButton);
  EXPECT_EQ(query().type, TypeFilter::any);
  EXPECT_EQ(query().states, q.states);
  ASSERT_TRUE(spinUntil([&] { return badge->text() == QStringLiteral("1"); }));
  QTest::mouseClick(find<QToolButton>("register-chip-search-remove"), Qt::LeftButton);
  EXPECT_EQ(query().text, QString());
  EXPECT_EQ(find<QLineEdit>("register-search-field")->text(), QString());
  ASSERT_TRUE(spinUntil([&] { return chipShown("register-chips-clear-all"); }));
  QTest::mouseClick(find<QToolButton>("register-chips-clear-all"), Qt::LeftButton);
  EXPECT_EQ(query(), RegisterQuery{});
  ASSERT_TRUE(spinUntil([&] { return !find<QWidget>("register-filter-chips")->isVisibleTo(&window); }));
}

TEST_F(SearchFilterBarTest, AFindRequestFocusesTheFieldAndFocusChangesAreReported) {
  auto* field = find<QLineEdit>("register-search-field");
  find<QToolButton>("register-filters-button")->setFocus();
  ASSERT_TRUE(spinUntil([&] { return !field->hasFocus(); }));
  focusReports.clear();
  container.set(registerFindRequestProvider, container.read(registerFindRequestProvider) + 1);
  ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
  ASSERT_TRUE(spinUntil([&] { return !focusReports.empty(); }));
  EXPECT_TRUE(focusReports.back());
  find<QToolButton>("register-filters-button")->setFocus();
  ASSERT_TRUE(spinUntil([&] { return !focusReports.back(); }));
  EXPECT_EQ(focusReports, (std::vector<bool>{true, false}));

  // A bar made with autofocus takes the focus after its first frame.
  QWidget other;
  auto* focused = new SearchFilterBar(container, 4, {.autofocus = true}, &other);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(spinUntil([&] {
    return focused->findChild<QLineEdit*>(QStringLiteral("register-search-field"))->hasFocus();
  }));
}

TEST_F(SearchFilterBarTest, TheDialogEditsACopyThatReachesTheQueryOnlyOnApply) {
  RegisterQuery q;
  q.text = QStringLiteral("rent");
  q.type = TypeFilter::withdrawals;
  q.unreconciledOnly = true;
  setQuery(q);

  // Clear all and then Cancel leaves every filter in place.
  FiltersDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->width(), FiltersDialog::kWidth);
  EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("filters-type-withdrawals"))->isChecked());
  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("filters-unreconciled"))->isChecked());
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("filters-clear-all")), Qt::LeftButton);
  EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("filters-type-any"))->isChecked());
  EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("filters-unreconciled"))->isChecked());
  EXPECT_EQ(query(), q);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("filters-cancel")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shownDialog() == nullptr; }));
  EXPECT_EQ(query(), q);

  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  auto* from = dialog->findChild<QLineEdit*>(QStringLiteral("filters-amount-from"));
  auto* to = dialog->findChild<QLineEdit*>(QStringLiteral("filters-amount-to"));
  // Leaving a field turns a negative number or a formula into its magnitude.
  from->setFocus();
  QTest::keyClicks(from, QStringLiteral("-30"));
  to->setFocus();
  ASSERT_TRUE(spinUntil([&] { return to->hasFocus(); }));
  EXPECT_EQ(from->text(), QStringLiteral("30"));
  QTest::keyClicks(to, QStringLiteral("10+5"));
  from->setFocus();
  ASSERT_TRUE(spinUntil([&] { return from->hasFocus(); }));
  EXPECT_EQ(to->text(), QStringLiteral("15"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("filters-state-reconciled")), Qt::LeftButton);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("filters-state-cleared")), Qt::LeftButton);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("filters-type-transfers")), Qt::LeftButton);
  auto* period = dialog->findChild<QComboBox*>(QStringLiteral("filters-period"));
  period->setCurrentIndex(period->findText(QStringLiteral("This month")));
  emit period->activated(period->currentIndex());
  EXPECT_EQ(dialog->findChild<QListWidget*>(), nullptr) << "no list while the lists are empty";
  testsupport::saveScreenshot(*dialog, QStringLiteral("register_filters_dialog"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("filters-apply")), Qt::LeftButton);

  const RegisterQuery applied = query();
  EXPECT_EQ(applied.text, QStringLiteral("rent"));
  EXPECT_EQ(applied.type, TypeFilter::transfers);
  EXPECT_EQ(applied.amount, (AmountRange{Decimal(15), Decimal(30)}));
  EXPECT_EQ(applied.states, (RegisterStateSet{TransactionState::reconciled, TransactionState::cleared}));
  EXPECT_EQ(applied.dateRange, DateRange(QDate(2024, 5, 1), QDate(2024, 5, 31)));
  ASSERT_TRUE(spinUntil([&] { return chipShown("register-chip-date"); }));
  EXPECT_EQ(find<QWidget>("register-chip-date")->findChild<QLabel*>()->text(), QStringLiteral("This month"));
  EXPECT_EQ(find<QLabel>("register-filters-badge")->text(), QStringLiteral("5"));
}

TEST(CheckList, TickingHandsOverANewSetInTheOrderTicked) {
  testsupport::ensureApplication();
  std::vector<RegisterIdSet> heard;
  CheckList list({{1, QStringLiteral("Rent")}, {2, QStringLiteral("Food")}, {3, QStringLiteral("Fuel")}},
                 [&](RegisterIdSet ids) { heard.push_back(std::move(ids)); });
  EXPECT_EQ(list.height(), 150);
  list.list().item(2)->setCheckState(Qt::Checked);
  list.list().item(0)->setCheckState(Qt::Checked);
  list.list().item(2)->setCheckState(Qt::Unchecked);
  ASSERT_EQ(heard.size(), 3U);
  EXPECT_EQ(heard[1], (RegisterIdSet{3, 1}));
  EXPECT_EQ(heard[2], (RegisterIdSet{1}));
  list.setTicked({2});
  EXPECT_EQ(heard.size(), 3U) << "setting the ticks says nothing";
  EXPECT_EQ(list.list().item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(list.list().item(0)->checkState(), Qt::Unchecked);
}

}  // namespace
}  // namespace pv
