#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <memory>
#include <optional>
#include <vector>

#include "app/navigation/destination_ids.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/document_session.h"
#include "app/state/event_stream.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/date_format.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "reports/grid/report_grid.h"
#include "schedule/schedule_waiting_for_sync.h"
#include "schedule/state/schedule_page_state.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/list_actions.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/print/grid_print.h"
#include "ui/foundation/print/report_printer.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/schedule/schedule_calendar.h"
#include "ui/schedule/schedule_calendar_day_list.h"
#include "ui/schedule/schedule_calendar_grid.h"
#include "ui/schedule/schedule_export.h"
#include "ui/schedule/schedule_form_dialog.h"
#include "ui/schedule/schedule_page.h"
#include "ui/schedule/schedule_list_model.h"
#include "ui/schedule/schedule_list_view.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::dec;
using testsupport::spinUntil;

QString testData(const QString& name) { return QDir(qEnvironmentVariable("PV_TEST_DATA_DIR")).filePath(name); }

QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return u"<missing>"_s;
  return QString::fromUtf8(file.readAll());
}

ScheduledTransaction row(TransactionType type, const char* amount, std::optional<qint64> transferTo = std::nullopt) {
  ScheduledTransaction s;
  s.id = 1;
  s.accountId = 1;
  s.type = code(type);
  s.amount = dec(amount);
  s.transferAccountId = transferTo;
  s.frequencyCode = code(FrequencyType::oneMonth);
  s.nextDate = QDate(2025, 4, 2);
  return s;
}

TEST(ScheduleExportGrid, CellsFollowTypeNamesLinesAndPlaces) {
  const std::map<qint64, QString> accounts{{1, u"Checking"_s}, {2, u"Savings"_s}};
  const std::map<qint64, QString> categories{{5, u"Food"_s}};
  const std::map<qint64, QString> payees{{4, u"Shop"_s}};
  ScheduledTransaction withdrawal = row(TransactionType::withdrawal, "45.5");
  withdrawal.payeeId = 4;
  withdrawal.categoryId = 5;
  withdrawal.automatic = true;
  ScheduledTransaction deposit = row(TransactionType::deposit, "45.5");
  deposit.categoryId = 5;
  deposit.children = u"not json"_s;  // unreadable lines: the category stands
  ScheduledTransaction gone = row(TransactionType::transfer, "10", 9);
  gone.frequencyCode = 99;  // unknown: monthly
  ScheduledTransaction split = row(TransactionType::withdrawal, "-3");
  split.categoryId = 5;
  split.children = uR"({"s":[{"a":"3"}]})"_s;
  const ReportGrid grid =
      scheduleGrid({withdrawal, deposit, gone, split}, accounts, categories, isoScheduleDates(), plainScheduleAmounts(),
                   payees, [](qint64) { return 2; });
  ASSERT_EQ(grid.headers, (QStringList{u"Next Date"_s, u"Frequency"_s, u"Transaction"_s, u"Payee"_s, u"Category"_s,
                                       u"Auto"_s, u"Amount"_s, u"Comment"_s}));
  EXPECT_EQ(grid.numeric, (std::vector<bool>{false, false, false, false, false, false, true, false}));
  ASSERT_EQ(grid.rows.size(), 4U);
  EXPECT_EQ(grid.rows[0], (QStringList{u"2025-04-02"_s, u"Monthly"_s, u"Withdrawal from Checking"_s, u"Shop"_s,
                                       u"Food"_s, u"Yes"_s, u"-45.50"_s, QString()}));
  EXPECT_EQ(grid.rows[1][2], u"Deposit to Checking"_s);
  EXPECT_EQ(grid.rows[1][4], u"Food"_s);
  EXPECT_EQ(grid.rows[1][6], u"45.50"_s);
  EXPECT_EQ(grid.rows[2][1], u"Monthly"_s);
  EXPECT_EQ(grid.rows[2][2], u"Transfer from Checking to ?"_s);
  EXPECT_EQ(grid.rows[2][6], u"10.00"_s);
  EXPECT_EQ(grid.rows[3][4], u"Split"_s);
  EXPECT_EQ(grid.rows[3][6], u"-3.00"_s) << "the stored sign does not count, the type does";
  EXPECT_FALSE(grid.totals.has_value());
  EXPECT_TRUE(grid.subtotalRows.empty());

  const ReportGrid none = scheduleGrid({}, accounts, categories, isoScheduleDates(), plainScheduleAmounts(), payees,
                                       [](qint64) { return 2; });
  EXPECT_EQ(gridToCsv(none), u"\"Next Date\",\"Frequency\",\"Transaction\",\"Payee\",\"Category\",\"Auto\",\"Amount\","
                             "\"Comment\"\n"_s);
  EXPECT_EQ(readableScheduleAmounts(NumberMarks{u","_s, u"."_s})(dec("-1234.5"), 2), u"-1.234,50"_s);
  EXPECT_EQ(isoScheduleDates()(QDate(987, 1, 2)), u"0987-01-02"_s);
}

