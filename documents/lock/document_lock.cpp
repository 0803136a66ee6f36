// The lock table, created in a document the first time it is locked:
//
//   _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0),  -- one row
//                      pid INTEGER NOT NULL,      -- the holder's process
//                      opened_at TEXT NOT NULL,   -- local time of the claim
//                      hostname TEXT,             -- none when unreadable
//                      os TEXT,
//                      machine_id TEXT,           -- .pv_machine_id, or none
//                      image TEXT)                -- program file name
//
// Documents locked by earlier versions hold only id, pid and opened_at; the
// later columns are added by the next acquire.
#include "documents/lock/document_lock.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <set>
#include <type_traits>

#include "core/error.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/document_connection.h"
#include "database/engine/document_key.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "documents/local_time_text.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/lock/liveness.h"
#include "documents/lock/lock_platform.h"
#include "documents/lock/machine_identifier.h"

namespace pv {

struct DocumentLock::Shared {
  LockPlatform platform;
  std::shared_ptr<MachineIdentifier> machineIdentifier;
};

namespace {

using Shared = DocumentLock::Shared;
using KeyPtr = std::shared_ptr<const DocumentKey>;

constexpr int kKeyBytes = 32;

// The key, checked and turned into its key statement's digits at once, so the
// raw bytes never travel to the worker; or the refusal of its length.
struct CheckedKey {
  KeyPtr key;
  std::exception_ptr refusal;
};

CheckedKey checkKey(const std::optional<QByteArray>& rawKey) {
  if (!rawKey.has_value()) return {};
  if (rawKey->size() != kKeyBytes) {
    return {nullptr, std::make_exception_ptr(ArgumentValueError("documentKey.length",
                                                                "the Document Key must be exactly 32 bytes (256 bits)",
                                                                std::to_string(rawKey->size())))};
  }
  return {DocumentKey::fromRaw(*rawKey), nullptr};
}

Connection openLockConnection(const QString& path, const DocumentKey* key, Connection::OpenMode mode) {
  Connection connection = Connection::open(path, mode);
  if (key != nullptr) executeKeyStatement(connection, *key);
  applyUntrustedFilePrecautions(connection);
  return connection;
}

std::optional<QString> optionalColumnText(const ResultRow& row, int column) {
  if (column < 0 || row.isNull(column)) return std::nullopt;
  return row.text(column);
}

std::optional<qint64> optionalInteger(const ResultRow& row, int column) {
  if (column < 0 || row.type(column) != SqlType::integer) return std::nullopt;
  return row.integer(column);
}

std::set<QString> lockColumns(Connection& connection) {
  std::set<QString> names;
  Statement statement = connection.prepare("SELECT name FROM pragma_table_info('_pv_document_lock')");
  while (statement.step()) names.insert(statement.row().text(0));
  return names;
}

void ensureLockColumns(Connection& connection) {
  connection.execute(
      "CREATE TABLE IF NOT EXISTS _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT "
      "NULL, opened_at TEXT NOT NULL)");
  const std::set<QString> present = lockColumns(connection);
  struct Added {
    const char16_t* column;
    const char* statement;
  };
  static constexpr Added kAdded[] = {
      {u"hostname", "ALTER TABLE _pv_document_lock ADD COLUMN hostname TEXT"},
      {u"os", "ALTER TABLE _pv_document_lock ADD COLUMN os TEXT"},
      {u"machine_id", "ALTER TABLE _pv_document_lock ADD COLUMN machine_id TEXT"},
      {u"image", "ALTER TABLE _pv_document_lock ADD COLUMN image TEXT"},
  };
  for (const Added& added : kAdded) {
    if (!present.contains(QString::fromUtf16(added.column))) connection.execute(added.statement);
  }
}

struct RecordedHolder {
  std::optional<qint64> pid;
  std::optional<QString> hostname;
  std::optional<QString> machineId;
  std::optional<QString> image;
};

// The row, when there is one; `select` names pid first and any of the other
// columns after it.
std::optional<RecordedHolder> readHolder(Connection& connection, const std::string& select) {
  Statement statement = connection.prepare(select);
  if (!statement.step()) return std::nullopt;
  const ResultRow row = statement.row();
  return RecordedHolder{optionalInteger(row, 0), optionalColumnText(row, row.indexOf(u"hostname")),
                        optionalColumnText(row, row.indexOf(u"machine_id")),
                        optionalColumnText(row, row.indexOf(u"image"))};
}

bool differs(const std::optional<QString>& recorded, const std::optional<QString>& ours) {
  return recorded.has_value() && (!ours.has_value() || *recorded != *ours);
}

// Recorded on another computer: by the machine identifiers when both are
// known, else by the host name (one this computer cannot read differs).
bool onAnotherComputer(const RecordedHolder& holder, const std::optional<QString>& machineId,
                       const std::optional<QString>& hostName) {
  if (holder.machineId.has_value() && machineId.has_value() && *holder.machineId != *machineId) return true;
  return differs(holder.hostname, hostName);
}

bool isBusy(const DatabaseError& error) {
  return error.primaryCode() == SQLITE_BUSY || error.primaryCode() == SQLITE_LOCKED;
}

void claim(Connection& connection, const QString& path, const Shared& shared, const std::optional<QString>& machineId,
           std::optional<qint64> expectedHolder) {
  const LockPlatform& platform = shared.platform;
  try {
    connection.execute("BEGIN IMMEDIATE;");
  } catch (const DatabaseError& error) {
    if (isBusy(error)) throw DocumentLockedException(path, std::nullopt, false);
    throw;
  }
  try {
    // Read again inside the write lock: another opener that judged the same
    // stale row may have claimed it since.
    std::optional<qint64> pid;
    {
      Statement statement = connection.prepare("SELECT pid FROM _pv_document_lock WHERE id = 0");
      if (statement.step()) pid = optionalInteger(statement.row(), 0);
    }
    if (pid.has_value() && *pid != platform.processId && pid != expectedHolder) {
      throw DocumentLockedException(path, std::nullopt, false);
    }
    const auto textOrNull = [](const std::optional<QString>& text) -> SqlValue {
      return text.has_value() ? SqlValue(*text) : SqlValue(SqlNull{});
    };
    const SqlValue values[] = {SqlValue(platform.processId),  SqlValue(localTimeText(QDateTime::currentDateTime())),
                               textOrNull(platform.hostName), SqlValue(platform.os),
                               textOrNull(machineId),         SqlValue(platform.programName)};
    connection
        .prepare(
            "INSERT OR REPLACE INTO _pv_document_lock (id, pid, opened_at, hostname, os, machine_id, image) "
            "VALUES (0, ?, ?, ?, ?, ?, ?)")
        .bindAll(values)
        .run();
    connection.execute("COMMIT;");
  } catch (...) {
    try {
      connection.execute("ROLLBACK;");
    } catch (...) {
      // The failure that led here is the one to report.
    }
    throw;
  }
}

void acquireNow(const Shared& shared, const QString& path, const CheckedKey& key, bool forceIfLivenessUnknown) {
  if (key.refusal) std::rethrow_exception(key.refusal);
  const LockPlatform& platform = shared.platform;
  QDir().mkpath(QFileInfo(path).absolutePath());
  // A read-only file would be opened read-only, and its side files made with its mode.
  refuseReadOnlyDocument(path);
  const std::optional<QString> machineId = shared.machineIdentifier->get();
  Connection connection = openLockConnection(path, key.key.get(), Connection::OpenMode::readWriteCreate);
  connection.execute("PRAGMA busy_timeout=3000;");
  ensureLockColumns(connection);
  const std::optional<RecordedHolder> holder =
      readHolder(connection, "SELECT pid, hostname, machine_id, image FROM _pv_document_lock WHERE id = 0");
  std::optional<qint64> expectedHolder;
  if (holder.has_value() && holder->pid.has_value() && *holder->pid != platform.processId) {
    // Another computer's process list cannot be read from here.
    if (onAnotherComputer(*holder, machineId, platform.hostName)) {
      throw DocumentLockedException(path, holder->hostname, false);
    }
    switch (isAlive(platform, *holder->pid, holder->image)) {
      case Liveness::alive:
        throw DocumentLockedException(path, std::nullopt, false);
      case Liveness::unknown:
        if (!forceIfLivenessUnknown) throw DocumentLockedException(path, std::nullopt, true);
        break;
      case Liveness::dead:
        break;
    }
    expectedHolder = holder->pid;
  }
  claim(connection, path, shared, machineId, expectedHolder);
}

void releaseNow(const QString& path, const CheckedKey& key) {
  if (key.refusal || !QFileInfo::exists(path)) return;
  try {
    Connection connection = openLockConnection(path, key.key.get(), Connection::OpenMode::readWrite);
    // A reader or a closing connection of the document must not make the row stay.
    connection.execute("PRAGMA busy_timeout=3000;");
    connection.execute("DELETE FROM _pv_document_lock WHERE id = 0");
  } catch (...) {
    // Releasing never fails: a row left behind is taken over once its holder is gone.
  }
}

// The lock row as far as it can be read: none when the file cannot be read
// this way; an empty inner value when there is no lock table or no row.
// Reads the columns the table has, so an older lock table still answers.
std::optional<std::optional<RecordedHolder>> readHolderQuietly(const QString& path, const DocumentKey* key) {
  try {
    Connection connection = openLockConnection(path, key, Connection::OpenMode::readWrite);
    {
      Statement statement = connection.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name = ?");
      statement.bind(1, SqlValue(QStringLiteral("_pv_document_lock")));
      if (!statement.step()) return std::optional<RecordedHolder>();
    }
    const std::set<QString> present = lockColumns(connection);
    if (!present.contains(QStringLiteral("pid"))) return std::nullopt;
    std::string select = "SELECT pid";
    for (const char* column : {"hostname", "machine_id"}) {
      if (present.contains(QString::fromLatin1(column))) select += std::string(", ") + column;
    }
    select += " FROM _pv_document_lock WHERE id = 0";
    return readHolder(connection, select);
  } catch (...) {
    return std::nullopt;
  }
}

// QtConcurrent::run would wrap the typed failures in QUnhandledException;
// the callers match on the types themselves.
template <class T, class Work>
QFuture<T> runOnPool(QThreadPool* pool, Work work) {
  return QtConcurrent::run(pool, [work = std::move(work)](QPromise<T>& promise) {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        promise.addResult(work());
      }
    } catch (...) {
      promise.setException(std::current_exception());
    }
  });
}

