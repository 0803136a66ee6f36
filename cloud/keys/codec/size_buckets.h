// The size buckets that hide a sealed record's true length: the plaintext is
// a u32 payload length, the payload and zero fill up to one of six sizes.
// Pure; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

#include "core/error.h"

namespace pv {

inline constexpr std::array<int, 6> kSyncRecordBuckets = {256, 512, 1024, 2048, 4096, 8192};
inline constexpr int kBucketLengthPrefixBytes = 4;
// 8192 less the prefix.
inline constexpr int kLargestBucketPayloadBytes = 8188;

// A padded plaintext whose length prefix does not hold.
class RecordFormatError : public Error {
 public:
  using Error::Error;
};

// The first bucket that holds the payload with its prefix and is at least
// `minBucketLen`; none when no bucket qualifies.
[[nodiscard]] std::optional<int> chooseBucket(qsizetype payloadLength, int minBucketLen = 0) noexcept;

// Exactly `bucketLength` bytes: prefix, payload, zeros. Throws
// ArgumentValueError ("bucketLength") when the payload and its prefix do not
// fit.
[[nodiscard]] QByteArray padToBucket(QByteArrayView payload, int bucketLength);

// The payload the prefix announces; the fill is not inspected. Throws
// RecordFormatError for input shorter than the prefix or a prefix past the
// end.
[[nodiscard]] QByteArray unpadFromBucket(QByteArrayView padded);
// The same as a view into `padded`.
[[nodiscard]] QByteArrayView payloadOfBucket(QByteArrayView padded);

}  // namespace pv
