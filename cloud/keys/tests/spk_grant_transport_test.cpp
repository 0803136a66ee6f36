#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "cloud/keys/transports/spk_grant_wire.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/outside_errors.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testing::FakeCloudFunctions;
using testsupport::awaited;

constexpr const char* kCreate = FakeCloudFunctions::kSpkGrantCreatePath;
constexpr const char* kRevoke = FakeCloudFunctions::kSpkGrantRevokePath;

const QString kDoc = QStringLiteral("doc-1");
const QString kPart = QStringLiteral("part-1");

SpkGrant plainGrant() {
  SpkGrant grant;
  grant.grantId = QStringLiteral("grant-1");
  grant.granteeDevicePubKey = QByteArray(32, 'k');
  grant.sealedSpk = QByteArray(80, 's');
  grant.spkVersion = 3;
  grant.createdAtMillis = 1000;
  return grant;
}

std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [name, value] : object.items()) keys.push_back(name);
  return keys;
}

// The failure's type and text.
template <class E, class T>
std::string failureText(QFuture<T> future) {
  try {
    (void)awaited(std::move(future));
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("another failure: ") + e.what();
  }
  return "no failure";
}

class SpkGrants : public testsupport::TransportFixture {
 protected:
  SpkGrants() {
    functions.serveSpkGrants([](const std::string& offered) { return offered == "id-1" || offered == "id-2"; });
  }

  [[nodiscard]] std::shared_ptr<SpkGrantTransport> transport() {
    CloudFunctionSpkGrantSetup setup;
    setup.idToken = [this] { return QtFuture::makeReadyFuture(idToken); };
    setup.refreshedIdToken = [this] {
      ++refreshes;
      return QtFuture::makeReadyFuture(refreshed);
    };
    setup.store = client();
    setup.network = network;
    setup.functionsBase = QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(functions.port())));
    setup.allowLoopbackHttp = true;
    setup.clock = clock;
    return std::make_shared<CloudFunctionSpkGrantTransport>(std::move(setup));
  }

  QFuture<void> create(const SpkGrant& grant, const std::optional<QString>& deviceName = std::nullopt) {
    return transport()->createGrant(QStringLiteral("CAPID"), deviceName, kDoc, grant, QStringLiteral("g1"),
                                    QStringLiteral("u1"), kPart);
  }
  QFuture<SpkGrantRevokeResult> revokeOne() {
    return transport()->revokeAndReissue(kDoc, QStringLiteral("u1"), kPart,
                                         {{QStringLiteral("g1"), QStringLiteral("CAPID"), plainGrant(), std::nullopt}},
                                         {}, {});
  }
  [[nodiscard]] nlohmann::ordered_json body(const char* path, std::size_t at = 0) const {
    return nlohmann::ordered_json::parse(functions.calls(path).at(at).body);
  }

  FakeCloudFunctions functions;
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  std::optional<QString> idToken = QStringLiteral("id-1");
  std::optional<QString> refreshed;
  int refreshes = 0;
};

TEST_F(SpkGrants, CreatePostsTheGrantBodyWithOptionalKeysOnlyWhereGiven) {
  awaited(create(plainGrant()));
  const FakeCloudFunctions::Call call = functions.calls(kCreate).at(0);
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.header("authorization"), "Bearer id-1");
  EXPECT_EQ(call.header("content-type"), "application/json");
  const nlohmann::ordered_json plain = body(kCreate);
  EXPECT_THAT(keysOf(plain), ElementsAre("ownerUid", "documentUid", "partitionId", "granteeUid", "captureDeviceId",
                                         "v", "grantId", "granteeDevicePubKey", "sealedSpk", "grantType",
                                         "spkVersion"));
  EXPECT_EQ(plain["granteeDevicePubKey"], QByteArray(32, 'k').toBase64().toStdString());
  EXPECT_EQ(plain["grantType"], "capturer");
  EXPECT_EQ(plain["v"], 1);
  EXPECT_EQ(plain["spkVersion"], 3);

  awaited(create(plainGrant().copyWith(4, QByteArray(32, 'm')), QStringLiteral("Pixel")));
  const nlohmann::ordered_json full = body(kCreate, 1);
  EXPECT_THAT(keysOf(full), ElementsAre("ownerUid", "documentUid", "partitionId", "granteeUid", "captureDeviceId",
                                        "v", "grantId", "granteeDevicePubKey", "sealedSpk", "grantType",
                                        "spkVersion", "deviceName", "approvalMac", "anchorKeyVersion"));
  EXPECT_EQ(full["deviceName"], "Pixel");
  EXPECT_EQ(full["approvalMac"], QByteArray(32, 'm').toBase64().toStdString());
  EXPECT_EQ(full["anchorKeyVersion"], 4);
}

