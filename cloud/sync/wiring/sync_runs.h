// The push and pull runs of the open document's sync service, shared by
// live sync and the cloud page's manual sync: a pull guarded by the
// account's manifest floor under the held anchor key, and pushes that run
// one after another per service and, when the store refuses a write, pull,
// repair and push again holding the refused records aside. UI thread; every
// future finishes there. The service and its database must outlive the
// futures taken from it; a service that goes first cancels them.
#pragma once

#include <QFuture>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "cloud/sync/pull_counts.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"

namespace pv {

class AnchorKeyStore;
class AppDatabase;
class AppLocalizations;
class DocumentManifestService;
class SyncService;

struct PushRunResult {
  qint64 pushed = 0;
  std::optional<QString> notice{};  // set only by a triage that held records aside
  qint64 tooLarge = 0;
  qint64 childrenDropped = 0;
  std::set<QString> heldAside{};  // empty after a triage
  std::set<QString> refused{};    // empty without a triage
  friend bool operator==(const PushRunResult&, const PushRunResult&) = default;
};

struct RefusedPushOutcome {
  qint64 pushed = 0;
  std::optional<QString> notice{};
  std::set<QString> refused{};
  qint64 tooLarge = 0;
  qint64 childrenDropped = 0;
  friend bool operator==(const RefusedPushOutcome&, const RefusedPushOutcome&) = default;
};

// The manifest floor refused the pull: nothing was fetched.
class ManifestFloorSelfRevokedException : public Error {
 public:
  ManifestFloorSelfRevokedException();
};

class ManifestFloorNeedsVerificationException : public Error {
 public:
  ManifestFloorNeedsVerificationException(QString deviceId, std::int64_t manifestVersion);
  [[nodiscard]] const QString& deviceId() const noexcept { return deviceId_; }
  [[nodiscard]] std::int64_t manifestVersion() const noexcept { return manifestVersion_; }

 private:
  QString deviceId_;
  std::int64_t manifestVersion_;
};

class ManifestFloorAlarmedException : public Error {
 public:
  // `candidate`: none when no manifest that verifies was found.
  ManifestFloorAlarmedException(std::int64_t prior, std::optional<std::int64_t> candidate);
  [[nodiscard]] std::int64_t priorManifestVersion() const noexcept { return prior_; }
  [[nodiscard]] std::optional<std::int64_t> candidateManifestVersion() const noexcept { return candidate_; }

 private:
  std::int64_t prior_;
  std::optional<std::int64_t> candidate_;
};

// The anchor key held for a user, none when none is; the caller lets go of
// it, which wipes it.
using SharedAnchorKey = std::shared_ptr<const SecretBytes>;
using HeldAnchorKeySource = std::function<QFuture<SharedAnchorKey>(const QString& userUid)>;
[[nodiscard]] QFuture<SharedAnchorKey> resolveHeldAnchorKey(const AnchorKeyStore& store, const QString& userUid);
// resolveHeldAnchorKey over the store, for the runs below.
[[nodiscard]] HeldAnchorKeySource heldAnchorKeysOf(std::shared_ptr<const AnchorKeyStore> store);

// The catalogue's syncRefusedNotice of the count; English without one.
[[nodiscard]] QString refusedPushNotice(qint64 count, const AppLocalizations* catalogue = nullptr);

// The service's pull once the manifest floor holds for the user; fails with
// one of the three floor exceptions, fetching nothing, when it does not.
[[nodiscard]] QFuture<PullCounts> pullEnforcingManifestFloor(std::shared_ptr<const DocumentManifestService> manifests,
                                                             SyncService& service, const QString& userUid,
                                                             SharedAnchorKey anchorKey);

// The floor-guarded pull under the user's held anchor key, which is let go
// on every path. A pull that leaves nothing waiting on a newer key and no
// posting record parked marks `db` (the service's database) pulled for this
// open.
[[nodiscard]] QFuture<PullCounts> pullWithHeldAnchor(std::shared_ptr<const DocumentManifestService> manifests,
                                                     SyncService& service, AppDatabase& db, const QString& userUid,
                                                     HeldAnchorKeySource anchorKeys);

// After a push the store refused: the guarded pull, the restamp of the
// records whose cloud copies did not open, then a push that holds the
// refused records aside. The pull's failures pass on.
[[nodiscard]] QFuture<RefusedPushOutcome> triageRefusedPush(std::shared_ptr<const DocumentManifestService> manifests,
                                                            SyncService& service, AppDatabase& db,
                                                            const QString& userUid, HeldAnchorKeySource anchorKeys);

// One push queued behind the service's earlier ones (a failed one lets the
// next run); a refused write is triaged rather than failing the push.
[[nodiscard]] QFuture<PushRunResult> pushWithTriage(std::shared_ptr<const DocumentManifestService> manifests,
                                                    SyncService& service, AppDatabase& db, const QString& userUid,
                                                    HeldAnchorKeySource anchorKeys);

}  // namespace pv
