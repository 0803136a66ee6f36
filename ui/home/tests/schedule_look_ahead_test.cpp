#include "app/state/state_container.h"
#include "schedule/home/schedule_look_ahead.h"
#include "core/narrow_code.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/shell_values.h"
#include "app/state/platform_values.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/testing/test_database.h"
#include "reports/conversion/base_converter.h"
#include "schedule/home/home_clock.h"
#include "schedule/tests/dashboard_rows.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/home/page/dashboard_figures.h"
#include "ui/home/page/dashboard_page.h"
#include "ui/home/page/home_actions.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using testing::dec;
using testsupport::lookAheadAccount;
using testsupport::schedule;
using testsupport::utcAt;

TEST(Forecast, ItsFallbackCurrenciesComeBeforeThoseOfThisMonthsFigures) {
  DashboardSnapshot snapshot;
  snapshot.now = utcAt(2026, 3, 15, 12);
  snapshot.accounts = {lookAheadAccount(1, 1), lookAheadAccount(2, 2), lookAheadAccount(3, 3)};
  snapshot.currencies = {Currency{.id = 1, .code = QStringLiteral("USD")}, Currency{.id = 2, .code = QStringLiteral("EUR")},
                         Currency{.id = 3, .code = QStringLiteral("GBP")}};
  snapshot.baseCurrencyId = 1;
  LedgerTransaction spent;
  spent.id = 1;
  spent.accountId = 2;
  spent.date = QDate(2026, 3, 2);
  spent.type = narrowCode(code(TransactionType::withdrawal));
  spent.amount = dec("4");
  snapshot.transactions = std::make_shared<const SharedRows<LedgerTransaction>>(std::vector<LedgerTransaction>{spent});
  snapshot.lookAhead.schedules = {
      schedule(1, 3, TransactionType::withdrawal, "9", FrequencyType::oneMonth, QDate(2026, 3, 20))};
  const DashboardFigures figures = computeDashboardFigures(snapshot);
  EXPECT_EQ(figures.fallbackCodes, (QStringList{QStringLiteral("GBP"), QStringLiteral("EUR")}));
  EXPECT_EQ(figures.lookAhead.forecast[0].expense, dec("9"));
}

// Records the schedules whose form was asked for.
class RecordingOpener final : public ScheduleEntryOpener {
 public:
  QFuture<void> openSchedule(QWidget*, const ScheduledTransaction& schedule) override {
    opened.push_back(schedule.id);
    return QtFuture::makeReadyFuture();
  }
  std::vector<qint64> opened;
};

const QDateTime kLookAheadNow(QDate(2026, 3, 15), QTime(12, 0));

class ScheduleCardsTest : public ::testing::Test {
 protected:
  ScheduleCardsTest() {
    testsupport::ensureApplication();
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES "
                        "(1, 'Main', 'p1', 1), (2, 'Other', 'p2', 1)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES "
                        "(1, 'Checking', 'a1', 1, %1, 0, '1000', 0, 1), (2, 'Savings', 'a2', 1, %1, 1, '0', 0, 1), "
                        "(3, 'Elsewhere', 'a3', 2, %1, 0, '5', 0, 1)")
             .arg(code(AccountType::checking)));
    exec(QStringLiteral("INSERT INTO payees (id, name, uid, updated_at) VALUES (4, 'Power company', 'y4', 1)"));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  qint64 add(TransactionType type, QDate next, const char* amount, std::optional<qint64> payee = std::nullopt,
             std::optional<qint64> transferTo = std::nullopt) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(type), dec(amount), code(FrequencyType::oneMonth), next, next);
    row.portfolioId = qint64{1};
    row.payeeId = payee;
    row.transferAccountId = transferTo;
    return addScheduledTransaction(*db, row).result();
  }

  std::unique_ptr<QWidget> open(StateContainer& container) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("cards.pvdb")});
    auto window = std::make_unique<QWidget>();
    themed.emplace(container.read(themeControllerProvider).light());
    window->resize(900, 1400);
    page = new DashboardPage(container, window.get());
    page->setGeometry(0, 0, 900, 1400);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  std::vector<Override> pinned(QDateTime now = kLookAheadNow) {
    return std::vector<Override>({Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                               QStringLiteral("homeClockProvider"),
                                                               [now](Ref&) -> std::shared_ptr<Clock> {
                                                                 return std::make_shared<FakeClock>(now);
                                                               })),
                           Override::of(scheduleEntryOpenerProvider,
                                        ComputedProvider<std::shared_ptr<ScheduleEntryOpener>>(
                                            QStringLiteral("scheduleEntryOpener"),
                                            [this](Ref&) -> std::shared_ptr<ScheduleEntryOpener> { return opener; }))});
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    return page->findChild<W*>(name);
  }
  QString text(const QString& name) {
    auto* label = find<QLabel>(name);
    return label == nullptr ? QStringLiteral("<none>") : label->text();
  }
  QColor colourOf(const QString& name) { return find<QLabel>(name)->palette().color(QPalette::WindowText); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("cards.pvdb");
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  std::optional<testsupport::ScopedAppTheme> themed;
  DashboardPage* page = nullptr;
};