// A document with Checking and Savings in dollars, a category "Food", the
// payee "Shop", the page in a window with a message area, and every
// outside part replaced: the clock, the save panel, the printer, the sync
// wait, the parked-record count and the navigation list.
class SchedulePageTest : public ::testing::Test {
 protected:
  SchedulePageTest() {
    testsupport::ensureApplication();
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), (2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1)"_s);
    exec(u"INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
         "(1, 'Food', 1, '0', 'k1', 1)"_s);
    exec(u"INSERT INTO payees (id, name, portfolio_id, uid, updated_at) VALUES (4, 'Shop', 1, 'y4', 1)"_s);
  }
  ~SchedulePageTest() override {
    delete window;
  }

  // Inside a transaction, so that the watches hear of it.
  void exec(const QString& sql) {
    db->transaction<void>([sql](TransactionContext& tx) { tx.connection().execute(sql); }).waitForFinished();
  }
  // A schedule of Checking; `more` sets the rest.
  qint64 add(TransactionType type, const char* amount, QDate next, FrequencyType frequency = FrequencyType::oneMonth,
             const std::function<void(ScheduledTransactionsCompanion&)>& more = {}) {
    ScheduledTransactionsCompanion r =
        ScheduledTransactionsCompanion::insert(1, code(type), dec(amount), code(frequency), next, next);
    r.portfolioId = 1;
    if (more) more(r);
    return addScheduledTransaction(*db, r).result();
  }
  void show(int width = 1000, int height = 700) {
    container.controller(documentManagerProvider).setSession({db, u"page.pvdb"_s});
    window = new QWidget;
    window->resize(width, height);
    messages = new SnackBarHost(window, clock);
    page = new SchedulePage(container, window);
    page->resize(width, height);
    window->show();
    settle();
  }
  void resize(int width) {
    window->resize(width, 700);
    page->resize(width, 700);
    settle();
  }
  void settle() { ASSERT_TRUE(testsupport::passQueuedWork()); }
  template <class W = QWidget>
  W* find(const QString& name) const {
    return page->findChild<W*>(name);
  }
  bool visible(const QString& name) const {
    QWidget* w = find(name);
    return w != nullptr && w->isVisibleTo(window);
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label != nullptr ? label->text() : u"<none>"_s;
  }
  ScheduleListView* list() const { return page->list(); }
  QModelIndex rowOf(qint64 id) const { return list()->rows().indexOf(id); }
  bool listed(qint64 id) const { return rowOf(id).isValid(); }
  QString cell(qint64 id, int role) const { return rowOf(id).data(role).toString(); }
  // Where the row draws the button now; empty when it shows none.
  QRect control(qint64 id, ScheduleRowControl which) const { return list()->controlRect(rowOf(id), which); }
  bool shows(qint64 id, ScheduleRowControl which) const { return !control(id, which).isEmpty(); }
  void click(qint64 id, ScheduleRowControl which) {
    const QRect at = control(id, which);
    ASSERT_FALSE(at.isEmpty()) << "row " << id << " shows no such button";
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at.center());
  }
  // The tooltip the list shows for a pointer resting on `at`; empty for none.
  QString toolTipAt(const QPoint& at) const {
    QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &help);
    const QString shown = help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
  }
  // The menu a narrow row's menu button opened.
  QMenu* openedMenu() const {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->objectName() == u"schedule-row-menu-items"_s ? menu : nullptr;
  }
  bool waitFor(const std::function<bool()>& condition) { return spinUntil(condition); }
  void snap(const QString& name) { testsupport::saveScreenshot(*window, name); }

  const QDate today{2025, 3, 30};
  const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
  testsupport::ScopedAppTheme themed{theme};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(today, QTime(12, 0), QTimeZone::utc()));
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("page.pvdb");
  QTemporaryDir folder;
  QString savedTo;
  std::vector<std::pair<QString, ReportGrid>> printed;
  std::function<void(const bool&)> tellWaiting;
  int parked = 0;
  bool cloudListed = false;
  StateContainer container{{
      Override::of(scheduleClockProvider,
                   ComputedProvider<std::shared_ptr<Clock>>(u"scheduleClockProvider"_s,
                                                            [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
      Override::of(scheduleSavePanelProvider,
                   ComputedProvider<ScheduleSavePanelMaker>(u"scheduleSavePanelProvider"_s,
                                                            [this](Ref&) -> ScheduleSavePanelMaker {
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
      Override::of(scheduleWaitingForSyncProvider,
                   EventStreamProvider<bool>(u"scheduleWaitingForSyncProvider"_s,
                                             [this](Ref&) -> EventSource<bool> {
                                               return [this](std::function<void(const bool&)> onValue,
                                                             std::function<void(std::exception_ptr)>) {
                                                 tellWaiting = onValue;
                                                 onValue(waitingAtFirst);
                                                 return std::shared_ptr<void>();
                                               };
                                             })),
      Override::of(parkedPostingRecordCountProvider,
                   ComputedProvider<ParkedPostingRecordCount>(u"parkedPostingRecordCountProvider"_s,
                                                              [this](Ref&) -> ParkedPostingRecordCount {
                                                                return [this](AppDatabase&) {
                                                                  return QtFuture::makeReadyFuture(parked);
                                                                };
                                                              })),
      Override::of(appDestinationIdsProvider,
                   ComputedProvider<std::vector<DestinationId>>(u"appDestinationIdsProvider"_s, [this](Ref&) {
                     return navigationDestinationIds(cloudListed);
                   })),
  }};
  bool waitingAtFirst = false;
  QWidget* window = nullptr;
  SnackBarHost* messages = nullptr;
  SchedulePage* page = nullptr;
};

TEST_F(SchedulePageTest, RowsTellDueOverdueAndDatesAmountsAndTitles) {
  const qint64 overdue = add(TransactionType::withdrawal, "80", today.addDays(-3), FrequencyType::oneWeek,
                             [](ScheduledTransactionsCompanion& r) { r.payeeId = std::optional<qint64>(4); });
  const qint64 dueToday = add(TransactionType::deposit, "1200", today, FrequencyType::oneMonth,
                              [](ScheduledTransactionsCompanion& r) {
                                r.remainingPayments = std::optional<qint64>(3);
                              });
  const qint64 tomorrow = add(TransactionType::withdrawal, "9.99", today.addDays(1), FrequencyType::once,
                              [](ScheduledTransactionsCompanion& r) {
                                r.remainingPayments = std::optional<qint64>(1);
                              });
  // Names an account that does not exist: nothing can be worked out.
  const qint64 formula = add(TransactionType::withdrawal, "0", today.addDays(5), FrequencyType::oneMonth,
                             [](ScheduledTransactionsCompanion& r) {
                               r.amountExpression = std::optional<QString>(u"Balance(\"Nowhere\")"_s);
                             });
  const qint64 transfer = add(TransactionType::transfer, "50", today.addDays(6), FrequencyType::oneMonth,
                              [](ScheduledTransactionsCompanion& r) { r.transferAccountId = std::optional<qint64>(2); });
  // The receiving account is gone; its name is not known.
  db->run<void>([](Connection& c) { c.execute(u"PRAGMA foreign_keys = OFF"_s); }).waitForFinished();
  exec(u"DELETE FROM accounts WHERE id = 2"_s);
  db->run<void>([](Connection& c) { c.execute(u"PRAGMA foreign_keys = ON"_s); }).waitForFinished();
  show();
  ASSERT_TRUE(waitFor([&] { return cell(transfer, Qt::DisplayRole) == u"Transfer to ?"_s; }));

  using Row = ScheduleListModel;
  EXPECT_EQ(text(u"schedule-count"_s), u"5 schedules"_s);
  EXPECT_EQ(cell(overdue, Row::nextDateRole), u"3d overdue"_s);
  EXPECT_TRUE(rowOf(overdue).data(Row::dueRole).toBool()) << "drawn bold in the error colour";
  EXPECT_EQ(cell(overdue, Qt::DisplayRole), u"Shop"_s);
  EXPECT_EQ(cell(overdue, Row::amountRole), u"\u2212$80.00"_s);
  EXPECT_EQ(cell(overdue, Row::detailsRole), u"Checking · Weekly"_s);

  EXPECT_EQ(cell(dueToday, Row::nextDateRole), u"Due today"_s);
  EXPECT_EQ(cell(dueToday, Qt::DisplayRole), u"—"_s);
  EXPECT_EQ(cell(dueToday, Row::amountRole), u"+$1,200.00"_s);
  EXPECT_EQ(cell(dueToday, Row::detailsRole), u"Checking · Monthly · Payments left: 3"_s);

  EXPECT_EQ(cell(tomorrow, Row::nextDateRole), u"03/31/2025"_s);
  EXPECT_FALSE(rowOf(tomorrow).data(Row::dueRole).toBool());
  EXPECT_EQ(cell(tomorrow, Row::detailsRole), u"Checking · Once"_s);
  EXPECT_FALSE(list()->controlEnabled(rowOf(tomorrow), ScheduleRowControl::skip));
  EXPECT_TRUE(list()->controlEnabled(rowOf(overdue), ScheduleRowControl::skip));
  EXPECT_TRUE(list()->controlEnabled(rowOf(tomorrow), ScheduleRowControl::post));

  EXPECT_EQ(cell(formula, Row::amountRole), u"—"_s);
  EXPECT_EQ(cell(formula, Row::amountToolTipRole), u"— (from a formula)"_s);
  EXPECT_EQ(cell(transfer, Row::amountRole), u"$50.00"_s);

  EXPECT_TRUE(shows(overdue, ScheduleRowControl::skip));
  EXPECT_FALSE(shows(overdue, ScheduleRowControl::menu));
  // The painted parts tell what they are when the pointer rests on them.
  EXPECT_EQ(toolTipAt(control(overdue, ScheduleRowControl::post).center()), u"Post now"_s);
  EXPECT_EQ(toolTipAt(control(overdue, ScheduleRowControl::remove).center()), u"Delete schedule"_s);
  EXPECT_EQ(toolTipAt(list()->rowGeometry(rowOf(formula)).amount.center()), u"— (from a formula)"_s);
  EXPECT_EQ(toolTipAt(list()->rowGeometry(rowOf(overdue)).amount.center()), QString()) << "a plain amount has none";
  snap(u"schedule_page_list"_s);

  // Under 420 pixels a row gathers Skip, Edit and Delete in its menu.
  resize(400);
  ASSERT_TRUE(waitFor([&] { return shows(overdue, ScheduleRowControl::menu); }));
  EXPECT_FALSE(list()->wideRows());
  EXPECT_FALSE(shows(overdue, ScheduleRowControl::skip));
  EXPECT_FALSE(shows(overdue, ScheduleRowControl::edit));
  EXPECT_TRUE(shows(overdue, ScheduleRowControl::post));
  const auto menuOf = [&](qint64 id) -> QPointer<QMenu> {
    click(id, ScheduleRowControl::menu);
    EXPECT_TRUE(waitFor([&] { return openedMenu() != nullptr; })) << "row " << id;
    return openedMenu();
  };
  QPointer<QMenu> menu = menuOf(tomorrow);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->findChild<QAction*>(u"schedule-row-menu-skip"_s), nullptr);
  EXPECT_FALSE(menu->findChild<QAction*>(u"schedule-row-menu-skip"_s)->isEnabled());
  EXPECT_TRUE(menu->findChild<QAction*>(u"schedule-row-menu-edit"_s)->isEnabled());
  EXPECT_TRUE(menu->findChild<QAction*>(u"schedule-row-menu-delete"_s)->isEnabled());
  menu->close();
  ASSERT_TRUE(waitFor([&] { return menu.isNull(); }));
  menu = menuOf(overdue);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->findChild<QAction*>(u"schedule-row-menu-skip"_s)->isEnabled());
  menu->close();
  ASSERT_TRUE(waitFor([&] { return menu.isNull(); }));
  snap(u"schedule_page_narrow"_s);
}

// Tab goes from button to button through the rows, as it did when each
// button was a widget, passing over a disabled Skip; Space presses the
// button with the focus, and a mouse press on a disabled one does nothing.
TEST_F(SchedulePageTest, TabWalksTheRowsButtonsAndSpaceOrAClickPressesOnlyEnabledOnes) {
  const qint64 once = add(TransactionType::withdrawal, "5", today.addDays(1), FrequencyType::once);
  const qint64 monthly = add(TransactionType::withdrawal, "9", today.addDays(2));
  show();
  ASSERT_TRUE(waitFor([&] { return listed(once) && listed(monthly); }));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  list()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return list()->hasFocus(); }));
  const auto focusIs = [&](qint64 id, ScheduleRowControl which) { return list()->focused(rowOf(id), which); };
  EXPECT_TRUE(focusIs(once, ScheduleRowControl::post));
  const std::vector<std::pair<qint64, ScheduleRowControl>> walk = {
      {once, ScheduleRowControl::enter},     {once, ScheduleRowControl::edit},
      {once, ScheduleRowControl::remove},    {monthly, ScheduleRowControl::post},
      {monthly, ScheduleRowControl::enter},  {monthly, ScheduleRowControl::skip},
  };
  for (const auto& [id, which] : walk) {
    QTest::keyClick(list(), Qt::Key_Tab);
    EXPECT_TRUE(focusIs(id, which)) << "row " << id << " button " << static_cast<int>(which);
  }
  QTest::keyClick(list(), Qt::Key_Backtab);
  EXPECT_TRUE(focusIs(monthly, ScheduleRowControl::enter));
  QTest::keyClick(list(), Qt::Key_Tab);
  snap(u"schedule_page_focused_skip"_s);

  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_TRUE(waitFor([&] {
    return getScheduledTransaction(*db, monthly).result().nextDate == today.addDays(2).addMonths(1);
  })) << "Space pressed the monthly schedule's Skip";

  click(once, ScheduleRowControl::skip);
  settle();
  EXPECT_EQ(getScheduledTransaction(*db, once).result().nextDate, today.addDays(1)) << "Skip is disabled for once";

  // Past the last button the focus leaves the list.
  ASSERT_TRUE(waitFor([&] { return cell(monthly, ScheduleListModel::nextDateRole) == u"05/01/2025"_s; }));
  for (int press = 0; press < 12 && list()->hasFocus(); ++press) QTest::keyClick(list(), Qt::Key_Tab);
  EXPECT_FALSE(list()->hasFocus());
}

