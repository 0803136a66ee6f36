// How the register's "Add to schedule…" opens the schedule form for a new
// schedule made from one of its transactions. The form itself belongs to
// the schedules' screens: the default opener shows it, prefilled. UI
// thread only.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QtGlobal>

#include <memory>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "database/values/transactions/split_draft.h"
#include "database/values/transactions/transaction_reads.h"

class QWidget;

namespace pv {

class RegisterScheduleFormOpener {
 public:
  virtual ~RegisterScheduleFormOpener();
  // Opens the schedule form modal over `over`, prefilled from the
  // transaction, its split lines as drafts (in their order), its tag ids and
  // the present local moment (`SchedulePrefill::fromRow` of these); finishes
  // on the UI thread when the form closes.
  [[nodiscard]] virtual QFuture<void> openFromRow(QWidget* over, const HydratedTransaction& transaction,
                                                  std::vector<SplitDraft> drafts, std::set<qint64> tagIds,
                                                  const QDateTime& now) = 0;
};

extern const ComputedProvider<std::shared_ptr<RegisterScheduleFormOpener>> registerScheduleFormOpenerProvider;

}  // namespace pv
