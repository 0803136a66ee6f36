#include "cloud/keys/codec/size_buckets.h"

#include <cstring>
#include <string>

#include "core/crypto/sodium_library.h"

namespace pv {

std::optional<int> chooseBucket(qsizetype payloadLength, int minBucketLen) noexcept {
  for (const int bucket : kSyncRecordBuckets) {
    if (bucket >= payloadLength + kBucketLengthPrefixBytes && bucket >= minBucketLen) return bucket;
  }
  return std::nullopt;
}

QByteArray padToBucket(QByteArrayView payload, int bucketLength) {
  if (bucketLength < payload.size() + kBucketLengthPrefixBytes)
    throw ArgumentValueError("bucketLength", "must hold the payload and its 4-byte length prefix",
                             std::to_string(bucketLength));
  // One allocation at the final size (with room for the tag it is sealed
  // with), zero-filled; the payload is one copy.
  QByteArray padded;
  padded.reserve(bucketLength + static_cast<qsizetype>(Sodium::kTagBytes));
  padded.resize(bucketLength, '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  padded[0] = static_cast<char>(length >> 24);
  padded[1] = static_cast<char>(length >> 16);
  padded[2] = static_cast<char>(length >> 8);
  padded[3] = static_cast<char>(length);
  if (!payload.isEmpty()) {
    std::memcpy(padded.data() + kBucketLengthPrefixBytes, payload.data(), static_cast<std::size_t>(payload.size()));
  }
  return padded;
}

QByteArray unpadFromBucket(QByteArrayView padded) { return payloadOfBucket(padded).toByteArray(); }

QByteArrayView payloadOfBucket(QByteArrayView padded) {
  if (padded.size() < kBucketLengthPrefixBytes)
    throw RecordFormatError("padded plaintext shorter than the length prefix");
  const auto byte = [&](qsizetype i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i])); };
  const std::uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  const qsizetype available = padded.size() - kBucketLengthPrefixBytes;
  if (length > static_cast<std::uint64_t>(available)) {
    throw RecordFormatError("length prefix (" + std::to_string(length) + ") exceeds the padded buffer (" +
                            std::to_string(available) + " bytes available)");
  }
  return padded.sliced(kBucketLengthPrefixBytes, static_cast<qsizetype>(length));
}

}  // namespace pv
