#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <string_view>
#include <time.h>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/testing/test_database.h"
#include "investments/state/money_styles_state.h"
#include "schedule/state/schedule_occurrence_cache.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/platform/announcer.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/schedule/schedule_calendar.h"
#include "ui/schedule/schedule_calendar_actions.h"
#include "ui/schedule/schedule_calendar_cells.h"
#include "ui/schedule/schedule_calendar_day_list.h"
#include "ui/schedule/schedule_calendar_grid.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

using testing::dec;

ScheduledTransaction calendarSchedule(qint64 id, TransactionType type, QDate next, const char* amount = "12.50",
                                      FrequencyType frequency = FrequencyType::oneMonth) {
  ScheduledTransaction s;
  s.id = id;
  s.portfolioId = 1;
  s.accountId = 1;
  s.type = code(type);
  s.amount = dec(amount);
  s.frequencyCode = code(frequency);
  s.anchorDate = next;
  s.nextDate = next;
  return s;
}

CalendarEntry entryOf(TransactionType type, std::optional<Decimal> amount, bool beforeToday = false) {
  CalendarEntry e;
  e.schedule = calendarSchedule(1, type, QDate(2025, 3, 1));
  e.amounts.amount = amount;
  e.beforeToday = beforeToday;
  return e;
}

TEST(ScheduleCalendarCells, LinesOrDotsFollowTheCellSizeTheTextScaleAndTheEntries) {
  // -1: no "+n".
  struct Case {
    const char* name;
    double width, height, scale;
    int entries;
    bool wide;
    int capacity, listed, listMore, dots, dotsMore;
    bool tooltip;
  };
  const Case cases[] = {
      {"room for 4, 4 entries", 100, 86, 1, 4, true, 4, 3, 1, 0, -1, true},
      {"room for 4, 3 entries", 100, 86, 1, 3, true, 4, 3, -1, 0, -1, true},
      {"room for 2, 3 entries", 100, 57, 1, 3, true, 2, 1, 2, 0, -1, true},
      {"room for 12 lists at most 3", 100, 200, 1, 9, true, 12, 3, 6, 0, -1, true},
      {"larger text, fewer lines", 100, 86, 1.3, 4, true, 2, 1, 3, 0, -1, true},
      {"narrow, 5 entries", 89.9, 86, 1, 5, false, 4, 0, -1, 3, 2, false},
      {"narrow, 2 entries", 40, 86, 1, 2, false, 4, 0, -1, 2, -1, false},
      {"wide but no room: dots", 90, 30, 1, 2, true, 0, 0, -1, 2, -1, true},
      {"no entries", 100, 86, 1, 0, true, 4, 0, -1, 0, -1, false},
      {"too short for anything", 100, 10, 1, 0, true, 0, 0, -1, 0, -1, false},
  };
  const auto more = [](int n) { return n < 0 ? std::nullopt : std::optional<int>(n); };
  for (const Case& c : cases) {
    DayCellContent want;
    want.wide = c.wide;
    want.capacity = c.capacity;
    want.listed = c.listed;
    want.listMore = more(c.listMore);
    want.dots = c.dots;
    want.dotsMore = more(c.dotsMore);
    want.tooltip = c.tooltip;
    EXPECT_EQ(dayCellContent(c.width, c.height, c.scale, c.entries), want) << c.name;
  }
  EXPECT_DOUBLE_EQ(calendarTextScale(14), 1.0);
  EXPECT_DOUBLE_EQ(calendarTextScale(16.8), 1.2);
  EXPECT_DOUBLE_EQ(calendarTextScale(28), 1.3) << "clamped";
  EXPECT_DOUBLE_EQ(calendarTextScale(10), 1.0);
}