// The payee's and the account's names are painted as written, however
// they look; a long one is cut and the row's buttons stay in the list.
TEST_F(SchedulePageTest, NamesArePaintedAsWrittenAndALongOneLeavesTheButtonsInView) {
  const qint64 id = add(TransactionType::withdrawal, "80", today.addDays(2), FrequencyType::oneMonth,
                        [](ScheduledTransactionsCompanion& r) { r.payeeId = std::optional<qint64>(4); });
  const QString markup = testsupport::kMarkupName;
  exec(u"UPDATE payees SET name = '%1' WHERE id = 4"_s.arg(markup));
  exec(u"UPDATE accounts SET name = '%1' WHERE id = 1"_s.arg(markup));
  show();
  ASSERT_TRUE(waitFor([&] { return cell(id, Qt::DisplayRole) == markup; }));
  EXPECT_TRUE(waitFor([&] { return testsupport::paintsWhole(*list()->viewport(), markup); }))
      << testsupport::paintedTexts(*list()->viewport()).join(u" | "_s).toStdString();
  EXPECT_TRUE(testsupport::paintsWhole(*list()->viewport(), markup + u" · Monthly"_s));
  EXPECT_FALSE(testsupport::paintsMarkupRead(*list()->viewport()));
  snap(u"schedule_markup_names"_s);

  delete window;
  const QString name(200, u'W');
  exec(u"UPDATE payees SET name = '%1' WHERE id = 4"_s.arg(name));
  show();
  ASSERT_TRUE(waitFor([&] { return cell(id, Qt::DisplayRole) == name; }));
  QWidget& view = *list()->viewport();
  const auto cut = [&] {
    for (const QString& run : testsupport::paintedTexts(view)) {
      if (run.startsWith(u"WWW"_s) && run.endsWith(u'\u2026') && run.size() < name.size()) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitFor(cut)) << testsupport::paintedTexts(view).join(u" | "_s).toStdString();
  for (const ScheduleRowControl which : {ScheduleRowControl::post, ScheduleRowControl::edit, ScheduleRowControl::remove}) {
    const QRect at = control(id, which);
    EXPECT_FALSE(at.isEmpty()) << static_cast<int>(which);
    EXPECT_TRUE(view.rect().contains(at)) << static_cast<int>(which);
  }
  snap(u"schedule_long_name"_s);
}

// New schedule lists change the rows of the view the page keeps: the
// scroll position and the current row stay, whether a row changes in place
// or moves.
TEST_F(SchedulePageTest, NewListsUpdateTheRowsInPlaceKeepingTheScrollAndTheCurrentRow) {
  std::vector<qint64> ids;
  for (int day = 0; day < 40; ++day) ids.push_back(add(TransactionType::withdrawal, "10", today.addDays(day + 1)));
  show(1000, 400);
  ASSERT_TRUE(waitFor([&] { return listed(ids.back()); }));
  ScheduleListView* const shown = list();
  QScrollBar* const scroll = shown->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 600);
  scroll->setValue(600);
  const qint64 current = ids[12];
  shown->setCurrentIndex(rowOf(current));
  scroll->setValue(600);

  ScheduledTransactionsCompanion amount;
  amount.amount = dec("25");
  updateScheduledTransaction(*db, ids[11], amount).waitForFinished();
  ASSERT_TRUE(waitFor([&] { return cell(ids[11], ScheduleListModel::amountRole) == u"\u2212$25.00"_s; }))
      << cell(ids[11], ScheduleListModel::amountRole).toStdString();
  EXPECT_EQ(list(), shown);
  EXPECT_EQ(scroll->value(), 600);
  EXPECT_EQ(shown->currentIndex(), rowOf(current));

  // The first schedule moves to the end of the list.
  ScheduledTransactionsCompanion later;
  later.nextDate = today.addDays(90);
  updateScheduledTransaction(*db, ids.front(), later).waitForFinished();
  ASSERT_TRUE(waitFor([&] { return rowOf(ids.front()).row() == 39; }));
  EXPECT_EQ(scroll->value(), 600);
  EXPECT_EQ(shown->currentIndex().data(ScheduleListModel::idRole).toLongLong(), current);
  EXPECT_EQ(shown->currentIndex().row(), 11);
}

