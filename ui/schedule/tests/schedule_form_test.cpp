#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/ledger_values.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "investments/state/money_styles_state.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_preferences.h"
#include "schedule/reminder_state.h"
#include "schedule/tests/fake_reminder_notifier.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/schedule/schedule_form_dialog.h"
#include "ui/schedule/schedule_form_opener.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Capability = ReminderNotificationCapability;
using testsupport::spinUntil;

// A plain document of portfolio 1: Checking and Savings in dollars, Euro in
// euros, two categories and two payees (Bakery files under Food).
class ScheduleFormTest : public ::testing::Test {
 protected:
  ScheduleFormTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
         "(2, 'Empty', 'p2', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2), "
         "(2, 'EUR', 'Euro', '\u20ac', 2)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1), (2, 'Savings', 'a2', 1, 1, 1, '0', 0, 1), "
         "(3, 'Euro', 'a3', 1, 2, 2, '0', 0, 1)");
    exec("INSERT INTO categories (id, name, portfolio_id, budget_limit, uid, updated_at) VALUES "
         "(1, 'Food', 1, '0', 'c1', 1), (2, 'Rent', 1, '0', 'c2', 1)");
    exec("INSERT INTO payees (id, name, portfolio_id, default_category_id, uid, updated_at) VALUES "
         "(1, 'Bakery', 1, 1, 'y1', 1), (2, 'Landlord', 1, NULL, 'y2', 1)");
    container.controller(documentManagerProvider).setSession({db, u"schedules.pvdb"_s});
    held.push_back(container.listen(accountMoneyStylesProvider, [](const auto*, const auto&) {}));
    parent.resize(900, 900);
    parent.show();
  }
  ~ScheduleFormTest() override { delete dialog.data(); }

  void exec(const char* sql) {
    db->run<void>([sql = QString::fromUtf8(sql)](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  qint64 count(const char* sql) {
    return db->run<qint64>([sql = QString::fromUtf8(sql)](Connection& c) {
               auto statement = c.prepare(sql);
               statement.step();
               return statement.row().integer(0);
             }).result();
  }

  // Opens the form and waits for its lists: accounts, payees, categories.
  ScheduleFormDialog* open(ScheduleFormConfig config = {}) {
    (void)openScheduleForm(container, &parent, config);
    return settle();
  }
  ScheduleFormDialog* settle() {
    EXPECT_TRUE(spinUntil([&] { return (dialog = parent.findChild<ScheduleFormDialog*>()) != nullptr; }));
    if (dialog.isNull()) return nullptr;
    EXPECT_TRUE(spinUntil([&] {
      auto* payee = find<SuggestionField>("schedule-form-payee");
      // The category field is made again when the categories arrive.
      auto* category = find<SuggestionField>("schedule-form-category");
      return find<QComboBox>("schedule-form-account")->count() > 0 && payee != nullptr && !payee->suggestions().empty() &&
             category != nullptr && !category->suggestions().empty() &&
             !find<QLabel>("schedule-form-amount-prefix")->text().isEmpty();
    }));
    return dialog.data();
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    return dialog->findChild<W*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    QWidget* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(dialog.data());
  }
  QString errorText() const { return shown("schedule-form-error") ? find<QLabel>("schedule-form-error")->text() : QString(); }
  void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  void type(const char* name, const QString& text) {
    auto* field = find<QLineEdit>(name);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  void choose(const char* name, const QString& item) {
    auto* box = find<QComboBox>(name);
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  void snap(const QString& name) {
    ASSERT_TRUE(testsupport::passQueuedWork());
    testsupport::saveScreenshot(*dialog, name);
  }
  bool closed() {
    return spinUntil([&] { return dialog.isNull(); });
  }

  const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
  testsupport::ScopedAppTheme themed{theme};
  QTemporaryDir folder;
  std::shared_ptr<testsupport::FakeReminderNotifier> notifier = std::make_shared<testsupport::FakeReminderNotifier>();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("schedules.pvdb");
  StateContainer container{{
      Override::of(reminderNotifierProvider,
                   ComputedProvider<std::shared_ptr<ReminderNotifier>>(
                       u"reminderNotifierProvider"_s, [this](Ref&) -> std::shared_ptr<ReminderNotifier> { return notifier; })),
      Override::of(reminderPreferencesProvider,
                   ComputedProvider<std::shared_ptr<ReminderPreferences>>(
                       u"reminderPreferencesProvider"_s,
                       [this](Ref&) -> std::shared_ptr<ReminderPreferences> {
                         return std::make_shared<QSettingsReminderPreferences>(QDir(folder.path()).filePath(u"p.ini"_s));
                       })),
  }};
  std::vector<StateSubscription> held;
  QWidget parent;
  QPointer<ScheduleFormDialog> dialog;
};

TEST_F(ScheduleFormTest, ANewScheduleTakesTheFirstAccountAndIsAddedWithWhatWasTyped) {
  open(ScheduleFormConfig{.initialDay = QDate(2030, 5, 9)});
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(dialog->windowTitle(), u"Add Scheduled Transaction"_s);
  EXPECT_EQ(find<QPushButton>("schedule-form-save")->text(), u"Add"_s);
  EXPECT_EQ(dialog->form().accountId, 1) << "the first account once the list arrived";
  EXPECT_EQ(find<QComboBox>("schedule-form-account")->currentText(), u"Checking"_s);
  EXPECT_EQ(find<QLabel>("schedule-form-amount-prefix")->text(), u"$ "_s);
  EXPECT_EQ(find<QComboBox>("schedule-form-frequency")->currentText(), u"Monthly"_s);
  EXPECT_EQ(find<QComboBox>("schedule-form-frequency")->count(), 14);
  EXPECT_TRUE(find<QLabel>("schedule-form-start-date")->text().startsWith(u"Start date: "_s));
  EXPECT_FALSE(shown("schedule-form-amount-hint"));
  EXPECT_FALSE(shown("schedule-form-transfer"));

  choose("schedule-form-account", u"Euro"_s);
  EXPECT_TRUE(spinUntil([&] { return find<QLabel>("schedule-form-amount-prefix")->text() == u"\u20ac "_s; }));
  type("schedule-form-amount", u"40+2.5"_s);
  find<QLineEdit>("schedule-form-comment")->setFocus();
  EXPECT_EQ(find<QLineEdit>("schedule-form-amount")->text(), u"42.50"_s) << "arithmetic is worked out on leaving";
  type("schedule-form-payee", u"Gym"_s);
  type("schedule-form-comment", u"Monthly fee"_s);
  click("schedule-form-numbered");
  ASSERT_TRUE(shown("schedule-form-count"));
  type("schedule-form-count", u"12345678"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-count")->text(), u"12345"_s) << "at most five digits";
  type("schedule-form-count", u"6"_s);
  snap(u"schedule_form_add"_s);
  click("schedule-form-save");
  ASSERT_TRUE(closed());
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_transactions WHERE account_id = 3 AND amount = '42.5' AND "
                  "remaining_payments = 6 AND comment = 'Monthly fee' AND type = 2 AND payee_id IS NOT NULL"),
            1);
}

TEST_F(ScheduleFormTest, WithoutAccountsTheAccountStaysEmptyAndARefusalKeepsTheTypedText) {
  container.controller(activePortfolioProvider).set(2);
  (void)openScheduleForm(container, &parent, {});
  ASSERT_TRUE(spinUntil([&] { return (dialog = parent.findChild<ScheduleFormDialog*>()) != nullptr; }));
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(find<QComboBox>("schedule-form-account")->count(), 0);
  type("schedule-form-amount", u"12"_s);
  click("schedule-form-save");
  EXPECT_EQ(errorText(), u"Select an account."_s);
  EXPECT_FALSE(dialog.isNull()) << "a refusal keeps the dialog open";
  EXPECT_EQ(find<QLineEdit>("schedule-form-amount")->text(), u"12"_s);
  EXPECT_TRUE(find<QPushButton>("schedule-form-save")->isEnabled());
  snap(u"schedule_form_refused"_s);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_transactions"), 0);
}

TEST_F(ScheduleFormTest, ADatabaseErrorShowsItsOwnTextAndTheButtonsComeBack) {
  exec("CREATE TRIGGER refuse BEFORE INSERT ON scheduled_transactions BEGIN SELECT RAISE(ABORT, 'the disk said no'); "
       "END");
  open();
  type("schedule-form-amount", u"15"_s);
  click("schedule-form-save");
  ASSERT_TRUE(spinUntil([&] { return !errorText().isEmpty(); }));
  EXPECT_TRUE(errorText().contains(u"the disk said no"_s)) << errorText().toStdString();
  EXPECT_TRUE(find<QPushButton>("schedule-form-save")->isEnabled());
  EXPECT_TRUE(find<QPushButton>("schedule-form-cancel")->isEnabled());
  EXPECT_EQ(find<QPushButton>("schedule-form-save")->text(), u"Add"_s);
  EXPECT_FALSE(dialog.isNull());
  EXPECT_EQ(count("SELECT COUNT(*) FROM payees"), 2) << "nothing of the save was kept";
}

TEST_F(ScheduleFormTest, AFormulaTurnsTheHintOnForGood) {
  ScheduleFormDialog* const opened = open();
  ASSERT_NE(opened, nullptr);
  type("schedule-form-amount", u"Balance(\"Savings\")"_s);
  EXPECT_TRUE(shown("schedule-form-amount-hint"));
  EXPECT_EQ(find<QLabel>("schedule-form-amount-hint")->text(),
            u"A formula is worked out again for each due date. Interest uses the size of the balance. Only the size "
            u"of a result counts: the type of the scheduled transaction decides whether it is paid or received."_s);
  snap(u"schedule_form_formula"_s);
  type("schedule-form-amount", u"12"_s);
  EXPECT_TRUE(opened->formulaHint());
  EXPECT_TRUE(shown("schedule-form-amount-hint")) << "deleting the letters does not turn it off";
}

TEST_F(ScheduleFormTest, SwitchingToTransferAndBackKeepsThePayeeAndANewTargetClearsTheTransferAmount) {
  open();
  type("schedule-form-payee", u"Landlord"_s);
  click("schedule-form-type-transfer");
  EXPECT_TRUE(shown("schedule-form-transfer"));
  EXPECT_FALSE(shown("schedule-form-payee-slot"));
  auto* target = find<QComboBox>("schedule-form-transfer-account");
  EXPECT_EQ(target->count(), 2) << "every account but the chosen one";
  EXPECT_EQ(target->currentIndex(), -1);
  choose("schedule-form-transfer-account", u"Euro"_s);
  EXPECT_TRUE(spinUntil([&] { return find<QLabel>("schedule-form-transfer-amount-prefix")->text() == u"\u20ac "_s; }));
  type("schedule-form-transfer-amount", u"90"_s);
  choose("schedule-form-transfer-account", u"Euro"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-transfer-amount")->text(), u"90"_s) << "the same target keeps it";
  snap(u"schedule_form_transfer"_s);
  choose("schedule-form-transfer-account", u"Savings"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-transfer-amount")->text(), QString()) << "another target clears it";
  click("schedule-form-type-expense");
  EXPECT_TRUE(shown("schedule-form-payee"));
  EXPECT_EQ(find<QLineEdit>("schedule-form-payee")->text(), u"Landlord"_s);
}

TEST_F(ScheduleFormTest, PickingAPayeeFillsAnEmptyCategoryWithItsDefault) {
  open();
  auto* payee = find<SuggestionField>("schedule-form-payee");
  auto* category = find<QLineEdit>("schedule-form-category");
  ASSERT_NE(category, nullptr);
  type("schedule-form-payee", u"Bak"_s);
  ASSERT_FALSE(payee->suggestions().empty());
  payee->pick(0);
  EXPECT_EQ(payee->text(), u"Bakery"_s);
  EXPECT_EQ(category->text(), u"Food"_s);
  EXPECT_FALSE(category->hasSelectedText());

  type("schedule-form-category", u"Rent"_s);
  type("schedule-form-payee", u"Bak"_s);
  payee->pick(0);
  EXPECT_EQ(category->text(), u"Rent"_s) << "a typed category stays";
}

TEST_F(ScheduleFormTest, TheLeadDaysNoticesFollowTheTextAndTheCapability) {
  open();
  struct Case {
    Capability capability;
    const char* text;
    bool off;
    bool wontFire;
  };
  const Case cases[] = {
      {Capability::notRequested, "", false, false},   {Capability::notRequested, "0", true, false},
      {Capability::notRequested, "3", false, true},   {Capability::denied, "3", false, true},
      {Capability::unavailable, "3", false, true},    {Capability::notInstalled, "1", false, true},
      {Capability::available, "3", false, false},     {Capability::available, "0", true, false},
      {Capability::available, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.capability).toStdString() + " '" + c.text + "'");
    notifier->capability = c.capability;
    refreshReminderNotificationCapability(container);
    ASSERT_TRUE(spinUntil([&] {
      const AsyncValue<Capability> now = container.read(reminderNotificationCapabilityProvider);
      return now.hasData() && now.value() == c.capability;
    }));
    type("schedule-form-lead-days", QString::fromLatin1(c.text));
    EXPECT_TRUE(spinUntil([&] {
      return shown("reminder-lead-days-off-notice") == c.off && shown("reminder-wont-fire-notice") == c.wontFire;
    }));
  }
  notifier->capability = Capability::denied;
  refreshReminderNotificationCapability(container);
  type("schedule-form-lead-days", u"2"_s);
  EXPECT_TRUE(spinUntil([&] { return shown("reminder-wont-fire-notice"); }));
  type("schedule-form-lead-days", u"x"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-lead-days")->text(), QString()) << "digits only";
  type("schedule-form-lead-days", u"4"_s);
  snap(u"schedule_form_reminder_wont_fire"_s);
}

TEST_F(ScheduleFormTest, OnceHidesTheCountOfPaymentsAndThePickerSetsTheStartDate) {
  open(ScheduleFormConfig{.initialDay = QDate(2030, 5, 9)});
  click("schedule-form-start-date-change");
  LoftdeskDatePicker* picker = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    picker = dialog->findChild<LoftdeskDatePicker*>(u"schedule-form-date-picker"_s);
    return picker != nullptr && picker->isVisible();
  }));
  EXPECT_EQ(picker->calendar().selectedDate(), QDate(2030, 5, 9));
  EXPECT_EQ(picker->calendar().minimumDate(), QDate(1900, 1, 1));
  EXPECT_EQ(picker->calendar().maximumDate(), QDate(2100, 1, 1));
  picker->reject();
  EXPECT_EQ(dialog->form().startDate, QDate(2030, 5, 9)) << "a cancelled picker changes nothing";
  click("schedule-form-start-date-change");
  ASSERT_TRUE(spinUntil([&] {
    picker = dialog->findChild<LoftdeskDatePicker*>(u"schedule-form-date-picker"_s);
    return picker != nullptr && picker->isVisible();
  }));
  picker->calendar().setSelectedDate(QDate(2031, 2, 3));
  QTest::mouseClick(picker->findChild<QPushButton*>(u"date-picker-ok"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return dialog->form().startDate == QDate(2031, 2, 3); }));

  click("schedule-form-numbered");
  EXPECT_TRUE(shown("schedule-form-count"));
  choose("schedule-form-frequency", u"Once"_s);
  EXPECT_FALSE(shown("schedule-form-numbered"));
  EXPECT_FALSE(shown("schedule-form-count"));
  snap(u"schedule_form_once"_s);
  choose("schedule-form-frequency", u"Weekly"_s);
  EXPECT_TRUE(shown("schedule-form-count"));
}

TEST_F(ScheduleFormTest, EditingShowsTheRowAndItsSplitLinesAndSavesInPlace) {
  exec("INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, category_id, "
       "comment, number, frequency_code, anchor_date, next_date, remaining_payments, automatic, reminder_lead_days, "
       "children, uid) VALUES (7, 1, 2, 1, '12.50', 2, 2, 'Rent in', '', 2, 1717236000, 1717236000, 4, 1, 3, "
       "'{\"s\":[{\"a\":\"5\",\"k\":\"c1\"},{\"a\":\"7.5\",\"k\":\"c2\"}]}', 's7')");
  const ScheduledTransaction row = getScheduledTransaction(*db, 7).result();
  (void)openScheduleFormFor(container, &parent, row);
  ASSERT_TRUE(spinUntil([&] { return (dialog = parent.findChild<ScheduleFormDialog*>()) != nullptr; }));
  // The payee and the accounts come from their own streams.
  ASSERT_TRUE(spinUntil([&] { return find<QLineEdit>("schedule-form-payee") != nullptr &&
                                     find<QLineEdit>("schedule-form-payee")->text() == u"Landlord"_s; }));
  ASSERT_TRUE(spinUntil([&] { return find<QComboBox>("schedule-form-account") != nullptr &&
                                     find<QComboBox>("schedule-form-account")->currentText() == u"Savings"_s; }));
  EXPECT_EQ(dialog->windowTitle(), u"Edit Scheduled Transaction"_s);
  EXPECT_EQ(find<QPushButton>("schedule-form-save")->text(), u"Save"_s);
  EXPECT_TRUE(find<QPushButton>("schedule-form-type-income")->isChecked());
  EXPECT_EQ(find<QLineEdit>("schedule-form-amount")->text(), u"12.5"_s);
  EXPECT_EQ(find<QComboBox>("schedule-form-frequency")->currentText(), u"Weekly"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-count")->text(), u"4"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-lead-days")->text(), u"3"_s);
  auto* split = find<QLineEdit>("schedule-form-category-split");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->text(), u"Split"_s);
  EXPECT_FALSE(split->isEnabled());
  EXPECT_EQ(find("schedule-form-category"), nullptr);
  snap(u"schedule_form_edit"_s);
  type("schedule-form-comment", u"Rent in, weekly"_s);
  click("schedule-form-save");
  ASSERT_TRUE(closed());
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_transactions WHERE id = 7 AND comment = 'Rent in, weekly' AND "
                  "children IS NOT NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_transactions"), 1);
}