TEST(ScheduleCalendarCells, TextsTooltipsSpokenLabelsAndColoursOfEntries) {
  MoneyStyle dollars;
  dollars.symbol = u"$"_s;
  EXPECT_EQ(calendarAmountText(entryOf(TransactionType::withdrawal, dec("-1234.5")), dollars), u"\u2212$1,234.50"_s);
  EXPECT_EQ(calendarAmountText(entryOf(TransactionType::deposit, dec("80")), dollars), u"+$80.00"_s);
  EXPECT_EQ(calendarAmountText(entryOf(TransactionType::transfer, dec("5")), dollars), u"$5.00"_s);
  EXPECT_EQ(calendarAmountText(entryOf(TransactionType::deposit, std::nullopt), dollars), u"—"_s);

  const std::map<qint64, QString> accounts{{2, u"Savings"_s}};
  const std::map<qint64, QString> payees{{7, u"Baker"_s}};
  CalendarEntry transfer = entryOf(TransactionType::transfer, dec("5"));
  transfer.schedule.transferAccountId = 2;
  EXPECT_EQ(calendarPayeeText(transfer, accounts, payees), u"Transfer to Savings"_s);
  transfer.schedule.transferAccountId = 9;
  EXPECT_EQ(calendarPayeeText(transfer, accounts, payees), u"Transfer to ?"_s);
  CalendarEntry bill = entryOf(TransactionType::withdrawal, dec("5"));
  EXPECT_EQ(calendarPayeeText(bill, accounts, payees), QString());
  bill.schedule.payeeId = 7;
  EXPECT_EQ(calendarPayeeText(bill, accounts, payees), u"Baker"_s);
  bill.schedule.payeeId = 8;
  EXPECT_EQ(calendarPayeeText(bill, accounts, payees), QString()) << "unknown payee";

  EXPECT_EQ(calendarTooltipLine({u"−$5.00"_s, u"Baker"_s}, u"rent"_s), u"−$5.00 · Baker · rent"_s);
  EXPECT_EQ(calendarTooltipLine({u"+$5.00"_s, QString()}, QString()), u"+$5.00"_s);
  QStringList fourteen;
  for (int i = 1; i <= 14; ++i) fourteen << QString::number(i);
  EXPECT_EQ(calendarTooltip(fourteen), u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n+2"_s);
  EXPECT_EQ(calendarTooltip({u"a"_s}), u"a"_s);

  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QDate day(2025, 3, 30);
  const QString date = english.toString(day, QLocale::LongFormat);
  EXPECT_EQ(dayLabel(english, day, true, {{u"−$5.00"_s, u"Baker"_s}, {u"+$1.00"_s, QString()}}),
            u"Today, "_s + date + u", −$5.00 Baker, +$1.00"_s);
  EXPECT_EQ(dayLabel(english, day, false, {}), date);

  const CalendarColours colours{.primary = Qt::blue, .error = Qt::red, .transfer = Qt::magenta, .outline = Qt::gray};
  struct Look {
    TransactionType type;
    bool before;
    EntryLook want;
  };
  const Look looks[] = {
      {TransactionType::deposit, false, {Qt::blue, false}},
      {TransactionType::withdrawal, false, {Qt::red, false}},
      {TransactionType::transfer, false, {Qt::magenta, false}},
      {TransactionType::deposit, true, {Qt::red, true}},
      {TransactionType::transfer, true, {Qt::red, true}},
  };
  for (const Look& l : looks) {
    EXPECT_EQ(calendarEntryLook(entryOf(l.type, dec("1"), l.before), colours), l.want)
        << static_cast<int>(l.type) << " " << l.before;
  }
}

// The widgets here have no meta-object of their own: find by name, then cast.
template <class W>
W* widgetNamed(const QObject& in, const QString& name) {
  return dynamic_cast<W*>(in.findChild<QWidget*>(name));
}

struct RecordingAnnouncer final : Announcer {
  [[nodiscard]] bool active() const override { return true; }
  void announce(const QString& text, Qt::LayoutDirection) override { said << text; }
  QStringList said;
};

// Day actions whose post, enter and skip wait for the test to finish them.
struct FakeDayActions {
  QStringList ran;
  std::vector<std::shared_ptr<QPromise<void>>> pending;
  std::vector<std::exception_ptr> failures;

  ScheduleDayActions actions() {
    const auto waiting = [this](const char* what) {
      return [this, what](QPointer<QWidget>, StateContainer&, const ScheduledTransaction& s,
                          const std::optional<QString>& payee) {
        ran << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(what)).arg(s.id).arg(payee.value_or(u"-"_s));
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
      };
    };
    return ScheduleDayActions{
        .postNow = waiting("post"),
        .enterIntoRegister = waiting("enter"),
        .skipNext = waiting("skip"),
        .edit = [this](QPointer<QWidget>, const ScheduledTransaction& s) { ran << QStringLiteral("edit %1").arg(s.id); },
        .remove = waiting("delete"),
        .failed = [this](std::exception_ptr failure) { failures.push_back(failure); },
    };
  }
};

