// The one shape of a watch over rows of one table: a query whose result
// columns are the table's own, mapped by the table's record. For the access
// units only.
#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <type_traits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/free_memory.h"
#include "database/access/decode_crew.h"
#include "database/engine/connection.h"
#include "database/engine/copied_rows.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/watch.h"
#include "database/values/row_memory.h"
#include "database/values/shared_rows.h"

namespace pv {

namespace rows_watch_detail {

// Rows of one statement mapped to records in chunks of SharedRows' size: the
// reading thread copies each row's columns out, and a DecodeCrew maps each
// full chunk of copies on another thread. The chunks come out in row order,
// each full but the last; the first mapping failure in row order is thrown,
// as a read that maps row by row would.
template <class Record, class Table>
class MappedChunks {
 public:
  using Chunk = typename SharedRows<Record>::Chunk;
  static constexpr std::size_t kChunkRows = SharedRows<Record>::kChunkRows;

  MappedChunks(const Statement& statement, const Table& table) : statement_(statement), table_(table) {}
  // Rows mapped into their place in `into` instead, which the crew first
  // fills with `count` records (the rows counted: the worker steps on
  // meanwhile); only the rows past them make chunks.
  MappedChunks(const Statement& statement, const Table& table, std::vector<Record>& into, std::size_t count)
      : statement_(statement), table_(table), into_(&into) {
    crew_.add([this, count] {
      try {
        into_->resize(count);
      } catch (...) {
        sizeFailure_ = std::current_exception();  // `into` as it was: every row makes chunks
      }
      const std::lock_guard lock(mutex_);
      sized_ = true;
      sizedChanged_.notify_all();
    });
  }
  MappedChunks(const MappedChunks&) = delete;
  MappedChunks& operator=(const MappedChunks&) = delete;
  ~MappedChunks() { crew_.finish(); }

  // The row `statement` stands at.
  void copy(const Statement& statement) {
    if (open_ == nullptr) open_ = spare();
    open_->copy(statement);
    if (open_->size() == kChunkRows) hand();
  }

  // Every chunk, in order, the caller's alone (with `into`: those of the
  // rows past it). Throws the first failure.
  [[nodiscard]] std::vector<std::shared_ptr<Chunk>> take() {
    if (open_ != nullptr) hand();
    crew_.finish();
    rethrowFirstFailure();
    std::vector<std::shared_ptr<Chunk>> chunks;
    chunks.reserve(parts_.size());
    for (Part& part : parts_) {
      if (part.chunk != nullptr) chunks.push_back(std::move(part.chunk));
    }
    return chunks;
  }

  // The rows copied so far.
  [[nodiscard]] std::size_t copied() const noexcept { return copied_ + (open_ != nullptr ? open_->size() : 0); }

  // After the jobs are done: the first failure of a chunk mapped, if any.
  void rethrowFirstFailure() {
    crew_.finish();
    if (sizeFailure_) std::rethrow_exception(sizeFailure_);
    for (const Part& part : parts_) {
      if (part.failure) std::rethrow_exception(part.failure);
    }
  }

 private:
  struct Part {
    CopiedRows* rows = nullptr;
    std::size_t first = 0;  // the index of its first row in the read
    std::shared_ptr<Chunk> chunk;
    std::exception_ptr failure;
  };

  CopiedRows* spare() {
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        CopiedRows* rows = spare_.back();
        spare_.pop_back();
        return rows;
      }
    }
    auto made = std::make_unique<CopiedRows>(statement_, Table::description());
    CopiedRows* rows = made.get();
    const std::lock_guard lock(mutex_);
    spare_.reserve(made_.size() + 1);  // so that done() never allocates
    made_.push_back(std::move(made));
    return rows;
  }