TEST_F(SchedulePageTest, TheEmptyListSaysSoUnderTheHeader) {
  show();
  ASSERT_TRUE(waitFor([&] { return visible(u"schedule-empty"_s); }));
  EXPECT_EQ(text(u"schedule-empty-title"_s), u"No scheduled transactions"_s);
  EXPECT_EQ(text(u"schedule-empty-text"_s), u"Add recurring bills or income to track upcoming transactions."_s);
  EXPECT_EQ(text(u"schedule-count"_s), u"0 schedules"_s);
  EXPECT_TRUE(visible(u"schedule-header"_s));
  snap(u"schedule_page_empty"_s);
}

TEST_F(SchedulePageTest, AFailedListShowsWhyWithoutTheHeaderAndPrintsNothing) {
  // A type that is not a number cannot be read into a schedule row.
  exec(u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, frequency_code, "
       "anchor_date, next_date, comment, number, automatic, reminder_lead_days, uid, updated_at) VALUES "
       "(9, 1, 1, 'not a number', '5', 3, 1, 1, '', '', 0, 0, 'bad', 1)"_s);
  show();
  ASSERT_TRUE(waitFor([&] { return visible(u"schedule-load-failed"_s); }));
  EXPECT_TRUE(text(u"schedule-load-failed"_s).startsWith(u"Could not load schedules:\n"_s))
      << text(u"schedule-load-failed"_s).toStdString();
  EXPECT_FALSE(visible(u"schedule-header"_s));
  requestPrint(container, schedulePrintRequestProvider);
  settle();
  EXPECT_TRUE(printed.empty()) << "nothing to print without the list";
}