TEST_F(ScheduleFormTest, ATransferTransactionOpensAsATransferWithItsTargetAndAbsoluteAmount) {
  exec("INSERT INTO transactions (id, account_id, date, type, state, amount, number, comment, transfer_account_id, "
       "transfer_amount, uid, updated_at) VALUES (40, 1, 1704708000, 3, 0, '-100', '', 'To savings', 2, '90', 't40', "
       "1)");
  (void)openScheduleFormFromTransaction(container, &parent, 40);
  ASSERT_NE(settle(), nullptr);
  EXPECT_TRUE(find<QPushButton>("schedule-form-type-transfer")->isChecked());
  EXPECT_EQ(find<QComboBox>("schedule-form-account")->currentText(), u"Checking"_s);
  EXPECT_EQ(find<QComboBox>("schedule-form-transfer-account")->currentText(), u"Savings"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-amount")->text(), u"100"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-transfer-amount")->text(), u"90"_s);
  EXPECT_EQ(find<QLineEdit>("schedule-form-comment")->text(), u"To savings"_s);
  EXPECT_EQ(dialog->form().startDate.day(), 8) << "the monthly day of the transaction";
  EXPECT_GT(dialog->form().startDate, QDate::currentDate());
  snap(u"schedule_form_from_transfer"_s);

  (void)openScheduleFormFromTransaction(container, &parent, 404);
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(parent.findChildren<ScheduleFormDialog*>().size(), 1) << "a missing transaction opens nothing";
}

}  // namespace
}  // namespace pv