  void hand() {
    Part& part = parts_.emplace_back();
    part.rows = std::exchange(open_, nullptr);
    part.first = copied_;
    copied_ += part.rows->size();
    crew_.add([this, &part] {
      try {
        std::size_t room = 0;
        if (into_ != nullptr) {
          // Sized by the crew's first job, which never waits.
          std::unique_lock lock(mutex_);
          sizedChanged_.wait(lock, [&] { return sized_; });
          room = into_->size();
        }
        std::size_t at = 0;
        for (; at < part.rows->size() && part.first + at < room; ++at) {
          (*into_)[part.first + at] = table_.map(part.rows->row(at));
        }
        if (at < part.rows->size()) {
          Chunk chunk;
          chunk.reserve(kChunkRows);
          for (; at < part.rows->size(); ++at) {
            const auto mapped = [&] { return table_.map(part.rows->row(at)); };
            chunk.emplace_back(InPlace<Record, decltype(mapped)>{mapped});
          }
          part.chunk = std::make_shared<Chunk>(std::move(chunk));
        }
      } catch (...) {
        part.failure = std::current_exception();
      }
      done(part);
    });
  }

  // The part's copies are free for the next rows (spare_ has room for every
  // copy made: see spare()).
  void done(Part& part) noexcept {
    part.rows->clear();
    const std::lock_guard lock(mutex_);
    spare_.push_back(part.rows);
  }

  const Statement& statement_;
  const Table& table_;
  std::mutex mutex_;  // guards spare_, made_ and sized_
  std::vector<std::unique_ptr<CopiedRows>> made_;
  std::vector<CopiedRows*> spare_;
  std::vector<Record>* const into_ = nullptr;
  std::condition_variable sizedChanged_;  // with mutex_
  bool sized_ = false;
  std::exception_ptr sizeFailure_;
  CopiedRows* open_ = nullptr;
  std::size_t copied_ = 0;  // the rows of the parts handed
  std::deque<Part> parts_;  // stable: the jobs hold their part
  DecodeCrew crew_;         // last: finished before the parts go
};

}  // namespace rows_watch_detail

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
        if (last > 0) {
          rows.reserve(last + last / 8 + 16);
        } else {
          // The first read is counted: grown by doubling, a long list would
          // move its records many times and keep up to as much again unused.
          Statement counted = connection.prepare(QStringLiteral("SELECT count(*) FROM (%1)").arg(sql));
          counted.bindAll(arguments);
          if (counted.step()) rows.reserve(static_cast<std::size_t>(std::max<qint64>(counted.row().integer(0), 0)));
        }
        const auto mapped = [&] { return table.map(select.row()); };
        while (select.step()) rows.emplace_back(InPlace<Record, decltype(mapped)>{mapped});
        lastCount->store(rows.size(), std::memory_order_relaxed);
        return rows;
      });
}

// Every row of `table`, every column the table's own, in the table's order.
// The rows are counted, and mapped into a list of that many records by a
// few threads while the statement steps; the list's room may take large
// pages. A read of a large table thus neither grows its list by doubling
// nor page-faults row by row on one thread. `finish` then edits the list
// on the worker: a filter and a sort there cost less than SQL's, which
// copies every row into a temporary tree (and sorts again to count).
struct KeepRows {
  template <class Rows>
  void operator()(Rows& /*rows*/) const noexcept {}
};