TEST_F(SchedulePageTest, TheCalendarViewKeepsTheDayHidesExportWhenNarrowAndAddsOnTheSelectedDay) {
  add(TransactionType::withdrawal, "80", today.addDays(2));
  show(1000);
  ASSERT_TRUE(waitFor([&] { return listed(1); }));
  EXPECT_EQ(page->view(), ScheduleView::list);
  QTest::mouseClick(find<QPushButton>(u"schedule-view-calendar"_s), Qt::LeftButton);
  settle();
  EXPECT_EQ(page->view(), ScheduleView::calendar);
  EXPECT_TRUE(visible(u"schedule-calendar"_s));
  EXPECT_TRUE(visible(u"schedule-list-actions"_s));
  resize(560);
  EXPECT_FALSE(visible(u"schedule-list-actions"_s)) << "the calendar below 600 pixels";
  snap(u"schedule_page_calendar_narrow"_s);
  QTest::mouseClick(find<QPushButton>(u"schedule-view-list"_s), Qt::LeftButton);
  settle();
  EXPECT_TRUE(visible(u"schedule-list-actions"_s)) << "the list keeps them";
  resize(1000);

  QTest::mouseClick(find<QPushButton>(u"schedule-view-calendar"_s), Qt::LeftButton);
  settle();
  const QDate picked = today.addDays(4);
  page->calendar()->grid()->onSelect(picked);
  EXPECT_EQ(page->selectedDay(), picked);
  QTest::mouseClick(find<QPushButton>(u"schedule-view-list"_s), Qt::LeftButton);
  QTest::mouseClick(find<QPushButton>(u"schedule-view-calendar"_s), Qt::LeftButton);
  settle();
  EXPECT_EQ(page->calendar()->selectedDay(), picked) << "switching views keeps the day";

  QTest::mouseClick(find<QPushButton>(u"schedule-add"_s), Qt::LeftButton);
  ScheduleFormDialog* form = nullptr;
  ASSERT_TRUE(waitFor([&] {
    form = page->findChild<ScheduleFormDialog*>();
    return form != nullptr && form->isVisible();
  }));
  EXPECT_FALSE(form->isEdit());
  EXPECT_EQ(form->form().startDate, picked);
  form->reject();
  settle();
}