// Sees the keys that the calendar passes on.
struct KeyWitness final : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta) ++passedOn;
    return false;
  }
  int passedOn = 0;
};

// The calendar in a stand-in of its page: the page keeps the selected day.
// Today is 30 March 2025 in Berlin, the day its clocks go forward.
class ScheduleCalendarTest : public ::testing::Test {
 protected:
  ScheduleCalendarTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, is_closed, updated_at) VALUES "
         "(1, 'Checking', 'a1', 1, 0, 1), (2, 'Savings', 'a2', 1, 0, 1)");
    container.controller(documentManagerProvider).setSession({db, u"calendar.pvdb"_s});
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    calendar = new ScheduleCalendar(container, [this](QDate day) {
      asked << day;
      calendar->setSelectedDay(day);
    }, &host);
    layout->addWidget(calendar);
    host.installEventFilter(&witness);
    calendar->setNames({{1, u"Checking"_s}, {2, u"Savings"_s}}, {{7, u"Baker"_s}, {8, u"Employer"_s}});
    EXPECT_TRUE(spinUntil([&] { return container.read(currencyStylesReadyProvider); }));
  }


  void exec(const char* sql) {
    const QString text = QString::fromLatin1(sql);
    db->run<void>([text](Connection& c) { c.prepare(text).run(); }).waitForFinished();
  }

  void showAt(int width, int height) {
    host.resize(width, height);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::processEvents();
  }

  ScheduleDayCell* cell(QDate day) {
    auto* found = widgetNamed<ScheduleDayCell>(*calendar, u"calendar-day-"_s + day.toString(u"yyyy-MM-dd"_s));
    EXPECT_NE(found, nullptr) << day.toString().toStdString();
    return found;
  }
  template <class W>
  W* named(const QString& name) {
    auto* found = calendar->findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  ScheduleCalendarGrid* grid() { return calendar->grid(); }
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(grid(), static_cast<Qt::Key>(k), modifiers);
  }
  bool focusedInDayList() {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && (focused == calendar->dayList() || calendar->dayList()->isAncestorOf(focused));
  }

  const QDate today{2025, 3, 30};
  // As the application applies it: to every widget.
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testing::ScopedLocalZone berlin{"Europe/Berlin"};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("calendar.pvdb");
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(today, QTime(12, 0), QTimeZone::utc()));
  std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
  FakeDayActions fake;
  StateContainer container{{
      Override::of(scheduleClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(u"scheduleClockProvider"_s,
                                                            [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
      Override::of(regionLocaleProvider, fixedRegionLocale(Locale{u"en"_s, u"US"_s})),
      Override::of(announcerProvider, ComputedProvider<std::shared_ptr<Announcer>>(
                                          u"announcerProvider"_s,
                                          [a = announcer](Ref&) -> std::shared_ptr<Announcer> { return a; })),
      Override::of(scheduleDayActionsProvider,
                   ComputedProvider<ScheduleDayActions>(u"scheduleDayActionsProvider"_s,
                                                        [this](Ref&) { return fake.actions(); })),
  }};
  QWidget host;
  KeyWitness witness;
  ScheduleCalendar* calendar = nullptr;
  QList<QDate> asked;
};

TEST_F(ScheduleCalendarTest, KeysMoveTheSelectionWithinTheRangeAndPassTheRestOn) {
  // Overdue since January: the calendar may go back to it.
  calendar->setSchedules({calendarSchedule(1, TransactionType::withdrawal, QDate(2025, 1, 20))});
  showAt(1200, 800);
  calendar->setSelectedDay(QDate(2025, 1, 1));
  grid()->setFocus();

  key(Qt::Key_Left);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 1, 1)) << "the first day of the first month";
  EXPECT_EQ(witness.passedOn, 0) << "consumed all the same";
  key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(witness.passedOn, 1) << "Control+Left is the shell's";
  key(Qt::Key_Up);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 1, 1));

  key(Qt::Key_Down);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 1, 8));
  key(Qt::Key_Right);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 1, 9));
  calendar->setSelectedDay(QDate(2025, 1, 31));
  key(Qt::Key_PageDown);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 2, 28)) << "the month's end";
  key(Qt::Key_PageUp);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 1, 28));
  calendar->setSelectedDay(QDate(2024, 12, 31).addDays(31));
  key(Qt::Key_Right);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 2, 1)) << "across the month's end";
  key(Qt::Key_Home);
  EXPECT_EQ(calendar->selectedDay(), today);
  EXPECT_EQ(named<QLabel>(u"calendar-month-title"_s)->text(), u"March 2025"_s);

  // The last month is sixty months on.
  calendar->setSelectedDay(QDate(2030, 3, 31));
  key(Qt::Key_Right);
  key(Qt::Key_PageDown);
  EXPECT_EQ(calendar->selectedDay(), QDate(2030, 3, 31));
  EXPECT_FALSE(named<QToolButton>(u"calendar-next-month"_s)->isEnabled());
  calendar->setSelectedDay(QDate(2028, 2, 29));
  key(Qt::Key_PageDown);
  EXPECT_EQ(calendar->selectedDay(), QDate(2028, 3, 29));
  key(Qt::Key_A);
  EXPECT_EQ(witness.passedOn, 2) << "other keys are passed on";
}

