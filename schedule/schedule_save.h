// The save of the schedule form: checks what the user typed in a fixed
// order, stops at the first refusal, works out the amounts to store and
// writes payee, category and schedule in one database transaction. The
// checks run on the caller's thread (the form's, where the app-wide formula
// source lives); the write runs on the document's database worker.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/date_format.h"
#include "core/money.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

class AmountFunctionSource;
class AppDatabase;
class AppLocalizations;
struct ScheduleFormState;

// What the save needs besides the form; the database must outlive the save's
// future.
struct ScheduleSaveContext {
  AppDatabase* database = nullptr;  // the open document; none fails the save
  qint64 portfolioId = 1;           // the active portfolio, for a new schedule
  NumberMarks marks{};
  LoftdeskDateFormat dateFormat{};
  std::shared_ptr<const AppLocalizations> l10n{};  // none: English
  // The styles of the form's account and of its transfer account: their
  // decimal places and currency codes.
  MoneyStyle accountStyle{};
  MoneyStyle transferStyle{};
  // The app-wide formula source. Asked only when a formula is worked out,
  // never for a fixed amount; may throw, which fails the save with the
  // error's text.
  std::function<std::shared_ptr<AmountFunctionSource>()> functionSource{};
};

struct ScheduleSaved {
  qint64 scheduleId = 0;

  friend bool operator==(const ScheduleSaved&, const ScheduleSaved&) = default;
};
// A check refused the input, or the new next date was refused: nothing was
// written.
struct ScheduleSaveRefused {
  QString words;

  friend bool operator==(const ScheduleSaveRefused&, const ScheduleSaveRefused&) = default;
};
// A database error, a failing formula source or a row that vanished;
// everything was rolled back. `words` is the error's own text.
struct ScheduleSaveFailed {
  QString words;

  friend bool operator==(const ScheduleSaveFailed&, const ScheduleSaveFailed&) = default;
};
using ScheduleSaveOutcome = std::variant<ScheduleSaved, ScheduleSaveRefused, ScheduleSaveFailed>;

// The words the save would refuse the form with, or a failing formula
// source's text; none when the checks pass. Works on its own copy of the
// form and writes nothing.
[[nodiscard]] std::optional<QString> scheduleFormRefusal(ScheduleFormState form, const ScheduleSaveContext& context);

// Runs the save over the form. A refusal of the checks (or a failure while
// working out a formula) sets the form's error text, leaves its saving flag
// off and gives a finished future. Otherwise the form's saving flag is on and
// its error text cleared when this returns, and the future finishes on the
// database worker with the write's outcome. Fixed amounts typed as
// arithmetic are replaced in the form by their results. The future never
// fails.
[[nodiscard]] QFuture<ScheduleSaveOutcome> saveScheduleForm(ScheduleFormState& form,
                                                            const ScheduleSaveContext& context);

// Puts a finished save's outcome into the form: the saving flag off and,
// unless it saved, the outcome's words as the error text. True when it saved
// and the form closes.
bool settleScheduleSave(ScheduleFormState& form, const ScheduleSaveOutcome& outcome);

}  // namespace pv
