#include "database/database.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include "core/future_watch.h"
#include "database/engine/connection.h"
#include "database/engine/document_connection.h"
#include "database/engine/document_key.h"
#include "database/engine/document_open.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/watch_hub.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/tables/settings_table.h"

namespace pv {
namespace {

bool isPositiveInteger(const std::optional<QString>& value) { return internal::storedInteger(value).value_or(0) > 0; }

}  // namespace

QString applicationSupportFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString documentSupportFolder() {
  const QString folder = QDir(applicationSupportFolder()).filePath(QStringLiteral("Pennyvane"));
  QDir().mkpath(folder);
  return folder;
}

QString defaultDocumentPath() { return QDir(documentSupportFolder()).filePath(QStringLiteral("pennyvane.db")); }

AppDatabase::AppDatabase(DatabaseServices services) : AppDatabase(std::nullopt, nullptr, services) {}

std::unique_ptr<AppDatabase> AppDatabase::forFile(const QString& path, DatabaseServices services) {
  return std::unique_ptr<AppDatabase>(new AppDatabase(path, nullptr, services));
}

std::unique_ptr<AppDatabase> AppDatabase::forEncryptedFile(const QString& path, const QByteArray& rawKey,
                                                           DatabaseServices services) {
  // Checked and turned into its hexadecimal form now, before any disk access.
  std::shared_ptr<const DocumentKey> key = DocumentKey::fromRaw(rawKey);
  return std::unique_ptr<AppDatabase>(new AppDatabase(path, std::move(key), services));
}

AppDatabase::AppDatabase(std::optional<QString> path, std::shared_ptr<const DocumentKey> key,
                         DatabaseServices services)
    : AppDatabaseTables(static_cast<const TableDatabase&>(*this)),
      path_(std::move(path)),
      services_(services),
      gates_(services.clock),
      watches_(std::make_unique<WatchHub>([this](WatchHub::Task task, WatchHub::Settled settled) {
        // Behind the queue, never inside the committing task: the write's
        // caller is not kept waiting, and writes queued meanwhile coalesce.
        (void)worker_->postBehind<void>(std::move(task), [settled = std::move(settled)](const QFuture<void>& finished) {
          settled(failureOf(finished));
        });
      })),
      worker_(std::make_shared<DatabaseWorker>([this, path = path_, key = std::move(key), services]() -> Connection {
        QString file;
        if (path.has_value()) {
          file = *path;
          QDir().mkpath(QFileInfo(file).absolutePath());
        } else {
          file = defaultDocumentPath();
        }
        return openDocument(file, key.get(), services.backups, services.importStashScrub,
                            [this](Connection& connection) { migrateAtOpen(connection); });
      }, &settleMovedDocument)) {}

AppDatabase::~AppDatabase() = default;

const ClientDefaults& AppDatabase::clientDefaults() const { return services_.clientDefaults; }

const ComputerClock& AppDatabase::computerClock() const { return services_.computerClock; }

struct TablesChangedSubscription::Entry {
  // Held through each call, so stop() waits for one under way; recursive
  // for a listener that stops itself.
  std::recursive_mutex mutex;
  TablesChangedListener listener;
};

TablesChangedSubscription& TablesChangedSubscription::operator=(TablesChangedSubscription&& other) noexcept {
  if (this != &other) {
    stop();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void TablesChangedSubscription::stop() noexcept {
  if (!entry_) return;
  {
    const std::lock_guard lock(entry_->mutex);
    entry_->listener = nullptr;
  }
  entry_.reset();
}

bool TablesChangedSubscription::active() const noexcept { return entry_ != nullptr; }

std::shared_ptr<const void> DerivedValues::find(const QString& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = values_.find(name);
  return found == values_.end() ? nullptr : found->second;
}

void DerivedValues::put(const QString& name, std::shared_ptr<const void> value) {
  const std::lock_guard lock(mutex_);
  values_[name] = std::move(value);
}

TablesChangedSubscription AppDatabase::listenToTablesChanged(TablesChangedListener listener) {
  auto entry = std::make_shared<TablesChangedSubscription::Entry>();
  entry->listener = std::move(listener);
  const std::lock_guard lock(listenerMutex_);
  std::erase_if(tablesChanged_, [](const auto& held) { return held.expired(); });
  tablesChanged_.push_back(entry);
  return TablesChangedSubscription(std::move(entry));
}

void AppDatabase::tellWrites(Connection& connection) noexcept {
  const std::set<QString> tables = connection.takeWrittenTables();
  if (tables.empty()) return;
  try {
    watches_->tablesChanged(tables);
  } catch (...) {  // a listener's fault must not undo a committed write
  }
  std::vector<std::shared_ptr<TablesChangedSubscription::Entry>> listeners;
  {
    const std::lock_guard lock(listenerMutex_);
    for (const auto& held : tablesChanged_) {
      if (auto entry = held.lock()) listeners.push_back(std::move(entry));
    }
  }
  for (const auto& entry : listeners) {
    try {
      const std::lock_guard lock(entry->mutex);
      if (entry->listener) entry->listener(tables);
    } catch (...) {  // nor keep the other listeners from hearing of it
    }
  }
}

bool AppDatabase::joinsOpenTransaction(const Connection& connection) { return connection.inTransaction(); }

void AppDatabase::begin(Connection& connection) { connection.execute(internal::kBeginTransaction); }

void AppDatabase::commit(Connection& connection) { connection.execute(internal::kCommitTransaction); }

void AppDatabase::rollback(Connection& connection) noexcept {
  try {
    // SQLite may have rolled back already (a full disk, an interrupted write).
    if (connection.inTransaction()) connection.execute(internal::kRollbackTransaction);
  } catch (...) {  // the body's own failure is the one reported
  }
}

QFuture<std::optional<QString>> AppDatabase::getSetting(const QString& key) {
  return run<std::optional<QString>>(
      [this, key](Connection& connection) { return readSetting(connection, settings(), key); });
}

QFuture<void> AppDatabase::setSetting(const QString& key, const QString& value) {
  return run<void>(
      [this, key, value](Connection& connection) { writeSetting(connection, settings(), key, value); });
}

QFuture<void> AppDatabase::clearSetting(const QString& key) {
  return run<void>([this, key](Connection& connection) { deleteSetting(connection, settings(), key); });
}

std::optional<QString> AppDatabase::getSetting(TransactionContext& tx, const QString& key) const {
  return readSetting(tx.connection(), settings(), key);
}

void AppDatabase::setSetting(TransactionContext& tx, const QString& key, const QString& value) const {
  writeSetting(tx.connection(), settings(), key, value);
}

void AppDatabase::clearSetting(TransactionContext& tx, const QString& key) const {
  deleteSetting(tx.connection(), settings(), key);
}

QFuture<std::optional<QString>> AppDatabase::documentUid() { return getSetting(settingKeys::kDocumentUid); }

QFuture<bool> AppDatabase::documentHasPulled() {
  return run<bool>([this](Connection& connection) { return documentHasPulled(connection); });
}

bool AppDatabase::documentHasPulled(Connection& connection) const {
  const std::optional<QString> uid = readSetting(connection, settings(), settingKeys::kSyncDocumentUid);
  if (!uid.has_value()) return false;
  return isPositiveInteger(readSetting(connection, settings(), settingKeys::lastSyncedAt(*uid))) ||
         isPositiveInteger(readSetting(connection, settings(), settingKeys::referenceOnlyLastSyncedAt(*uid)));
}

QFuture<void> AppDatabase::close() {
  watches_->endAll();
  if (closed_) {
    gates_.beginClose([] {});
    return closed_->future();
  }
  closed_ = std::make_shared<QPromise<void>>();
  closed_->start();
  gates_.beginClose([worker = std::weak_ptr<DatabaseWorker>(worker_), closed = closed_] {
    if (auto alive = worker.lock()) {
      // Told by the worker itself rather than waited for on the pool: work
      // on the pool that closes a document and waits for it would otherwise
      // need a second pool thread, which one core does not have.
      alive->whenClosed([closed] { closed->finish(); });
      (void)alive->close();
      // The worker's end joins its thread, so the last hold on it must not
      // go on that thread (a task that ends background work runs there).
      if (alive->onWorkerThread()) QThreadPool::globalInstance()->start([held = std::move(alive)] {});
    } else {
      closed->finish();
    }
  });
  return closed_->future();
}

}  // namespace pv
