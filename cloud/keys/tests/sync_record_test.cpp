#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cloud/keys/codec/canonical_json.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/size_buckets.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/keys/tests/codec_fixtures.h"

namespace pv {
namespace {

using testing::kDocument;
using testing::kRecordUid;
using testing::kUser;
using testing::keyOf;
using testing::metaOf;

const QString kType = QStringLiteral("T");

// {"p": "xx..."} with a payload of exactly `payloadBytes`.
OrderedJson rowOfPayload(qsizetype payloadBytes) {
  OrderedJson row = OrderedJson::object();
  row["p"] = "";
  const qsizetype base = syncRecordPayloadBytes(kType, row);
  row["p"] = std::string(static_cast<std::size_t>(payloadBytes - base), 'x');
  return row;
}

OrderedJson sampleRow() {
  return parseOrderedJsonOrThrow(
      R"({"uid":"0123456789abcdef0123456789abcdef","amount":"-12.50","memo":"caf\u00e9","date":1700000000000,)"
      R"("$children":{"t":["a"],"s":[{"k":"c1","a":"-12.50"}]}})");
}

QString reasonOf(const SyncRecordDecodeResult& result) {
  const auto* refused = std::get_if<SyncRecordQuarantined>(&result);
  return refused ? refused->reason : QString();
}

class SyncRecordTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Sodium> sodium = testing::countingSodium();
  SecretBytes key = keyOf('\x11');

