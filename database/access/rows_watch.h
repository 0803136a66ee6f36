// The one shape of a watch over rows of one table: a query whose result
// columns are the table's own, mapped by the table's record. For the access
// units only.
#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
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

namespace rows_watch_detail {

// The live rows of one table (deleted_at empty) in id order. After the
// first read it reads again only the rows written since and lays them into
// the last list. It keeps the ids of the table's deleted rows too, so that
// the table's row count can tell a row gone unreported (a REPLACE on another
// key, a DELETE without WHERE): then it reads the whole table again.
template <class Record, class TableOf>
class LiveRowsQuery final : public RowsQuery<std::vector<Record>> {
 public:
  LiveRowsQuery(AppDatabase& db, QString table, TableOf tableOf)
      : db_(db),
        table_(std::move(table)),
        tableOf_(tableOf),
        wholeSql_(QStringLiteral(R"(SELECT * FROM "%1" ORDER BY "id")").arg(table_)),
        oneSql_(QStringLiteral(R"(SELECT * FROM "%1" WHERE "id" = ?1)").arg(table_)),
        countSql_(QStringLiteral(R"(SELECT count(*) FROM "%1")").arg(table_)) {}

  [[nodiscard]] std::string rowTable() const override { return table_.toStdString(); }

  [[nodiscard]] std::vector<Record> whole(Connection& connection) override {
    CachedStatement select = connection.prepareCached(wholeSql_);
    const auto& table = tableOf_(db_);
    const Columns at = columnsOf(*select);
    std::vector<Record> rows;
    // The first read reserves the table's row count (deleted rows too): a
    // vector grown by doubling would move every record many times and hold
    // two copies at its peak.
    rows.reserve(lastCount_ > 0 ? lastCount_ + lastCount_ / 8 + 16 : rowCount(connection));
    std::vector<qint64> deleted;
    while (select->step()) {
      const ResultRow row = select->row();
      if (!row.isNull(at.deletedAt)) {
        deleted.push_back(row.integer(at.id));
      } else {
        rows.push_back(table.map(row));
      }
    }
    lastCount_ = rows.size();
    deleted_ = std::move(deleted);
    return rows;
  }

  [[nodiscard]] std::optional<std::vector<Record>> update(Connection& connection, const std::vector<Record>& last,
                                                          const std::vector<qint64>& written) override {
    // Each written row as it is now: live, deleted or gone.
    std::vector<Record> fresh;
    std::vector<qint64> nowDeleted;
    if (!written.empty()) {
      CachedStatement one = connection.prepareCached(oneSql_);
      const auto& table = tableOf_(db_);
      const Columns at = columnsOf(*one);
      for (const qint64 id : written) {
        one->reset();
        one->bind(1, SqlValue(id));
        if (!one->step()) continue;  // gone
        if (const ResultRow row = one->row(); !row.isNull(at.deletedAt)) {
          nowDeleted.push_back(id);
        } else {
          fresh.push_back(table.map(row));
        }
      }
    }
    std::vector<qint64> deleted;
    deleted.reserve(deleted_.size() + nowDeleted.size());
    std::set_difference(deleted_.begin(), deleted_.end(), written.begin(), written.end(),
                        std::back_inserter(deleted));
    const std::size_t kept = deleted.size();
    deleted.insert(deleted.end(), nowDeleted.begin(), nowDeleted.end());
    std::inplace_merge(deleted.begin(), deleted.begin() + static_cast<std::ptrdiff_t>(kept), deleted.end());

    // The written rows the last list held, and whether any of them differs.
    bool changed = false;
    std::size_t replaced = 0;
    auto freshAt = fresh.begin();
    for (const qint64 id : written) {
      const auto old = std::lower_bound(last.begin(), last.end(), id,
                                        [](const Record& row, qint64 key) { return row.id < key; });
      const bool held = old != last.end() && old->id == id;
      const bool live = freshAt != fresh.end() && freshAt->id == id;
      if (held) ++replaced;
      if (held != live || (held && !(*old == *freshAt))) changed = true;
      if (live) ++freshAt;
    }

    const std::size_t liveCount = last.size() - replaced + fresh.size();
    if (!rowCountIs(connection, liveCount + deleted.size())) {
      std::vector<Record> rows = whole(connection);
      if (rows == last) return std::nullopt;
      return rows;
    }
    deleted_ = std::move(deleted);
    if (!changed) return std::nullopt;

    std::vector<Record> rows;
    rows.reserve(liveCount);
    auto next = fresh.begin();
    auto skip = written.begin();
    for (const Record& row : last) {
      for (; next != fresh.end() && next->id < row.id; ++next) rows.push_back(std::move(*next));
      skip = std::lower_bound(skip, written.end(), row.id);
      if (skip != written.end() && *skip == row.id) continue;  // written: in fresh, or gone
      rows.push_back(row);
    }
    for (; next != fresh.end(); ++next) rows.push_back(std::move(*next));
    lastCount_ = rows.size();
    return rows;
  }

 private:
  struct Columns {
    int id;
    int deletedAt;
  };

  static Columns columnsOf(const Statement& statement) {
    const ResultRow row = statement.row();
    const Columns at{row.indexOf(u"id"), row.indexOf(u"deleted_at")};
    if (at.id < 0 || at.deletedAt < 0) throw ArgumentError("table", "has no id or no deleted_at column");
    return at;
  }

  std::size_t rowCount(Connection& connection) {
    CachedStatement count = connection.prepareCached(countSql_);
    return count->step() ? static_cast<std::size_t>(std::max<qint64>(0, count->row().integer(0))) : 0;
  }

  bool rowCountIs(Connection& connection, std::size_t expected) { return rowCount(connection) == expected; }

  AppDatabase& db_;
  const QString table_;
  TableOf tableOf_;
  const QString wholeSql_;
  const QString oneSql_;
  const QString countSql_;
  std::size_t lastCount_ = 0;
  // Ascending ids of the rows with deleted_at set, as of the last result.
  std::vector<qint64> deleted_;
};

}  // namespace rows_watch_detail

// The live rows of `table` (deleted_at empty) in id order, every column the
// table's own; a write re-reads only the rows it touched. For long lists of
// a table with an "id" key and a "deleted_at" column.
template <class Record, class TableOf>
[[nodiscard]] Watch<std::vector<Record>> liveRowsWatch(AppDatabase& db, const QString& table, TableOf tableOf) {
  return db.watches().watchRows<std::vector<Record>>({table}, [&db, table, tableOf] {
    return std::make_unique<rows_watch_detail::LiveRowsQuery<Record, TableOf>>(db, table, tableOf);
  });
}

}  // namespace pv
