#include <gtest/gtest.h>

#include <QByteArray>

#include "cloud/keys/codec/size_buckets.h"

namespace pv {
namespace {

TEST(SizeBuckets, ChoosesTheFirstBucketThatHoldsThePayloadAndTheMinimum) {
  struct Case {
    qsizetype payload;
    int minBucketLen;
    std::optional<int> bucket;
  };
  const Case cases[] = {
      {0, 0, 256},     {252, 0, 256},    {253, 0, 512},     {1020, 0, 1024}, {1021, 0, 2048},
      {8188, 0, 8192}, {8189, 0, {}},    {40, 2048, 2048},  {40, 2049, 4096}, {4093, 2049, 8192},
      {40, 8192, 8192}, {40, 8193, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseBucket(c.payload, c.minBucketLen), c.bucket) << c.payload << " min " << c.minBucketLen;
  }
}

TEST(SizeBuckets, PadsToExactlyTheBucketAndUnpadsBack) {
  const QByteArray padded = padToBucket("abc", 256);
  ASSERT_EQ(padded.size(), 256);
  EXPECT_EQ(padded.left(7), QByteArray("\x00\x00\x00\x03" "abc", 7));
  EXPECT_EQ(padded.mid(7), QByteArray(249, '\0'));
  EXPECT_EQ(unpadFromBucket(padded), "abc");
  EXPECT_EQ(unpadFromBucket(padToBucket(QByteArray(252, 'x'), 256)), QByteArray(252, 'x'));
  EXPECT_THROW((void)padToBucket(QByteArray(253, 'x'), 256), ArgumentValueError);
}

TEST(SizeBuckets, UnpaddingRefusesABrokenPrefixAndIgnoresTheFill) {
  struct Case {
    QByteArray padded;
    const char* error;  // none when it unpads
    QByteArray payload;
  };
  const Case cases[] = {
      {{}, "padded plaintext shorter than the length prefix", {}},
      {QByteArray("\x00\x00\x00", 3), "padded plaintext shorter than the length prefix", {}},
      {QByteArray("\x00\x00\x00\x00", 4), nullptr, {}},
      {QByteArray("\x00\x00\x00\x05" "abcd", 8), "length prefix (5) exceeds the padded buffer (4 bytes available)",
       {}},
      {QByteArray("\xff\xff\xff\xff" "ab", 6), "length prefix (4294967295) exceeds the padded buffer (2 bytes available)",
       {}},
      // Fill that is not zero, and a length that is no bucket: the AEAD has
      // vouched for the bytes already.
      {QByteArray("\x00\x00\x00\x02" "abXYZ", 9), nullptr, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.padded.toHex().toStdString());
    if (c.error == nullptr) {
      EXPECT_EQ(unpadFromBucket(c.padded), c.payload);
      continue;
    }
    try {
      (void)unpadFromBucket(c.padded);
      ADD_FAILURE() << "unpadded";
    } catch (const RecordFormatError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace pv
