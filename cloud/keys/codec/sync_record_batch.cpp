#include "cloud/keys/codec/sync_record_batch.h"

#include <set>

#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/size_buckets.h"
#include "cloud/keys/codec/sync_record.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/pool_task.h"

namespace pv {
namespace {

const std::string kChildrenMember = "$children";
constexpr int kChildrenBucket = 2048;

class WipeOnExit {
 public:
  explicit WipeOnExit(std::vector<SecretBytes*> keys) : keys_(std::move(keys)) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() {
    for (SecretBytes* key : keys_) key->wipe();
  }

 private:
  std::vector<SecretBytes*> keys_;
};

SyncPushRecord sealOne(const Sodium& sodium, const SecretBytes& key, const SyncSealBatch& batch,
                       SyncRowChange& change, std::string& payload) {
  SyncPushRecord pushed{change.recordUid, SyncRecordHeldAside{}, false};
  const bool hasChildren = change.row.is_object() && change.row.contains(kChildrenMember);
  int minBucketLen = hasChildren ? kChildrenBucket : 0;
  writeSyncRecordPayload(payload, change.recordType, change.row);
  const auto length = [&] { return static_cast<qsizetype>(payload.size()); };
  if (hasChildren && length() + kBucketLengthPrefixBytes > kChildrenBucket) {
    change.row.erase(kChildrenMember);
    writeSyncRecordPayload(payload, change.recordType, change.row);
    pushed.childrenDropped = true;
    minBucketLen = 0;
  }
  if (length() > kLargestBucketPayloadBytes) {
    pushed.outcome = SyncRecordHeldAside{length()};
    return pushed;
  }
  const SyncRecordMeta meta{change.recordUid, batch.keyVersion, change.updatedAtMillis, change.deleted};
  const QByteArray aad = buildSyncRecordAad(kSyncRecordContainerVersion, batch.userUid, batch.documentUid, meta);
  pushed.outcome = encodePayloadWithAad(sodium, key, aad, meta, QByteArrayView(payload.data(), length()), minBucketLen);
  return pushed;
}

}  // namespace

std::vector<SyncPushRecord> sealSyncRecords(const Sodium& sodium, SecretBytes& keyCopy, SyncSealBatch batch) {
  const WipeOnExit wipe({&keyCopy});
  std::vector<SyncPushRecord> pushed;
  pushed.reserve(batch.changes.size());
  std::string payload;
  payload.reserve(2048);
  for (SyncRowChange& change : batch.changes) pushed.push_back(sealOne(sodium, keyCopy, batch, change, payload));
  return pushed;
}

std::vector<SyncPullRecord> openSyncRecords(const Sodium& sodium, const SyncKeyCopies& keyCopies,
                                            const SyncOpenBatch& batch) {
  std::vector<SecretBytes*> keys;
  std::set<std::uint32_t> held;
  for (const auto& [version, key] : keyCopies) {
    if (!key) continue;
    keys.push_back(key.get());
    held.insert(version);
  }
  const WipeOnExit wipe(std::move(keys));
  std::vector<SyncPullRecord> pulled;
  pulled.reserve(batch.containers.size());
  for (const SyncRecordContainer& container : batch.containers) {
    SyncPullRecord record{container.recordUid, SyncKeyVersionMissing{container.keyVersion}};
    if (container.unreadable) {
      record.outcome = SyncRecordQuarantined{QStringLiteral("unreadable record: ") + *container.unreadable};
    } else if (classifyKeyVersionAvailability(container.keyVersion, held) == KeyVersionAvailability::held) {
      SyncRecordDecodeResult result = decodeSyncRecord(sodium, container, *keyCopies.at(container.keyVersion),
                                                       batch.userUid, batch.documentUid);
      if (auto* decoded = std::get_if<SyncRecordDecoded>(&result)) {
        record.outcome = std::move(*decoded);
      } else {
        record.outcome = std::get<SyncRecordQuarantined>(std::move(result));
      }
    }
    pulled.push_back(std::move(record));
  }
  return pulled;
}

QFuture<std::vector<SyncPushRecord>> sealSyncRecordBatch(std::shared_ptr<const Sodium> sodium,
                                                         std::shared_ptr<SecretBytes> keyCopy, SyncSealBatch batch) {
  if (!sodium) throw ArgumentError("sodium", "must be given");
  if (!keyCopy) throw ArgumentError("keyCopy", "must be given");
  return runOnPool<std::vector<SyncPushRecord>>(
      [sodium = std::move(sodium), keyCopy = std::move(keyCopy), batch = std::move(batch)]() mutable {
        return sealSyncRecords(*sodium, *keyCopy, std::move(batch));
      });
}

QFuture<std::vector<SyncPullRecord>> openSyncRecordBatch(std::shared_ptr<const Sodium> sodium,
                                                         SyncKeyCopies keyCopies, SyncOpenBatch batch) {
  if (!sodium) throw ArgumentError("sodium", "must be given");
  return runOnPool<std::vector<SyncPullRecord>>(
      [sodium = std::move(sodium), keyCopies = std::move(keyCopies), batch = std::move(batch)] {
        return openSyncRecords(*sodium, keyCopies, batch);
      });
}

}  // namespace pv
