// The one shape of a watch over rows of one table: a query whose result
// columns are the table's own, mapped by the table's record. For the access
// units only.
#pragma once

#include <QString>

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
  return db.watches().watch<std::vector<Record>>(
      std::move(tables),
      [&db, sql = std::move(sql), arguments = std::move(arguments), tableOf](Connection& connection) {
        Statement select = connection.prepare(sql);
        select.bindAll(arguments);
        const auto& table = tableOf(db);
        std::vector<Record> rows;
        while (select.step()) rows.push_back(table.map(select.row()));
        return rows;
      });
}

}  // namespace pv