TEST_F(SchedulePageTest, ExportWritesEachFormatFromTheFileOrDisplayTableAndPrintTakesTheDisplayTable) {
  const qint64 groceries = add(TransactionType::withdrawal, "45.5", QDate(2025, 4, 2), FrequencyType::oneMonth,
                               [](ScheduledTransactionsCompanion& r) {
                                 r.payeeId = std::optional<qint64>(4);
                                 r.categoryId = std::optional<qint64>(1);
                                 r.automatic = true;
                                 r.comment = u"Groceries\tand\nmore"_s;
                               });
  const qint64 transfer =
      add(TransactionType::transfer, "1234.5", QDate(2025, 4, 15), FrequencyType::twoWeeks,
          [](ScheduledTransactionsCompanion& r) { r.transferAccountId = std::optional<qint64>(2); });
  show();
  // The export writes the names the page holds: wait for the accounts,
  // payees and categories, not only the rows.
  ASSERT_TRUE(waitFor([&] {
    return cell(groceries, Qt::DisplayRole) == u"Shop"_s &&
           cell(transfer, ScheduleListModel::detailsRole).startsWith(u"Checking"_s) &&
           container.read(categoriesStreamProvider).hasData();
  }));
  // A save that cannot be written says so and leaves nothing behind.
  savedTo = folder.filePath(u"missing/Schedule.csv"_s);
  page->exportSchedule(u"csv"_s);
  ASSERT_NE(messages->current(), nullptr);
  EXPECT_TRUE(messages->current()->content().message.startsWith(u"Export failed: "_s))
      << messages->current()->content().message.toStdString();
  EXPECT_FALSE(QFile::exists(savedTo));
  messages->hideCurrent();

  for (const QString& format : {u"csv"_s, u"html"_s, u"txt"_s}) {
    SCOPED_TRACE(format.toStdString());
    savedTo = folder.filePath(u"Schedule."_s + format);
    page->exportSchedule(format);
    const QString golden = readFile(testData(u"schedule_export."_s + format));
    EXPECT_EQ(readFile(savedTo), golden) << readFile(savedTo).toStdString();
  }
  settle();
  ASSERT_NE(messages->current(), nullptr);
  EXPECT_EQ(messages->current()->content().message, u"Saved to "_s + folder.filePath(u"Schedule.csv"_s));

  requestPrint(container, schedulePrintRequestProvider);
  ASSERT_TRUE(waitFor([&] { return !printed.empty(); }));
  ASSERT_EQ(printed.size(), 1U);
  EXPECT_EQ(printed[0].first, u"Schedule"_s);
  EXPECT_EQ(printed[0].second.rows.at(1).at(0), u"04/15/2025"_s);
  EXPECT_EQ(printed[0].second.rows.at(1).at(6), u"1,234.50"_s);
  EXPECT_TRUE(buildGridPdf(printed[0].second, printed[0].first, loadPrintFonts(), a4Portrait(), u"now"_s)
                  .startsWith("%PDF"));
}

