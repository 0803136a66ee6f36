// One sealed record on its way to the cloud: the container and the scope
// written beside it so that other readers can fetch records by day and by
// account. Values; any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "cloud/keys/codec/sync_record_types.h"

namespace pv {

// Both parts are set only for a live transaction; every other record has
// the empty scope.
struct ScopedFetchMetadata {
  std::optional<std::int64_t> date{};       // the stored date's Unix seconds / 86400
  std::optional<QString> accountId{};       // 32 lower-case hex digits
  friend bool operator==(const ScopedFetchMetadata&, const ScopedFetchMetadata&) = default;
};

struct RecordToWrite {
  SyncRecordContainer container{};
  ScopedFetchMetadata scope{};
  friend bool operator==(const RecordToWrite&, const RecordToWrite&) = default;
};

}  // namespace pv
