#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "core/schedule.h"
#include "core/tests/test_values.h"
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
using FT = FrequencyType;
using TT = TransactionType;

MoneyStyle usd() { return MoneyStyle{.symbol = QStringLiteral("$"), .decimalPlaces = 2, .code = QStringLiteral("USD")}; }
MoneyStyle eur() {
  return MoneyStyle{.symbol = QStringLiteral("\u20ac"), .decimalPlaces = 2, .code = QStringLiteral(" eur ")};
}

std::string describe(const ScheduleSaveOutcome& outcome) {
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
    EXPECT_TRUE(std::holds_alternative<ScheduleSaved>(outcome)) << describe(outcome);
    EXPECT_TRUE(form.saving) << "the flag stays on until the outcome is settled";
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
    const ScheduleSaveOutcome outcome = save(form, context(c.account, c.transfer));
    EXPECT_EQ(describe(outcome), "refused: " + c.words.toStdString());
    EXPECT_FALSE(settleScheduleSave(form, outcome));
    EXPECT_EQ(form.errorText, c.words);
    EXPECT_FALSE(form.saving);
    EXPECT_EQ(doc.snapshot(), before);
  }
}

}  // namespace
}  // namespace pv
