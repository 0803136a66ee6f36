// Devices that synchronise one document through the loopback fake store:
// `SyncWorld` holds the store and the one fake clock (the documents' clock
// and, mirrored, the store's server clock); each `SyncDevice` is an
// encrypted document on a folder with its own device id and a sync service
// over the world's document uid and key. A device also runs alone over a
// store served by another process (the kill trials). Edits go through the
// document's stamped writes, so the push queue captures them as an edit in
// the application would. Main thread only; every call waits for its result
// on the event loop.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "cloud/sync/pull_counts.h"
#include "cloud/sync/sync_service.h"
#include "cloud/testing/fake_document_store.h"
#include "core/testing/fake_clock.h"
#include "database/engine/sql_value.h"

namespace pv {
class AppDatabase;
class CloudChangeWatcher;
class TransactionContext;
}  // namespace pv

namespace pv::testing {

inline constexpr const char* kHarnessProject = "loftdesk-fake";
inline constexpr const char* kHarnessUser = "u1";
inline constexpr const char* kHarnessDocumentUid = "0123456789abcdef0123456789abcdef";
// The main portfolio has this uid on every device and is never queued.
inline constexpr const char* kHarnessPortfolioUid = "0000000000000000000000000000beef";

// Runs the event loop until the future finishes (two minutes at most, then
// throws) and gives its result or rethrows its failure.
template <class T>
T await(QFuture<T> future) {
  QElapsedTimer guard;
  guard.start();
  while (!future.isFinished() && guard.elapsed() < 120'000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  if (!future.isFinished()) throw std::runtime_error("the call did not finish");
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// What a device needs to open its document and reach the store.
struct DeviceSetup {
  QString folder;  // the document is <folder>/doc.pvdb, made when missing
  QString storeOrigin;
  QString token;
  QString deviceId;
  FakeClock* clock = nullptr;  // must outlive the device
  QString userUid = QString::fromLatin1(kHarnessUser);
  QString documentUid = QString::fromLatin1(kHarnessDocumentUid);
  QByteArray dek = QByteArray(32, '\x42');
  std::uint32_t dekVersion = 1;
};

// One split line of a transaction: references as uids.
struct HarnessLine {
  QString amount;
  QString comment;
  std::optional<QString> categoryUid{};
};

class SyncDevice {
 public:
  explicit SyncDevice(DeviceSetup setup);
  ~SyncDevice();
  SyncDevice(const SyncDevice&) = delete;
  SyncDevice& operator=(const SyncDevice&) = delete;

  [[nodiscard]] AppDatabase& db() { return *db_; }
  [[nodiscard]] SyncService& service() { return *service_; }
  [[nodiscard]] const DeviceSetup& setup() const { return setup_; }
  // The device's record transport over the store.
  [[nodiscard]] const std::shared_ptr<const CloudChangeWatcher>& transport() const { return transport_; }
  // A new service over the same document, key and transport (a reopened
  // document starts its in-memory sync state afresh).
  void restartService(QByteArray dek, std::uint32_t dekVersion);

  // Each edit is one stamped transaction and gives the stamp it wrote
  // (whole seconds); creations give the new row's uid.
  QString createAccount(const QString& name);
  QString createPayee(const QString& name);
  QString createCategory(const QString& name);
  QString createTag(const QString& name);
  QString createTransaction(const QString& accountUid, const QString& comment, const QString& amount = "10",
                            const std::vector<HarnessLine>& lines = {}, const std::vector<QString>& tagUids = {});
  // Sets one plain column of a live row.
  qint64 set(const QString& table, const QString& uid, const QString& column, const SqlValue& value);
  qint64 setLines(const QString& transactionUid, const std::vector<HarnessLine>& lines);
  qint64 setTags(const QString& transactionUid, const std::vector<QString>& tagUids);
  // Soft deletion, as the application deletes.
  qint64 remove(const QString& table, const QString& uid);

  // Records pushed; the refused ones stay queued.
  qint64 push();
  PullCounts pull();

  // Every synchronised table as text, one row a line (see canonical_dump.h).
  [[nodiscard]] std::string dump();
  void exec(const QString& sql, std::vector<SqlValue> arguments = {});
  // The single value of a query; none for NULL or no row.
  [[nodiscard]] std::optional<SqlValue> value(const QString& sql, std::vector<SqlValue> arguments = {});
  [[nodiscard]] qint64 count(const QString& sql, std::vector<SqlValue> arguments = {});
  // Every row of a query, its values in column order.
  [[nodiscard]] std::vector<std::vector<SqlValue>> rows(const QString& sql, std::vector<SqlValue> arguments = {});
  [[nodiscard]] qint64 queueLength();

 private:
  class Tables;
  qint64 stamped(const QString& table, const QString& uid,
                 std::function<void(AppDatabase&, TransactionContext&, qint64 stamp)> write);
  [[nodiscard]] qint64 idOf(const QString& table, const QString& uid);
  void makeService();

  DeviceSetup setup_;
  std::unique_ptr<Tables> tables_;
  std::unique_ptr<AppDatabase> db_;
  std::shared_ptr<FakeClock> netClock_;
  std::shared_ptr<const CloudChangeWatcher> transport_;
  std::unique_ptr<SyncService> service_;
};

// The store and the clock that every device of a test shares.
class SyncWorld {
 public:
  // 2024-03-31T10:15:30Z unless given.
  explicit SyncWorld(const QDateTime& start = {});
  ~SyncWorld();
  SyncWorld(const SyncWorld&) = delete;
  SyncWorld& operator=(const SyncWorld&) = delete;

  [[nodiscard]] FakeDocumentStore& store() { return store_; }
  [[nodiscard]] FakeClock& clock() { return clock_; }
  // Moves the clock forward; the server's clock follows.
  void advance(std::chrono::milliseconds by);
  // A setup for a device with a folder of its own (kept until the world
  // goes) over this world's store and clock.
  [[nodiscard]] DeviceSetup setupFor(const QString& deviceId);
  // A new device of the world; the world owns it.
  SyncDevice& addDevice(const QString& deviceId);
  // The server time the next commit takes is at least this (Unix µs).
  [[nodiscard]] std::int64_t serverMicros() const { return serverFloor_.load(); }

 private:
  struct Folders;
  FakeClock clock_;
  FakeDocumentStore store_{kHarnessProject};
  std::atomic<std::int64_t> serverFloor_{0};
  std::atomic<std::int64_t> lastIssued_{0};
  std::unique_ptr<Folders> folders_;
  std::vector<std::unique_ptr<SyncDevice>> devices_;
};

}  // namespace pv::testing
