// The document's split store: every split_records row read into memory once,
// the lists answered from memory, each change made in memory first and then
// written through the stamped-write path, so that the records synchronise
// like every other stamped row. A failed write puts memory back as it was,
// passes the database's error on and tells no listener. UI thread only; its
// futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "core/json_text.h"
#include "split/records/split_store.h"

namespace pv {

class AppDatabase;

// What the rows of split_records hold, decoded; rows that do not decode are
// left out and counted.
struct SplitRecordsContent {
  std::map<QString, SplitPerson> people;
  std::map<QString, SplitExpense> expenses;
  std::vector<Settlement> settlements;
  std::map<QString, QString> groupIds;  // expense uid to cloud group id
  int skippedRows = 0;
};

// Decodes rows in the order given: a later row with the same key replaces
// an earlier one. A row that does not decode is logged (its id, kind and
// the broken rule, never its payload) and skipped. Pure; any thread.
struct SplitRecord;
[[nodiscard]] SplitRecordsContent decodeSplitRecords(const std::vector<SplitRecord>& rows);

class DatabaseSplitStore final : public SplitStore, public std::enable_shared_from_this<DatabaseSplitStore> {
 public:
  DatabaseSplitStore(std::shared_ptr<AppDatabase> db, SplitRecordsContent content);
  ~DatabaseSplitStore() override;

  // Reads every row, deleted ones included; the future finishes on the UI
  // thread and fails only when the rows cannot be read.
  [[nodiscard]] static QFuture<std::shared_ptr<DatabaseSplitStore>> load(std::shared_ptr<AppDatabase> db);

  [[nodiscard]] std::vector<SplitPerson> people() const override;
  [[nodiscard]] std::vector<SplitExpense> expenses() const override;
  [[nodiscard]] std::vector<Settlement> settlements() const override;
  [[nodiscard]] QFuture<void> saveExpense(const SplitExpense& expense) override;
  [[nodiscard]] QFuture<SplitPerson> addPerson(const QString& name) override;
  [[nodiscard]] QFuture<void> addSettlement(const Settlement& settlement) override;
  [[nodiscard]] QFuture<void> deleteExpense(const QString& uid) override;

  // The cloud group of an expense, made and stored on first use; tells no
  // listener. A failed write keeps the new id for the store's life.
  [[nodiscard]] QFuture<QString> shareGroupId(const QString& expenseUid);

  // The rows the load left out because they did not decode.
  [[nodiscard]] int skippedRows() const noexcept { return content_.skippedRows; }

 private:
  // Writes the record under `uid`; `restore` runs when the write fails.
  QFuture<void> commit(const QString& kind, const QString& uid, const OrderedJson& payload, bool deleting,
                       std::function<void()> restore, bool notify = true);

  std::shared_ptr<AppDatabase> db_;
  SplitRecordsContent content_;
};

}  // namespace pv
