// The one data-access object of an open document. Constructing it touches
// no disk: the first statement opens the file on the document's own worker
// thread (folder, version probe and pre-open backup, key statement,
// hardening, schema), and every later statement runs there in order. Data
// calls return futures, which finish on that worker thread; the gates and
// close are for the UI thread (close's future finishes on a pool thread).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "database/dates_correction_result.h"
#include "database/edit_stamp.h"
#include "database/engine/database_worker.h"
#include "database/engine/edit_stamp_scope.h"
#include "database/engine/in_flight_calls.h"
#include "database/engine/lifecycle_gates.h"
#include "database/engine/transaction_context.h"
#include "database/schema/app_database_tables.h"
#include "database/schema/table.h"

namespace pv {

class BackupService;
class BaseCurrencyChanges;
class Clock;
class ClientDefaults;
class ComputerClock;
class SchemaMigration;
class DocumentKey;
class ImportStashScrub;
class WatchHub;

// What a database uses of the rest of the application; each must outlive it.
struct DatabaseServices {
  Clock& clock;  // every time limit of the gates
  BackupService& backups;
  ImportStashScrub& importStashScrub;
  const ClientDefaults& clientDefaults;
  const ComputerClock& computerClock;
};

// The application-support directory: the platform's data folder of this
// program. Not created here.
[[nodiscard]] QString applicationSupportFolder();
// The application-support directory joined with "Pennyvane", created with
// its parents when missing.
[[nodiscard]] QString documentSupportFolder();
// documentSupportFolder() joined with "pennyvane.db".
[[nodiscard]] QString defaultDocumentPath();

// Which tables a committed write changed, told on the worker thread after
// each outermost commit (or each task that wrote outside a transaction).
using TablesChangedListener = std::function<void(const std::set<QString>& tables)>;

// One listener of AppDatabase::listenToTablesChanged. stop() removes it:
// once it returns the listener is not called again, and no call is under way
// unless stop was called from inside the listener itself. Dropping the
// subscription stops it. Any thread.
class TablesChangedSubscription {
 public:
  struct Entry;
  TablesChangedSubscription() = default;
  explicit TablesChangedSubscription(std::shared_ptr<Entry> entry) noexcept : entry_(std::move(entry)) {}
  TablesChangedSubscription(TablesChangedSubscription&&) noexcept = default;
  TablesChangedSubscription& operator=(TablesChangedSubscription&& other) noexcept;
  TablesChangedSubscription(const TablesChangedSubscription&) = delete;
  TablesChangedSubscription& operator=(const TablesChangedSubscription&) = delete;
  ~TablesChangedSubscription() { stop(); }

  void stop() noexcept;
  [[nodiscard]] bool active() const noexcept;

 private:
  std::shared_ptr<Entry> entry_;
};

// Values derived once per open database and kept with it, by name (the
// foreign-key registry of the sync engine). Any thread.
class DerivedValues {
 public:
  [[nodiscard]] std::shared_ptr<const void> find(const QString& name) const;
  void put(const QString& name, std::shared_ptr<const void> value);

 private:
  mutable std::mutex mutex_;
  std::map<QString, std::shared_ptr<const void>> values_;
};

class AppDatabase final : public TableDatabase, public AppDatabaseTables {
 public:
  // The default document, at defaultDocumentPath() once first used.
  explicit AppDatabase(DatabaseServices services);
  // A plain document; its folder is created at first use.
  [[nodiscard]] static std::unique_ptr<AppDatabase> forFile(const QString& path, DatabaseServices services);
  // An encrypted document with its raw 32-byte key, which is not kept (the
  // caller wipes its copy). Throws ArgumentValueError naming "rawKey.length"
  // for any other length, before any file is touched.
  [[nodiscard]] static std::unique_ptr<AppDatabase> forEncryptedFile(const QString& path, const QByteArray& rawKey,
                                                                     DatabaseServices services);
  // Closes the connection if close() was not awaited; does not wait for the
  // gates.
  ~AppDatabase() override;
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  // Absent for the default document.
  [[nodiscard]] const std::optional<QString>& path() const noexcept { return path_; }

  [[nodiscard]] const ClientDefaults& clientDefaults() const override;
  [[nodiscard]] const ComputerClock& computerClock() const override;
  // The clock of edit stamps, queued deletions and the gates' time limits.
  [[nodiscard]] const Clock& clock() const noexcept { return services_.clock; }