TEST_F(ScheduleCalendarTest, EnterEscapeAndADoubleClickMoveTheFocusButNotTheSelection) {
  calendar->setSchedules({calendarSchedule(1, TransactionType::withdrawal, QDate(2025, 3, 10))});
  showAt(1200, 800);
  calendar->setSelectedDay(QDate(2025, 3, 12));
  grid()->setFocus();
  ASSERT_TRUE(grid()->hasFocus());
  EXPECT_TRUE(calendar->dayListBeside());

  key(Qt::Key_Return);
  EXPECT_TRUE(focusedInDayList());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(grid()->hasFocus());
  key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(focusedInDayList());
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 3, 12));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // A double click: press, release, then the second press as a double click.
  QTest::mouseClick(cell(QDate(2025, 3, 10)), Qt::LeftButton);
  QTest::mouseDClick(cell(QDate(2025, 3, 10)), Qt::LeftButton);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 3, 10));
  EXPECT_TRUE(focusedInDayList()) << "a double click moves to the day list";
  EXPECT_NE(widgetNamed<ScheduleDayRow>(*calendar, u"day-row-1"_s), nullptr);

  // The grid's days before March are outside the range: nothing happens.
  grid()->setFocus();
  const QDate before(2025, 2, 28);
  ASSERT_NE(cell(before), nullptr);
  QTest::mouseClick(cell(before), Qt::LeftButton);
  QTest::mouseDClick(cell(before), Qt::LeftButton);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 3, 10));
  EXPECT_FALSE(focusedInDayList());
  EXPECT_FALSE(named<QToolButton>(u"calendar-previous-month"_s)->isEnabled()) << "nothing overdue";
  testsupport::saveScreenshot(host, u"schedule_calendar_wide"_s);
}

TEST_F(ScheduleCalendarTest, AGreyedDayOfTheNextMonthSelectsItAndTheGridFollows) {
  calendar->setSchedules({calendarSchedule(1, TransactionType::deposit, QDate(2025, 4, 2)),
                          calendarSchedule(2, TransactionType::withdrawal, QDate(2025, 2, 3))});
  showAt(1200, 800);
  EXPECT_TRUE(named<QToolButton>(u"calendar-previous-month"_s)->isEnabled()) << "overdue since February";
  // March 2025 starts on a Saturday: its grid (Sunday first) ends on 12 April.
  ScheduleDayCell* april = cell(QDate(2025, 4, 2));
  ASSERT_NE(april, nullptr);
  EXPECT_FALSE(april->inMonth());
  QTest::mouseClick(april, Qt::LeftButton);
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 4, 2));
  EXPECT_TRUE(grid()->hasFocus());
  EXPECT_EQ(named<QLabel>(u"calendar-month-title"_s)->text(), u"April 2025"_s);
  EXPECT_TRUE(cell(QDate(2025, 4, 2))->inMonth());
  EXPECT_TRUE(cell(QDate(2025, 4, 2))->isChecked());
  ASSERT_GE(announcer->said.size(), 2);
  EXPECT_EQ(announcer->said[0], u"April 2025"_s);
  EXPECT_TRUE(announcer->said[1].startsWith(QLocale(QLocale::English, QLocale::UnitedStates)
                                                 .toString(QDate(2025, 4, 2), QLocale::LongFormat)))
      << announcer->said[1].toStdString();
  EXPECT_TRUE(announcer->said[1].endsWith(u", +$12.50"_s)) << announcer->said[1].toStdString();

  named<QPushButton>(u"calendar-today"_s)->click();
  EXPECT_EQ(calendar->selectedDay(), today);
  EXPECT_NE(calendar->findChild<QWidget*>(u"calendar-today-ring"_s), nullptr);
  EXPECT_TRUE(cell(today)->accessibleName().startsWith(u"Today, "_s));
  named<QToolButton>(u"calendar-previous-month"_s)->click();
  EXPECT_EQ(calendar->selectedDay(), QDate(2025, 2, 28));
  EXPECT_FALSE(named<QToolButton>(u"calendar-previous-month"_s)->isEnabled());
}