TEST_F(SpkGrants, RevokeSendsAllSixKeysAndReadsTheAnswer) {
  functions.scriptSpkGrant(kRevoke, {{200, "{}"}, {409, R"({"error":"conflict"})"}, {500, "boom"}});
  EXPECT_EQ(awaited(revokeOne()), SpkGrantRevokeResult::committed);
  const nlohmann::ordered_json sent = body(kRevoke);
  EXPECT_THAT(keysOf(sent), ElementsAre("ownerUid", "documentUid", "partitionId", "revokeAccountUids",
                                        "revokeDevices", "reissuedGrants"));
  EXPECT_EQ(sent["revokeAccountUids"], nlohmann::ordered_json::array());
  EXPECT_EQ(sent["revokeDevices"], nlohmann::ordered_json::array());
  ASSERT_EQ(sent["reissuedGrants"].size(), 1u);
  EXPECT_EQ(sent["reissuedGrants"][0]["ownerUid"], "u1");
  EXPECT_EQ(sent["reissuedGrants"][0]["partitionId"], "part-1");
  EXPECT_EQ(sent["reissuedGrants"][0]["captureDeviceId"], "CAPID");

  EXPECT_EQ(awaited(revokeOne()), SpkGrantRevokeResult::versionConflict);
  EXPECT_EQ(failureText<StateError>(revokeOne()), "SpkGrantRevoke failed: HTTP 500: boom");

  functions.scriptSpkGrant(kRevoke, {});

  awaited(transport()->revokeAndReissue(kDoc, QStringLiteral("u1"), kPart, {}, {QStringLiteral("g2"),
                                                                              QStringLiteral("g1")},
                                        {{QStringLiteral("g3"), QStringLiteral("B")},
                                         {QStringLiteral("g3"), QStringLiteral("A")}}));
  const nlohmann::ordered_json lists = body(kRevoke, 3);
  EXPECT_EQ(lists["revokeAccountUids"], nlohmann::ordered_json::parse(R"(["g1","g2"])"));
  EXPECT_EQ(lists["revokeDevices"], nlohmann::ordered_json::parse(
                                        R"([{"granteeUid":"g3","captureDeviceId":"A"},
                                            {"granteeUid":"g3","captureDeviceId":"B"}])"));
}

TEST_F(SpkGrants, A401IsRetriedOnceWithARefreshedTokenThatNeverReachesALog) {
  const testing::RecordingMessageHandler log;
  idToken = QStringLiteral("stale-token");
  refreshed = QStringLiteral("id-2");
  awaited(create(plainGrant()));
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kCreate);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].header("authorization"), "Bearer stale-token");
  EXPECT_EQ(calls[1].header("authorization"), "Bearer id-2");
  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains(QStringLiteral("stale-token")) || line.contains(QStringLiteral("id-2"))) << line.toStdString();
  }

  refreshed.reset();
  EXPECT_EQ(failureText<StateError>(create(plainGrant())),
            R"(SpkGrantCreate failed: HTTP 401: {"error":{"status":"UNAUTHENTICATED","message":"Sign in first."}})");
  EXPECT_EQ(functions.calls(kCreate).size(), 3u);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(SpkGrants, WithoutAnIdTokenNothingIsSent) {
  idToken.reset();
  const std::string message = "CloudFunctionSpkGrantTransport: no Firebase ID token available — sign in first";
  EXPECT_EQ(failureText<StateError>(create(plainGrant())), message);
  EXPECT_EQ(failureText<StateError>(revokeOne()), message);
  EXPECT_TRUE(functions.calls(kCreate).empty());
  EXPECT_TRUE(functions.calls(kRevoke).empty());
}