TEST_F(SchedulePageTest, TheWaitingNoteShowsOnlyWhileADueAutomaticScheduleWaitsForTheFirstPull) {
  waitingAtFirst = true;
  add(TransactionType::withdrawal, "80", today.addDays(-1), FrequencyType::oneMonth,
      [](ScheduledTransactionsCompanion& r) { r.automatic = true; });
  parked = 1;
  cloudListed = true;
  show();
  ASSERT_TRUE(waitFor([&] { return visible(u"schedule-waiting-note"_s); }));
  EXPECT_EQ(text(u"schedule-waiting-text"_s),
            u"Automatic posting is waiting for Cloud sync. You can post a scheduled transaction yourself with Post "
            "now."_s);
  ASSERT_TRUE(visible(u"schedule-waiting-open-cloud"_s)) << "records are parked and the cloud section exists";
  EXPECT_EQ(find<QToolButton>(u"schedule-waiting-open-cloud"_s)->toolTip(), u"Cloud"_s);
  snap(u"schedule_page_waiting"_s);
  QTest::mouseClick(find<QToolButton>(u"schedule-waiting-open-cloud"_s), Qt::LeftButton);

  tellWaiting(false);  // the first pull has finished
  ASSERT_TRUE(waitFor([&] { return !visible(u"schedule-waiting-note"_s); }));
}

