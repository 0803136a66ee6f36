// The values of the record codec: the sealed container as it travels, the
// two results of opening one, and the refusal to seal a payload that no
// bucket holds. The decoded row is held by value, so this header carries the
// whole JSON library. Values; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <variant>

#include "core/error.h"
#include "core/json_text.h"

namespace pv {

inline constexpr int kSyncRecordContainerVersion = 3;

// What a record's associated data binds, besides its user and document.
struct SyncRecordMeta {
  QString recordUid{};
  std::uint32_t keyVersion = 0;
  std::uint64_t updatedAtMillis = 0;
  bool deletedAt = false;

  friend bool operator==(const SyncRecordMeta&, const SyncRecordMeta&) = default;
};

struct SyncRecordContainer {
  int v = kSyncRecordContainerVersion;
  QString recordUid{};
  std::uint32_t keyVersion = 0;
  std::uint64_t updatedAtMillis = 0;
  bool deletedAt = false;
  int bucketLen = 0;
  QByteArray nonce{};  // 24 bytes
  QByteArray ct{};     // ciphertext and tag: bucketLen + 16 bytes
  // The cloud store's write time in microseconds, on containers read back;
  // not covered by the associated data.
  std::optional<std::int64_t> serverUpdatedAt{};
  // On containers read back whose document's fields did not read: why. Such
  // a container holds only the uid and server time, when those read, and
  // never opens.
  std::optional<QString> unreadable{};

  [[nodiscard]] SyncRecordMeta meta() const { return {recordUid, keyVersion, updatedAtMillis, deletedAt}; }
  friend bool operator==(const SyncRecordContainer&, const SyncRecordContainer&) = default;
};

struct SyncRecordDecoded {
  QString recordType{};
  OrderedJson row{};  // an object, members as parsed
};

struct SyncRecordQuarantined {
  QString reason{};
};

using SyncRecordDecodeResult = std::variant<SyncRecordDecoded, SyncRecordQuarantined>;

// A payload larger than the largest bucket (or than the requested minimum
// allows). Its text holds only the length.
class SyncRecordTooLargeException : public Error {
 public:
  explicit SyncRecordTooLargeException(qsizetype payloadLength);
  [[nodiscard]] qsizetype payloadLength() const noexcept { return payloadLength_; }

 private:
  qsizetype payloadLength_;
};

enum class KeyVersionAvailability { held, needsVersionFetch };

}  // namespace pv
