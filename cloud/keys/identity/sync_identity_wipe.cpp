#include "cloud/keys/identity/sync_identity_wipe.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <utility>
#include <vector>

#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/future_watch.h"
#include "keychain/secure_item_delete.h"

namespace pv {

namespace {

Q_LOGGING_CATEGORY(lcWipe, "sync_identity_wipe")

QObject* app() { return QCoreApplication::instance(); }

const QString& markerKey() {
  static const QString key = QString::fromLatin1(kSyncIdentityWipeMarkerKey);
  return key;
}

struct SweepRun {
  KeychainKeyValueStore store;
  bool keepGoing;
  QStringList keys;
  std::exception_ptr firstFailure;
};

// Deletes run->keys from `index` on, one after another, then the marker.
QFuture<void> sweepFrom(std::shared_ptr<SweepRun> run, qsizetype index) {
  if (index == run->keys.size()) {
    if (run->firstFailure) return QtFuture::makeExceptionalFuture<void>(run->firstFailure);
    return run->store.remove(markerKey());
  }
  const QString key = run->keys.at(index);
  return continueOn(app(), run->store.remove(key), [run, index, key](const QFuture<void>& deleted) {
    if (const std::exception_ptr failure = failureOf(deleted)) {
      if (!run->keepGoing) std::rethrow_exception(failure);
      qCWarning(lcWipe).noquote() << "wipeSyncIdentity(force): deleting " + key + " failed (" +
                                         describeSyncIdentityWipeError(failure) +
                                         "); the sweep goes on and the in-progress marker stays.";
      if (!run->firstFailure) run->firstFailure = failure;
    }
    return sweepFrom(run, index + 1);
  });
}

// Lists every covered key and deletes it; only a complete sweep deletes the
// marker. A failed listing fails at once.
QFuture<void> sweep(const KeychainKeyValueStore& store, bool keepGoing) {
  auto run = std::make_shared<SweepRun>(SweepRun{store, keepGoing, {}, nullptr});
  QFuture<void> listed = QtFuture::makeReadyFuture();
  for (const QString& prefix : wipedSyncIdentityPrefixes()) {
    listed = thenOn(app(), listed, [run, prefix] {
      return thenOn(app(), run->store.keysWithPrefix(prefix), [run](const QStringList& keys) { run->keys << keys; });
    });
  }
  return thenOn(app(), listed, [run] { return sweepFrom(run, 0); });
}

QFuture<std::optional<QString>> refused(const QString& reason) {
  return QtFuture::makeExceptionalFuture<std::optional<QString>>(
      std::make_exception_ptr(SyncIdentityWipeIncompleteException(reason)));
}

}  // namespace

const QStringList& wipedSyncIdentityPrefixes() {
  static const QStringList prefixes{QString::fromLatin1(kSyncIdentityPrefix)};
  return prefixes;
}

bool coveredBySyncIdentityWipe(const QString& key) {
  for (const QString& prefix : wipedSyncIdentityPrefixes()) {
    if (key.startsWith(prefix)) return true;
  }
  return false;
}

SyncIdentityWipeIncompleteException::SyncIdentityWipeIncompleteException(QString reason)
    : Error("SyncIdentityWipeIncompleteException(reason: " + reason.toStdString() +
            ") — This device could not finish removing its old sync identity. Use \"Set up this device again\" in "
            "Settings to clear it and continue."),
      reason_(std::move(reason)) {}

int WatchedFlag::listen(Listener listener) {
  const int id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void WatchedFlag::unlisten(int id) { listeners_.erase(id); }

void WatchedFlag::set(bool value) {
  if (value == value_) return;
  value_ = value;
  std::vector<Listener> heard;  // a listener may unlisten while it runs
  for (const auto& [id, listener] : listeners_) heard.push_back(listener);
  for (const Listener& listener : heard) listener(value);
}

void SyncIdentityWipeState::setStuck(const QString& reason) {
  stuck_ = true;
  stuckReason_ = reason;
  wipeStuck_.set(true);
}

void SyncIdentityWipeState::clearStuck() {
  stuck_ = false;
  stuckReason_.reset();
  wipeStuck_.set(false);
}

void SyncIdentityWipeState::setFailureReporter(SyncIdentityWipeFailureReporter reporter) {
  reporter_ = std::move(reporter);
  if (!reporter_ || !pendingError_) return;
  const std::exception_ptr error = std::exchange(pendingError_, nullptr);
  const QString trace = std::exchange(pendingTrace_, QString());
  reporter_(error, trace);
}

void SyncIdentityWipeState::report(const std::exception_ptr& error, const QString& trace) {
  if (reporter_) {
    reporter_(error, trace);
  } else if (!pendingError_) {
    pendingError_ = error;
    pendingTrace_ = trace;
  }
}

const std::shared_ptr<SyncIdentityWipeState>& processSyncIdentityWipeState() {
  static const auto state = std::make_shared<SyncIdentityWipeState>();
  return state;
}

void setSyncIdentityWipeEnumerationFailureReporter(SyncIdentityWipeFailureReporter reporter) {
  processSyncIdentityWipeState()->setFailureReporter(std::move(reporter));
}

QString describeSyncIdentityWipeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HostChannelError& channel) {
    return QStringLiteral("HostChannelError(code: %1, message: %2, details: %3)")
        .arg(channel.code(), channel.message().value_or(QStringLiteral("null")),
             channel.details().isEmpty() ? QStringLiteral("null") : channel.details());
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QStringLiteral("an unknown error");
  }
}

