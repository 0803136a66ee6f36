#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "core/validation.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tests/qt_printing.h"
#include "schedule/schedule_form_state.h"
#include "schedule/schedule_save.h"
#include "schedule_save_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::FT;
using TT = TransactionType;

MoneyStyle usd() { return MoneyStyle{.symbol = QStringLiteral("$"), .decimalPlaces = 2, .code = QStringLiteral("USD")}; }
MoneyStyle eur() {
  return MoneyStyle{.symbol = QStringLiteral("\u20ac"), .decimalPlaces = 2, .code = QStringLiteral(" eur ")};
}

std::string describeOutcome(const ScheduleSaveOutcome& outcome) {
  if (const auto* saved = std::get_if<ScheduleSaved>(&outcome)) return "saved " + std::to_string(saved->scheduleId);
  if (const auto* refused = std::get_if<ScheduleSaveRefused>(&outcome)) return "refused: " + refused->words.toStdString();
  return "failed: " + std::get<ScheduleSaveFailed>(outcome).words.toStdString();
}

class ScheduleSave : public ::testing::Test {
 protected:
  void TearDown() override { testing::expectSoundDocument(doc.db()); }

  ScheduleSaveContext context(MoneyStyle account = usd(), MoneyStyle transfer = usd()) {
    return ScheduleSaveContext{
        .database = &doc.db(),
        .portfolioId = 1,
        .marks = testing::kUsMarks,
        .dateFormat = LoftdeskDateFormat(DateOrder::monthFirst),
        .l10n = english,
        .accountStyle = std::move(account),
        .transferStyle = std::move(transfer),
        .functionSource =
            [this] {
              ++sourcesAsked;
              if (sourceFails) throw std::runtime_error("The ledger could not be read.");
              return loadAmountFunctionSource(doc.db(), 1).result();
            },
    };
  }

  // A new monthly expense of 10 from Cash, starting 1 March 2025.
  static ScheduleFormState newForm() {
    ScheduleFormState form;
    form.accountId = 1;
    form.amountText = QStringLiteral("10");
    form.startDate = day("2025-03-01");
    return form;
  }

  // The form opened on a stored schedule, as the dialog fills it.
  ScheduleFormState editForm(qint64 id) {
    const ScheduledTransaction row = stored(id);
    ScheduleFormState form;
    form.existing = row;
    form.accountId = row.accountId;
    form.type = fromCode<TransactionType>(static_cast<int>(row.type));
    form.amountText = row.amount.toString();
    form.transferAccountId = row.transferAccountId;
    form.payeeText = row.payeeId == 1 ? QStringLiteral("Landlord") : QString();
    form.categoryText = row.categoryId == 1 ? QStringLiteral("Rent") : QString();
    form.commentText = row.comment;
    form.frequency = fromCode<FrequencyType>(static_cast<int>(row.frequencyCode));
    form.startDate = row.anchorDate;
    form.numbered = row.remainingPayments.has_value();
    form.countText = row.remainingPayments ? QString::number(*row.remainingPayments) : QString();
    form.leadDaysText = row.reminderLeadDays != 0 ? QString::number(row.reminderLeadDays) : QString();
    form.automatic = row.automatic;
    form.openedAmount = row.amount;
    form.openedType = form.type;
    form.openedTransferAccountId = row.transferAccountId;
    form.openedNumbered = form.numbered;
    form.openedCountText = form.countText;
    form.holdsLines = row.children.has_value();
    return form;
  }