TEST_F(SchedulePageTest, NoWaitingNoteWithoutDueAutomaticSchedulesAndNoCloudButtonWithoutTheSection) {
  waitingAtFirst = true;
  const qint64 manual = add(TransactionType::withdrawal, "80", today.addDays(-1));
  show();
  ASSERT_TRUE(waitFor([&] { return listed(manual); }));
  settle();
  EXPECT_FALSE(visible(u"schedule-waiting-note"_s)) << "not automatic";

  add(TransactionType::withdrawal, "5", today, FrequencyType::oneMonth,
      [](ScheduledTransactionsCompanion& r) { r.automatic = true; });
  ASSERT_TRUE(waitFor([&] { return visible(u"schedule-waiting-note"_s); }));
  EXPECT_FALSE(visible(u"schedule-waiting-open-cloud"_s)) << "nothing parked, no cloud section";
  EXPECT_TRUE(visible(u"schedule-waiting-icon"_s));
}

TEST_F(SchedulePageTest, APostThatIsRefusedResetsTheRowAndTheTrashListsDeletedSchedules) {
  // Lines that cannot be read are refused with their words.
  const qint64 broken = add(TransactionType::withdrawal, "80", today, FrequencyType::oneMonth,
                            [](ScheduledTransactionsCompanion& r) {
                              r.children = std::optional<QString>(u"not json"_s);
                              r.payeeId = std::optional<qint64>(4);
                            });
  const qint64 plain = add(TransactionType::withdrawal, "20", today.addDays(3));
  show();
  ASSERT_TRUE(waitFor([&] { return listed(plain); }));
  click(broken, ScheduleRowControl::post);
  ASSERT_TRUE(waitFor([&] { return !messages->pendingFailureMessages().empty(); }));
  EXPECT_EQ(*messages->pendingFailureMessages().begin(),
            u"This schedule's split lines can't be posted as they are, so nothing was posted."_s);
  ASSERT_TRUE(waitFor([&] { return !list()->rows().posting(broken); }));
  EXPECT_TRUE(shows(broken, ScheduleRowControl::post));

  exec(u"UPDATE scheduled_transactions SET deleted_at = 100 WHERE id = %1"_s.arg(broken));
  exec(u"UPDATE scheduled_transactions SET deleted_at = 200 WHERE id = %1"_s.arg(plain));
  std::optional<std::vector<TrashItem>> listed;
  QString title;
  QTimer::singleShot(0, [&] {
    QDialog* trash = nullptr;
    EXPECT_TRUE(waitFor([&] {
      trash = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      auto* dialog = dynamic_cast<TrashDialog*>(trash);
      return dialog != nullptr && dialog->shown().has_value();
    }));
    if (auto* dialog = dynamic_cast<TrashDialog*>(trash)) {
      listed = dialog->shown();
      title = dialog->windowTitle();
      testsupport::saveScreenshot(*dialog, u"schedule_page_trash"_s);
      dialog->reject();
    }
  });
  QTest::mouseClick(find<QPushButton>(u"schedule-view-trash"_s), Qt::LeftButton);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(title, u"Archived Schedules"_s);
  EXPECT_EQ(*listed, (std::vector<TrashItem>{{plain, u"Schedule"_s}, {broken, u"Shop"_s}}))
      << "most recently deleted first, named by the payee";
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// Without a stand-in the calendar's day rows run the schedule actions
// themselves: a skip there moves the stored schedule on.
TEST_F(SchedulePageTest, TheCalendarsDayRowsRunTheScheduleActions) {
  const QDate next = today.addDays(2);
  const qint64 id = add(TransactionType::withdrawal, "80", next);
  show();
  ASSERT_TRUE(waitFor([&] { return listed(id); }));
  page->setView(ScheduleView::calendar);
  page->calendar()->grid()->onSelect(next);
  settle();
  ScheduleDayRow* dayRow = page->calendar()->dayList()->rowFor(id);
  ASSERT_NE(dayRow, nullptr);
  QToolButton* skip = nullptr;
  for (QToolButton* button : dayRow->findChildren<QToolButton*>()) {
    if (button->accessibleName() == u"Skip"_s) skip = button;
  }
  ASSERT_NE(skip, nullptr);
  QTest::mouseClick(skip, Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return getScheduledTransaction(*db, id).result().nextDate == next.addMonths(1); }));
}

}  // namespace
}  // namespace pv