TEST_F(SpkGrants, AnAnswerLaterThan30SecondsIsATimeOut) {
  functions.scriptSpkGrant(kCreate, {{200, "{}", true}});
  QFuture<void> pending = create(plainGrant());
  ASSERT_TRUE(testsupport::spinUntil([&] { return functions.calls(kCreate).size() == 1; }));
  clock->advance(std::chrono::seconds(29));
  EXPECT_FALSE(pending.isFinished());
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(failureText<TimeoutException>(pending), "no answer within 30 s");
  functions.releaseHeld();
}

TEST_F(SpkGrants, TheBaseAddressMustBeHttpsOrLoopback) {
  for (const char* base : {"http://example.com", "ftp://127.0.0.1", "https://user@example.com", "not a url"}) {
    CloudFunctionSpkGrantSetup setup;
    setup.store = client();
    setup.functionsBase = QUrl(QString::fromLatin1(base));
    setup.allowLoopbackHttp = true;
    EXPECT_THROW(CloudFunctionSpkGrantTransport{setup}, ArgumentError) << base;
  }
  CloudFunctionSpkGrantSetup loopback;
  loopback.store = client();
  loopback.functionsBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
  EXPECT_THROW(CloudFunctionSpkGrantTransport{loopback}, ArgumentError);
  loopback.functionsBase = QUrl(QStringLiteral("https://functions.example.test/base"));
  EXPECT_NO_THROW(CloudFunctionSpkGrantTransport{loopback});
}

FirestoreFields grantDoc() {
  return {{"v", 1},
          {"grantId", "grant-1"},
          {"granteeDevicePubKey", QString::fromLatin1(QByteArray(32, 'k').toBase64())},
          {"sealedSpk", QString::fromLatin1(QByteArray(80, 's').toBase64())},
          {"grantType", "capturer"},
          {"spkVersion", 3},
          {"createdAtMillis", 1000}};
}

FirestoreFields with(FirestoreFields fields, const char* name, FirestoreValue value) {
  fields.set(QString::fromLatin1(name), std::move(value));
  return fields;
}

const std::string kGrants = "documents/doc-1/partitions/part-1/spk_grants/";

TEST_F(SpkGrants, ListingReadsEveryGranteesDevicesInTheStoresOrder) {
  put(kGrants + "g1", {{"granteeUid", "g1"}});
  put(kGrants + "g2", {{"granteeUid", "g2"}});
  put(kGrants + "g1/devices/AAA", grantDoc());
  put(kGrants + "g1/devices/BBB",
      with(with(with(with(with(grantDoc(), "createdAtMillis", 1234.9), "email", "a@example.test"), "deviceName",
                          "Pixel"),
                "approvalMac", QString::fromLatin1(QByteArray(32, 'm').toBase64())),
           "anchorKeyVersion", 2.0));
  put(kGrants + "g2/devices/CCC", with(with(grantDoc(), "grantType", "owner"), "revokedAtMillis", 5000));
  // Another partition's grants stay out.
  put("documents/doc-1/partitions/part-2/spk_grants/g9/devices/ZZZ", grantDoc());
  put("documents/doc-1/partitions/part-2/spk_grants/g9", {{"granteeUid", "g9"}});

  const QList<SpkGrantEntry> entries = awaited(transport()->listGrants(kDoc, QStringLiteral("u1"), kPart));
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].granteeUid, QStringLiteral("g1"));
  EXPECT_EQ(entries[0].captureDeviceId, QStringLiteral("AAA"));
  EXPECT_EQ(entries[0].grant, plainGrant());
  EXPECT_FALSE(entries[0].email || entries[0].deviceName);
  EXPECT_EQ(entries[1].captureDeviceId, QStringLiteral("BBB"));
  EXPECT_EQ(entries[1].grant.createdAtMillis, 1234);
  EXPECT_EQ(entries[1].email, QStringLiteral("a@example.test"));
  EXPECT_EQ(entries[1].deviceName, QStringLiteral("Pixel"));
  EXPECT_EQ(entries[1].grant.approvalMac, QByteArray(32, 'm'));
  EXPECT_EQ(entries[1].grant.anchorKeyVersion, 2);
  EXPECT_EQ(entries[2].granteeUid, QStringLiteral("g2"));
  EXPECT_EQ(entries[2].grant.grantType, SpkGrantType::owner);
  EXPECT_EQ(entries[2].grant.revokedAtMillis, 5000);

  EXPECT_TRUE(awaited(transport()->listGrants(kDoc, QStringLiteral("u1"), QStringLiteral("empty"))).isEmpty());
}