TEST_F(ScheduleCalendarTest, WideCellsListAmountsInTheirColoursAndNarrowOnesDrawDots) {
  ScheduledTransaction income = calendarSchedule(1, TransactionType::deposit, QDate(2025, 4, 2), "1500");
  income.payeeId = 8;
  ScheduledTransaction bill = calendarSchedule(2, TransactionType::withdrawal, QDate(2025, 4, 2), "-80.25");
  bill.payeeId = 7;
  bill.comment = u"bread"_s;
  ScheduledTransaction transfer = calendarSchedule(3, TransactionType::transfer, QDate(2025, 4, 2), "200");
  transfer.transferAccountId = 2;
  ScheduledTransaction lost = calendarSchedule(4, TransactionType::transfer, QDate(2025, 4, 2), "5");
  lost.transferAccountId = 99;
  ScheduledTransaction overdue = calendarSchedule(5, TransactionType::deposit, QDate(2025, 3, 3), "7");
  ScheduledTransaction formula = calendarSchedule(6, TransactionType::withdrawal, QDate(2025, 3, 20), "0");
  formula.amountExpression = u"Balance(\"Nowhere\")"_s;
  calendar->setSchedules({income, bill, transfer, lost, overdue, formula});
  showAt(1400, 900);
  const QPalette& pal = calendar->palette();

  ScheduleDayCell* busy = cell(QDate(2025, 4, 2));
  ASSERT_NE(busy, nullptr);
  ASSERT_GE(busy->width(), kCalendarWideCell);
  ASSERT_GE(busy->content().capacity, 4) << busy->height();
  EXPECT_EQ(busy->lines(), (QStringList{u"+$1,500.00"_s, u"\u2212$80.25"_s, u"$200.00"_s, u"+1"_s}));
  const std::vector<EntryLook> looks = busy->lineLooks();
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_EQ(looks[0].colour, pal.color(QPalette::Highlight)) << "income";
  EXPECT_EQ(looks[1].colour, pal.color(QPalette::BrightText)) << "spending";
  EXPECT_EQ(looks[2].colour, financeColors(Brightness::light, false).transfer);
  EXPECT_EQ(busy->tooltip(), u"+$1,500.00 · Employer\n\u2212$80.25 · Baker · bread\n$200.00 · Transfer to Savings\n"
                             u"$5.00 · Transfer to ?"_s);
  EXPECT_TRUE(busy->accessibleName().endsWith(
      u", +$1,500.00 Employer, \u2212$80.25 Baker, $200.00 Transfer to Savings, $5.00 Transfer to ?"_s))
      << busy->accessibleName().toStdString();

  ScheduleDayCell* late = cell(QDate(2025, 3, 3));
  EXPECT_EQ(late->lines(), QStringList{u"+$7.00"_s});
  EXPECT_EQ(late->lineLooks().at(0), (EntryLook{pal.color(QPalette::BrightText), true})) << "before today";
  EXPECT_EQ(cell(QDate(2025, 3, 20))->lines(), QStringList{u"—"_s}) << "the formula cannot be worked out";

  calendar->setSelectedDay(QDate(2025, 4, 2));
  ScheduleDayRow* row = widgetNamed<ScheduleDayRow>(*calendar, u"day-row-4"_s);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<QLabel*>(u"day-row-title"_s)->text(), u"Transfer to ?"_s);
  EXPECT_EQ(named<QLabel>(u"schedule-day-heading"_s)->text(), container.read(loftdeskDateFormatProvider).shortDate(QDate(2025, 4, 2)));
  testsupport::saveScreenshot(host, u"schedule_calendar_wide_cells"_s);

  calendar->setSelectedDay(QDate(2025, 3, 20));
  ScheduleDayRow* unworked = widgetNamed<ScheduleDayRow>(*calendar, u"day-row-6"_s);
  ASSERT_NE(unworked, nullptr);
  EXPECT_EQ(unworked->findChild<QLabel*>(u"day-row-amount"_s)->text(), u"—"_s);

  // Narrow: the day list goes below, the cells draw dots.
  host.resize(520, 700);
  QApplication::processEvents();
  EXPECT_FALSE(calendar->dayListBeside());
  busy = cell(QDate(2025, 4, 2));
  ASSERT_LT(busy->width(), kCalendarWideCell);
  EXPECT_EQ(busy->content().dots, 3);
  EXPECT_EQ(busy->content().dotsMore, 1);
  EXPECT_FALSE(busy->content().tooltip);
  EXPECT_EQ(busy->tooltip(), QString()) << "narrow cells have none";
  const auto dotColour = [&](ScheduleDayCell* in, int i) {
    QWidget* dot = in->findChild<QWidget*>(u"calendar-dot-%1"_s.arg(i));
    return dot == nullptr ? QColor() : dot->property("colour").value<QColor>();
  };
  EXPECT_EQ(dotColour(busy, 0), pal.color(QPalette::Highlight)) << "income";
  EXPECT_EQ(dotColour(busy, 1), pal.color(QPalette::BrightText)) << "spending";
  EXPECT_EQ(dotColour(busy, 2), financeColors(Brightness::light, false).transfer);
  EXPECT_FALSE(dotColour(busy, 3).isValid()) << "three dots at most";
  EXPECT_EQ(dotColour(cell(QDate(2025, 3, 3)), 0), pal.color(QPalette::BrightText)) << "before today";

  // A day without entries: only the heading.
  calendar->setSelectedDay(QDate(2025, 4, 4));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(widgetNamed<ScheduleDayRow>(*calendar, u"day-row-1"_s), nullptr);
  EXPECT_FALSE(named<QLabel>(u"schedule-day-heading"_s)->text().isEmpty());
  testsupport::saveScreenshot(host, u"schedule_calendar_narrow"_s);
}

