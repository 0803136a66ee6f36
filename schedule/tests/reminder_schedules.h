// The schedules the reminder tests remind of.
#pragma once

#include <QDate>
#include <QString>

#include "database/tables/scheduled_transactions_table.h"

namespace pv::testsupport {

// Schedule `id`, next due on `next`, reminded of `leadDays` days before.
inline ScheduledTransaction reminderSchedule(qint64 id, QDate next, qint64 leadDays, const QString& comment = {}) {
  return ScheduledTransaction{.id = id, .comment = comment, .anchorDate = next, .nextDate = next,
                              .reminderLeadDays = leadDays};
}

}  // namespace pv::testsupport
