#include "import/feeds/aggregator/plaid_inbox_drain.h"

#include <QCoreApplication>
#include <QPromise>

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/transactions/bank_feed_links.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/statements/bank_feed_import_service.h"

namespace pv {
namespace {

QObject* application() { return QCoreApplication::instance(); }

// What the drain reads of the ledger before it applies anything.
struct LedgerMatch {
  QString salt;
  QStringList alternateSalts;
  std::map<std::pair<QString, QString>, qint64> accounts;  // (item, feed account) to ledger account
};

LedgerMatch readLedgerMatch(AppDatabase& db, TransactionContext& tx) {
  LedgerMatch match;
  match.salt = plaidUidSalt(db, tx);
  match.alternateSalts = plaidAlternateUidSalts(db, tx);
  std::map<QString, qint64> liveAccounts;
  Statement select =
      tx.connection().prepare("SELECT id, uid FROM accounts WHERE deleted_at IS NULL AND uid IS NOT NULL ORDER BY id");
  while (select.step()) liveAccounts.emplace(select.row().text(1), select.row().integer(0));
  for (const BankFeedLink& link : activeBankFeedLinks(db, tx)) {
    const auto account = liveAccounts.find(link.accountUid);
    if (account == liveAccounts.end()) continue;
    match.accounts.emplace(std::pair{link.plaidItemId, link.plaidAccountId}, account->second);
  }
  return match;
}

// One opened batch's transactions by ledger account, in the order the batch
// first names each feed account, and how many wait for a match.
struct Plan {
  struct Group {
    qint64 ledgerAccountId = 0;
    QList<PlaidTxn> txns;
  };
  std::vector<Group> groups;
  int held = 0;
};

struct DrainRun {
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<const PlaidInboxSource> source;
  QString userId;
  QPromise<PlaidDrainReport> promise;
  std::function<void()> forget;  // drops the run from the running drains

  std::optional<PlaidOpenLease> lease;
  PlaidDrainReport report;
  LedgerMatch match;
  std::unique_ptr<BankFeedImportService> writer;
  std::unique_ptr<PlaidImportService> importer;
  std::shared_ptr<PlaidSeenIds> seen = std::make_shared<PlaidSeenIds>();

  QList<PlaidInboxItem> items;
  qsizetype nextItem = 0;
  // The item in hand.
  QList<PlaidInboxBatch> batches;
  qsizetype nextListed = 0;
  std::vector<std::pair<PlaidInboxBatch, Plan>> kept;
  std::size_t nextKept = 0;
  std::size_t nextGroup = 0;
  bool itemHasUnopenable = false;
  std::set<QString> heldIds;
  bool removalsDeletable = true;

