// The one shape of a watch over rows of one table: a query whose result
// columns are the table's own, mapped by the table's record. For the access
// units only.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/watch.h"

namespace pv {

// `tableOf` gives the table object on the worker, where it is built.
template <class Record, class TableOf>
[[nodiscard]] Watch<std::vector<Record>> rowsWatch(AppDatabase& db, std::set<QString> tables, QString sql,
                                                   std::vector<SqlValue> arguments, TableOf tableOf) {
  // A re-fetch reserves about the last list's size: growing a list of wide
  // records step by step costs more than the statement. The slack keeps a
  // list that grew by a few rows from moving once more at its end.
  auto lastCount = std::make_shared<std::atomic<std::size_t>>(0);
  return db.watches().watch<std::vector<Record>>(
      std::move(tables),
      [&db, sql = std::move(sql), arguments = std::move(arguments), tableOf, lastCount](Connection& connection) {
        Statement select = connection.prepare(sql);
        select.bindAll(arguments);
        const auto& table = tableOf(db);
        std::vector<Record> rows;
        const std::size_t last = lastCount->load(std::memory_order_relaxed);
        if (last > 0) rows.reserve(last + last / 8 + 16);
        while (select.step()) rows.push_back(table.map(select.row()));
        lastCount->store(rows.size(), std::memory_order_relaxed);
        return rows;
      });
}

// The same rows handed round as one shared list, for lists too large to be
// copied and compared on each delivery: every fetch counts as a change (the
// tables were written), and no subscriber copies the rows.
template <class Record, class TableOf>
[[nodiscard]] Watch<std::shared_ptr<const std::vector<Record>>> sharedRowsWatch(AppDatabase& db,
                                                                               std::set<QString> tables, QString sql,
                                                                               std::vector<SqlValue> arguments,
                                                                               TableOf tableOf) {
  auto lastCount = std::make_shared<std::atomic<std::size_t>>(0);
  return db.watches().watch<std::shared_ptr<const std::vector<Record>>>(
      std::move(tables),
      [&db, sql = std::move(sql), arguments = std::move(arguments), tableOf, lastCount](Connection& connection) {
        Statement select = connection.prepare(sql);
        select.bindAll(arguments);
        const auto& table = tableOf(db);
        auto rows = std::make_shared<std::vector<Record>>();
        rows->reserve(lastCount->load(std::memory_order_relaxed) + 16);
        while (select.step()) rows->push_back(table.map(select.row()));
        lastCount->store(rows->size(), std::memory_order_relaxed);
        return std::shared_ptr<const std::vector<Record>>(std::move(rows));
      });
}

}  // namespace pv
