// The schedule form without its widgets: the fields as values, opened from
// a stored schedule, a register transaction's prefill or a proposed start
// day; the rules the fields follow; the checks and the save. One editor per
// form, on the form's thread (the UI thread, where the app-wide formula
// source lives).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/money.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "schedule/schedule_form_state.h"
#include "schedule/schedule_prefill.h"
#include "schedule/schedule_save.h"

namespace pv {

class AmountFunctionResolver;
class AmountFunctionSource;
class AppDatabase;
class LazyAmountFunctions;

// At most one of `existing` and `prefill`.
struct ScheduleFormConfig {
  std::optional<ScheduledTransaction> existing{};
  std::optional<SchedulePrefill> prefill{};
  std::optional<QDate> initialDay{};  // the start day proposed for a new schedule
};

class ScheduleEditor {
 public:
  // The app-wide formula source; may give none.
  using FunctionSource = std::function<std::shared_ptr<AmountFunctionSource>()>;

  // An edit shows the stored row; a new schedule starts on the prefill's
  // day, else on `initialDay`. `marks` write the amounts it opens with.
  ScheduleEditor(const ScheduleFormConfig& config, const NumberMarks& marks, FunctionSource functions = {});
  ~ScheduleEditor();
  // The formula functions point back at the editor.
  ScheduleEditor(const ScheduleEditor&) = delete;
  ScheduleEditor& operator=(const ScheduleEditor&) = delete;

  [[nodiscard]] ScheduleFormState& fields() noexcept { return form_; }
  [[nodiscard]] const ScheduleFormState& fields() const noexcept { return form_; }
  [[nodiscard]] bool isEdit() const noexcept { return form_.existing.has_value(); }
  // The stored row works its amounts out from a formula.
  [[nodiscard]] bool opensWithFormula() const noexcept { return opensWithFormula_; }
  // The day a formula is worked out as of: the stored next date of an
  // edit, else the start day.
  [[nodiscard]] QDate dueDay() const;
  // The formula functions of the form's account and of its receiving
  // account as of the due day, asked of the source at each use so that a
  // formula reads the ledger and the account in force then. Live as long
  // as the editor.
  [[nodiscard]] AmountFunctionResolver* amountFunctions() const noexcept;
  [[nodiscard]] AmountFunctionResolver* transferFunctions() const noexcept;

  // A form without an account takes the first of `accounts`.
  void takeFirstAccount(std::span<const Account> accounts);
  // False when `id` is the receiving account already; otherwise the amount
  // typed for the old one no longer applies and is cleared.
  bool chooseTransferAccount(std::optional<qint64> id);

  // validate and save take the editor's formula source where the context
  // has none.
  //
  // The words the save would refuse the fields with (the first check that
  // fails, or a failing formula source's own text); none when they pass.
  // Changes nothing and writes nothing; the new next date of an edit is
  // checked by the save against the row as stored then.
  [[nodiscard]] std::optional<QString> validate(const ScheduleSaveContext& context) const;

  // saveScheduleForm over the fields: a refusal gives a finished future
  // and sets the error text; otherwise the saving flag is on and the
  // future finishes on the database worker once everything the save
  // writes was written, in one transaction, or rolled back. Never fails.
  [[nodiscard]] QFuture<ScheduleSaveOutcome> save(const ScheduleSaveContext& context);

  // Puts a finished save's outcome into the fields; true when it saved and
  // the form closes.
  bool settle(const ScheduleSaveOutcome& outcome);

 private:
  [[nodiscard]] ScheduleSaveContext withFunctions(const ScheduleSaveContext& context) const;

  ScheduleFormState form_;
  bool opensWithFormula_ = false;
  FunctionSource functionSource_;
  std::unique_ptr<LazyAmountFunctions> fx_;
  std::unique_ptr<LazyAmountFunctions> transferFx_;
};

// Lead days typed that turn the reminder off: not a whole number of 1 or
// more. A blank field is simply off.
[[nodiscard]] bool leadDaysTurnReminderOff(const QString& text);

// Lead days that ask for a reminder.
[[nodiscard]] bool leadDaysAskForReminder(const QString& text);

// The accounts a transfer may go to, in list order: every one but the
// form's own, unless that one is the chosen target already.
[[nodiscard]] std::vector<Account> transferTargets(std::span<const Account> accounts, std::optional<qint64> accountId,
                                                   std::optional<qint64> transferAccountId);

// The name of the default category of the payee named `payeeName`; none
// when it has none or the category is not among `categories`.
[[nodiscard]] std::optional<QString> payeeDefaultCategory(const QString& payeeName, std::span<const Payee> payees,
                                                          std::span<const Category> categories);

// A new schedule like the register transaction (its names, lines and
// tags), starting on the first monthly day after `now`; none when the
// transaction is missing or deleted. One read transaction; finishes on the
// database worker, failed with a database fault.
[[nodiscard]] QFuture<std::optional<SchedulePrefill>> readSchedulePrefill(AppDatabase& db, qint64 transactionId,
                                                                          const QDateTime& now);

}  // namespace pv
