// What the home cards and rows do when tapped: open a report on a preset
// period, land the register on a transaction, open a schedule. UI thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <set>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

class Period;
enum class ReportKind;
struct ScheduledTransaction;
struct LedgerTransaction;

// Replaces the report criteria with the period (chosen) and no filter,
// transfers out, closed accounts in, zero rows shown; selects the kind and
// goes to the reports section.
void openReportPreset(StateContainer& container, ReportKind kind, const Period& period);

// Selects the transaction's account (its own when in `scopeIds`, else its
// transfer account) in the register, turns hiding reconciled rows off there
// when that would hide it (saying so in a snack bar over `context`), keeps
// the filters the row passes, asks the register to focus the transaction
// and goes to the register section.
void openTransactionInRegister(StateContainer& container, QWidget* context, const LedgerTransaction& transaction,
                               const std::map<qint64, QString>& accountNames, const std::set<qint64>& scopeIds);

// Opens the schedule form for one schedule, modal over `over`; finishes when
// it closes.
class ScheduleEntryOpener {
 public:
  virtual ~ScheduleEntryOpener();
  [[nodiscard]] virtual QFuture<void> openSchedule(QWidget* over, const ScheduledTransaction& schedule) = 0;
};

// The schedule form over `over`, editing the schedule, unless replaced.
extern const ComputedProvider<std::shared_ptr<ScheduleEntryOpener>> scheduleEntryOpenerProvider;

// Goes to the schedule section, then opens the schedule form.
QFuture<void> openScheduleEntry(StateContainer& container, QWidget* context, const ScheduledTransaction& schedule);

}  // namespace pv
