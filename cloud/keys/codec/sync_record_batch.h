// Sealing a push batch and opening a pull batch of sync records on a pool
// thread, each with its own copies of the keys. Every key copy handed in is
// overwritten with zeros when the batch ends, also when it fails; a copy is
// spent then and must not be used again. The push's measuring rules are
// applied here: a row with "$children" goes in a bucket of at least 2048
// bytes, or without its children when it does not fit 2048; a payload over
// the largest bucket is held aside, never sealed.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "cloud/keys/codec/sync_record_types.h"

namespace pv {

class SecretBytes;
class Sodium;

// One queued change as the push reads it: the row's wire map and its stamp
// in whole milliseconds.
struct SyncRowChange {
  QString recordType{};
  QString recordUid{};
  OrderedJson row{};
  bool deleted = false;
  std::uint64_t updatedAtMillis = 0;
};

struct SyncSealBatch {
  QString userUid{};
  QString documentUid{};
  std::uint32_t keyVersion = 0;  // of the document key copy
  std::vector<SyncRowChange> changes{};
};

// A row too large for the largest bucket: reported, never sealed.
struct SyncRecordHeldAside {
  qsizetype payloadBytes = 0;
};

struct SyncPushRecord {
  QString recordUid{};
  std::variant<SyncRecordContainer, SyncRecordHeldAside> outcome{};
  bool childrenDropped = false;
};

struct SyncOpenBatch {
  QString userUid{};
  QString documentUid{};
  std::vector<SyncRecordContainer> containers{};
};

// A record under a key version this device does not hold: not opened.
struct SyncKeyVersionMissing {
  std::uint32_t keyVersion = 0;
};

struct SyncPullRecord {
  QString recordUid{};
  std::variant<SyncRecordDecoded, SyncRecordQuarantined, SyncKeyVersionMissing> outcome{};
};

// Document key copies by key version.
using SyncKeyCopies = std::map<std::uint32_t, std::shared_ptr<SecretBytes>>;

// The outcomes in the changes' order. Wipes `keyCopy` before it returns or
// throws. Throws ArgumentError for a row that cannot be serialised and
// ArgumentValueError for a key that is not 32 bytes.
[[nodiscard]] std::vector<SyncPushRecord> sealSyncRecords(const Sodium& sodium, SecretBytes& keyCopy,
                                                          SyncSealBatch batch);
// The outcomes in the containers' order; bad records are quarantined, an
// unreadable one whatever its key version. Wipes every key copy before it
// returns or throws (ArgumentValueError for a key that is not 32 bytes).
[[nodiscard]] std::vector<SyncPullRecord> openSyncRecords(const Sodium& sodium, const SyncKeyCopies& keyCopies,
                                                          const SyncOpenBatch& batch);

// The same on the global pool; the futures finish on its thread (go on
// through core/future_watch.h) and fail with the exceptions above. Throws
// ArgumentError at once for a missing key copy.
[[nodiscard]] QFuture<std::vector<SyncPushRecord>> sealSyncRecordBatch(std::shared_ptr<const Sodium> sodium,
                                                                       std::shared_ptr<SecretBytes> keyCopy,
                                                                       SyncSealBatch batch);
[[nodiscard]] QFuture<std::vector<SyncPullRecord>> openSyncRecordBatch(std::shared_ptr<const Sodium> sodium,
                                                                       SyncKeyCopies keyCopies, SyncOpenBatch batch);

}  // namespace pv
