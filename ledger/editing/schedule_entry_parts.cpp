#include "ledger/editing/schedule_entry_parts.h"

#include <map>
#include <utility>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"

namespace pv {

QFuture<ScheduleEntryParts> readScheduleEntryParts(AppDatabase& db, ScheduledTransaction schedule) {
  AppDatabase* database = &db;
  return db.transaction<ScheduleEntryParts>([database, schedule](TransactionContext& tx) {
    ScheduleEntryParts parts;
    const ScheduleLinesRead read = readScheduleLines(*database, tx, schedule);
    if (read.issue.has_value()) {
      parts.issue = read.issue;
      return parts;
    }
    // Every name in one query: the schedule's category and the lines'.
    std::map<qint64, QString> names;
    if (schedule.categoryId.has_value()) names[*schedule.categoryId];
    for (const SplitDraft& line : read.lines) {
      if (line.categoryId.has_value()) names[*line.categoryId];
    }
    if (!names.empty()) {
      Statement select = tx.connection().prepare(
          R"(SELECT "id", "name" FROM "categories" WHERE "id" IN (SELECT "value" FROM json_each(?)))");
      QString ids = QStringLiteral("[");
      for (const auto& entry : names) {
        if (ids.size() > 1) ids += u',';
        ids += QString::number(entry.first);
      }
      select.bind(1, ids + u']');
      while (select.step()) {
        if (!select.row().isNull(1)) names[select.row().integer(0)] = select.row().text(1);
      }
    }
    auto nameOf = [&names](const std::optional<qint64>& id) {
      return id.has_value() ? names[*id] : QString();
    };
    parts.categoryName = nameOf(schedule.categoryId);
    for (const SplitDraft& line : read.lines) {
      parts.lines.push_back(HydratedSplitLine{.categoryName = nameOf(line.categoryId),
                                              .amount = line.amount,
                                              .transferAccountId = line.transferAccountId,
                                              .comment = line.comment});
    }
    parts.tagIds.insert(read.tagIds.begin(), read.tagIds.end());
    return parts;
  });
}

}  // namespace pv