  // The schema version this program writes into PRAGMA user_version.
  [[nodiscard]] static constexpr int schemaVersion() noexcept { return 43; }
  // The hooks the open runs on its connection (schema_migration.cpp).
  [[nodiscard]] SchemaMigration migration();
  // What the open runs on its new connection: migration().open (defined
  // with the migration, which the open is handed and does not include).
  void migrateAtOpen(Connection& connection);

  // Runs `task` on the worker. A failure to open the document fails this and
  // every later call with the same error; after close, DatabaseClosedError.
  // With `after`, the worker hands it the finished future at the end of the
  // task (see DatabaseWorker::post): how the engine goes on from a call.
  template <class T>
  [[nodiscard]] QFuture<T> run(std::function<T(Connection&)> task, DatabaseWorker::After<T> after = {}) {
    return worker_->post<T>(
        [this, task = std::move(task)](Connection& connection) -> T {
          const TellWritesAfter tell{*this, connection};
          return task(connection);
        },
        std::move(after));
  }

  // Runs `body` inside one transaction on the worker: committed when it
  // returns, rolled back when it throws (the exception reaches the future).
  // Statements of other callers wait until it ends. Called from inside a
  // task or body of this database, it joins the open transaction.
  template <class T>
  [[nodiscard]] QFuture<T> transaction(std::function<T(TransactionContext&)> body, DatabaseWorker::After<T> after = {}) {
    return worker_->post<T>(
        [this, body = std::move(body)](Connection& connection) -> T { return runInTransaction<T>(connection, body); },
        std::move(after));
  }

  // Worker thread only: runs `body` in the open transaction, or in a new one
  // with a fresh stamp scope (for the steps of the open itself).
  template <class T, class Body>
  T runInTransaction(Connection& connection, const Body& body);

  // Edit stamps (edit_stamp.cpp). Inside a transaction: the stamp for a
  // write to `table` naming `rows`, one per table per outermost transaction
  // unless a named row, the cursor or a skipped stamp needs a later one.
  [[nodiscard]] QDateTime editStampFor(TransactionContext& tx, const QString& table, const StampedRows& rows = {});
  [[nodiscard]] QDateTime editStamp(TransactionContext& tx, const TableBase& table, const StampedRows& rows = {});
  // Computes the stamp and hands it to `writer`, which must put it into
  // updated_at (or deleted_at) of every row it changes in `table`.
  template <class Writer>
  decltype(auto) writeStamped(TransactionContext& tx, const TableBase& table, Writer&& writer,
                              const StampedRows& rows = {}) {
    const QDateTime stamp = editStamp(tx, table, rows);
    return std::forward<Writer>(writer)(stamp);
  }
  // The same outside a transaction: opens its own.
  template <class T>
  [[nodiscard]] QFuture<T> writeStamped(const TableBase& table,
                                        std::function<T(TransactionContext&, const QDateTime&)> writer,
                                        StampedRows rows = {}) {
    return transaction<T>([this, &table, writer = std::move(writer), rows = std::move(rows)](TransactionContext& tx) {
      const QDateTime stamp = editStamp(tx, table, rows);
      return writer(tx, stamp);
    });
  }

  // Adds a listener told of committed writes, until its subscription stops.
  [[nodiscard]] TablesChangedSubscription listenToTablesChanged(TablesChangedListener listener);
  // The values derived from this open database (see DerivedValues).
  [[nodiscard]] DerivedValues& derivedValues() noexcept { return derived_; }
  // The watch streams of this document (database/watch.h); they end at close.
  [[nodiscard]] WatchHub& watches() noexcept { return *watches_; }

  // The get-or-create calls under way, by key (one row per name).
  [[nodiscard]] InFlightCalls& inFlightCalls() noexcept { return inFlight_; }
  // True on this document's worker thread, inside one of its tasks.
  [[nodiscard]] bool onWorkerThread() const { return worker_->onWorkerThread(); }

  // Settings: the value under a key (exact match) or none; insert or
  // replace; delete. The context forms join that transaction and are how a
  // transaction body reaches the settings; settings_store.h serves the steps
  // of the open that hold only a connection.
  [[nodiscard]] QFuture<std::optional<QString>> getSetting(const QString& key);
  [[nodiscard]] QFuture<void> setSetting(const QString& key, const QString& value);
  [[nodiscard]] QFuture<void> clearSetting(const QString& key);
  [[nodiscard]] std::optional<QString> getSetting(TransactionContext& tx, const QString& key) const;
  void setSetting(TransactionContext& tx, const QString& key, const QString& value) const;
  void clearSetting(TransactionContext& tx, const QString& key) const;