TEST_F(ScheduleCardsTest, AtMostFiveBillsShowTheDueOnesInTheErrorColourAndATapOpensTheSchedule) {
  const QDate today = kLookAheadNow.date();
  add(TransactionType::withdrawal, today.addDays(3), "40", 4);
  const qint64 overdue = add(TransactionType::withdrawal, today.addDays(-2), "75.5", 4);
  add(TransactionType::deposit, today.addDays(1), "1200");
  add(TransactionType::withdrawal, today, "12");
  add(TransactionType::transfer, today.addDays(5), "300", std::nullopt, 3);  // into another portfolio
  add(TransactionType::withdrawal, today.addDays(6), "8");
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  // The amounts are written once the currencies' styles have loaded.
  ASSERT_TRUE(spinUntil([&] { return text(QStringLiteral("upcoming-row-4-amount")) == QStringLiteral("$300.00"); }));
  EXPECT_EQ(find(QStringLiteral("upcoming-row-5")), nullptr);
  EXPECT_EQ(find(QStringLiteral("home-upcoming-empty")), nullptr);

  const AppTheme theme = container.read(themeControllerProvider).light();
  const struct {
    const char* title;
    const char* date;
    const char* amount;
    bool due;
  } rows[] = {
      {"Power company", "2d ago", "−$75.50", true},
      {"—", "Today", "−$12.00", true},
      {"—", "In 1d", "+$1,200.00", false},
      {"Power company", "In 3d", "−$40.00", false},
      {"Transfer to ?", "In 5d", "$300.00", false},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QString row = QStringLiteral("upcoming-row-%1").arg(i);
    EXPECT_EQ(text(row + QStringLiteral("-title")), QString::fromUtf8(rows[i].title));
    EXPECT_EQ(text(row + QStringLiteral("-subtitle")), QStringLiteral("Checking"));
    EXPECT_EQ(text(row + QStringLiteral("-date")), QString::fromUtf8(rows[i].date));
    EXPECT_EQ(text(row + QStringLiteral("-amount")), QString::fromUtf8(rows[i].amount));
    EXPECT_EQ(colourOf(row + QStringLiteral("-icon")).rgba() == theme.scheme.error.rgba(), rows[i].due);
    EXPECT_EQ(colourOf(row + QStringLiteral("-date")).rgba() == theme.scheme.error.rgba(), rows[i].due);
    EXPECT_EQ(find<QLabel>(row + QStringLiteral("-date"))->font().bold(), rows[i].due);
  }
  EXPECT_EQ(colourOf(QStringLiteral("upcoming-row-2-amount")).rgba(), theme.finance.positive.rgba());
  EXPECT_EQ(colourOf(QStringLiteral("upcoming-row-3-amount")).rgba(), theme.finance.negative.rgba());
  EXPECT_EQ(colourOf(QStringLiteral("upcoming-row-4-icon")).rgba(), theme.finance.transfer.rgba());
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_upcoming_bills"));

  QTest::mouseClick(find(QStringLiteral("upcoming-row-0")), Qt::LeftButton);
  EXPECT_EQ(opener->opened, std::vector<qint64>{overdue});
  const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
  EXPECT_EQ(ids[static_cast<std::size_t>(container.read(selectedSectionProvider))], DestinationId::schedule);
}