QFuture<void> wipeSyncIdentity(const KeychainKeyValueStore& store, const QString& reason, bool force) {
  const std::shared_ptr<SyncIdentityWipeState> state = store.wipeState();
  if (force) state->clearStuck();
  const QFuture<void> marked = continueOn(app(), store.write(markerKey(), reason), [store](const QFuture<void>& wrote) {
    const std::exception_ptr writeFailure = failureOf(wrote);
    if (!writeFailure) return QtFuture::makeReadyFuture();
    return continueOn(app(), store.read(markerKey()),
                      [writeFailure](const QFuture<std::optional<QString>>& found) {
                        if (!holdsValue(found) || !found.result().has_value()) std::rethrow_exception(writeFailure);
                        qCWarning(lcWipe).noquote()
                            << "wipeSyncIdentity: writing the in-progress marker failed (" +
                                   describeSyncIdentityWipeError(writeFailure) + "), but a \"" + *found.result() +
                                   "\" marker is already set, so the wipe continues.";
                      });
  });
  return thenOn(app(), marked, [store, state, reason, force] {
    return continueOn(app(), sweep(store, force), [state, reason, force](const QFuture<void>& swept) {
      const std::exception_ptr failure = failureOf(swept);
      if (!failure) return;
      if (force) {
        state->report(failure, QString());
        state->setStuck(reason);
      }
      std::rethrow_exception(failure);
    });
  });
}

QFuture<std::optional<QString>> finishInterruptedSyncIdentityWipe(const KeychainKeyValueStore& store,
                                                                  const std::optional<QString>& forKey) {
  const std::shared_ptr<SyncIdentityWipeState> state = store.wipeState();
  const bool covered = forKey.has_value() && coveredBySyncIdentityWipe(*forKey);
  if (state->stuck()) {
    if (covered) return refused(state->stuckReason().value_or(QString()));
    return QtFuture::makeReadyFuture(std::optional<QString>());
  }
  return thenOn(app(), store.read(markerKey()), [store, state, covered](const std::optional<QString>& marker) {
    if (!marker.has_value()) return QtFuture::makeReadyFuture(std::optional<QString>());
    const QString reason = *marker;
    return continueOn(app(), sweep(store, false),
                      [state, covered, reason](const QFuture<void>& ended) -> QFuture<std::optional<QString>> {
                        const std::exception_ptr failure = failureOf(ended);
                        if (!failure) return QtFuture::makeReadyFuture(std::optional<QString>(reason));
                        qCWarning(lcWipe).noquote()
                            << "finishInterruptedSyncIdentityWipe: resuming a " + reason + " wipe threw " +
                                   describeSyncIdentityWipeError(failure) +
                                   " — also in the crash reporter (context: syncIdentityWipeEnumeration). The "
                                   "device_wipe.sync_identity_in_progress marker stays set; the sweep is retried "
                                   "whole on the next launch. Every read/write for a key outside pv_sync.* proceeds "
                                   "normally; one for an pv_sync.* key throws SyncIdentityWipeIncompleteException "
                                   "instead of using stale data.";
                        state->report(failure, QString());
                        state->setStuck(reason);
                        if (covered) return refused(reason);
                        return QtFuture::makeReadyFuture(std::optional<QString>());
                      });
  });
}

}  // namespace pv
