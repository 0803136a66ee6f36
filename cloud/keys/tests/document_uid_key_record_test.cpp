#include "cloud/keys/codec/document_uid_key_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <variant>

#include "cloud/keys/tests/codec_fixtures.h"

namespace pv {
namespace {

using testing::countingSodium;
using testing::keyOf;
using testing::kDocument;
using testing::kUser;

TEST(DocumentUidKeyRecordTest, TheRowCarriesTheKeyInPaddedBase64AndReadsBack) {
  const QByteArray key(32, '\xfb');
  const OrderedJson row = documentUidKeyRow(key);
  EXPECT_EQ(dumpJson(row), R"({"$w":2,"k":"+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/s=","v":1})");
  EXPECT_EQ(parseDocumentUidKeyRow(row), key);
  OrderedJson unpadded = row;
  unpadded["k"] = "-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_s";  // the URL alphabet is not the row's
  EXPECT_FALSE(parseDocumentUidKeyRow(unpadded).has_value());
}

TEST(DocumentUidKeyRecordTest, TheSealedRecordIsALiveFixedUidRecordWithTheEmptyScope) {
  const auto sodium = countingSodium();
  const SecretBytes documentKey = keyOf('d');
  const QByteArray uidKey(32, '\x07');
  const RecordToWrite record = encodeDocumentUidKeyRecord(documentKey, kDocument, uidKey, 1'700'000'000'123, *sodium, kUser);
  EXPECT_EQ(record.scope, ScopedFetchMetadata{});
  EXPECT_EQ(record.container.recordUid, QStringLiteral("fa5b9a4497c2219b7c7a7c9fb38d5ed0"));
  EXPECT_EQ(record.container.keyVersion, 1U);
  EXPECT_EQ(record.container.updatedAtMillis, 1'700'000'000'123U);
  EXPECT_FALSE(record.container.deletedAt);

  const SyncRecordDecodeResult opened = decodeSyncRecord(*sodium, record.container, documentKey, kUser, kDocument);
  const auto* decoded = std::get_if<SyncRecordDecoded>(&opened);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->recordType, QStringLiteral("DocumentUidKey"));
  EXPECT_EQ(parseDocumentUidKeyRow(decoded->row), uidKey);
}

}  // namespace
}  // namespace pv
