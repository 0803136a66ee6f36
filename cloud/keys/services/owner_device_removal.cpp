#include "cloud/keys/services/owner_device_removal.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <exception>
#include <utility>

#include "app/state/state_container.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "cloud/keys/transports/transport_selection.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/resilience.h"
#include "core/future_limit.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcRemoval, "OwnerDeviceRemovalOrchestrator")

QObject* app() { return QCoreApplication::instance(); }

using Parts = OwnerDeviceRemovalOrchestrator::Parts;
using Result = OwnerDeviceRemovalResult;
using State = OwnerDeviceRemovalState;
using Failure = OwnerDeviceRemovalStructuralFailure;
using Reason = OwnerDeviceRemovalStructuralReason;

QFuture<void> done() { return QtFuture::makeReadyFuture(); }

QString limitText(std::chrono::milliseconds limit) {
  return QStringLiteral("%1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// `each` on the items one after the other; the first failure stops the rest.
template <class T, class Each>
QFuture<void> inOrder(QList<T> items, Each each, qsizetype from = 0) {
  if (from >= items.size()) return done();
  QFuture<void> step = each(items[from]);
  return thenOn(app(), std::move(step),
                [items = std::move(items), each, from]() mutable { return inOrder(std::move(items), each, from + 1); });
}

// The future's failure logged as `what` + ": " + its text; never fails.
QFuture<void> logged(QFuture<void> future, QString what) {
  return continueOn(app(), std::move(future), [what = std::move(what)](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      qCWarning(lcRemoval).noquote() << what + QStringLiteral(": ") + errorText(failure);
    }
  });
}

// A call that may throw before giving its future.
template <class Call>
QFuture<void> started(Call call) {
  try {
    return call();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
}

// The partitions classified by one pass of adoption.
struct Classified {
  QList<PartitionRef> sweep;
  QList<PartitionRef> adoptionRetry;
  QList<Failure> failures;
};

struct Run {
  Parts parts;
  QString removed;
  QString me;
  QString uid;
  SharedSecretKey anchorKey;
  std::int64_t anchorVersion = 0;
  State state;
  std::optional<std::int64_t> step2Version;
  std::map<PartitionRef, CapturePartitionLostReason> pendingReasons;
};
using RunPtr = std::shared_ptr<Run>;

QFuture<void> store(const RunPtr& run) { return run->parts.removals->write(run->uid, run->removed, run->state); }

// The removed device's ring record when it decodes, and its status text.
struct RemovedRead {
  std::optional<DeviceEnrollmentRecord> record;
  std::optional<QString> status;
};

QFuture<RemovedRead> readRemoved(const RunPtr& run) {
  return thenOn(app(), run->parts.ring->fetchDeviceReporting(run->removed, run->uid), [](const RingDeviceFetch& fetch) {
    RemovedRead read{fetch.record, std::nullopt};
    if (fetch.record) {
      read.status = fetch.record->status;
    } else if (fetch.undecodable) {
      read.status = fetch.undecodable->status;
    }
    return read;
  });
}

QFuture<void> adoptAndClassify(const RunPtr& run, const std::shared_ptr<Classified>& into, const PartitionRef& ref) {
  const auto confirm = [run, into, ref](std::int64_t version) {
    return thenOn(app(), run->parts.partitions->fetchSpkEscrow(ref.documentUid, ref.partitionId, run->uid, version),
                  [run, into, ref, version](const std::optional<SpkEscrowWire>& escrow) {
                    if (!escrow) {
                      into->failures.append(Failure{
                          ref, Reason::headEscrowUnreadable,
                          QStringLiteral("version %1 unreadable right after being confirmed").arg(version)});
                    } else if (escrow->signerDeviceId == run->removed) {
                      into->sweep.append(ref);
                    }
                  });
  };
  return thenOn(
      app(), run->parts.partitionKeys->readHeadVersion(run->uid, ref.documentUid, ref.partitionId),
      [run, into, ref, confirm](const std::optional<std::int64_t>& head) -> QFuture<void> {
        if (head) return confirm(*head);
        return thenOn(app(), run->parts.genesis->start(run->me, ref.documentUid, run->uid),
                      [into, ref, confirm](const CapturePartitionStartResult& started) -> QFuture<void> {
                        if (std::holds_alternative<CapturePartitionGenesisIncomplete>(started)) {
                          into->adoptionRetry.append(ref);
                        } else if (const auto* diagnosis = std::get_if<CapturePartitionDiagnosis>(&started)) {
                          into->failures.append(
                              Failure{ref, Reason::diagnosisOrPreconditionFailure,
                                      QStringLiteral("diagnosis: ") +
                                          capturePartitionDiagnosisReasonName(diagnosis->reason)});
                        } else if (const auto* failed = std::get_if<CapturePartitionPreconditionFailed>(&started)) {
                          const bool elsewhere =
                              failed->precondition == CapturePartitionPrecondition::documentNotSyncEnabled;
                          into->failures.append(
                              Failure{ref,
                                      elsewhere ? Reason::documentNotLocallyOpen
                                                : Reason::diagnosisOrPreconditionFailure,
                                      QStringLiteral("precondition failed: ") +
                                          capturePartitionPreconditionName(failed->precondition)});
                        } else if (const auto* adopted = std::get_if<CapturePartitionAdopted>(&started)) {
                          return confirm(adopted->keyVersion);
                        } else {
                          return confirm(1);
                        }
                        return done();
                      });
      });
}

// The documents of the accepted floor, in entry order; refuses unless the
// floor holds.
QFuture<QList<QString>> acceptedDocuments(const RunPtr& run, SharedSecretKey anchorKey) {
  return thenOn(app(), run->parts.manifests->enforcePullFloor(run->uid, std::move(anchorKey)),
                [](const PullFloorResult& floor) {
                  if (std::holds_alternative<PullFloorSelfRevoked>(floor)) {
                    throw OwnerDeviceRemovalRefusal(removal_refusal::kSelfRevoked);
                  }
                  if (const auto* unverified = std::get_if<PullFloorNeedsVerification>(&floor)) {
                    throw OwnerDeviceRemovalRefusal(
                        QStringLiteral("an unverified manifest version (%1, signed by %2) needs verification before "
                                       "removing a device")
                            .arg(unverified->version)
                            .arg(unverified->signerDeviceId)
                            .toStdString());
                  }
                  if (std::holds_alternative<PullFloorAlarmed>(floor)) {
                    throw OwnerDeviceRemovalRefusal(removal_refusal::kRollbackAlarm);
                  }
                  QList<QString> documents;
                  if (const std::optional<ManifestFloor>& held = std::get<PullFloorOk>(floor).floor) {
                    for (const ManifestEntry& entry : held->entries) documents.append(entry.documentUid);
                  }
                  return documents;
                });
}

QFuture<void> step1EnumerateAndAdopt(const RunPtr& run) {
  return thenOn(app(), acceptedDocuments(run, run->anchorKey), [run](const QList<QString>& documents) {
    if (documents.isEmpty()) {
      run->state = run->state.copyWith({.lastStepCompleted = 1, .noDocumentsPath = true});
      return done();
    }
    auto into = std::make_shared<Classified>();
    const QFuture<void> classified = inOrder(documents, [run, into](const QString& documentUid) {
      return thenOn(app(), run->parts.partitions->fetchCapturePartition(documentUid, run->uid),
                    [run, into, documentUid](const std::optional<CapturePartitionRecord>& record) {
                      if (!record) return done();
                      return adoptAndClassify(run, into, PartitionRef{documentUid, record->partitionId});
                    });
    });
    return thenOn(app(), classified, [run, into] {
      run->state = run->state.copyWith({.lastStepCompleted = 1,
                                        .noDocumentsPath = false,
                                        .sweepPending = into->sweep,
                                        .needsAdoptionRetry = into->adoptionRetry,
                                        .structuralFailures = into->failures});
    });
  });
}

QFuture<void> retryAdoption(const RunPtr& run) {
  auto into = std::make_shared<Classified>(Classified{run->state.sweepPending, {}, run->state.structuralFailures});
  const QFuture<void> classified = inOrder(run->state.needsAdoptionRetry, [run, into](const PartitionRef& ref) {
    return adoptAndClassify(run, into, ref);
  });
  return thenOn(app(), classified, [run, into] {
    run->state = run->state.copyWith(
        {.sweepPending = into->sweep, .needsAdoptionRetry = into->adoptionRetry, .structuralFailures = into->failures});
  });
}

// What the next manifest is built on: the newest one's epoch, entries and
// revoked devices.
struct ManifestBasis {
  std::int64_t version = 1;
  std::int64_t epoch = 0;
  QList<ManifestEntry> entries;
  QList<RevokedDevice> revoked;
};

QFuture<ManifestBasis> readBasis(const RunPtr& run) {
  return thenOn(app(), run->parts.registry->fetchHighestManifestVersionNumber(run->uid),
                [run](const std::optional<std::int64_t>& highest) -> QFuture<ManifestBasis> {
                  if (!highest) return QtFuture::makeReadyFuture(ManifestBasis{});
                  return thenOn(app(), run->parts.registry->fetchManifestVersion(*highest, run->uid),
                                [highest](const ManifestVersionRead& read) {
                                  // Built on nothing, the new version would drop every document of the
                                  // account: refuse before anything is written.
                                  if (!read.manifest) {
                                    throw OwnerDeviceRemovalRefusal(
                                        QStringLiteral("the newest manifest version (%1) could not be read — "
                                                       "removing a device now would sign a manifest without the "
                                                       "account's documents")
                                            .arg(*highest)
                                            .toStdString());
                                  }
                                  return ManifestBasis{*highest + 1, read.manifest->reAnchorEpoch,
                                                       read.manifest->entries, read.manifest->revokedDevices};
                                });
                });
}

QFuture<std::optional<std::int64_t>> step2Batch(const RunPtr& run) {
  using Version = std::optional<std::int64_t>;
  if (run->state.noDocumentsPath) {
    // The tombstone of step 3 enters the next manifest this device builds.
    return thenOn(app(), run->parts.ring->revokeDevice(run->removed, run->uid), [] { return Version(); });
  }
  return thenOn(app(), readRemoved(run), [run](const RemovedRead& removed) {
    const bool alreadyRevoked = removed.status == QStringLiteral("revoked");
    return thenOn(app(), readBasis(run), [run, removed, alreadyRevoked](const ManifestBasis& basis) {
      return thenOn(app(), run->parts.trusted->allTombstones(run->uid), [run, removed, alreadyRevoked,
                                                                         basis](const QList<RevokedDevice>& tombstones) {
        QList<RevokedDevice> added;
        if (removed.record) {
          added.append(RevokedDevice{run->removed, signKeyFingerprintHex(*run->parts.sodium, removed.record->signPublicKey),
                                     basis.version});
        }
        const RevokedDevicesUnion joined = unionRevokedDevices(basis.revoked, added, tombstones);
        if (std::holds_alternative<RevokedDevicesUnionFull>(joined)) {
          throw OwnerDeviceRemovalRefusal(removal_refusal::kRevokedListFull);
        }
        const QList<RevokedDevice> revoked = std::get<RevokedDevicesUnionOk>(joined).devices;
        return thenOn(
            app(), run->parts.deviceKeys->ensureSignKeyPair(run->parts.sodium, run->uid),
            [run, basis, revoked, alreadyRevoked](SharedKeyPair sign) {
              DocumentManifest manifest;
              {
                const SharedKeyPair held = std::exchange(sign, nullptr);  // let go here, also when signing throws
                manifest = signDocumentManifest(*run->parts.sodium, basis.entries, basis.version, basis.epoch, revoked,
                                                run->me, held->secretKey, run->uid);
              }
              return thenOn(
                  app(), run->parts.manifests->mintCouplingBeacon(run->anchorKey, run->anchorVersion, manifest, run->uid),
                  [run, manifest, alreadyRevoked, version = basis.version](const AnchorBeacon& beacon) {
                    const QFuture<void> written =
                        alreadyRevoked
                            ? run->parts.registry->appendManifestVersion(beacon, manifest, run->uid)
                            : run->parts.registry->writeDeviceRemovalBatch(beacon, manifest, run->removed, run->uid);
                    return thenOn(app(), written, [version] { return Version(version); });
                  });
            });
      });
    });
  });
}

QFuture<void> deleteRemovedDevicePushToken(const RunPtr& run) {
  if (!run->parts.ownerDevices) return done();
  const QFuture<void> deleting = started([&] {
    return boundedOn(*run->parts.clock, run->parts.ownerDevices->deleteDevicePushToken(run->removed, run->uid),
                     OwnerDeviceRemovalOrchestrator::kCleanUpLimit);
  });
  return logged(deleting, QStringLiteral("could not delete the wake-up push token of ") + run->removed);
}

QFuture<void> step3LocalPrune(const RunPtr& run, std::int64_t version) {
  return thenOn(app(), run->parts.trusted->revoke(run->uid, run->removed), [run, version] {
    return thenOn(app(), readRemoved(run), [run, version](const RemovedRead& removed) {
      if (!removed.record) return done();
      return run->parts.trusted->tombstone(
          run->uid, RevokedDevice{run->removed, signKeyFingerprintHex(*run->parts.sodium, removed.record->signPublicKey),
                                  version});
    });
  });
}

QFuture<void> step4Sweep(const RunPtr& run) {
  const QFuture<void> swept = inOrder(run->state.sweepPending, [run](const PartitionRef& ref) {
    return thenOn(app(),
                  run->parts.genesis->pruneRevokedSignersAndRotate(run->me, ref.documentUid, {run->removed},
                                                                   ref.partitionId, run->uid),
                  [run, ref](const CapturePartitionRevokePruneResult& pruned) {
                    if (pruned.outcome == CapturePartitionRevokePruneOutcome::written ||
                        pruned.outcome == CapturePartitionRevokePruneOutcome::notNeeded) {
                      QList<PartitionRef> pending = run->state.sweepPending;
                      pending.removeOne(ref);
                      run->state = run->state.copyWith({.sweepPending = pending});
                      return store(run);
                    }
                    if (pruned.lostReason) run->pendingReasons[ref] = *pruned.lostReason;
                    return done();
                  });
  });
  return thenOn(app(), swept, [run] { run->state = run->state.copyWith({.lastStepCompleted = 4}); });
}

QFuture<void> sweepOwnerDeviceMarkers(const RunPtr& run) {
  if (!run->parts.ownerDevices) return done();
  const QString removed = run->removed;
  const QString uid = run->uid;
  const Parts parts = run->parts;
  // Swallows what fails past the enumeration, one document at a time.
  const auto sweepDocument = [parts, removed, uid](const QString& documentUid) {
    const QFuture<void> deleting =
        thenOn(app(), parts.partitions->fetchCapturePartition(documentUid, uid),
               [parts, removed, uid, documentUid](const std::optional<CapturePartitionRecord>& record) {
                 if (!record) return done();
                 return parts.ownerDevices->deleteOwnerDevice(removed, documentUid, uid, record->partitionId);
               });
    return logged(deleting, QStringLiteral("could not delete the owner-device marker of %1 in %2").arg(removed, documentUid));
  };
  const QFuture<QList<QString>> enumerated = continueOn(
      app(), parts.manifests->enforcePullFloor(uid, run->anchorKey),
      [removed](const QFuture<PullFloorResult>& ended) {
        QList<QString> documents;
        if (const std::exception_ptr failure = failureOf(ended)) {
          qCWarning(lcRemoval).noquote()
              << QStringLiteral("could not enumerate documents to sweep owner-device markers of %1: %2")
                     .arg(removed, errorText(failure));
          return documents;
        }
        if (!holdsValue(ended)) return documents;
        const PullFloorResult floor = ended.result();
        if (const auto* held = std::get_if<PullFloorOk>(&floor); held != nullptr && held->floor) {
          for (const ManifestEntry& entry : held->floor->entries) documents.append(entry.documentUid);
        }
        return documents;
      });
  const QFuture<void> sweeping = thenOn(app(), enumerated, [sweepDocument](const QList<QString>& documents) {
    return inOrder(documents, sweepDocument);
  });
  const QFuture<void> bounded = boundedOn(*run->parts.clock, sweeping, run->parts.markerSweepLimit);
  return continueOn(app(), bounded, [removed, limit = run->parts.markerSweepLimit](const QFuture<void>& ended) {
    if (failureOf(ended)) {
      qCWarning(lcRemoval).noquote() << QStringLiteral("gave up waiting for the owner-device marker sweep of %1 after %2")
                                            .arg(removed, limitText(limit));
    }
  });
}

OwnerDeviceRemovalReport reportOf(const Run& run) {
  return OwnerDeviceRemovalReport{run.state.noDocumentsPath, run.state.sweepPending, run.pendingReasons,
                                  run.state.needsAdoptionRetry, run.state.structuralFailures};
}

QFuture<Result> runSteps(const RunPtr& run) {
  const auto afterStep1 = [run]() -> QFuture<Result> {
    const QFuture<void> step2 =
        run->state.lastStepCompleted >= 2
            ? done()
            : thenOn(app(), step2Batch(run), [run](const std::optional<std::int64_t>& version) {
                run->step2Version = version;
                run->state = run->state.copyWith({.lastStepCompleted = 2});
                return store(run);
              });
    const QFuture<void> token = thenOn(app(), step2, [run] { return deleteRemovedDevicePushToken(run); });
    const QFuture<void> step3 = thenOn(app(), token, [run] {
      if (run->state.lastStepCompleted >= 3) return done();
      const QFuture<std::int64_t> version =
          run->step2Version ? QtFuture::makeReadyFuture(*run->step2Version)
                            : thenOn(app(), run->parts.registry->fetchHighestManifestVersionNumber(run->uid),
                                     [](const std::optional<std::int64_t>& highest) { return highest.value_or(0); });
      return thenOn(app(), version, [run](std::int64_t at) {
        return thenOn(app(), step3LocalPrune(run, at), [run] {
          run->state = run->state.copyWith({.lastStepCompleted = 3});
          return store(run);
        });
      });
    });
    const QFuture<void> step4 = thenOn(app(), step3, [run] {
      const bool nothingToSweep = run->state.noDocumentsPath ||
                                  (run->state.lastStepCompleted >= 4 && run->state.sweepPending.isEmpty());
      return nothingToSweep ? done() : step4Sweep(run);
    });
    const QFuture<void> recorded = thenOn(app(), step4, [run] {
      if (run->state.sweepPending.isEmpty() && run->state.needsAdoptionRetry.isEmpty()) {
        run->state = run->state.copyWith({.lastStepCompleted = 5});
        return run->parts.removals->clear(run->uid, run->removed);
      }
      return store(run);
    });
    const QFuture<void> markers = thenOn(app(), recorded, [run] {
      return run->state.noDocumentsPath ? done() : sweepOwnerDeviceMarkers(run);
    });
    return thenOn(app(), markers, [run] { return Result(OwnerDeviceRemovalProgress{reportOf(*run)}); });
  };
  return thenOn(app(), run->parts.removals->read(run->uid, run->removed),
                [run, afterStep1](const std::optional<State>& stored) {
                  run->state = stored.value_or(State{});
                  QFuture<void> first;
                  if (run->state.lastStepCompleted >= 1) {
                    first = run->state.needsAdoptionRetry.isEmpty()
                                ? done()
                                : thenOn(app(), retryAdoption(run), [run] { return store(run); });
                  } else {
                    first = thenOn(app(), step1EnumerateAndAdopt(run), [run] { return store(run); });
                  }
                  return thenOn(app(), first, afterStep1);
                });
}

template <class T>
void require(const std::shared_ptr<T>& part, const char* name) {
  if (!part) throw ArgumentError(name, "is required");
}

}  // namespace

struct OwnerDeviceRemovalOrchestrator::Shared {
  Parts parts;
};

OwnerDeviceRemovalOrchestrator::OwnerDeviceRemovalOrchestrator(Parts parts) {
  require(parts.sodium, "sodium");
  require(parts.manifests, "manifests");
  require(parts.genesis, "genesis");
  require(parts.partitionKeys, "partitionKeys");
  if (!parts.partitions) nativeDefaultFor(QStringLiteral("OwnerDeviceRemovalOrchestrator.capturePartitionTransport"));
  if (!parts.registry) nativeDefaultFor(QStringLiteral("OwnerDeviceRemovalOrchestrator.documentRegistryTransport"));
  if (!parts.ring) nativeDefaultFor(QStringLiteral("OwnerDeviceRemovalOrchestrator.enrollmentRingTransport"));
  if (!parts.trusted || !parts.deviceKeys || !parts.anchorKeys || !parts.removals) require(parts.keychain, "keychain");
  if (!parts.trusted) parts.trusted = std::make_shared<const TrustedDeviceRegistry>(parts.keychain, parts.sodium);
  if (!parts.deviceKeys) parts.deviceKeys = std::make_shared<const DeviceKeyStore>(parts.keychain);
  if (!parts.anchorKeys) parts.anchorKeys = std::make_shared<const AnchorKeyStore>(parts.keychain);
  if (!parts.removals) parts.removals = std::make_shared<const OwnerDeviceRemovalKeyStore>(parts.keychain);
  if (!parts.clock) parts.clock = std::make_shared<SystemClock>();
  shared_ = std::make_shared<const Shared>(Shared{std::move(parts)});
}

QFuture<OwnerDeviceRemovalResult> OwnerDeviceRemovalOrchestrator::removeDevice(const QString& removedDeviceId,
                                                                               const QString& thisDeviceId,
                                                                               const QString& userUid) const {
  const std::shared_ptr<const Shared> shared = shared_;
  return thenOn(
      app(), shared->parts.anchorKeys->read(userUid),
      [shared, removedDeviceId, thisDeviceId, userUid](const SharedAnchorKeyRecord& record) -> QFuture<Result> {
        if (!record) {
          return QtFuture::makeReadyFuture(
              Result(OwnerDeviceRemovalRefused{QString::fromUtf8(removal_refusal::kNoAnchorKey)}));
        }
        auto run = std::make_shared<Run>();
        run->parts = shared->parts;
        run->removed = removedDeviceId;
        run->me = thisDeviceId;
        run->uid = userUid;
        run->anchorKey = std::make_shared<const SecretBytes>(SecretBytes::copyOf(record->key.view()));
        run->anchorVersion = record->version;
        QFuture<Result> steps;
        try {
          steps = runSteps(run);
        } catch (...) {
          steps = QtFuture::makeExceptionalFuture<Result>(std::current_exception());
        }
        return continueOn(app(), steps, [run](const QFuture<Result>& ended) -> Result {
          run->anchorKey.reset();
          if (const std::exception_ptr failure = failureOf(ended)) {
            try {
              std::rethrow_exception(failure);
            } catch (const OwnerDeviceRemovalRefusal& refusal) {
              return OwnerDeviceRemovalRefused{QString::fromUtf8(refusal.what())};
            }
          }
          if (!holdsValue(ended)) throw StateError("the owner-device removal was cancelled");
          return ended.result();
        });
      });
}

const ComputedProvider<std::shared_ptr<const OwnerDeviceRemovalKeyStore>> removalKeyStoreProvider(
    QStringLiteral("removalKeyStoreProvider"), [](Ref& ref) -> std::shared_ptr<const OwnerDeviceRemovalKeyStore> {
      return std::make_shared<const OwnerDeviceRemovalKeyStore>(ref.watch(keychainKeyValueStoreProvider));
    });

}  // namespace pv