  SyncRecordContainer seal(const OrderedJson& row, int minBucketLen = 0, const SyncRecordMeta& meta = metaOf()) {
    return encodeSyncRecord(*sodium, key, kUser, kDocument, meta, kType, row, minBucketLen);
  }
};

TEST_F(SyncRecordTest, OpensWhatItSealedWithTheRowInCanonicalOrder) {
  const SyncRecordContainer container = seal(sampleRow());
  EXPECT_EQ(container.v, 3);
  EXPECT_EQ(container.recordUid, kRecordUid);
  EXPECT_EQ(container.keyVersion, 1U);
  EXPECT_EQ(container.updatedAtMillis, 1700000000123U);
  EXPECT_FALSE(container.deletedAt);
  EXPECT_EQ(container.bucketLen, 256);
  EXPECT_EQ(container.nonce.size(), 24);
  EXPECT_EQ(container.ct.size(), 256 + 16);
  EXPECT_FALSE(container.serverUpdatedAt);

  const SyncRecordDecodeResult result = decodeSyncRecord(*sodium, container, key, kUser, kDocument);
  const auto* decoded = std::get_if<SyncRecordDecoded>(&result);
  ASSERT_NE(decoded, nullptr) << reasonOf(result).toStdString();
  EXPECT_EQ(decoded->recordType, kType);
  EXPECT_EQ(dumpJson(decoded->row), canonicalJsonText(sampleRow()));

  const SyncRecordContainer again = seal(sampleRow());
  EXPECT_NE(again.nonce, container.nonce);
  EXPECT_NE(again.ct, container.ct);
}

// Every way a stored record can be altered, replayed, moved or opened in
// the wrong place is refused, and none yields a row.
TEST_F(SyncRecordTest, RefusesTamperedReplayedAndMovedRecords) {
  struct Case {
    const char* name;
    std::function<void(SyncRecordContainer&)> alter;
    QString user = kUser;
    QString document = kDocument;
    char keyFill = '\x11';
    QString reasonStart = QStringLiteral("AEAD verification failed: ");
  };
  const Case cases[] = {
      {"ciphertext byte", [](SyncRecordContainer& c) { c.ct[0] = static_cast<char>(c.ct[0] ^ 1); }},
      {"last ciphertext byte", [](SyncRecordContainer& c) { c.ct[255] = static_cast<char>(c.ct[255] ^ 0x80); }},
      {"tag byte", [](SyncRecordContainer& c) { c.ct[c.ct.size() - 1] = static_cast<char>(c.ct.back() ^ 1); }},
      {"nonce byte", [](SyncRecordContainer& c) { c.nonce[23] = static_cast<char>(c.nonce[23] ^ 1); }},
      {"short nonce", [](SyncRecordContainer& c) { c.nonce.chop(1); }},
      {"truncated ciphertext", [](SyncRecordContainer& c) { c.ct.truncate(10); }},
      {"empty ciphertext", [](SyncRecordContainer& c) { c.ct.clear(); }},
      {"replayed under another stamp", [](SyncRecordContainer& c) { c.updatedAtMillis += 1; }},
      {"replayed under another key version", [](SyncRecordContainer& c) { c.keyVersion = 2; }},
      {"moved to another record uid", [](SyncRecordContainer& c) { c.recordUid[0] = u'f'; }},
      {"live turned into a deletion", [](SyncRecordContainer& c) { c.deletedAt = true; }},
      {"moved to another user", [](SyncRecordContainer&) {}, QStringLiteral("user-2")},
      {"moved to another document", [](SyncRecordContainer&) {}, kUser, QStringLiteral("doc-2")},
      {"opened under another document key", [](SyncRecordContainer&) {}, kUser, kDocument, '\x12'},
      {"container version 2", [](SyncRecordContainer& c) { c.v = 2; }, kUser, kDocument, '\x11',
       QStringLiteral("unknown container version: 2")},
      {"container version 4", [](SyncRecordContainer& c) { c.v = 4; }, kUser, kDocument, '\x11',
       QStringLiteral("unknown container version: 4")},
  };
  const SyncRecordContainer sealed = seal(sampleRow());
  for (const Case& c : cases) {
    SyncRecordContainer container = sealed;
    c.alter(container);
    const SyncRecordDecodeResult result = decodeSyncRecord(*sodium, container, keyOf(c.keyFill), c.user, c.document);
    EXPECT_FALSE(std::holds_alternative<SyncRecordDecoded>(result)) << c.name;
    EXPECT_TRUE(reasonOf(result).startsWith(c.reasonStart)) << c.name << ": " << reasonOf(result).toStdString();
  }
  // A deletion flipped back to live is refused the same way.
  SyncRecordContainer deletion = seal(sampleRow(), 0, metaOf(1, 5, true));
  deletion.deletedAt = false;
  EXPECT_TRUE(reasonOf(decodeSyncRecord(*sodium, deletion, key, kUser, kDocument))
                  .startsWith(QStringLiteral("AEAD verification failed: ")));
}

TEST_F(SyncRecordTest, FieldsOutsideTheAssociatedDataDoNotStopOpening) {
  SyncRecordContainer container = seal(sampleRow());
  container.bucketLen = 8192;
  container.serverUpdatedAt = 1700000000123456;
  EXPECT_TRUE(std::holds_alternative<SyncRecordDecoded>(decodeSyncRecord(*sodium, container, key, kUser, kDocument)));
}

TEST_F(SyncRecordTest, PartitionRecordsOpenOnlyUnderTheirPartition) {
  const SyncRecordMeta meta = metaOf(4);
  const QByteArray aad = buildSharedPartitionRecordAad(3, kUser, kDocument, QStringLiteral("part-a"), meta);
  const SyncRecordContainer container = encodeRecordWithAad(*sodium, key, aad, meta, kType, sampleRow());
  const auto open = [&](const QString& user, const QString& document, const QString& partition, char fill) {
    return decodeSharedPartitionRecord(*sodium, container, keyOf(fill), user, document, partition);
  };
  EXPECT_TRUE(std::holds_alternative<SyncRecordDecoded>(open(kUser, kDocument, QStringLiteral("part-a"), '\x11')));
  const QString aead = QStringLiteral("AEAD verification failed: ");
  EXPECT_TRUE(reasonOf(open(kUser, kDocument, QStringLiteral("part-b"), '\x11')).startsWith(aead));
  EXPECT_TRUE(reasonOf(open(kUser, QStringLiteral("doc-2"), QStringLiteral("part-a"), '\x11')).startsWith(aead));
  EXPECT_TRUE(reasonOf(open(QStringLiteral("user-2"), kDocument, QStringLiteral("part-a"), '\x11')).startsWith(aead));
  EXPECT_TRUE(reasonOf(open(kUser, kDocument, QStringLiteral("part-a"), '\x12')).startsWith(aead));
  // Nor as a document record, nor under another version.
  EXPECT_TRUE(reasonOf(decodeSyncRecord(*sodium, container, key, kUser, kDocument)).startsWith(aead));
  SyncRecordContainer other = container;
  other.keyVersion = 5;
  EXPECT_TRUE(reasonOf(decodeSharedPartitionRecord(*sodium, other, key, kUser, kDocument, QStringLiteral("part-a")))
                  .startsWith(aead));
  other = container;
  other.v = 2;
  EXPECT_EQ(reasonOf(decodeSharedPartitionRecord(*sodium, other, key, kUser, kDocument, QStringLiteral("part-a"))),
            QStringLiteral("unknown container version: 2"));
}

TEST_F(SyncRecordTest, QuarantinesPlaintextsThatDoNotReadAsAPayload) {
  struct Case {
    const char* name;
    QByteArray plaintext;
    QString reasonStart;
  };
  const auto padded = [](const QByteArray& payload) { return padToBucket(payload, 256); };
  const Case cases[] = {
      {"shorter than the prefix", QByteArray(3, '\0'),
       QStringLiteral("malformed length prefix: padded plaintext shorter than the length prefix")},
      {"prefix past the end", QByteArray("\x00\x00\x01\x00", 4) + QByteArray(252, '\0'),
       QStringLiteral("malformed length prefix: length prefix (256) exceeds the padded buffer (252 bytes available)")},
      {"empty payload", padded({}), QStringLiteral("malformed JSON payload: ")},
      {"not JSON", padded("{\"recordType\":"), QStringLiteral("malformed JSON payload: ")},
      {"not UTF-8", padded("{\"recordType\":\"\xff\",\"row\":{}}"), QStringLiteral("malformed JSON payload: ")},
      {"too deep", padded("{\"recordType\":\"T\",\"row\":{\"a\":" + QByteArray(70, '[') + QByteArray(70, ']') + "}}"),
       QStringLiteral("malformed JSON payload: nesting deeper than 64 levels")},
      {"array", padded("[1,2]"), QStringLiteral("unexpected payload shape")},
      {"row a string", padded(R"({"recordType":"T","row":"x"})"), QStringLiteral("unexpected payload shape")},
      {"type a number", padded(R"({"recordType":1,"row":{}})"), QStringLiteral("unexpected payload shape")},
      {"no row", padded(R"({"recordType":"T"})"), QStringLiteral("unexpected payload shape")},
  };
  for (const Case& c : cases) {
    const SyncRecordContainer container = testing::sealRaw(*sodium, key, c.plaintext);
    const SyncRecordDecodeResult result = decodeSyncRecord(*sodium, container, key, kUser, kDocument);
    EXPECT_TRUE(reasonOf(result).startsWith(c.reasonStart)) << c.name << ": " << reasonOf(result).toStdString();
  }
  const SyncRecordContainer plain = testing::sealRaw(*sodium, key, padded(R"({"row":{"a":1},"recordType":"T"})"));
  EXPECT_TRUE(std::holds_alternative<SyncRecordDecoded>(decodeSyncRecord(*sodium, plain, key, kUser, kDocument)));
}

TEST_F(SyncRecordTest, SealsIntoTheBucketThePayloadAndTheMinimumAskFor) {
  struct Case {
    qsizetype payload;
    int minBucketLen;
    int bucket;
  };
  const Case cases[] = {{252, 0, 256}, {253, 0, 512}, {8188, 0, 8192}, {40, 2048, 2048}, {40, 2049, 4096},
                        {2045, 2049, 4096}, {4093, 2049, 8192}};
  for (const Case& c : cases) {
    const OrderedJson row = rowOfPayload(c.payload);
    ASSERT_EQ(syncRecordPayloadBytes(kType, row), c.payload);
    const SyncRecordContainer container = seal(row, c.minBucketLen);
    EXPECT_EQ(container.bucketLen, c.bucket) << c.payload << " min " << c.minBucketLen;
    EXPECT_EQ(container.ct.size(), c.bucket + 16);
    EXPECT_TRUE(std::holds_alternative<SyncRecordDecoded>(decodeSyncRecord(*sodium, container, key, kUser, kDocument)));
  }
  EXPECT_TRUE(syncRecordFitsBucket(kType, rowOfPayload(2044)));
  EXPECT_FALSE(syncRecordFitsBucket(kType, rowOfPayload(2045)));
}

TEST_F(SyncRecordTest, RefusesToSealAPayloadNoBucketHolds) {
  try {
    (void)seal(rowOfPayload(8189));
    FAIL() << "sealed";
  } catch (const SyncRecordTooLargeException& e) {
    EXPECT_EQ(e.payloadLength(), 8189);
    EXPECT_STREQ(e.what(),
                 "SyncRecordTooLargeException: payload is 8189 bytes, exceeds the largest bucket (8188 bytes after "
                 "the length prefix) \u2014 route through the attachment path instead.");
  }
  EXPECT_THROW((void)seal(rowOfPayload(40), 8193), SyncRecordTooLargeException);
  EXPECT_THROW((void)seal(OrderedJson::array()), ArgumentError);
  EXPECT_THROW((void)seal(rowOfPayload(40), -1), ArgumentValueError);
  EXPECT_THROW((void)encodeSyncRecord(*sodium, SecretBytes(31), kUser, kDocument, metaOf(), kType, sampleRow()),
               ArgumentValueError);
  EXPECT_THROW((void)decodeSyncRecord(*sodium, seal(sampleRow()), SecretBytes(31), kUser, kDocument),
               ArgumentValueError);
}

TEST(SyncRecordAad, LaysOutTheFieldsInOrder) {
  const SyncRecordMeta meta{QStringLiteral("r"), 7, 0x0102030405060708ULL, true};
  EXPECT_EQ(buildSyncRecordAad(3, QStringLiteral("u"), QStringLiteral("d"), meta).toHex(),
            "0003" "0000000175" "0000000164" "0000000172" "00000007" "0102030405060708" "01");
  EXPECT_EQ(buildSharedPartitionRecordAad(3, QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("p"),
                                          {QStringLiteral("r"), 7, 8, false})
                .toHex(),
            "0003" "0000000175" "0000000164" "0000000170" "0000000172" "00000007" "0000000000000008" "00");
}

TEST(KeyVersionAvailability, HeldOnlyWhenTheSetHoldsTheVersion) {
  EXPECT_EQ(classifyKeyVersionAvailability(3, {1, 2}), KeyVersionAvailability::needsVersionFetch);
  EXPECT_EQ(classifyKeyVersionAvailability(2, {1, 2}), KeyVersionAvailability::held);
  EXPECT_EQ(classifyKeyVersionAvailability(1, {}), KeyVersionAvailability::needsVersionFetch);
}

}  // namespace
}  // namespace pv
