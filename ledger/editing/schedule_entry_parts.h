// What entering a schedule starts from beyond its row: the name of its
// category, its split lines with their category names, and its tags.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

#include "database/access/schedules/schedule_lines.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

class AppDatabase;

struct ScheduleEntryParts {
  QString categoryName{};                  // empty without category or its row
  std::vector<HydratedSplitLine> lines{};  // stored order; names empty when unknown
  std::set<qint64> tagIds{};
  // Set when the lines cannot be posted as they are; nothing else is read.
  std::optional<ScheduleLinesIssue> issue{};
};

// Reads them in one transaction; database faults fail the future.
[[nodiscard]] QFuture<ScheduleEntryParts> readScheduleEntryParts(AppDatabase& db, ScheduledTransaction schedule);

}  // namespace pv