template <class Record, class TableOf, class Finish = KeepRows>
[[nodiscard]] Watch<std::vector<Record>> wholeTableWatch(AppDatabase& db, const QString& table, TableOf tableOf,
                                                         Finish finish = {}) {
  return db.watches().watch<std::vector<Record>>(
      {table}, [&db, sql = QStringLiteral(R"(SELECT * FROM "%1")").arg(table),
                countSql = QStringLiteral(R"(SELECT count(*) FROM "%1")").arg(table), tableOf,
                finish](Connection& connection) {
        const ScanCacheScope scan(connection);
        std::size_t count = 0;
        {
          CachedStatement counted = connection.prepareCached(countSql);
          if (counted->step()) count = static_cast<std::size_t>(std::max<qint64>(counted->row().integer(0), 0));
        }
        std::vector<Record> rows;
        rows.reserve(count);
        row_memory::adviseLargePages(rows.data(), rows.capacity() * sizeof(Record));
        CachedStatement select = connection.prepareCached(sql);
        const auto& records = tableOf(db);
        rows_watch_detail::MappedChunks<Record, std::remove_cvref_t<decltype(records)>> chunks(*select, records, rows,
                                                                                              count);
        try {
          while (select->step()) chunks.copy(*select);
        } catch (...) {
          chunks.rethrowFirstFailure();  // a row before the fault failed first
          throw;
        }
        const auto past = chunks.take();  // rows written since the count
        rows.resize(std::min(count, chunks.copied()));
        for (const auto& chunk : past) std::move(chunk->begin(), chunk->end(), std::back_inserter(rows));
        finish(rows);
        returnFreeMemorySoon();  // the rows' copies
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

// The live rows of one table (deleted_at empty) in id order, in shared
// chunks. After the first read it reads again only the rows written since
// and lays them into copies of the chunks they fall in; every other chunk
// of the last list is shared. It keeps the ids of the table's deleted rows
// too, so that the table's row count can tell a row gone unreported (a
// REPLACE on another key, a DELETE without WHERE): then it reads the whole
// table again.
template <class Record, class TableOf>
class LiveRowsQuery final : public RowsQuery<SharedRows<Record>> {
 public:
  using Rows = SharedRows<Record>;

  LiveRowsQuery(AppDatabase& db, QString table, TableOf tableOf)
      : db_(db),
        table_(std::move(table)),
        tableOf_(tableOf),
        wholeSql_(QStringLiteral(R"(SELECT * FROM "%1" ORDER BY "id")").arg(table_)),
        oneSql_(QStringLiteral(R"(SELECT * FROM "%1" WHERE "id" = ?1)").arg(table_)),
        countSql_(QStringLiteral(R"(SELECT count(*) FROM "%1")").arg(table_)) {}

  [[nodiscard]] std::string rowTable() const override { return table_.toStdString(); }

  [[nodiscard]] Rows whole(Connection& connection) override {
    const ScanCacheScope scan(connection);
    CachedStatement select = connection.prepareCached(wholeSql_);
    const auto& table = tableOf_(db_);
    const Columns at = columnsOf(*select);
    // The live rows are copied out chunk by chunk and mapped by the crew while
    // the statement steps on; no vector of every row grows by doubling.
    MappedChunks<Record, std::remove_cvref_t<decltype(table)>> chunks(*select, table);
    std::vector<qint64> deleted;
    try {
      while (select->step()) {
        const ResultRow row = select->row();
        if (!row.isNull(at.deletedAt)) {
          deleted.push_back(row.integer(at.id));
        } else {
          chunks.copy(*select);
        }
      }
    } catch (...) {
      chunks.rethrowFirstFailure();  // a row before the fault failed first
      throw;
    }
    typename Rows::Builder rows;
    for (const auto& chunk : chunks.take()) rows.share(chunk);
    deleted_ = std::move(deleted);
    returnFreeMemorySoon();  // the rows' copies
    return std::move(rows).take();
  }

  [[nodiscard]] std::optional<Rows> update(Connection& connection, const Rows& last,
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
      const Record* const old = rowOf(last, id);
      const bool live = freshAt != fresh.end() && freshAt->id == id;
      if (old != nullptr) ++replaced;
      if ((old != nullptr) != live || (old != nullptr && !(*old == *freshAt))) changed = true;
      if (live) ++freshAt;
    }

    const std::size_t liveCount = last.size() - replaced + fresh.size();
    if (!rowCountIs(connection, liveCount + deleted.size())) {
      Rows rows = whole(connection);
      if (rows == last) return std::nullopt;
      return rows;
    }
    deleted_ = std::move(deleted);
    if (!changed) return std::nullopt;
    return patched(last, written, fresh);
  }

 private:
  struct Columns {
    int id;
    int deletedAt;
  };

  static bool byId(const Record& row, qint64 id) { return row.id < id; }

  // The row of `id` in `rows`, or null.
  static const Record* rowOf(const Rows& rows, qint64 id) {
    const auto chunks = rows.chunks();
    // The last chunk whose first row is not past `id`.
    auto chunk = std::upper_bound(chunks.begin(), chunks.end(), id,
                                  [](qint64 key, const auto& held) { return key < held->front().id; });
    if (chunk == chunks.begin()) return nullptr;
    const auto& held = **(chunk - 1);
    const auto row = std::lower_bound(held.begin(), held.end(), id, byId);
    return row != held.end() && row->id == id ? &*row : nullptr;
  }

  // `last` with the rows `written` taken out and `fresh` (the live ones of
  // them, by id) laid in. A chunk covers the ids from its first row's up to
  // the next chunk's first; the chunks no written id falls in are shared.
  static Rows patched(const Rows& last, const std::vector<qint64>& written, std::vector<Record>& fresh) {
    typename Rows::Builder rows;
    const auto chunks = last.chunks();
    auto writtenAt = written.begin();
    auto freshAt = fresh.begin();
    for (std::size_t at = 0; at < chunks.size(); ++at) {
      const bool lastChunk = at + 1 == chunks.size();
      const qint64 next = lastChunk ? 0 : chunks[at + 1]->front().id;
      const auto writtenEnd = lastChunk ? written.end() : std::lower_bound(writtenAt, written.end(), next);
      if (writtenAt == writtenEnd) {
        rows.share(chunks[at]);
        continue;
      }
      const auto freshEnd = lastChunk ? fresh.end() : std::lower_bound(freshAt, fresh.end(), next, byId);
      auto skip = writtenAt;
      for (const Record& row : *chunks[at]) {
        for (; freshAt != freshEnd && freshAt->id < row.id; ++freshAt) rows.push(std::move(*freshAt));
        skip = std::lower_bound(skip, writtenEnd, row.id);
        if (skip != writtenEnd && *skip == row.id) continue;  // written: in fresh, or gone
        rows.push(row);
      }
      for (; freshAt != freshEnd; ++freshAt) rows.push(std::move(*freshAt));
      writtenAt = writtenEnd;
    }
    for (; freshAt != fresh.end(); ++freshAt) rows.push(std::move(*freshAt));  // into an empty list
    return std::move(rows).take();
  }

  static Columns columnsOf(const Statement& statement) {
    const ResultRow row = statement.row();
    const Columns at{row.indexOf(u"id"), row.indexOf(u"deleted_at")};
    if (at.id < 0 || at.deletedAt < 0) throw ArgumentError("table", "has no id or no deleted_at column");
    return at;
  }

  bool rowCountIs(Connection& connection, std::size_t expected) {
    CachedStatement count = connection.prepareCached(countSql_);
    const qint64 rows = count->step() ? count->row().integer(0) : 0;
    return rows >= 0 && static_cast<std::size_t>(rows) == expected;
  }

  AppDatabase& db_;
  const QString table_;
  TableOf tableOf_;
  const QString wholeSql_;
  const QString oneSql_;
  const QString countSql_;
  // Ascending ids of the rows with deleted_at set, as of the last result.
  std::vector<qint64> deleted_;
};

}  // namespace rows_watch_detail

// The live rows of `table` (deleted_at empty) in id order, every column the
// table's own; a write re-reads only the rows it touched, and the list it
// makes shares the unchanged rows with the one before. For long lists of a
// table with an "id" key and a "deleted_at" column.
template <class Record, class TableOf>
[[nodiscard]] Watch<SharedRows<Record>> liveRowsWatch(AppDatabase& db, const QString& table, TableOf tableOf) {
  return db.watches().watchRows<SharedRows<Record>>({table}, [&db, table, tableOf] {
    return std::make_unique<rows_watch_detail::LiveRowsQuery<Record, TableOf>>(db, table, tableOf);
  });
}

}  // namespace pv