TargetHold holdNow(const Shared& shared, const QString& path, const CheckedKey& key) {
  if (!QFileInfo::exists(path)) return TargetHold::free;
  const LockPlatform& platform = shared.platform;
  const std::optional<QString> machineId = shared.machineIdentifier->get();
  std::optional<std::optional<RecordedHolder>> read;
  if (key.key != nullptr) read = readHolderQuietly(path, key.key.get());
  // A target that is not under the given key may be a plain document.
  if (!read.has_value()) read = readHolderQuietly(path, nullptr);
  if (!read.has_value()) return TargetHold::unreadable;
  if (!read->has_value()) return TargetHold::free;
  const RecordedHolder& holder = **read;
  if (!holder.pid.has_value() || *holder.pid == platform.processId) return TargetHold::free;
  if (onAnotherComputer(holder, machineId, platform.hostName)) return TargetHold::held;
  return isAlive(platform, *holder.pid, std::nullopt) == Liveness::dead ? TargetHold::free : TargetHold::held;
}

TargetHold holdQuietly(const Shared& shared, const QString& path, const CheckedKey& key) {
  try {
    return holdNow(shared, path, key);
  } catch (...) {
    return TargetHold::held;  // a process check that threw cannot tell either
  }
}

}  // namespace

DocumentLock::DocumentLock(LockPlatform platform, std::shared_ptr<MachineIdentifier> machineIdentifier)
    : shared_(std::make_shared<const Shared>(Shared{std::move(platform), std::move(machineIdentifier)})),
      pool_(std::make_unique<QThreadPool>()) {}