  // Monthly from 15 January 2025, due 15 April, last posted 15 March, four
  // payments left.
  qint64 monthlyRent(const char* amount = "100") {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TT::withdrawal), dec(amount), code(FT::oneMonth), day("2025-01-15"), day("2025-04-15"));
    row.payeeId = std::optional<qint64>(1);
    row.categoryId = std::optional<qint64>(1);
    row.comment = QStringLiteral("flat");
    row.remainingPayments = std::optional<qint64>(4);
    row.lastPostedDate = std::optional<QDate>(day("2025-03-15"));
    row.reminderLeadDays = qint64{2};
    return addScheduledTransaction(doc.db(), row).result();
  }

  ScheduledTransaction stored(qint64 id) { return getScheduledTransaction(doc.db(), id).result(); }

  ScheduleSaveOutcome save(ScheduleFormState& form, const ScheduleSaveContext& ctx) {
    QFuture<ScheduleSaveOutcome> future = saveScheduleForm(form, ctx);
    future.waitForFinished();
    EXPECT_EQ(future.resultCount(), 1);
    return future.result();
  }

  // Saves, expects a new or updated row, and gives it.
  ScheduledTransaction saved(ScheduleFormState& form, const ScheduleSaveContext& ctx) {
    const ScheduleSaveOutcome outcome = save(form, ctx);
    EXPECT_TRUE(std::holds_alternative<ScheduleSaved>(outcome)) << describeOutcome(outcome);
    EXPECT_TRUE(form.saving) << "the flag stays on until the outcome is settled";
    EXPECT_EQ(form.errorText, std::nullopt);
    EXPECT_TRUE(settleScheduleSave(form, outcome));
    EXPECT_FALSE(form.saving);
    if (const auto* done = std::get_if<ScheduleSaved>(&outcome)) return stored(done->scheduleId);
    return {};
  }

  testing::ScheduleSaveDocument doc;
  std::shared_ptr<const AppLocalizations> english = std::make_shared<AppLocalizationsEn>();
  int sourcesAsked = 0;
  bool sourceFails = false;
};

