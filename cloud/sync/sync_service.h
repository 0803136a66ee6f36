// The sync engine of one open, synchronised document for one signed-in user:
// its push drains the queue of pending changes a page at a time, turns each
// entry into its wire row, has the page sealed on a pool thread and written
// in one write, and removes exactly the entries written and not re-stamped
// meanwhile. Writes the store's rules refuse end a plain push; an isolating
// push bisects them and holds the refused records aside. Its pull reads the
// records other devices wrote after a cursor, re-reads an overlap window
// behind it until that has stood still, opens each page on a pool thread
// and applies it, all in one transaction of the document. Created, used and
// destroyed on the application's thread; one push at a time.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "cloud/sync/record_streams.h"
#include "cloud/sync/settle_stopwatch.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

class AppDatabase;
class Clock;
class CloudChangeWatcher;
class PendingChangesTracker;
class Sodium;
class TransactionContext;
struct PullCounts;

// The result of one drain.
struct PushOutcome {
  qint64 pushed = 0;
  // Held aside for retry: a parent without a uid, an account uid of the
  // wrong shape, or a write refused during isolation.
  std::set<QString> refused{};
  // Over the largest bucket; still queued.
  std::set<QString> tooLarge{};
  // Sent without their split lines and tags.
  std::set<QString> childrenDropped{};
  friend bool operator==(const PushOutcome&, const PushOutcome&) = default;
};

class SyncService : public QObject {
 public:
  static constexpr int kIsolationBudget = 32;

  // Keeps `dek` for its lifetime; each batch seals with a copy that the
  // sealing wipes. `db` must outlive the service.
  SyncService(AppDatabase& db, std::shared_ptr<const CloudChangeWatcher> transport, std::shared_ptr<const Clock> clock,
              QString userUid, QString documentUid, SecretBytes dek, std::uint32_t dekVersion,
              std::shared_ptr<const Sodium> sodium);
  ~SyncService() override;

  [[nodiscard]] const QString& documentUid() const noexcept { return documentUid_; }
  [[nodiscard]] AppDatabase& database() const noexcept { return db_; }

  void start();
  [[nodiscard]] QFuture<void> stop();

  using UidsCallback = std::function<void(const std::set<QString>&)>;
  // One drain without isolation; a refused write fails it with
  // SyncWriteRefused and no callback runs. Otherwise each callback whose set
  // is not empty runs, refused first, then tooLarge, then childrenDropped.
  [[nodiscard]] QFuture<qint64> push(UidsCallback childrenDropped = {}, UidsCallback tooLarge = {},
                                     UidsCallback refused = {});
  [[nodiscard]] QFuture<PushOutcome> pushIsolatingRefused();
  [[nodiscard]] QFuture<bool> uidKeyConfirmed();
  // The queued records among `junkUids` (their cloud copy failed to open)
  // get a new edit stamp, so the next push overwrites the junk with a copy
  // that wins everywhere; counted as integrity repairs. Gives their number.
  [[nodiscard]] QFuture<qint64> restampJunkRecords(std::set<QString> junkUids);

  // One pull, in one transaction of the document: lands whole or fails
  // with the first error and leaves nothing behind.
  [[nodiscard]] QFuture<PullCounts> pull();
  // Tokens of the first record after the cursor, from the transport's
  // watch; the cursor is read on listen.
  [[nodiscard]] ChangeTokenStream watchChanges();
  // Deletes the queued changes of these records; gives their number.
  [[nodiscard]] QFuture<qint64> dropPendingChangesReplacedBy(std::set<QString> recordUids);

  // The older document keys this device holds besides the current one, by
  // version; the pull opens records sealed with any of them.
  void setHeldKeys(std::map<std::uint32_t, SecretBytes> keys);
  void setSettleStopwatchFactory(SettleStopwatchFactory factory) { stopwatchFactory_ = std::move(factory); }

  // The wait before the queue's batches, for tests of the drain's snapshot:
  // runs on the application's thread before each batch is read.
  void setBeforeBatch(std::function<void()> hook) { beforeBatch_ = std::move(hook); }

 private:
  struct Drain;
  struct Batch;
  struct PullRun;
  struct PullResult;
  struct WindowStart {
    bool skip = false;  // settled: the window is not read
    bool stillLongEnough = false;
  };

  // The settle state's step before the window, on the application's thread;
  // `mustRead` unsettles a settled window.
  [[nodiscard]] WindowStart startWindow(qint64 cursor, qint64 floor, bool mustRead);
  static PullResult pullInTransaction(PullRun& run, TransactionContext& tx);

  [[nodiscard]] QFuture<PushOutcome> drain(bool isolate);
  void nextBatch(const std::shared_ptr<Drain>& drain);
  void seal(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch);
  void write(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch);
  void isolate(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch);
  void isolateNext(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch);
  void clearWritten(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch);
  void finish(const std::shared_ptr<Drain>& drain);

  AppDatabase& db_;
  std::shared_ptr<const CloudChangeWatcher> transport_;
  QString userUid_;
  QString documentUid_;
  SecretBytes dek_;
  std::uint32_t dekVersion_;
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<PendingChangesTracker> tracker_;
  std::function<void()> beforeBatch_;
  std::map<std::uint32_t, SecretBytes> heldKeys_;
  SettleStopwatchFactory stopwatchFactory_;
  std::optional<qint64> settleCursor_;
  std::unique_ptr<SettleStopwatch> settleStopwatch_;
  bool settled_ = false;
};

}  // namespace pv