TEST_F(ScheduleCalendarTest, FormulaAmountsComeFromTheDocumentsSourceOnceItIsReady) {
  // 10:00 UTC of 2 and 3 April 2025, the stored form of those days.
  // Through the data layer, so that the open watches see them.
  for (const auto& [next, formula] : {std::pair{QDate(2025, 4, 2), u"Balance(\"Checking\")+5"_s},
                                      std::pair{QDate(2025, 4, 3), u"Balance(\"Nowhere\")"_s}}) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec("0"), code(FrequencyType::oneMonth), next, next);
    row.portfolioId = 1;
    row.amountExpression = std::optional<QString>(formula);
    (void)addScheduledTransaction(*db, row).result();
  }
  StateSubscription keep = container.listen(scheduledTransactionsProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] {
    const AsyncValue<std::vector<ScheduledTransaction>> value = container.read(scheduledTransactionsProvider);
    return value.hasData() && value.value().size() == 2;
  }));
  calendar->setSchedules(container.read(scheduledTransactionsProvider).value());
  showAt(1200, 800);
  ASSERT_TRUE(spinUntil([&] { return cell(QDate(2025, 4, 2))->lines() == QStringList{u"−$5.00"_s}; }))
      << cell(QDate(2025, 4, 2))->lines().join(u' ').toStdString();
  EXPECT_EQ(cell(QDate(2025, 4, 3))->lines(), QStringList{u"—"_s}) << "an unknown account";

  calendar->setSelectedDay(QDate(2025, 4, 2));
  ScheduleDayRow* row = widgetNamed<ScheduleDayRow>(*calendar, u"day-row-1"_s);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<QLabel*>(u"day-row-amount"_s)->text(), u"−$5.00 (from a formula)"_s);
}

