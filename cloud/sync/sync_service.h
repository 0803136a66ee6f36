// The sync engine of one open, synchronised document for one signed-in user:
// its push drains the queue of pending changes a page at a time, turns each
// entry into its wire row, has the page sealed on a pool thread and written
// in one write, and removes exactly the entries written and not re-stamped
// meanwhile. Writes the store's rules refuse end a plain push; an isolating
// push bisects them and holds the refused records aside. Its pull reads the
// records other devices wrote after a cursor and re-reads an overlap window
// behind it until that has stood still: it fetches every page first, opening
// each on a pool thread, then applies them in one transaction of the
// document, which no network call or pool job holds up. Created, used and
// destroyed on the application's thread; one push at a time.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <cstddef>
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

  // One pull: its reads of the document are short tasks, its fetch waits in
  // no task of the document, and all it writes lands in one transaction,
  // whole, or the pull fails with the first error and leaves nothing behind.
  // A pull whose cursor state moved while it fetched (another pull landed)
  // writes nothing of its fetch and starts again from the new state.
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
  // For tests and benchmarks: runs on the application's thread when a pull
  // has fetched everything, before its write is queued.
  void setBeforeApply(std::function<void()> hook) { beforeApply_ = std::move(hook); }
  // The bytes of opened records a pull holds in memory; past them its
  // fetched pages wait for the apply in a sealed staging file.
  void setPullHeldBytes(std::size_t bytes) { pullHeldBytes_ = bytes; }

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
  // Attempt `attempt` of a pull, from its read; `promise` takes its end.
  void startPull(std::shared_ptr<QPromise<PullResult>> promise, int attempt);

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
  std::function<void()> beforeApply_;
  std::size_t pullHeldBytes_;
  std::map<std::uint32_t, SecretBytes> heldKeys_;
  SettleStopwatchFactory stopwatchFactory_;
  std::optional<qint64> settleCursor_;
  std::unique_ptr<SettleStopwatch> settleStopwatch_;
  bool settled_ = false;
};

}  // namespace pv
