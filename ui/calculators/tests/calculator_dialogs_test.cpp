#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/preferences/date_format_preference.h"
#include "app/state/state_container.h"
#include "core/calculators/calc_dates.h"
#include "core/json_text.h"
#include "core/tests/test_application.h"
#include "investments/money_styles.h"
#include "investments/state/money_styles_state.h"
#include "ui/calculators/dialogs/calculator_dialogs.h"
#include "ui/calculators/dialogs/show_calculators.h"
#include "ui/calculators/form/calc_form.h"
#include "ui/calculators/frame/calc_grid.h"
#include "ui/calculators/tests/calc_store_fixture.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using nlohmann::ordered_json;
using testsupport::spinUntil;

using Show = QFuture<void> (*)(QWidget*, StateContainer&);

class Calculators : public ::testing::Test {
 protected:
  Calculators() : container(overrides()) {
    window.resize(1180, 760);
    window.show();
  }
  ~Calculators() override {
    for (QWidget* dialog : window.findChildren<CalcDialogBase*>()) delete dialog;
  }

  std::vector<Override> overrides() {
    std::vector<Override> all = folder.overrides();
    const SettableProvider<MoneyStyle>* chosen = &style;
    all.push_back(Override::of(baseMoneyStyleProvider,
                               ComputedProvider<MoneyStyle>(QStringLiteral("style"),
                                                            [chosen](Ref& ref) { return ref.watch(*chosen); })));
    return all;
  }

  template <class Dialog>
  Dialog* open(Show show) {
    closed = show(&window, container);
    EXPECT_TRUE(spinUntil([&] { return window.findChild<Dialog*>() != nullptr; }));
    Dialog* dialog = window.findChild<Dialog*>();
    if (dialog != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    return dialog;
  }
  static QString figure(QWidget* dialog, const char* name) {
    auto* result = dialog->findChild<CalcResult*>(QString::fromLatin1(name));
    EXPECT_NE(result, nullptr) << name;
    return result != nullptr ? result->value() : QStringLiteral("<missing>");
  }
  static QLineEdit* input(QWidget* dialog, const char* name) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }
  // The whole text replaced as a paste would.
  static void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QApplication::clipboard()->setText(text);
    edit->paste();
  }
  void close(CalcDialogBase* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("calc-frame-ok")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
  }
  // Picks `day` in the date picker that a click on `field` opens: the
  // picker runs its own loop, so it is answered from a timer once it shows.
  void pick(QWidget* dialog, const char* field, const QDate& day) {
    auto* watch = new QTimer(dialog);
    auto tries = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, day, tries, done] {
      auto* picker = dynamic_cast<LoftdeskDatePicker*>(QApplication::activeModalWidget());
      if (picker == nullptr && ++*tries < 500) return;
      watch->stop();
      watch->deleteLater();
      *done = true;
      ASSERT_NE(picker, nullptr);
      picker->calendar().setSelectedDate(day);
      QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("date-picker-ok")), Qt::LeftButton);
    });
    watch->start(10);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(field)), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([done] { return *done; }));
  }
  QDate today() const { return folder.clock->now().toLocalTime().date(); }
  QString shortDate(const QDate& day) { return container.read(loftdeskDateFormatProvider).shortDate(day); }
  void letSavesRun() {
    folder.clock->advance(std::chrono::milliseconds(kCalcSaveDelayMs));
    folder.settle();
  }

  testsupport::CalcStoreFolder folder;
  SettableProvider<MoneyStyle> style{QStringLiteral("testMoneyStyle"), usDollarMoneyStyle()};
  StateContainer container;
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QWidget window;
  QFuture<void> closed;
};