TEST_F(ScheduleCalendarTest, TheWeekStartsByTheRegionElseByTheLanguage) {
  calendar->setSchedules({});
  showAt(1200, 800);
  const auto names = [&] {
    return named<QWidget>(u"calendar-weekday-row"_s)->property("names").toStringList();
  };
  EXPECT_EQ(names().value(0), QLocale(QLocale::English).standaloneDayName(7, QLocale::NarrowFormat)) << "US: Sunday";
  // March 2025 Sunday first starts on 23 February.
  EXPECT_NE(widgetNamed<ScheduleDayCell>(*calendar, u"calendar-day-2025-02-23"_s), nullptr);

  StateContainer german{{Override::of(regionLocaleProvider, fixedRegionLocale(Locale{u"de"_s, u"DE"_s})),
                         Override::of(scheduleClockProvider,
                                      ComputedProvider<std::shared_ptr<Clock>>(
                                          u"scheduleClockProvider"_s,
                                          [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; }))}};
  ScheduleCalendar monday(german, [](QDate) {});
  monday.setSchedules({});
  EXPECT_EQ(monday.findChild<QWidget*>(u"calendar-weekday-row"_s)->property("names").toStringList().value(0),
            QLocale(QLocale::English).standaloneDayName(1, QLocale::NarrowFormat));
  EXPECT_NE(widgetNamed<ScheduleDayCell>(monday, u"calendar-day-2025-02-24"_s), nullptr);

  StateContainer none{{Override::of(regionLocaleProvider, fixedRegionLocale(std::nullopt)),
                       Override::of(scheduleClockProvider,
                                    ComputedProvider<std::shared_ptr<Clock>>(
                                        u"scheduleClockProvider"_s,
                                        [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; }))}};
  ScheduleCalendar language(none, [](QDate) {});
  EXPECT_NE(widgetNamed<ScheduleDayCell>(language, u"calendar-day-2025-02-23"_s), nullptr) << "English: Sunday";
}

TEST_F(ScheduleCalendarTest, ARowRunsOneActionAtATimeAndIsFreeAgainAfterAFailure) {
  ScheduledTransaction next = calendarSchedule(1, TransactionType::withdrawal, QDate(2025, 3, 12));
  next.payeeId = 7;
  ScheduledTransaction once =
      calendarSchedule(2, TransactionType::withdrawal, QDate(2025, 3, 12), "3", FrequencyType::once);
  ScheduledTransaction weekly =
      calendarSchedule(3, TransactionType::withdrawal, QDate(2025, 3, 5), "4", FrequencyType::oneWeek);
  calendar->setSchedules({next, once, weekly});
  showAt(1200, 800);
  calendar->setSelectedDay(QDate(2025, 3, 12));

  auto* post = named<QToolButton>(u"day-post-1"_s);
  auto* enter = named<QToolButton>(u"day-enter-1"_s);
  auto* skip = named<QToolButton>(u"day-skip-1"_s);
  ASSERT_TRUE(post && enter && skip);
  EXPECT_FALSE(named<QToolButton>(u"day-skip-2"_s)->isEnabled()) << "a once-only schedule is not skipped";
  EXPECT_TRUE(named<QToolButton>(u"day-post-2"_s)->isEnabled());
  EXPECT_FALSE(named<QToolButton>(u"day-post-3"_s)->isVisible()) << "12 March is not its next date";
  EXPECT_TRUE(named<QToolButton>(u"day-edit-3"_s)->isVisible());

  post->click();
  EXPECT_EQ(fake.ran, QStringList{u"post 1 Baker"_s});
  EXPECT_FALSE(post->isEnabled());
  EXPECT_FALSE(enter->isEnabled());
  EXPECT_FALSE(skip->isEnabled());
  enter->click();
  skip->click();
  EXPECT_EQ(fake.ran.size(), 1) << "pressed while busy: ignored";
  named<QToolButton>(u"day-post-2"_s)->click();
  EXPECT_EQ(fake.ran.last(), u"post 2 -"_s) << "another row is free";
  named<QToolButton>(u"day-edit-1"_s)->click();
  EXPECT_EQ(fake.ran.last(), u"edit 1"_s);

  fake.pending[0]->setException(std::make_exception_ptr(std::runtime_error("disk full")));
  fake.pending[0]->finish();
  ASSERT_TRUE(spinUntil([&] { return post->isEnabled(); }));
  EXPECT_TRUE(enter->isEnabled());
  EXPECT_TRUE(skip->isEnabled());
  ASSERT_EQ(fake.failures.size(), 1u) << "the failure is passed on";
  EXPECT_THROW(std::rethrow_exception(fake.failures[0]), std::runtime_error);

  skip->click();
  EXPECT_EQ(fake.ran.last(), u"skip 1 Baker"_s);
  fake.pending.back()->finish();
  ASSERT_TRUE(spinUntil([&] { return skip->isEnabled(); }));
  EXPECT_EQ(fake.failures.size(), 1u);
  for (auto& promise : fake.pending) {
    if (!promise->future().isFinished()) promise->finish();
  }
}

}  // namespace
}  // namespace pv
