// The progress of removing one owner device from the account, kept in the
// keychain after every step so that an interrupted removal resumes where it
// stopped: one item per user and removed device,
// "pv_sync.owner_device_removal_state.<user uid>.<device id>", holding
//   {"lastStepCompleted": int, "noDocumentsPath": bool,
//    "sweepPending": [ref], "needsAdoptionRetry": [ref],
//    "structuralFailures": [{"partition": ref, "reason": name, "detail": text}]}
// where ref is {"documentUid": text, "partitionId": text}. Other programs of
// the user can write the keychain: reading requires every key with its
// type and fails with RemovalRecordFormatError otherwise. Clearing writes
// the empty text. Futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "core/error.h"
#include "core/json_text.h"

namespace pv {

class SecureKeyValueStore;

inline constexpr const char* kOwnerDeviceRemovalStateItem = "pv_sync.owner_device_removal_state";

// A stored record that is not what this program writes. Its text names the
// broken key, never the stored value.
class RemovalRecordFormatError : public Error {
 public:
  using Error::Error;
};

struct PartitionRef {
  QString documentUid;
  QString partitionId;

  [[nodiscard]] OrderedJson toJson() const;
  // Throws RemovalRecordFormatError.
  [[nodiscard]] static PartitionRef fromJson(const OrderedJson& json);
  // "PartitionRef(<document uid>, <partition id>)".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const PartitionRef&, const PartitionRef&) = default;
  friend auto operator<=>(const PartitionRef& a, const PartitionRef& b) {
    if (const auto byDocument = a.documentUid.compare(b.documentUid); byDocument != 0) return byDocument <=> 0;
    return a.partitionId.compare(b.partitionId) <=> 0;
  }
};

[[nodiscard]] size_t qHash(const PartitionRef& ref, size_t seed = 0) noexcept;

enum class OwnerDeviceRemovalStructuralReason {
  documentNotLocallyOpen,          // the partition's document is not the one open here
  diagnosisOrPreconditionFailure,  // genesis diagnosed it, or another precondition failed
  headEscrowUnreadable,            // the head escrow was missing right after its version was confirmed
};

[[nodiscard]] QString structuralReasonName(OwnerDeviceRemovalStructuralReason reason);
[[nodiscard]] std::optional<OwnerDeviceRemovalStructuralReason> structuralReasonNamed(const QString& name);

struct OwnerDeviceRemovalStructuralFailure {
  PartitionRef partition;
  OwnerDeviceRemovalStructuralReason reason = OwnerDeviceRemovalStructuralReason::headEscrowUnreadable;
  QString detail;  // shown to the user

  [[nodiscard]] OrderedJson toJson() const;
  // Throws RemovalRecordFormatError, also for an unknown reason name.
  [[nodiscard]] static OwnerDeviceRemovalStructuralFailure fromJson(const OrderedJson& json);

  friend bool operator==(const OwnerDeviceRemovalStructuralFailure&,
                         const OwnerDeviceRemovalStructuralFailure&) = default;
};

// Immutable: each change is a copy (`copyWith`).
struct OwnerDeviceRemovalState {
  // 0 nothing; 1 documents enumerated and partitions classified; 2 ring and
  // manifest written; 3 local registry pruned; 4 one sweep pass done; 5
  // finished (never stored: the record is cleared instead).
  int lastStepCompleted = 0;
  bool noDocumentsPath = false;
  QList<PartitionRef> sweepPending;
  QList<PartitionRef> needsAdoptionRetry;
  QList<OwnerDeviceRemovalStructuralFailure> structuralFailures;

  struct Changes {
    std::optional<int> lastStepCompleted{};
    std::optional<bool> noDocumentsPath{};
    std::optional<QList<PartitionRef>> sweepPending{};
    std::optional<QList<PartitionRef>> needsAdoptionRetry{};
    std::optional<QList<OwnerDeviceRemovalStructuralFailure>> structuralFailures{};
  };
  [[nodiscard]] OwnerDeviceRemovalState copyWith(const Changes& changes) const;

  [[nodiscard]] OrderedJson toJson() const;
  // Throws RemovalRecordFormatError.
  [[nodiscard]] static OwnerDeviceRemovalState fromJson(const OrderedJson& json);

  friend bool operator==(const OwnerDeviceRemovalState&, const OwnerDeviceRemovalState&) = default;
};

// The stored text read back; throws RemovalRecordFormatError (bad JSON
// included).
[[nodiscard]] OwnerDeviceRemovalState decodeOwnerDeviceRemovalState(const QString& text);

class OwnerDeviceRemovalKeyStore {
 public:
  explicit OwnerDeviceRemovalKeyStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] static QString itemName(const QString& userUid, const QString& removedDeviceId);

  // None when the item is absent or empty; fails with
  // RemovalRecordFormatError for a record that does not decode.
  [[nodiscard]] QFuture<std::optional<OwnerDeviceRemovalState>> read(const QString& userUid,
                                                                     const QString& removedDeviceId) const;
  [[nodiscard]] QFuture<void> write(const QString& userUid, const QString& removedDeviceId,
                                    const OwnerDeviceRemovalState& state) const;
  [[nodiscard]] QFuture<void> clear(const QString& userUid, const QString& removedDeviceId) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