DocumentLock::~DocumentLock() { pool_->waitForDone(); }

QFuture<void> DocumentLock::acquire(const QString& path, const std::optional<QByteArray>& rawKey,
                                    bool forceIfLivenessUnknown) const {
  return runOnPool<void>(pool_.get(), [shared = shared_, path, key = checkKey(rawKey), forceIfLivenessUnknown] {
    acquireNow(*shared, path, key, forceIfLivenessUnknown);
  });
}

QFuture<void> DocumentLock::release(const QString& path, const std::optional<QByteArray>& rawKey) const {
  return runOnPool<void>(pool_.get(), [path, key = checkKey(rawKey)] { releaseNow(path, key); });
}

QFuture<TargetHold> DocumentLock::targetHold(const QString& path,
                                                          const std::optional<QByteArray>& rawKey) const {
  return runOnPool<TargetHold>(pool_.get(), [shared = shared_, path, key = checkKey(rawKey)] {
    return holdQuietly(*shared, path, key);
  });
}

QFuture<bool> DocumentLock::isHeldByAnother(const QString& path, const std::optional<QByteArray>& rawKey) const {
  return runOnPool<bool>(pool_.get(), [shared = shared_, path, key = checkKey(rawKey)] {
    return holdQuietly(*shared, path, key) != TargetHold::free;
  });
}

}  // namespace pv