TEST_F(ScheduleSave, ChecksRefuseInTheirOrderWithTheirWordsAndWriteNothing) {
  const qint64 rent = monthlyRent();
  const qint64 split = monthlyRent();
  doc.exec(QStringLiteral("UPDATE scheduled_transactions SET children = '{\"s\":[{\"a\":\"60\"},{\"a\":\"40\"}]}' "
                          "WHERE id = %1").arg(split));
  const QString positive = QStringLiteral("Enter a positive amount.");
  const QString linesHeld =
      QStringLiteral("This schedule has split lines, so its amount, type and transfer account can't be changed.");
  const struct {
    const char* what;
    std::function<ScheduleFormState()> form;
    MoneyStyle account;
    MoneyStyle transfer;
    QString words;
  } cases[] = {
      {"blank amount", [] { auto f = newForm(); f.amountText = QStringLiteral("  "); return f; }, usd(),
       usd(), positive},
      {"zero", [] { auto f = newForm(); f.amountText = QStringLiteral("0"); return f; }, usd(), usd(),
       positive},
      {"negative", [] { auto f = newForm(); f.amountText = QStringLiteral("-5"); return f; }, usd(),
       usd(), positive},
      {"arithmetic that comes to zero", [] { auto f = newForm(); f.amountText = QStringLiteral("5-5"); return f; },
       usd(), usd(), positive},
      {"not a number", [] { auto f = newForm(); f.amountText = QStringLiteral("12..5"); return f; },
       usd(), usd(), QStringLiteral("Amount must be a valid number.")},
      {"a formula that does not parse",
       [] { auto f = newForm(); f.amountText = QStringLiteral("Balance(\"Cash\""); return f; }, usd(),
       usd(), QStringLiteral("Amount must be a valid number.")},
      {"a formula naming no account",
       [] { auto f = newForm(); f.amountText = QStringLiteral("Balance(\"Nowhere\")"); return f; }, usd(),
       usd(), QStringLiteral("Amount must be a valid number.")},
      {"a formula naming a day that does not exist",
       [] { auto f = newForm(); f.amountText = QStringLiteral("Balance(\"Cash\", \"02/30/2025\")"); return f; },
       usd(), usd(), QStringLiteral("Amount must be a valid number.")},
      {"a formula below zero on the due day",
       [] { auto f = newForm(); f.amountText = QStringLiteral("Balance(\"Card\")"); return f; }, usd(),
       usd(), positive},
      {"too many decimals for a new schedule",
       [] { auto f = newForm(); f.amountText = QStringLiteral("12.345"); return f; }, usd(), usd(),
       QStringLiteral("Amount allows at most 2 decimal places.")},
      {"an amount comes before the account",
       [] { auto f = newForm(); f.accountId.reset(); f.amountText.clear(); return f; }, usd(), usd(),
       positive},
      {"no account", [] { auto f = newForm(); f.accountId.reset(); return f; }, usd(), usd(),
       QStringLiteral("Select an account.")},
      {"numbered without a count", [] { auto f = newForm(); f.numbered = true; return f; }, usd(), usd(),
       QStringLiteral("Enter a whole number of 1 or more.")},
      {"numbered with 0",
       [] { auto f = newForm(); f.numbered = true; f.countText = QStringLiteral("0"); return f; }, usd(),
       usd(), QStringLiteral("Enter a whole number of 1 or more.")},
      {"numbered with a fraction",
       [] { auto f = newForm(); f.numbered = true; f.countText = QStringLiteral("2.5"); return f; },
       usd(), usd(), QStringLiteral("Enter a whole number of 1 or more.")},
      {"a count far below zero",
       [] {
         auto f = newForm();
         f.numbered = true;
         f.countText = QStringLiteral("-99999999999999999999");
         return f;
       },
       usd(), usd(), QStringLiteral("Enter a whole number of 1 or more.")},
      {"split lines: another amount",
       [this, split] { auto f = editForm(split); f.amountText = QStringLiteral("90"); return f; }, usd(),
       usd(), linesHeld},
      {"split lines: another type",
       [this, split] { auto f = editForm(split); f.type = TT::deposit; return f; }, usd(), usd(),
       linesHeld},
      {"split lines: a formula",
       [this, split] { auto f = editForm(split); f.amountText = QStringLiteral("Balance(\"Cash\")"); return f; },
       usd(), usd(), linesHeld},
      {"a transfer without a target",
       [] { auto f = newForm(); f.type = TT::transfer; return f; }, usd(), usd(),
       QStringLiteral("Choose an account to transfer to.")},
      {"a transfer to its own account",
       [] { auto f = newForm(); f.type = TT::transfer; f.transferAccountId = 1; return f; }, usd(), usd(),
       QStringLiteral("A transfer must go to a different account.")},
      {"a transfer amount with too many decimals",
       [] {
         auto f = newForm();
         f.type = TT::transfer;
         f.transferAccountId = 3;
         f.transferAmountText = QStringLiteral("9.255");
         return f;
       },
       usd(), eur(), QStringLiteral("Transfer amount allows at most 2 decimal places.")},
      {"a transfer formula below zero",
       [] {
         auto f = newForm();
         f.type = TT::transfer;
         f.transferAccountId = 4;
         f.transferAmountText = QStringLiteral("Balance(\"Card\")");
         return f;
       },
       usd(), usd(), positive},
      {"a transfer formula that does not parse",
       [] {
         auto f = newForm();
         f.type = TT::transfer;
         f.transferAccountId = 2;
         f.transferAmountText = QStringLiteral("Interest(");
         return f;
       },
       usd(), usd(), QStringLiteral("Amount must be a valid number.")},
      {"a payee name past the text rule",
       [] { auto f = newForm(); f.payeeText = QString(TextRule{}.max + 1, u'p'); return f; }, usd(), usd(),
       QStringLiteral("Payee must be at most %1 characters.").arg(TextRule{}.max)},
      {"a category name past the text rule",
       [] { auto f = newForm(); f.categoryText = QString(TextRule{}.max + 1, u'k'); return f; }, usd(), usd(),
       QStringLiteral("Category must be at most %1 characters.").arg(TextRule{}.max)},
      {"the next date of an edit",
       [this, rent] {
         auto f = editForm(rent);
         f.frequency = FT::once;
         f.startDate = day("2025-03-01");
         f.payeeText = QStringLiteral("New landlord");
         f.categoryText = QStringLiteral("Housing");
         return f;
       },
       usd(), usd(), QStringLiteral("No occurrence of the new schedule falls after the last posted date (03/15/2025).")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList before = doc.snapshot();
    ScheduleFormState form = c.form();
    // The checks alone give the same words and leave the form as typed; the
    // next date of an edit is decided against the row as the save reads it.
    const bool byTheWrite = c.words.startsWith(QStringLiteral("No occurrence"));
    EXPECT_EQ(scheduleFormRefusal(form, context(c.account, c.transfer)),
              byTheWrite ? std::nullopt : std::optional<QString>(c.words));
    EXPECT_EQ(form.errorText, std::nullopt);
    const ScheduleSaveOutcome outcome = save(form, context(c.account, c.transfer));
    EXPECT_EQ(describeOutcome(outcome), "refused: " + c.words.toStdString());
    EXPECT_FALSE(settleScheduleSave(form, outcome));
    EXPECT_EQ(form.errorText, c.words);
    EXPECT_FALSE(form.saving);
    EXPECT_EQ(doc.snapshot(), before);
  }
}


TEST_F(ScheduleSave, ANewScheduleStoresWhatWasTyped) {
  ScheduleFormState form = newForm();
  form.amountText = QStringLiteral("12.50+3");
  form.payeeText = QStringLiteral("  Grocer ");
  form.categoryText = QStringLiteral("Food");
  form.commentText = QStringLiteral("  weekly shop ");
  form.frequency = FT::oneWeek;
  form.numbered = true;
  form.countText = QStringLiteral("6");
  form.leadDaysText = QStringLiteral(" 3 ");
  form.automatic = true;
  form.errorText = QStringLiteral("Select an account.");
  const qint64 payees = doc.count("payees");
  const ScheduledTransaction row = saved(form, context());

  EXPECT_EQ(form.amountText, QStringLiteral("15.50")) << "arithmetic settles to its result in the field";
  ScheduledTransaction expected = row;  // id, uid and stamp as written
  expected.portfolioId = 1;
  expected.accountId = 1;
  expected.type = code(TT::withdrawal);
  expected.amount = dec("15.5");
  expected.payeeId = doc.rows(QStringLiteral("SELECT id FROM payees WHERE name = 'Grocer'")).value(0).toLongLong();
  expected.categoryId = 2;
  expected.transferAccountId.reset();
  expected.transferAmount.reset();
  expected.comment = QStringLiteral("weekly shop");
  expected.number = QString();
  expected.frequencyCode = code(FT::oneWeek);
  expected.anchorDate = day("2025-03-01");
  expected.nextDate = day("2025-03-01");
  expected.endDate.reset();
  expected.remainingPayments = 6;
  expected.automatic = true;
  expected.reminderLeadDays = 3;
  expected.lastPostedDate.reset();
  expected.children.reset();
  expected.deletedAt.reset();
  expected.amountExpression.reset();
  expected.transferAmountExpression.reset();
  EXPECT_EQ(row, expected);
  EXPECT_TRUE(row.updatedAt.has_value());
  EXPECT_EQ(doc.count("payees"), payees + 1);
  EXPECT_EQ(doc.count("categories"), 2) << "an existing category is reused";
  EXPECT_EQ(sourcesAsked, 0) << "a fixed amount never builds the formula functions";
}

TEST_F(ScheduleSave, CountsLeadDaysAndPrefilledLinesOfANewSchedule) {
  {
    SCOPED_TRACE("a count beyond 64 bits saturates");
    ScheduleFormState form = newForm();
    form.numbered = true;
    form.countText = QStringLiteral("99999999999999999999");
    const ScheduledTransaction row = saved(form, context());
    EXPECT_EQ(row.remainingPayments, std::numeric_limits<qint64>::max());
  }
  {
    SCOPED_TRACE("once is never asked for a count; unreadable lead days are none");
    ScheduleFormState form = newForm();
    form.frequency = FT::once;
    form.numbered = true;
    form.leadDaysText = QStringLiteral("soon");
    const ScheduledTransaction row = saved(form, context());
    EXPECT_EQ(row.remainingPayments, std::nullopt);
    EXPECT_EQ(row.reminderLeadDays, 0);
    EXPECT_EQ(row.frequencyCode, code(FT::once));
  }
  {
    SCOPED_TRACE("a register transaction's split lines and tags become the children; no category");
    ScheduleFormState form = newForm();
    form.amountText = QStringLiteral("100");
    form.categoryText = QStringLiteral("Rent");
    form.prefill = SchedulePrefill{.accountId = 1,
                                   .amount = dec("100"),
                                   .lines = {{.categoryId = 1, .amount = dec("60")}, {.categoryId = 2, .amount = dec("40")}},
                                   .tagIds = {7, 3}};
    form.holdsLines = true;
    form.openedAmount = dec("100.00");
    const ScheduledTransaction row = saved(form, context());
    EXPECT_EQ(row.children, QStringLiteral(R"({"s":[{"a":"60","k":"k1"},{"a":"40","k":"k2"}],"t":["g3","g7"]})"));
    EXPECT_EQ(row.categoryId, std::nullopt);
  }
  {
    SCOPED_TRACE("without a prefill there are no children");
    ScheduleFormState form = newForm();
    EXPECT_EQ(saved(form, context()).children, std::nullopt);
  }
}

TEST_F(ScheduleSave, TransfersStoreTheReceivingAmountByCurrency) {
  const struct {
    const char* what;
    qint64 target;
    MoneyStyle targetStyle;
    const char* transferText;
    const char* stored;
  } cases[] = {
      {"another currency, blank", 3, eur(), "", "100"},
      {"another currency, typed", 3, eur(), "92.50", "92.5"},
      {"another currency, typed with a sign", 3, eur(), "-92.50", "92.5"},
      {"another currency, arithmetic", 3, eur(), "90+2.5", "92.5"},
      {"one currency: the amount whatever is typed", 2, usd(), "92.50", "100"},
      {"one currency, codes compared trimmed and in capitals", 2,
       MoneyStyle{.decimalPlaces = 2, .code = QStringLiteral(" usd")}, "92.50", "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScheduleFormState form = newForm();
    form.type = TT::transfer;
    form.amountText = QStringLiteral("100");
    form.transferAccountId = c.target;
    form.transferAmountText = QString::fromUtf8(c.transferText);
    form.payeeText = QStringLiteral("Nobody");
    form.categoryText = QStringLiteral("Moves");
    const ScheduledTransaction row = saved(form, context(usd(), c.targetStyle));
    EXPECT_EQ(row.type, code(TT::transfer));
    EXPECT_EQ(row.transferAccountId, c.target);
    EXPECT_EQ(row.transferAmount, dec(c.stored));
    EXPECT_EQ(row.payeeId, std::nullopt) << "a transfer has no payee";
    EXPECT_TRUE(row.categoryId.has_value());
    EXPECT_EQ(row.amountExpression, std::nullopt);
    EXPECT_EQ(row.transferAmountExpression, std::nullopt);
  }
  EXPECT_EQ(doc.count("payees"), 1);
}

TEST_F(ScheduleSave, FormulasAreStoredCanonicallyWithZeroAmounts) {
  const struct {
    const char* what;
    TT type;
    const char* amount;
    const char* transfer;
    std::optional<QString> amountExpression;
    std::optional<QString> transferExpression;
    std::optional<Decimal> transferAmount;
  } cases[] = {
      {"an amount formula", TT::withdrawal, "Balance( \"Cash\" ) / 2", "", QStringLiteral("Balance(\"Cash\")/2"),
       std::nullopt, std::nullopt},
      {"a date in the user's order is stored as an ISO date", TT::withdrawal, "Balance(\"Cash\", \"03/01/2025\")", "",
       QStringLiteral("Balance(\"Cash\",\"2025-03-01\")"), std::nullopt, std::nullopt},
      {"an ISO date stays", TT::withdrawal, "Balance(\"Cash\", \"2025-02-28\")", "",
       QStringLiteral("Balance(\"Cash\",\"2025-02-28\")"), std::nullopt, std::nullopt},
      {"a formula transfer, blank transfer field", TT::transfer, "Balance(\"Cash\")", "",
       QStringLiteral("Balance(\"Cash\")"), std::nullopt, dec("0")},
      {"a formula transfer with a plain transfer amount", TT::transfer, "Balance(\"Cash\")", "50",
       QStringLiteral("Balance(\"Cash\")"), QStringLiteral("50"), dec("0")},
      {"a plain amount beside a transfer formula", TT::transfer, "100", "Balance(\"Euro\")+1", QStringLiteral("100"),
       QStringLiteral("Balance(\"Euro\")+1"), dec("0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScheduleFormState form = newForm();
    form.type = c.type;
    form.amountText = QString::fromUtf8(c.amount);
    if (c.type == TT::transfer) form.transferAccountId = 3;
    form.transferAmountText = QString::fromUtf8(c.transfer);
    sourcesAsked = 0;
    const ScheduledTransaction row = saved(form, context(usd(), eur()));
    EXPECT_EQ(row.amount, dec("0"));
    EXPECT_EQ(row.amountExpression, c.amountExpression);
    EXPECT_EQ(row.transferAmountExpression, c.transferExpression);
    EXPECT_EQ(row.transferAmount, c.transferAmount);
    EXPECT_GE(sourcesAsked, 1);
    EXPECT_EQ(form.amountText, QString::fromUtf8(c.amount)) << "a formula stays as typed";
  }
}

TEST_F(ScheduleSave, AnEditOfTheCommentKeepsTheDatesAndTheCount) {
  const qint64 rent = monthlyRent();
  ScheduledTransaction before = stored(rent);
  ScheduleFormState form = editForm(rent);
  form.commentText = QStringLiteral(" flat share ");
  ScheduledTransaction after = saved(form, context());
  EXPECT_NE(after.updatedAt, before.updatedAt);
  before.comment = QStringLiteral("flat share");
  after.updatedAt = before.updatedAt;
  EXPECT_EQ(after, before);
}

TEST_F(ScheduleSave, AnEditDecidesTheNextDateOnTheRowAsStoredNow) {
  const struct {
    const char* what;
    std::function<void(ScheduleFormState&)> edit;
    const char* anchor;
    const char* next;
    std::optional<qint64> remaining;
  } cases[] = {
      {"a later start", [](ScheduleFormState& f) { f.startDate = day("2025-01-20"); }, "2025-01-20", "2025-03-20", 4},
      {"only the frequency", [](ScheduleFormState& f) { f.frequency = FT::oneWeek; }, "2025-01-15", "2025-03-19", 4},
      {"a new count", [](ScheduleFormState& f) { f.countText = QStringLiteral("10"); }, "2025-01-15", "2025-04-15", 10},
      {"continuous", [](ScheduleFormState& f) { f.numbered = false; }, "2025-01-15", "2025-04-15", std::nullopt},
      {"once leaves the count alone",
       [](ScheduleFormState& f) {
         f.frequency = FT::once;
         f.startDate = day("2025-06-01");
         f.countText = QStringLiteral("9");
       },
       "2025-06-01", "2025-06-01", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 rent = monthlyRent();
    ScheduleFormState form = editForm(rent);
    c.edit(form);
    const ScheduledTransaction row = saved(form, context());
    EXPECT_EQ(row.anchorDate, day(c.anchor));
    EXPECT_EQ(row.nextDate, day(c.next));
    EXPECT_EQ(row.remainingPayments, c.remaining);
    EXPECT_EQ(row.lastPostedDate, day("2025-03-15"));
  }

  // The catch-up posts the April occurrence while the form is open.
  const qint64 rent = monthlyRent();
  ScheduleFormState form = editForm(rent);
  doc.exec(QStringLiteral("UPDATE scheduled_transactions SET next_date = %1, last_posted_date = %2 WHERE id = %3")
               .arg(day("2025-05-15").startOfDay(Qt::UTC).toSecsSinceEpoch() + 36000)
               .arg(day("2025-04-15").startOfDay(Qt::UTC).toSecsSinceEpoch() + 36000)
               .arg(rent));
  form.startDate = day("2025-01-20");
  EXPECT_EQ(saved(form, context()).nextDate, day("2025-04-20"));
}

TEST_F(ScheduleSave, AnEditKeepsWhatTheFormDidNotChange) {
  {
    SCOPED_TRACE("a stored amount with more decimals than the currency has");
    const qint64 id = monthlyRent("12.345");
    ScheduleFormState form = editForm(id);
    form.payeeText = QStringLiteral("Landlady");
    EXPECT_EQ(saved(form, context()).amount, dec("12.345"));
    form = editForm(id);
    form.accountId = 2;
    EXPECT_EQ(describeOutcome(save(form, context())), "refused: Amount allows at most 2 decimal places.");
  }
  {
    SCOPED_TRACE("an unchanged amount is still refused when it reads two ways");
    const qint64 id = monthlyRent("1234");
    ScheduleFormState form = editForm(id);
    form.amountText = QStringLiteral("1.234");
    ScheduleSaveContext ctx = context(MoneyStyle{.decimalPlaces = 3, .code = QStringLiteral("USD")});
    ctx.marks = testing::kCommaMarks;
    EXPECT_EQ(describeOutcome(save(form, ctx)), "refused: 1.234 can be read two ways. Type 1,234 or 1234.");
  }
  {
    SCOPED_TRACE("a fixed amount clears a stored formula");
    const qint64 id = monthlyRent("0");
    doc.exec(QStringLiteral("UPDATE scheduled_transactions SET amount_expression = 'Balance(\"Cash\")', "
                            "transfer_amount_expression = '5' WHERE id = %1").arg(id));
    ScheduleFormState form = editForm(id);
    form.amountText = QStringLiteral("25");
    const ScheduledTransaction row = saved(form, context());
    EXPECT_EQ(row.amount, dec("25"));
    EXPECT_EQ(row.amountExpression, std::nullopt);
    EXPECT_EQ(row.transferAmountExpression, std::nullopt);
  }
  {
    SCOPED_TRACE("a schedule with split lines takes a new payee and frequency, never a category");
    const qint64 id = monthlyRent();
    const QString children = QStringLiteral(R"({"s":[{"a":"60","k":"k1"},{"a":"40","k":"k2"}]})");
    doc.exec(QStringLiteral("UPDATE scheduled_transactions SET children = '%1' WHERE id = %2").arg(children).arg(id));
    ScheduleFormState form = editForm(id);
    form.payeeText = QStringLiteral("Landlady");
    form.frequency = FT::twoMonths;
    form.amountText = QStringLiteral("100.00");
    const ScheduledTransaction row = saved(form, context());
    EXPECT_EQ(row.frequencyCode, code(FT::twoMonths));
    EXPECT_EQ(row.categoryId, std::nullopt);
    EXPECT_EQ(row.children, children);
    EXPECT_NE(row.payeeId, std::optional<qint64>(1));
  }
}

TEST_F(ScheduleSave, FailuresGiveTheirOwnTextRollBackAndTurnTheFlagOff) {
  const qint64 rent = monthlyRent();
  const struct {
    const char* what;
    std::function<ScheduleFormState()> form;
    std::function<void(ScheduleSaveContext&)> arrange;
    std::string words;
  } cases[] = {
      {"a database error",
       [] {
         auto f = newForm();
         f.payeeText = QStringLiteral("Brand new");
         return f;
       },
       [this](ScheduleSaveContext&) {
         doc.exec("CREATE TRIGGER refuse_schedules BEFORE INSERT ON scheduled_transactions "
                  "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
       },
       "the disk is full"},
      {"a row that vanished",
       [this, rent] {
         auto f = editForm(rent);
         f.categoryText = QStringLiteral("Brand new");
         return f;
       },
       [this, rent](ScheduleSaveContext&) {
         doc.exec(QStringLiteral("DELETE FROM scheduled_transactions WHERE id = %1").arg(rent));
       },
       "scheduled_transactions has no row " + std::to_string(rent)},
      {"a failing formula source",
       [] {
         auto f = newForm();
         f.amountText = QStringLiteral("Interest(\"Cash\")");
         return f;
       },
       [this](ScheduleSaveContext&) { sourceFails = true; }, "The ledger could not be read."},
      {"no open document", [] { return newForm(); }, [](ScheduleSaveContext& c) { c.database = nullptr; },
       "No document is open."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScheduleFormState form = c.form();
    ScheduleSaveContext ctx = context();
    c.arrange(ctx);
    const QStringList before = doc.snapshot();
    const ScheduleSaveOutcome outcome = save(form, ctx);
    const auto* failed = std::get_if<ScheduleSaveFailed>(&outcome);
    ASSERT_NE(failed, nullptr) << describeOutcome(outcome);
    EXPECT_NE(failed->words.toStdString().find(c.words), std::string::npos) << failed->words.toStdString();
    EXPECT_FALSE(settleScheduleSave(form, outcome));
    EXPECT_FALSE(form.saving);
    EXPECT_EQ(form.errorText, failed->words);
    EXPECT_EQ(doc.snapshot(), before) << "nothing of the save stays";
    doc.exec("DROP TRIGGER IF EXISTS refuse_schedules");
    sourceFails = false;
  }
  ScheduleFormState fixed = newForm();
  sourceFails = true;
  (void)saved(fixed, context());
}

TEST(ScheduleSaveZones, AnEditInAZoneThatChangesItsClocksKeepsTheCalendarDays) {
  for (const char* zone : {"Europe/Berlin", "America/Havana"}) {
    SCOPED_TRACE(zone);
    testing::ScheduleSaveDocument doc(zone);
    ScheduledTransactionsCompanion weekly = ScheduledTransactionsCompanion::insert(
        1, code(TT::withdrawal), dec("20"), code(FT::oneWeek), day("2019-01-07"), day("2025-06-02"));
    const qint64 id = addScheduledTransaction(doc.db(), weekly).result();
    ScheduleFormState form;
    form.existing = getScheduledTransaction(doc.db(), id).result();
    form.accountId = 1;
    form.amountText = QStringLiteral("20");
    form.frequency = FT::oneMonth;
    form.startDate = day("2019-01-07");
    QFuture<ScheduleSaveOutcome> done =
        saveScheduleForm(form, ScheduleSaveContext{.database = &doc.db(),
                                                   .l10n = std::make_shared<AppLocalizationsEn>(),
                                                   .accountStyle = usd()});
    done.waitForFinished();
    ASSERT_TRUE(std::holds_alternative<ScheduleSaved>(done.result())) << describeOutcome(done.result());
    const ScheduledTransaction row = getScheduledTransaction(doc.db(), id).result();
    EXPECT_EQ(row.anchorDate, day("2019-01-07"));
    EXPECT_EQ(row.nextDate, day("2025-06-07"));
    testing::expectSoundDocument(doc.db());
  }
}

}  // namespace
}  // namespace pv