TEST_F(Calculators, TheLoanAtItsDefaultsAndAtNoInterest) {
  auto* dialog = open<LoanCalculatorDialog>(&showLoanCalculator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Loan calculator"));
  EXPECT_FALSE(dialog->isFullScreenForm());
  EXPECT_EQ(figure(dialog, "loan-payment"), QStringLiteral("$87.92"));
  EXPECT_EQ(figure(dialog, "loan-total-interest"), QStringLiteral("$54.99"));
  CalcTable& table = dialog->table();
  ASSERT_EQ(table.rowCount(), 12);
  EXPECT_EQ(table.cellText(0, 0), QStringLiteral("1"));
  EXPECT_EQ(table.cellText(0, 3), QStringLiteral("$8.33"));
  EXPECT_EQ(table.cellText(11, 0), QStringLiteral("12"));
  EXPECT_EQ(table.cellText(11, 4), QStringLiteral("$0.00")) << "no \"-0.00\" for the remainder";
  testsupport::saveScreenshot(*dialog, QStringLiteral("loan_calculator_default"));

  // Each accepted edit recomputes at once.
  retype(input(dialog, "loan-amount"), QStringLiteral("1200"));
  retype(input(dialog, "loan-rate"), QStringLiteral("0"));
  EXPECT_EQ(figure(dialog, "loan-payment"), QStringLiteral("$100.00"));
  EXPECT_EQ(figure(dialog, "loan-total-interest"), QStringLiteral("$0.00"));
  EXPECT_EQ(table.cellText(5, 1), QStringLiteral("$100.00"));
  EXPECT_EQ(table.cellText(5, 3), QStringLiteral("$0.00"));
  QTest::keyClicks(input(dialog, "loan-months"), QStringLiteral("0"));  // 120 months
  EXPECT_EQ(table.rowCount(), 120);
  EXPECT_EQ(figure(dialog, "loan-payment"), QStringLiteral("$10.00"));
}

TEST_F(Calculators, ZeroAndNegativePeriodsGiveNoSchedule) {
  auto* loan = open<LoanCalculatorDialog>(&showLoanCalculator);
  ASSERT_NE(loan, nullptr);
  for (const char* months : {"0", "-5"}) {
    SCOPED_TRACE(months);
    retype(input(loan, "loan-months"), QString::fromLatin1(months));
    EXPECT_EQ(figure(loan, "loan-payment"), QStringLiteral("$0.00"));
    EXPECT_EQ(loan->table().rowCount(), 0);
  }
  close(loan);

  auto* mortgage = open<MortgageCalculatorDialog>(&showMortgageCalculator);
  ASSERT_NE(mortgage, nullptr);
  retype(input(mortgage, "mortgage-term"), QStringLiteral("-2"));
  EXPECT_EQ(figure(mortgage, "mortgage-required-payment"), QStringLiteral("$208.33"));
  EXPECT_EQ(figure(mortgage, "mortgage-total-months"), QStringLiteral("-24"));
  EXPECT_EQ(mortgage->table().rowCount(), 0);
  close(mortgage);

  auto* savings = open<SavingsCalculatorDialog>(&showSavingsCalculator);
  ASSERT_NE(savings, nullptr);
  retype(input(savings, "savings-opening"), QStringLiteral("250"));
  retype(input(savings, "savings-months"), QStringLiteral("0"));
  EXPECT_EQ(savings->table().rowCount(), 1) << "the closing row alone";
  EXPECT_EQ(figure(savings, "savings-total"), QStringLiteral("$250.00"));
  retype(input(savings, "savings-months"), QStringLiteral("-1"));
  EXPECT_EQ(savings->table().rowCount(), 0);
  EXPECT_EQ(figure(savings, "savings-total"), QStringLiteral("$250.00"));
  EXPECT_EQ(figure(savings, "savings-total-interest"), QStringLiteral("$0.00"));
}

TEST_F(Calculators, TheMortgageAtItsDefaultsAndWithMortgageInsurance) {
  auto* dialog = open<MortgageCalculatorDialog>(&showMortgageCalculator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(figure(dialog, "mortgage-required-payment"), QStringLiteral("$910.39"));
  EXPECT_EQ(figure(dialog, "mortgage-total-pmi"), QStringLiteral("$0.00"));
  EXPECT_EQ(figure(dialog, "mortgage-total-months"), QStringLiteral("360"));
  CalcTable& table = dialog->table();
  ASSERT_EQ(table.rowCount(), 360);
  EXPECT_EQ(table.cellText(0, 0), shortDate(calcNextMonth(today())));
  EXPECT_EQ(table.cellText(0, 3), QStringLiteral("$166.67"));
  EXPECT_EQ(table.cellText(0, 4), QStringLiteral("$41.67"));
  EXPECT_EQ(table.cellText(0, 6), QStringLiteral("$910.39"));
  EXPECT_EQ(table.cellText(359, 7), QStringLiteral("$0.00"));
  testsupport::saveScreenshot(*dialog, QStringLiteral("mortgage_calculator_default"));

  retype(input(dialog, "mortgage-loan"), QStringLiteral("90000"));
  EXPECT_EQ(figure(dialog, "mortgage-total-pmi"), QStringLiteral("$5,100.00"));
  EXPECT_EQ(table.cellText(0, 5), QStringLiteral("$37.50"));
  EXPECT_EQ(table.cellText(135, 5), QStringLiteral("$37.50"));
  EXPECT_EQ(table.cellText(136, 5), QStringLiteral("$0.00"));
}

TEST_F(Calculators, TheClosingDateStartsTodayMovesTheRowsAndIsNeverStored) {
  auto* dialog = open<MortgageCalculatorDialog>(&showMortgageCalculator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->closing(), today());
  pick(dialog, "mortgage-closing", QDate(2030, 1, 31));
  EXPECT_EQ(dialog->closing(), QDate(2030, 1, 31));
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("mortgage-closing"))->text(),
            shortDate(QDate(2030, 1, 31)));
  EXPECT_EQ(dialog->table().cellText(0, 0), shortDate(QDate(2030, 2, 28)));
  EXPECT_EQ(dialog->table().cellText(1, 0), shortDate(QDate(2030, 3, 31)));
  EXPECT_FALSE(dialog->form().savePending());
  close(dialog);
  letSavesRun();
  EXPECT_FALSE(folder.stored().contains("mortgage"));

  auto* again = open<MortgageCalculatorDialog>(&showMortgageCalculator);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->closing(), today());
}