  [[nodiscard]] const PlaidInboxItem& item() const { return items.at(nextItem); }
};

using Run = std::shared_ptr<DrainRun>;

void finish(const Run& run, std::exception_ptr error = nullptr) {
  if (run->lease && run->lease->release) run->lease->release();
  if (run->forget) std::exchange(run->forget, nullptr)();
  if (error) {
    run->promise.setException(error);
  } else {
    run->promise.addResult(run->report);
  }
  run->promise.finish();
}

void stop(const Run& run, QString failure) {
  run->report.failure = std::move(failure);
  finish(run);
}

// How a failed step ends the drain.
enum class OnFailure { noKey, inbox, applying };

// Runs `next` with the value once `future` holds one; a failure (a
// cancellation counts as one) ends the drain as `mode` says.
template <class T, class Next>
void await(const Run& run, QFuture<T> future, OnFailure mode, Next next) {
  whenFinished(std::move(future), [run, mode, next = std::move(next)](const QFuture<T>& ended) mutable {
    std::exception_ptr error = failureOf(ended);
    if (!error && !holdsValue(ended)) error = std::make_exception_ptr(StateError("the step was cancelled"));
    if (!error) {
      try {
        if constexpr (std::is_void_v<T>) {
          next();
        } else {
          next(ended.result());
        }
      } catch (...) {
        finish(run, std::current_exception());
      }
      return;
    }
    switch (mode) {
      case OnFailure::noKey:
        stop(run, QString::fromLatin1(kPlaidDrainNoKey));
        return;
      case OnFailure::inbox:
        try {
          std::rethrow_exception(error);
        } catch (const PlaidInboxException& inbox) {
          stop(run, inbox.message());
        } catch (...) {
          finish(run, error);
        }
        return;
      case OnFailure::applying: {
        run->report.waitingForMatch += run->kept.at(run->nextKept).second.held;
        stop(run, QString::fromLatin1(kPlaidDrainApplyFailed) + errorText(error));
        return;
      }
    }
  });
}

// A call that may throw before it gives its future.
template <class T, class Call>
QFuture<T> started(Call call) {
  try {
    return call();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

void nextItem(const Run& run);
void walkListed(const Run& run);
void applyKept(const Run& run);

Plan planOf(const Run& run, const PlaidInboxBatch& batch) {
  Plan plan;
  std::map<QString, std::size_t> groupOf;  // feed account to its group
  const QString& itemId = run->item().itemId;
  for (const PlaidTxn& txn : batch.txns) {
    const auto matched = run->match.accounts.find(std::pair{itemId, txn.accountId});
    if (matched == run->match.accounts.end()) {
      ++plan.held;
      run->heldIds.insert(txn.transactionId);
      continue;
    }
    auto [group, added] = groupOf.emplace(txn.accountId, plan.groups.size());
    if (added) plan.groups.push_back(Plan::Group{matched->second, {}});
    plan.groups.at(group->second).txns.append(txn);
  }
  return plan;
}

void startDrain(const Run& run, const PlaidOpenLeaseResolver& openLease) {
  QFuture<PlaidOpenLease> opening = started<PlaidOpenLease>([&] { return openLease(run->userId); });
  await(run, std::move(opening), OnFailure::noKey, [run](const PlaidOpenLease& lease) {
    run->lease = lease;
    QFuture<QList<PlaidInboxItem>> listing = started<QList<PlaidInboxItem>>(
        [&] { return run->source->listItems(run->userId, run->lease->context); });
    await(run, std::move(listing), OnFailure::inbox, [run](const QList<PlaidInboxItem>& items) {
      run->items = items;
      AppDatabase* const db = run->db.get();
      QFuture<LedgerMatch> reading = started<LedgerMatch>([db] {
        return settledOn(application(), db->transaction<LedgerMatch>(
                                            [db](TransactionContext& tx) { return readLedgerMatch(*db, tx); }));
      });
      // A document without uid fails here, before anything is written.
      whenFinished(std::move(reading), [run](const QFuture<LedgerMatch>& read) {
        if (const std::exception_ptr error = failureOf(read)) return finish(run, error);
        if (!holdsValue(read)) return finish(run, std::make_exception_ptr(StateError("the step was cancelled")));
        run->match = read.result();
        run->writer = std::make_unique<BankFeedImportService>(*run->db);
        run->importer = std::make_unique<PlaidImportService>(*run->db, *run->writer);
        nextItem(run);
      });
    });
  });
}

void nextItem(const Run& run) {
  if (run->nextItem >= run->items.size()) return finish(run);
  run->batches.clear();
  run->nextListed = 0;
  run->kept.clear();
  run->nextKept = 0;
  run->itemHasUnopenable = false;
  run->heldIds.clear();
  const QString itemId = run->item().itemId;
  QFuture<QList<PlaidInboxBatch>> listing = started<QList<PlaidInboxBatch>>(
      [&] { return run->source->listBatches(run->userId, itemId, run->lease->context); });
  await(run, std::move(listing), OnFailure::inbox, [run](const QList<PlaidInboxBatch>& batches) {
    run->batches = batches;
    walkListed(run);
  });
}

// Legacy batches go at once, unopenable ones are counted and stay, opened
// ones are kept for applying.
void walkListed(const Run& run) {
  while (run->nextListed < run->batches.size()) {
    PlaidInboxBatch& batch = run->batches[run->nextListed++];
    switch (batch.state) {
      case PlaidBatchState::legacy: {
        const QString itemId = run->item().itemId;
        QFuture<void> deleting = started<void>(
            [&] { return run->source->deleteBatch(run->userId, itemId, batch.batchId); });
        await(run, std::move(deleting), OnFailure::inbox, [run] { walkListed(run); });
        return;
      }
      case PlaidBatchState::unopenable:
        ++run->report.unopenable;
        run->itemHasUnopenable = true;
        break;
      case PlaidBatchState::opened:
        run->kept.emplace_back(std::move(batch), Plan{});
        break;
    }
  }
  for (auto& [batch, plan] : run->kept) plan = planOf(run, batch);
  applyKept(run);
}

void settleBatch(const Run& run);

void applyKept(const Run& run) {
  if (run->nextKept >= run->kept.size()) {
    ++run->nextItem;
    return nextItem(run);
  }
  const PlaidInboxBatch& batch = run->kept.at(run->nextKept).first;
  const Plan& plan = run->kept.at(run->nextKept).second;
  if (run->nextGroup < plan.groups.size()) {
    const Plan::Group& group = plan.groups.at(run->nextGroup++);
    QFuture<PlaidApplyReport> applying = started<PlaidApplyReport>([&] {
      return run->importer->apply(group.ledgerAccountId, group.txns, batch.createdAt, batch.modifiedIds,
                                  run->match.salt, run->match.alternateSalts, run->seen);
    });
    await(run, std::move(applying), OnFailure::applying, [run](const PlaidApplyReport& applied) {
      run->report.applyReport = run->report.applyReport.plus(applied);
      applyKept(run);
    });
    return;
  }
  run->removalsDeletable = true;
  if (batch.removed.isEmpty()) return settleBatch(run);
  QFuture<PlaidRemovalCounts> removing =
      started<PlaidRemovalCounts>([&] { return run->importer->applyRemovals(batch.removed); });
  await(run, std::move(removing), OnFailure::applying, [run](const PlaidRemovalCounts& counts) {
    run->report.applyReport.removed += counts.removed;
    run->report.applyReport.keptConfirmed += counts.keptConfirmed;
    const PlaidInboxBatch& current = run->kept.at(run->nextKept).first;
    QFuture<std::set<QString>> knowing =
        started<std::set<QString>>([&] { return run->importer->knownPlaidIds(current.removed); });
    await(run, std::move(knowing), OnFailure::applying, [run](const std::set<QString>& known) {
      // A withdrawn transaction that may still arrive keeps its batch.
      for (const QString& id : run->kept.at(run->nextKept).first.removed) {
        if (!known.contains(id) && (run->heldIds.contains(id) || run->itemHasUnopenable)) {
          run->removalsDeletable = false;
        }
      }
      settleBatch(run);
    });
  });
}

void settleBatch(const Run& run) {
  const PlaidInboxBatch& batch = run->kept.at(run->nextKept).first;
  const Plan& plan = run->kept.at(run->nextKept).second;
  const auto advance = [run] {
    ++run->nextKept;
    run->nextGroup = 0;
    applyKept(run);
  };
  if (plan.held > 0 || !run->removalsDeletable) {
    run->report.waitingForMatch += plan.held;
    return advance();
  }
  const QString itemId = run->item().itemId;
  QFuture<void> deleting =
      started<void>([&] { return run->source->deleteBatch(run->userId, itemId, batch.batchId); });
  await(run, std::move(deleting), OnFailure::inbox, advance);
}

// The drains under way, by document and user. UI thread only.
struct RunningDrain {
  std::uint64_t serial = 0;
  QFuture<PlaidDrainReport> report;
};
std::map<std::pair<const AppDatabase*, QString>, RunningDrain>& runningDrains() {
  static std::map<std::pair<const AppDatabase*, QString>, RunningDrain> running;
  return running;
}

QString counted(int count, const char* singular, const char* plural) {
  return QString::number(count) + QLatin1String(count == 1 ? singular : plural);
}

}  // namespace

PlaidInboxDrain::PlaidInboxDrain(std::shared_ptr<AppDatabase> db, std::shared_ptr<const PlaidInboxSource> source,
                                 PlaidOpenLeaseResolver openLease)
    : db_(std::move(db)), source_(std::move(source)), openLease_(std::move(openLease)) {}

QFuture<PlaidDrainReport> PlaidInboxDrain::drain(const QString& userId) {
  const std::pair<const AppDatabase*, QString> key{db_.get(), userId};
  auto& running = runningDrains();
  if (const auto under = running.find(key); under != running.end() && !under->second.report.isFinished()) {
    return under->second.report;
  }
  static std::uint64_t lastSerial = 0;
  const std::uint64_t serial = ++lastSerial;
  auto run = std::make_shared<DrainRun>();
  run->db = db_;
  run->source = source_;
  run->userId = userId;
  run->promise.start();
  QFuture<PlaidDrainReport> result = run->promise.future();
  running[key] = RunningDrain{serial, result};
  run->forget = [key, serial] {
    auto& drains = runningDrains();
    if (const auto entry = drains.find(key); entry != drains.end() && entry->second.serial == serial) drains.erase(entry);
  };
  startDrain(run, openLease_);
  return result;
}

QString plaidDrainSummary(const PlaidDrainReport& report) {
  if (report.failure) return QStringLiteral("Couldn't finish syncing your bank feed. Try again in a moment.");
  const PlaidApplyReport& applied = report.applyReport;
  QStringList parts;
  if (applied.added > 0) parts.append(QString::number(applied.added) + QStringLiteral(" new"));
  if (applied.modified + applied.restated > 0) {
    parts.append(QString::number(applied.modified + applied.restated) + QStringLiteral(" updated"));
  }
  if (applied.removed > 0) parts.append(QString::number(applied.removed) + QStringLiteral(" removed"));
  QString sentence = parts.isEmpty() ? QStringLiteral("Nothing new.") : parts.join(QStringLiteral(", ")) + u'.';
  if (report.waitingForMatch > 0) {
    sentence += u' ' + counted(report.waitingForMatch, " transaction is", " transactions are") +
                QStringLiteral(" waiting for you to match their bank account.");
  }
  if (report.unopenable > 0) {
    sentence += u' ' + counted(report.unopenable, " bank update", " bank updates") +
                QStringLiteral(" can’t be opened on this device yet.");
  }
  if (applied.keptConfirmed > 0) {
    sentence += u' ' +
                counted(applied.keptConfirmed, " cleared or reconciled transaction", " cleared or reconciled transactions") +
                QStringLiteral(" left as ") + (applied.keptConfirmed == 1 ? QStringLiteral("it is") : QStringLiteral("they are")) +
                u'.';
  }
  return sentence;
}

QFuture<std::optional<PlaidDrainReport>> drainPlaidInboxOnOpen(
    bool offered, const std::function<std::shared_ptr<PlaidInboxDrain>()>& drainService,
    const std::optional<QString>& uid) {
  const auto none = [] { return QtFuture::makeReadyFuture(std::optional<PlaidDrainReport>()); };
  if (!offered || !uid.has_value() || uid->isEmpty()) return none();
  QFuture<PlaidDrainReport> draining;
  try {
    const std::shared_ptr<PlaidInboxDrain> drain = drainService ? drainService() : nullptr;
    if (!drain) return none();
    draining = drain->drain(*uid);
  } catch (...) {
    return none();
  }
  auto promise = std::make_shared<QPromise<std::optional<PlaidDrainReport>>>();
  promise->start();
  QFuture<std::optional<PlaidDrainReport>> result = promise->future();
  whenFinished(std::move(draining), [promise](const QFuture<PlaidDrainReport>& drained) {
    std::optional<PlaidDrainReport> report;
    if (holdsValue(drained)) report = drained.result();
    promise->addResult(report);
    promise->finish();
  });
  return result;
}

const ComputedProvider<std::shared_ptr<PlaidInboxDrain>> plaidInboxDrainProvider(
    QStringLiteral("plaidInboxDrainProvider"), [](Ref& ref) -> std::shared_ptr<PlaidInboxDrain> {
      AppDatabase* const open = ref.watch(databaseProvider);
      if (open == nullptr) return nullptr;
      std::shared_ptr<AppDatabase> db = ref.read(documentManagerProvider).database;
      if (db.get() != open) return nullptr;
      return std::make_shared<PlaidInboxDrain>(std::move(db), ref.watch(plaidInboxSourceProvider),
                                               ref.watch(plaidOpenLeaseResolverProvider));
    });

}  // namespace pv