TEST_F(ScheduleCardsTest, AFormulaBillIsWorkedOutThroughTheAppWideSource) {
  const auto formula = [this](const char* expression, QDate next) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec("0"), code(FrequencyType::once), next, next);
    row.portfolioId = qint64{1};
    row.amountExpression = std::optional<QString>(QString::fromLatin1(expression));
    addScheduledTransaction(*db, row).waitForFinished();
  };
  formula("Balance(\"Checking\")", kLookAheadNow.date().addDays(5));
  formula("Balance(\"Nowhere\")", kLookAheadNow.date().addDays(6));
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  // Until the source's lists have loaded the formula is not worked out.
  ASSERT_TRUE(spinUntil([&] {
    return text(QStringLiteral("upcoming-row-0-amount")) == QStringLiteral("−$1,000.00 (from a formula)");
  })) << text(QStringLiteral("upcoming-row-0-amount")).toStdString();
  EXPECT_EQ(text(QStringLiteral("upcoming-row-1-amount")), QStringLiteral("—"));
  // The unknown account's bill adds nothing.
  EXPECT_EQ(text(QStringLiteral("forecast-expense-0")), QStringLiteral("−$1,000.00"));
  EXPECT_EQ(text(QStringLiteral("forecast-expense-1")), QStringLiteral("—"));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_formula_bills"));
}

TEST_F(ScheduleCardsTest, WithOnlyTransfersScheduledThereIsNoForecastCard) {
  const qint64 transfer = add(TransactionType::transfer, kLookAheadNow.date().addDays(2), "300", std::nullopt, 2);
  StateContainer container(pinned());
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return find(QStringLiteral("upcoming-row-0")) != nullptr; }));
  EXPECT_EQ(text(QStringLiteral("upcoming-row-0-title")), QStringLiteral("Transfer to Savings"));
  EXPECT_EQ(find(QStringLiteral("home-forecast")), nullptr);

  // Nothing scheduled: the bills card says so.
  deleteScheduledTransaction(*db, transfer).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return find(QStringLiteral("home-upcoming-empty")) != nullptr; }));
  EXPECT_EQ(text(QStringLiteral("home-upcoming-empty")), QStringLiteral("Nothing due in the next 30 days."));
  EXPECT_EQ(find(QStringLiteral("home-forecast")), nullptr);
}

TEST_F(ScheduleCardsTest, TheForecastRunsIntoTheNextYearInDecember) {
  const QDateTime december(QDate(2026, 12, 10), QTime(12, 0));
  add(TransactionType::deposit, QDate(2026, 12, 20), "2000");
  add(TransactionType::withdrawal, QDate(2026, 12, 12), "2500");
  StateContainer container(pinned(december));
  const std::unique_ptr<QWidget> window = open(container);
  ASSERT_TRUE(spinUntil([&] { return text(QStringLiteral("forecast-net-2")) == QStringLiteral("−$500.00"); }));
  EXPECT_EQ(find(QStringLiteral("home-forecast-title"))->accessibleName(),
            QStringLiteral("Projected cash flow — next 3 months"));
  const struct {
    const char* month;
    const char* net;
  } months[] = {{"Dec 2026", "−$500.00"}, {"Jan 2027", "−$500.00"}, {"Feb 2027", "−$500.00"}};
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    const QString n = QString::number(m);
    EXPECT_EQ(text(QStringLiteral("forecast-month-") + n), QString::fromUtf8(months[m].month));
    EXPECT_EQ(text(QStringLiteral("forecast-income-") + n), QStringLiteral("+$2,000.00"));
    EXPECT_EQ(text(QStringLiteral("forecast-expense-") + n), QStringLiteral("−$2,500.00"));
    EXPECT_EQ(text(QStringLiteral("forecast-net-") + n), QString::fromUtf8(months[m].net));
  }
  const AppTheme theme = container.read(themeControllerProvider).light();
  EXPECT_EQ(colourOf(QStringLiteral("forecast-net-0")).rgba(), theme.finance.negative.rgba());
  EXPECT_EQ(colourOf(QStringLiteral("forecast-income-0")).rgba(), theme.finance.positive.rgba());
  EXPECT_EQ(text(QStringLiteral("forecast-header-3")), QStringLiteral("Net"));
  testsupport::saveScreenshot(*window, QStringLiteral("dashboard_forecast"));
}

}  // namespace
}  // namespace pv