TEST_F(Calculators, TheSavingsPlanAndItsStartDateKeptAcrossOpenings) {
  auto* dialog = open<SavingsCalculatorDialog>(&showSavingsCalculator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->start(), today());
  CalcTable& table = dialog->table();
  ASSERT_EQ(table.rowCount(), 13);
  EXPECT_EQ(table.cellText(0, 0), QStringLiteral("1"));
  EXPECT_EQ(table.cellText(0, 2), QStringLiteral("$100.00"));
  EXPECT_EQ(table.cellText(0, 3), QString()) << "no interest in the first month";
  EXPECT_EQ(table.cellText(1, 3), QStringLiteral("$0.42"));
  EXPECT_EQ(table.cellText(12, 0), QString()) << "the closing row has no number";
  EXPECT_EQ(table.cellText(12, 2), QString()) << "and no payment";
  EXPECT_EQ(figure(dialog, "savings-total"), table.cellText(12, 4));

  pick(dialog, "savings-start", QDate(2031, 2, 28));
  EXPECT_EQ(table.cellText(0, 1), shortDate(QDate(2031, 2, 28)));
  EXPECT_EQ(table.cellText(1, 1), shortDate(QDate(2031, 3, 31)));
  EXPECT_TRUE(dialog->form().savePending());
  close(dialog);
  folder.settle();
  EXPECT_EQ(dumpJson(folder.stored()["savings"]),
            R"({"opening":0.0,"monthly":100.0,"rate":5.0,"months":12,"start":"2031-02-28"})");

  auto* again = open<SavingsCalculatorDialog>(&showSavingsCalculator);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->start(), QDate(2031, 2, 28));
  EXPECT_EQ(again->findChild<QPushButton*>(QStringLiteral("savings-start"))->text(), shortDate(QDate(2031, 2, 28)));
}

TEST_F(Calculators, AStoredStartThatIsNoDateTextOpensAtToday) {
  struct Case {
    const char* start;
    std::optional<QDate> expected;
  };
  const Case cases[] = {{R"("2031-02-28")", QDate(2031, 2, 28)}, {"20310228", std::nullopt},
                        {R"("next week")", std::nullopt},        {R"("2031-02-30")", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    folder.put(QByteArray(R"({"savings":{"months":24,"start":)") + c.start + "}}");
    auto* dialog = open<SavingsCalculatorDialog>(&showSavingsCalculator);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->start(), c.expected.value_or(today()));
    EXPECT_EQ(dialog->table().rowCount(), 25);
    close(dialog);
  }
}

TEST_F(Calculators, FiguresThatAreNotFiniteBlankEverythingAndStoreNothing) {
  auto* dialog = open<LoanCalculatorDialog>(&showLoanCalculator);
  ASSERT_NE(dialog, nullptr);
  QLineEdit* rate = input(dialog, "loan-rate");
  const QString overflowing = QStringLiteral("1") + QString(308, QLatin1Char('0'));
  retype(rate, overflowing);
  EXPECT_FALSE(dialog->figuresFinite());
  EXPECT_EQ(figure(dialog, "loan-payment"), QString());
  EXPECT_EQ(figure(dialog, "loan-total-interest"), QString());
  EXPECT_EQ(dialog->table().rowCount(), 0);
  EXPECT_EQ(rate->text(), overflowing) << "the input stays in its field";
  letSavesRun();
  EXPECT_FALSE(folder.stored().contains("loan"));

  retype(rate, QStringLiteral("12"));
  EXPECT_TRUE(dialog->figuresFinite());
  EXPECT_EQ(dialog->table().rowCount(), 12);
  letSavesRun();
  EXPECT_EQ(dumpJson(folder.stored()["loan"]), R"({"amount":1000.0,"rate":12.0,"months":12})");

  // Closed at once while not finite: nothing new is stored.
  retype(rate, overflowing);
  close(dialog);
  folder.settle();
  EXPECT_EQ(dumpJson(folder.stored()["loan"]["rate"]), "12.0");
}

TEST_F(Calculators, MoneyWaitsForThePendingStyle) {
  container.set(style, MoneyStyle::pending());
  auto* dialog = open<LoanCalculatorDialog>(&showLoanCalculator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(figure(dialog, "loan-payment"), QString());
  EXPECT_EQ(dialog->table().cellText(0, 1), QString());
  EXPECT_EQ(dialog->table().cellText(0, 0), QStringLiteral("1"));
  container.set(style, usDollarMoneyStyle());
  EXPECT_EQ(figure(dialog, "loan-payment"), QStringLiteral("$87.92"));
}

TEST_F(Calculators, ANarrowWindowGivesTheFullScreenForm) {
  window.resize(500, 760);
  auto* dialog = open<SavingsCalculatorDialog>(&showSavingsCalculator);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isFullScreenForm());
  EXPECT_EQ(dialog->size(), window.size());
  EXPECT_EQ(dialog->table().height(), calcTableHeight(13, true));
  testsupport::saveScreenshot(*dialog, QStringLiteral("savings_calculator_narrow"));
}

}  // namespace
}  // namespace pv