  // The setting "document.uid".
  [[nodiscard]] QFuture<std::optional<QString>> documentUid();

  // The gates (see LifecycleGates).
  [[nodiscard]] LifecycleGates& gates() noexcept { return gates_; }
  [[nodiscard]] bool isClosed() const { return gates_.isClosed(); }

  // Whether the document has ever completed a pull: "sync.documentUid" is
  // set and its last-synced (or reference-only) setting is a positive integer.
  [[nodiscard]] QFuture<bool> documentHasPulled();
  // The same on the worker's connection (the open itself, transaction bodies).
  [[nodiscard]] bool documentHasPulled(Connection& connection) const;

  // What the dates correction keeps for this open.
  [[nodiscard]] DatesCorrectionState& datesCorrection() noexcept { return datesCorrection_; }
  [[nodiscard]] const DatesCorrectionState& datesCorrection() const noexcept { return datesCorrection_; }

  // Where baseCurrencyChanges (access/base_currency_choice.h) keeps this
  // document's broadcast, made there on first request. Any thread.
  struct BaseCurrencyChangesSlot {
    std::mutex mutex;
    std::shared_ptr<BaseCurrencyChanges> changes;
  };
  [[nodiscard]] BaseCurrencyChangesSlot& baseCurrencyChangesSlot() noexcept { return baseCurrencyChanges_; }

  // Marks the database closed, ends its watches, releases first-pull waits, waits at most
  // 15 s for background work, releases the import-stash gate and closes the
  // connection; the future finishes then. Later calls return the same future.
  QFuture<void> close();

 private:
  AppDatabase(std::optional<QString> path, std::shared_ptr<const DocumentKey> key, DatabaseServices services);

  struct ScopeReset {
    EditStampScope*& active;
    ~ScopeReset() { active = nullptr; }
  };

  // Tells the listener of the writes a task committed outside a transaction.
  struct TellWritesAfter {
    AppDatabase& database;
    Connection& connection;
    TellWritesAfter(AppDatabase& owner, Connection& used) noexcept : database(owner), connection(used) {}
    TellWritesAfter(const TellWritesAfter&) = delete;
    TellWritesAfter& operator=(const TellWritesAfter&) = delete;
    ~TellWritesAfter() {
      if (!connection.inTransaction()) database.tellWrites(connection);
    }
  };

  void tellWrites(Connection& connection) noexcept;
  static void begin(Connection& connection);
  static void commit(Connection& connection);
  static void rollback(Connection& connection) noexcept;
  [[nodiscard]] static bool joinsOpenTransaction(const Connection& connection);

  std::optional<QString> path_;
  DatabaseServices services_;
  LifecycleGates gates_;
  // Worker thread only: the stamps of the outermost open transaction.
  EditStampScope* activeStampScope_ = nullptr;
  DatesCorrectionState datesCorrection_;
  std::mutex listenerMutex_;
  std::vector<std::weak_ptr<TablesChangedSubscription::Entry>> tablesChanged_;
  DerivedValues derived_;
  std::unique_ptr<WatchHub> watches_;
  InFlightCalls inFlight_;
  std::shared_ptr<QPromise<void>> closed_;
  BaseCurrencyChangesSlot baseCurrencyChanges_;
  // Last: its thread stops before the rest goes. Shared only so that a close
  // still waiting on the gates can find it gone.
  std::shared_ptr<DatabaseWorker> worker_;
};

template <class T, class Body>
T AppDatabase::runInTransaction(Connection& connection, const Body& body) {
  if (activeStampScope_ != nullptr) {
    TransactionContext joined(connection, *activeStampScope_);
    return body(joined);
  }
  EditStampScope scope;
  TransactionContext context(connection, scope);
  if (joinsOpenTransaction(connection)) {
    // Begun by a raw statement: join it, with one scope for everything nested.
    activeStampScope_ = &scope;
    const ScopeReset reset{activeStampScope_};
    return body(context);
  }
  tellWrites(connection);  // what earlier statements of the task committed
  begin(connection);
  activeStampScope_ = &scope;
  try {
    if constexpr (std::is_void_v<T>) {
      body(context);
      commit(connection);
      activeStampScope_ = nullptr;
      tellWrites(connection);
    } else {
      T result = body(context);
      commit(connection);
      activeStampScope_ = nullptr;
      tellWrites(connection);
      return result;
    }
  } catch (...) {
    activeStampScope_ = nullptr;
    rollback(connection);
    (void)connection.takeWrittenTables();  // rolled back: nothing changed
    throw;
  }
}

}  // namespace pv