TEST_F(SpkGrants, AMalformedGrantDocumentOrAFailedQueryFailsTheListing) {
  put(kGrants + "g1", {{"granteeUid", "g1"}});
  put(kGrants + "g2", {{"granteeUid", "g2"}});
  put(kGrants + "g1/devices/AAA", grantDoc());
  put(kGrants + "g2/devices/BBB", with(grantDoc(), "grantType", "viewer"));
  EXPECT_EQ(failureText<CloudDocumentShapeError>(transport()->listGrants(kDoc, QStringLiteral("u1"), kPart)),
            R"(grantType: must be "owner" or "capturer")");

  token.clear();  // the store refuses every query
  EXPECT_THAT(failureText<RestTransportFailure>(transport()->listGrants(kDoc, QStringLiteral("u1"), kPart)),
              ::testing::HasSubstr("CloudFunctionSpkGrantTransport.listGrants"));
  EXPECT_EQ(failureText<ArgumentError>(transport()->listGrants(kDoc, QStringLiteral("u1"), QStringLiteral("a/b"))),
            "partitionId: must be one non-empty path segment");
}

TEST(SpkGrantDocument, RefusesMissingAndMistypedFields) {
  const struct {
    const char* field;
    FirestoreValue value;
    const char* message;
  } cases[] = {
      {"v", FirestoreValue(), "v: is missing"},
      {"v", "1", "v: must be an integer"},
      {"grantId", 7, "grantId: must be text"},
      {"granteeDevicePubKey", "%%", "granteeDevicePubKey: is not valid Base64"},
      {"sealedSpk", FirestoreValue(), "sealedSpk: is missing"},
      {"grantType", "Capturer", R"(grantType: must be "owner" or "capturer")"},
      {"spkVersion", 1.5, "spkVersion: must be an integer"},
      {"createdAtMillis", "now", "createdAtMillis: must be a number"},
      {"revokedAtMillis", true, "revokedAtMillis: must be a number"},
      {"approvalMac", 3, "approvalMac: must be Base64 text"},
      {"anchorKeyVersion", "2", "anchorKeyVersion: must be a number"},
      {"deviceName", 2, "deviceName: must be text"},
  };
  for (const auto& c : cases) {
    FirestoreFields fields = grantDoc();
    if (c.value.isAbsent()) {
      FirestoreFields without;
      for (const FirestoreField& f : fields) {
        if (f.name != QLatin1String(c.field)) without.set(f.name, f.value);
      }
      fields = without;
    } else {
      fields.set(QString::fromLatin1(c.field), c.value);
    }
    try {
      (void)spkGrantEntryFromFields(QStringLiteral("g"), QStringLiteral("D"), fields);
      ADD_FAILURE() << c.field;
    } catch (const CloudDocumentShapeError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.field;
    }
  }
}

}  // namespace
}  // namespace pv
