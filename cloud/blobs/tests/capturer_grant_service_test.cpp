#include "cloud/blobs/capturer_grant_service.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/blobs/tests/capture_computers.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "core/outside_errors.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using testing::FakeCloudFunctions;
using testsupport::as;
using testsupport::await;
using testsupport::Computer;
using testsupport::kDoc;
using testsupport::kUser;
using Json = nlohmann::ordered_json;

constexpr const char* kCreate = FakeCloudFunctions::kSpkGrantCreatePath;
constexpr const char* kRevoke = FakeCloudFunctions::kSpkGrantRevokePath;

// The exception of type E the future fails with.
template <class E, class T>
E failedWith(QFuture<T> future) {
  try {
    (void)await(std::move(future));
  } catch (const E& error) {
    return error;
  }
  throw std::runtime_error("the call did not fail as expected");
}

// A ready future of one list (not of its items).
QFuture<QList<SpkEscrowGrantee>> readyList(const QList<SpkEscrowGrantee>& list) {
  QPromise<QList<SpkEscrowGrantee>> promise;
  promise.start();
  promise.addResult(list);
  promise.finish();
  return promise.future();
}

// A phone of the companion capture app, signed in to its own account.
struct Phone {
  QString uid;
  KeyPair box;
  QString id;
};

// The owner computers over the fake store, with the maker's grant functions
// applying each committed change to the store as the cloud does.
class CapturerGrantTest : public testsupport::CaptureComputers {
 protected:
  CapturerGrantTest() {
    functions.serveSpkGrants([](const std::string& offered) { return offered == "id-1" || offered == "fresh"; });
    functions.onSpkGrantCommitted([this](const std::string& path, const std::string& body) { apply(path, body); });
    CloudFunctionSpkGrantSetup setup;
    setup.idToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("id-1"))); };
    setup.refreshedIdToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("fresh"))); };
    setup.store = client();
    setup.network = std::make_shared<QNetworkAccessManager>();
    setup.functionsBase = QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(functions.port())));
    setup.allowLoopbackHttp = true;
    setup.clock = clock;
    grants = std::make_shared<CloudFunctionSpkGrantTransport>(std::move(setup));
    partitionId = as<CapturePartitionMinted>(a.start()).partitionId;
  }

  [[nodiscard]] Phone phone(const QString& owner) const {
    KeyPair box = sodium->boxKeyPair();
    const QString id = captureDeviceIdFromPubKey(*sodium, box.publicKey);
    return {owner, std::move(box), id};
  }
  [[nodiscard]] QString words(const Phone& p) const {
    return deviceKeyFingerprint(*sodium, p.box.publicKey, FingerprintContext::capturer);
  }
  [[nodiscard]] static CapturerDeviceCode codeOf(const Phone& p, std::optional<QString> name = std::nullopt) {
    return {p.uid, p.box.publicKey, std::move(name)};
  }
  [[nodiscard]] CapturerGrantService service(const Computer& on) const {
    return CapturerGrantService({sodium, grants, on.anchorKeys, nullptr, clock});
  }
  [[nodiscard]] CaptureKeyRotation rotation(const Computer& on) const {
    return
        [&on](CaptureRotationRequest request) { return on.service().rotateCaptureKeyEscrowFirst(std::move(request)); };
  }
  QFuture<CapturerApprovalResult> approveLater(const Phone& p, const QString& label, const QString& typed) {
    return service(a).approve(codeOf(p, QStringLiteral("Suggested")), a.id, kDoc, typed, label, kUser, partitionId,
                              rotation(a));
  }
  CapturerApprovalResult approve(const Phone& p, const QString& label) {
    return await(approveLater(p, label, words(p)));
  }
  QFuture<CapturerRevokeResult> revokeLater(const Phone& p) {
    return service(a).revokeDeviceByKey(p.uid, p.id, a.id, kDoc, kUser, partitionId, rotation(a));
  }
  [[nodiscard]] std::optional<SpkEscrowWire> cloudAt(std::int64_t version) const {
    return await(transport->fetchSpkEscrow(kDoc, partitionId, kUser, version));
  }
  [[nodiscard]] QStringList headList() const {
    const std::optional<std::int64_t> head = await(a.keys->readHeadVersion(kUser, kDoc, partitionId));
    QStringList labels;
    const std::optional<SpkEscrowWire> escrow = cloudAt(*head);
    for (const SpkEscrowGrantee& g : escrow->grantees.value_or(QList<SpkEscrowGrantee>{})) {
      labels.append(g.granteeUid + "=" + g.label);
    }
    return labels;
  }
  [[nodiscard]] QList<SpkGrantEntry> stored() const { return await(grants->listGrants(kDoc, kUser, partitionId)); }
  [[nodiscard]] Json body(const char* path, std::size_t at) const {
    return Json::parse(functions.calls(path).at(at).body);
  }
  [[nodiscard]] std::vector<std::string> told() const {
    const std::lock_guard lock(mutex);
    return log;
  }
  // What must stay as it was after a refusal: no grant call, no new key
  // version here or in the cloud, no marker.
  void expectNothingWritten(std::int64_t head) const {
    EXPECT_EQ(told(), std::vector<std::string>{});
    EXPECT_TRUE(functions.calls(kCreate).empty() && functions.calls(kRevoke).empty());
    EXPECT_EQ(await(a.keys->readHeadVersion(kUser, kDoc, partitionId)), head);
    EXPECT_EQ(a.keyAt(partitionId, head + 1), QByteArray());
    EXPECT_EQ(cloudAt(head + 1), std::nullopt);
    EXPECT_EQ(a.marker(partitionId), std::nullopt);
  }

  // Before the functions, whose thread may still be applying a call as
  // they go.
  mutable std::mutex mutex;
  std::vector<std::string> log;
  FakeCloudFunctions functions;
  std::shared_ptr<SpkGrantTransport> grants;
  QString partitionId;

 private:
  void putGrant(const std::string& root, const Json& g) {
    const std::string grantee = g["granteeUid"];
    put(root + grantee, FirestoreFields{{"granteeUid", QString::fromStdString(grantee)}});
    FirestoreFields fields{{"v", g["v"].get<std::int64_t>()},
                           {"grantId", QString::fromStdString(g["grantId"])},
                           {"granteeDevicePubKey", QString::fromStdString(g["granteeDevicePubKey"])},
                           {"sealedSpk", QString::fromStdString(g["sealedSpk"])},
                           {"grantType", QString::fromStdString(g["grantType"])},
                           {"spkVersion", g["spkVersion"].get<std::int64_t>()},
                           {"createdAtMillis", 1700}};
    if (g.contains("deviceName")) fields.set(QStringLiteral("deviceName"), QString::fromStdString(g["deviceName"]));
    if (g.contains("approvalMac")) fields.set(QStringLiteral("approvalMac"), QString::fromStdString(g["approvalMac"]));
    if (g.contains("anchorKeyVersion"))
      fields.set(QStringLiteral("anchorKeyVersion"), g["anchorKeyVersion"].get<std::int64_t>());
    put(root + grantee + "/devices/" + g["captureDeviceId"].get<std::string>(), fields);
  }
  void revokeAt(const std::string& device) {
    std::optional<FirestoreFields> fields = TransportFixture::stored(device);
    if (!fields) return;
    fields->set(QStringLiteral("revokedAtMillis"), 1800);
    put(device, *fields);
  }
  void apply(const std::string& path, const std::string& text) {
    const Json call = Json::parse(text);
    const std::string root = "documents/" + call["documentUid"].get<std::string>() + "/partitions/" +
                             call["partitionId"].get<std::string>() + "/spk_grants/";
    // Whether the newest escrow version was there when the call came.
    std::int64_t escrowed = 0;
    while (TransportFixture::stored(root.substr(0, root.size() - 11) + "spk_escrow/" + std::to_string(escrowed + 1)))
      ++escrowed;
    {
      const std::lock_guard lock(mutex);
      log.push_back((path == kCreate ? "create after v" : "revoke after v") + std::to_string(escrowed));
    }
    if (path == kCreate) {
      putGrant(root, call);
      return;
    }
    for (const Json& revoked : call["revokeAccountUids"]) {
      const std::string devices = under(root + revoked.get<std::string>() + "/devices/");
      for (const std::string& at : storedPaths()) {
        if (at.rfind(devices, 0) == 0) revokeAt(at.substr(under("").size()));
      }
    }
    for (const Json& device : call["revokeDevices"]) {
      revokeAt(root + device["granteeUid"].get<std::string>() + "/devices/" +
               device["captureDeviceId"].get<std::string>());
    }
    for (const Json& grant : call["reissuedGrants"]) putGrant(root, grant);
  }
};

std::vector<std::string> revokedDevices(const Json& call) {
  std::vector<std::string> out;
  for (const Json& d : call["revokeDevices"])
    out.push_back(d["granteeUid"].get<std::string>() + "/" + d["captureDeviceId"].get<std::string>());
  return out;
}

std::vector<std::string> reissuedTo(const Json& call) {
  std::vector<std::string> out;
  for (const Json& g : call["reissuedGrants"])
    out.push_back(g["granteeUid"].get<std::string>() + "@v" + std::to_string(g["spkVersion"].get<int>()));
  return out;
}

TEST_F(CapturerGrantTest, ApprovingEscrowsTheNewListFirstThenReissuesAndCreates) {
  const Phone one = phone(QStringLiteral("g1"));
  const Phone two = phone(QStringLiteral("g2"));
  const CapturerApproved first = as<CapturerApproved>(approve(one, QStringLiteral("  Kitchen\tPixel ")));
  EXPECT_TRUE(first.additionallyRevoked.isEmpty() && first.offeredAgain.isEmpty());
  // Nothing to reissue yet: only the new grant is created, after version 2.
  EXPECT_EQ(told(), std::vector<std::string>{"create after v2"});
  EXPECT_EQ(headList(), QStringList{"g1=Kitchen Pixel"});
  const Json created = body(kCreate, 0);
  EXPECT_EQ(created["captureDeviceId"], one.id.toStdString());
  EXPECT_EQ(created["deviceName"], "Suggested");
  EXPECT_EQ(created["spkVersion"], 2);
  const QByteArray mac = QByteArray::fromBase64(QByteArray::fromStdString(created["approvalMac"]));
  EXPECT_TRUE(
      verifyCaptureGrantAnchorMac(*sodium, 1, kDoc, one.box.publicKey, one.uid, anchor, kUser, partitionId, mac));
  EXPECT_EQ(sodium
                ->openSealedBox(QByteArray::fromBase64(QByteArray::fromStdString(created["sealedSpk"])),
                                one.box.publicKey, one.box.secretKey)
                .view()
                .toByteArray(),
            a.keyAt(partitionId, 2));

  as<CapturerApproved>(approve(two, QStringLiteral("Hall")));
  EXPECT_EQ(told(), (std::vector<std::string>{"create after v2", "revoke after v3", "create after v3"}));
  const Json reissue = body(kRevoke, 0);
  EXPECT_EQ(reissuedTo(reissue), std::vector<std::string>{"g1@v3"});
  EXPECT_EQ(reissue["reissuedGrants"][0]["approvalMac"], created["approvalMac"]);
  EXPECT_TRUE(reissue["revokeDevices"].empty() && reissue["revokeAccountUids"].empty());
  EXPECT_EQ(headList(), (QStringList{"g1=Kitchen Pixel", "g2=Hall"}));
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  // The other computer verifies the same list.
  const CapturerListVerified list =
      as<CapturerListVerified>(await(b.service().adoptAndReadVerifiedList(b.id, kDoc, kUser)));
  EXPECT_EQ(list.keyVersion, 3);
  EXPECT_EQ(list.grantees.size(), 2);
}

TEST_F(CapturerGrantTest, RefusalsComeBeforeAnyKeyIsMinted) {
  const Phone listed = phone(QStringLiteral("g1"));
  as<CapturerApproved>(approve(listed, QStringLiteral("Kitchen Pixel")));
  const Phone other = phone(QStringLiteral("g2"));
  Computer keyless{QStringLiteral("devC"), sodium, transport, ring, clock};
  keyless.setUp(account, anchor, dek, testsupport::Without::anchorKey);
  struct Case {
    const char* name;
    std::function<CapturerApprovalResult()> run;
    std::function<void(const CapturerApprovalResult&)> check;
  };
  const std::vector<Case> cases = {
      {"a label with a lone surrogate", [&] { return approve(other, QString(QChar(0xD800))); },
       [](const CapturerApprovalResult& r) {
         EXPECT_EQ(as<CapturerApprovalRejected>(r).reason, QStringLiteral("the device name is not valid"));
       }},
      {"words of another key", [&] { return await(approveLater(other, QStringLiteral("Hall"), words(listed))); },
       [](const CapturerApprovalResult& r) { as<CapturerApprovalCodeMismatch>(r); }},
      {"no anchor key here",
       [&] {
         return await(service(keyless).approve(codeOf(other), keyless.id, kDoc, words(other), QStringLiteral("Hall"),
                                               kUser, partitionId, rotation(keyless)));
       },
       [](const CapturerApprovalResult& r) { as<CapturerApprovalNoAnchorKey>(r); }},
      {"a label another device bears", [&] { return approve(other, QStringLiteral(" kitchen  PIXEL")); },
       [](const CapturerApprovalResult& r) {
         EXPECT_EQ(as<CapturerApprovalNameTaken>(r).label, QStringLiteral("kitchen PIXEL"));
       }},
  };
  const std::vector<std::string> before = told();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(c.run());
    EXPECT_EQ(told(), before);
    EXPECT_EQ(functions.calls(kCreate).size(), 1u);
    EXPECT_TRUE(functions.calls(kRevoke).empty());
    EXPECT_EQ(a.keyAt(partitionId, 3), QByteArray());
    EXPECT_EQ(cloudAt(3), std::nullopt);
    EXPECT_EQ(a.marker(partitionId), std::nullopt);
  }
  // The same device keeps its own label when approved again.
  as<CapturerApproved>(approve(listed, QStringLiteral("kitchen pixel")));
  EXPECT_EQ(headList(), QStringList{"g1=kitchen pixel"});
}

TEST_F(CapturerGrantTest, ASeventeenthDeviceFindsTheListFull) {
  std::vector<Phone> phones;
  QList<SpkEscrowGrantee> full;
  for (int i = 0; i < 16; ++i) {
    phones.push_back(phone(QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'))));
    full.append({phones.back().uid, phones.back().box.publicKey, QStringLiteral("Phone %1").arg(i)});
  }
  CaptureRotationRequest filled = a.change(partitionId);
  filled.planGrantees = [full](const QList<SpkEscrowGrantee>&) { return readyList(full); };
  ASSERT_EQ(a.rotate(filled).outcome, CaptureRotationOutcome::written);
  EXPECT_TRUE(std::holds_alternative<CapturerApprovalCapReached>(
      approve(phone(QStringLiteral("g17")), QStringLiteral("One more"))));
  expectNothingWritten(2);
  // One of the sixteen approved again does not count twice; the others,
  // listed without grants, are resealed.
  as<CapturerApproved>(approve(phones[4], QStringLiteral("Phone 4")));
  EXPECT_EQ(reissuedTo(body(kRevoke, 0)).size(), 15u);
  EXPECT_EQ(cloudAt(3)->grantees->size(), 16);
}

TEST_F(CapturerGrantTest, ListedDevicesWhoseGrantsFailTheirChecksAreDroppedAndRevoked) {
  const Phone kept = phone(QStringLiteral("g1"));
  const Phone swapped = phone(QStringLiteral("g2"));
  const Phone unmacced = phone(QStringLiteral("g3"));
  const Phone unlisted = phone(QStringLiteral("g4"));
  for (const Phone* p : {&kept, &swapped, &unmacced}) as<CapturerApproved>(approve(*p, p->uid));
  const std::string grantsAt = "documents/doc1/partitions/" + partitionId.toStdString() + "/spk_grants/";
  // One grant now carries another key, one lost its MAC, and a device
  // nobody listed holds a grant under an id that is not its own.
  std::optional<FirestoreFields> g2 = TransportFixture::stored(grantsAt + "g2/devices/" + swapped.id.toStdString());
  g2->set(QStringLiteral("granteeDevicePubKey"), QString::fromLatin1(unlisted.box.publicKey.toBase64()));
  put(grantsAt + "g2/devices/" + swapped.id.toStdString(), *g2);
  std::optional<FirestoreFields> g3 = TransportFixture::stored(grantsAt + "g3/devices/" + unmacced.id.toStdString());
  FirestoreFields without;
  for (const FirestoreField& f : *g3) {
    if (f.name != QLatin1String("approvalMac")) without.set(f.name, f.value);
  }
  put(grantsAt + "g3/devices/" + unmacced.id.toStdString(), without);
  put(grantsAt + "g4", {{"granteeUid", "g4"}});
  std::optional<FirestoreFields> g4 = TransportFixture::stored(grantsAt + "g1/devices/" + kept.id.toStdString());
  g4->set(QStringLiteral("granteeDevicePubKey"), QString::fromLatin1(unlisted.box.publicKey.toBase64()));
  put(grantsAt + "g4/devices/LIE", *g4);

  const std::size_t revokes = functions.calls(kRevoke).size();
  const CapturerApproved approved =
      as<CapturerApproved>(approve(phone(QStringLiteral("g5")), QStringLiteral("Tablet")));
  EXPECT_EQ(approved.additionallyRevoked, (QStringList{"g2", "g3"}));
  EXPECT_EQ(approved.offeredAgain, QStringList{"g4"});
  const Json call = body(kRevoke, revokes);
  EXPECT_EQ(revokedDevices(call),
            (std::vector<std::string>{"g2/" + swapped.id.toStdString(), "g3/" + unmacced.id.toStdString()}));
  EXPECT_EQ(reissuedTo(call), std::vector<std::string>{"g1@v5"});
  EXPECT_EQ(headList(), (QStringList{"g1=g1", "g5=Tablet"}));
  // The unlisted device got no new key and keeps its grant.
  for (const SpkGrantEntry& entry : stored()) {
    if (entry.granteeUid == QLatin1String("g4")) {
      EXPECT_FALSE(entry.grant.revokedAtMillis.has_value());
    }
  }
}

TEST_F(CapturerGrantTest, ACloudFailureLeavesTheMarkerForTheResume) {
  const Phone one = phone(QStringLiteral("g1"));
  const Phone two = phone(QStringLiteral("g2"));
  as<CapturerApproved>(approve(one, QStringLiteral("One")));

  // A 401 is answered once more with a forced fresh token.
  functions.scriptSpkGrant(kRevoke, {{401, R"({"error":"stale"})"}, {200, "{}"}});
  functions.scriptSpkGrant(kCreate, {{500, "boom"}});
  EXPECT_EQ(std::string(failedWith<StateError>(approveLater(two, QStringLiteral("Two"), words(two))).what()),
            "SpkGrantCreate failed: HTTP 500: boom");
  const std::vector<FakeCloudFunctions::Call> revokeCalls = functions.calls(kRevoke);
  ASSERT_EQ(revokeCalls.size(), 2u);
  EXPECT_EQ(revokeCalls[0].header("authorization"), "Bearer id-1");
  EXPECT_EQ(revokeCalls[1].header("authorization"), "Bearer fresh");
  const std::optional<PendingCaptureRotation> marker = a.marker(partitionId);
  ASSERT_TRUE(marker.has_value());
  EXPECT_EQ(marker->phase, PendingCaptureRotationPhase::escrowWritten);

  // While it waits, other changes are refused.
  const Phone three = phone(QStringLiteral("g3"));
  EXPECT_TRUE(std::holds_alternative<CapturerApprovalOtherPending>(approve(three, QStringLiteral("Three"))));
  EXPECT_TRUE(std::holds_alternative<CapturerRevokeBusy>(await(revokeLater(one))));
  EXPECT_EQ(
      as<CapturerRevokeRejected>(await(service(a).resumeRevoke(a.id, kDoc, *marker, kUser, partitionId, rotation(a))))
          .reason,
      QStringLiteral("this marker is not a revoke to finish"));

  // A create that hangs is given up after 30 s on the clock.
  functions.scriptSpkGrant(kCreate, {{200, "{}", true}});
  const std::size_t creates = functions.calls(kCreate).size();
  QFuture<CapturerApprovalResult> hanging =
      service(a).resumeApproval(a.id, kDoc, *marker, kUser, partitionId, rotation(a));
  ASSERT_TRUE(testsupport::spinUntil([&] { return functions.calls(kCreate).size() > creates; }, 30000));
  clock->advance(std::chrono::seconds(30));
  EXPECT_STREQ(failedWith<TimeoutException>(hanging).what(), "no answer within 30 s");
  functions.releaseHeld();
  EXPECT_EQ(a.marker(partitionId)->phase, PendingCaptureRotationPhase::escrowWritten);

  functions.scriptSpkGrant(kCreate, {});
  as<CapturerApproved>(await(service(a).resumeApproval(a.id, kDoc, *marker, kUser, partitionId, rotation(a))));
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(cloudAt(4), std::nullopt);  // resumed, not minted again
  EXPECT_EQ(headList(), (QStringList{"g1=One", "g2=Two"}));
  // The same grant was sent each time.
  const std::vector<FakeCloudFunctions::Call> sent = functions.calls(kCreate);
  EXPECT_EQ(Json::parse(sent[sent.size() - 1].body)["grantId"], Json::parse(sent[1].body)["grantId"]);

  // Nothing is left to finish.
  as<CapturerApprovalNothingToFinish>(
      await(service(a).resumeApproval(a.id, kDoc, *marker, kUser, partitionId, rotation(a))));
  PendingCaptureRotation lacking = *marker;
  lacking.reissueRequest = std::make_shared<const OrderedJson>(Json{{"approveGranteeUid", "g2"}});
  as<CapturerApprovalNothingToFinish>(
      await(service(a).resumeApproval(a.id, kDoc, lacking, kUser, partitionId, rotation(a))));
  PendingCaptureRotation revoking = *marker;
  revoking.reason = PendingCaptureRotationReason::capturerRevoke;
  as<CapturerApprovalNothingToFinish>(
      await(service(a).resumeApproval(a.id, kDoc, revoking, kUser, partitionId, rotation(a))));
}

TEST_F(CapturerGrantTest, AVersionConflictEndsTheChangeWithoutAMarker) {
  const Phone one = phone(QStringLiteral("g1"));
  as<CapturerApproved>(approve(one, QStringLiteral("One")));
  functions.scriptSpkGrant(kRevoke, {{409, R"({"error":"stale"})"}});
  as<CapturerApprovalGrantConflict>(approve(phone(QStringLiteral("g2")), QStringLiteral("Two")));
  EXPECT_EQ(functions.calls(kCreate).size(), 1u);
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(cloudAt(3)->grantees->size(), 2);  // the new version stays escrowed

  EXPECT_TRUE(std::holds_alternative<CapturerRevokeGrantConflictRetry>(await(revokeLater(one))));
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  functions.scriptSpkGrant(kRevoke, {});
  as<CapturerRevokeWritten>(await(revokeLater(one)));
}

TEST_F(CapturerGrantTest, RevokingRotatesTheDeviceOffAndRevokesWhatServedIt) {
  const Phone one = phone(QStringLiteral("g1"));
  const Phone two = phone(QStringLiteral("g2"));
  const Phone gone = phone(QStringLiteral("g3"));
  as<CapturerApproved>(approve(one, QStringLiteral("One")));
  as<CapturerApproved>(approve(two, QStringLiteral("Two")));
  const std::size_t creates = functions.calls(kCreate).size();

  as<CapturerRevokeWritten>(await(revokeLater(one)));
  const Json call = body(kRevoke, 1);
  EXPECT_EQ(revokedDevices(call), std::vector<std::string>{"g1/" + one.id.toStdString()});
  EXPECT_EQ(reissuedTo(call), std::vector<std::string>{"g2@v4"});
  EXPECT_EQ(told().back(), "revoke after v4");
  EXPECT_EQ(functions.calls(kCreate).size(), creates);
  EXPECT_EQ(headList(), QStringList{"g2=Two"});
  EXPECT_EQ(a.marker(partitionId), std::nullopt);

  // Neither listed nor holding a live grant: nothing to do, nothing minted.
  as<CapturerRevokeConflictNoLongerNeeded>(await(revokeLater(one)));
  as<CapturerRevokeConflictNoLongerNeeded>(await(revokeLater(gone)));
  EXPECT_EQ(cloudAt(5), std::nullopt);
  EXPECT_EQ(functions.calls(kRevoke).size(), 2u);

  // A listed device whose only grant is already revoked still leaves the
  // list, and its revoked grant is named among those that served it.
  const std::string grantsAt = "documents/doc1/partitions/" + partitionId.toStdString() + "/spk_grants/";
  std::optional<FirestoreFields> g2 = TransportFixture::stored(grantsAt + "g2/devices/" + two.id.toStdString());
  g2->set(QStringLiteral("revokedAtMillis"), 5);
  put(grantsAt + "g2/devices/" + two.id.toStdString(), *g2);
  as<CapturerRevokeWritten>(await(revokeLater(two)));
  EXPECT_EQ(revokedDevices(body(kRevoke, 2)), std::vector<std::string>{"g2/" + two.id.toStdString()});
  EXPECT_TRUE(cloudAt(5)->grantees->isEmpty());
}

TEST_F(CapturerGrantTest, AnInterruptedRevokeIsResumedAndBlocksOtherTargets) {
  const Phone one = phone(QStringLiteral("g1"));
  const Phone two = phone(QStringLiteral("g2"));
  as<CapturerApproved>(approve(one, QStringLiteral("One")));
  as<CapturerApproved>(approve(two, QStringLiteral("Two")));
  functions.scriptSpkGrant(kRevoke, {{500, "down"}});
  EXPECT_STREQ(failedWith<StateError>(revokeLater(one)).what(), "SpkGrantRevoke failed: HTTP 500: down");
  const std::optional<PendingCaptureRotation> marker = a.marker(partitionId);
  ASSERT_TRUE(marker.has_value());
  EXPECT_EQ(as<CapturerRevokeOtherPending>(await(revokeLater(two))).granteeUid, QStringLiteral("g1"));
  EXPECT_TRUE(
      std::holds_alternative<CapturerApprovalBusy>(approve(phone(QStringLiteral("g3")), QStringLiteral("Three"))));

  functions.scriptSpkGrant(kRevoke, {});
  as<CapturerRevokeWritten>(await(service(a).resumeRevoke(a.id, kDoc, *marker, kUser, partitionId, rotation(a))));
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(cloudAt(5), std::nullopt);
  EXPECT_EQ(headList(), QStringList{"g2=Two"});
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kRevoke);
  EXPECT_EQ(calls.back().body, calls[calls.size() - 2].body);
}

TEST_F(CapturerGrantTest, EachRotationOutcomeHasItsResult) {
  const CapturePartitionDiagnosis forged{CapturePartitionDiagnosisReason::forged, QStringLiteral("devB"), true};
  const auto pending = std::make_shared<const OrderedJson>(Json{{"revokeUid", "g7"}, {"revokeDeviceId", "CAP7"}});
  struct Case {
    CaptureRotationOutcome outcome;
    std::size_t approval;  // the index of the approval result
    std::size_t revoke;
  };
  const Case cases[] = {
      {CaptureRotationOutcome::written, 0, 0},
      {CaptureRotationOutcome::notActive, 1, 7},
      {CaptureRotationOutcome::busyDifferentTarget, 6, 2},
      {CaptureRotationOutcome::busyOtherRotationInFlight, 7, 3},
      {CaptureRotationOutcome::diagnosed, 8, 4},
      {CaptureRotationOutcome::lostResumable, 9, 5},
      {CaptureRotationOutcome::reissueConflict, 10, 6},
      {CaptureRotationOutcome::headListMissing, 11, 8},
      {CaptureRotationOutcome::headListUnverifiable, 12, 9},
  };
  const Phone p = phone(QStringLiteral("g1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(captureRotationOutcomeName(c.outcome).toStdString());
    const CaptureRotationWriteResult answered{c.outcome, 2, forged, pending};
    const CaptureKeyRotation scripted = [answered](const CaptureRotationRequest&) {
      return QtFuture::makeReadyFuture(answered);
    };
    const CapturerApprovalResult approval =
        await(service(a).approve(codeOf(p), a.id, kDoc, words(p), QStringLiteral("P"), kUser, partitionId, scripted));
    EXPECT_EQ(approval.index(), c.approval);
    const CapturerRevokeResult revoke =
        await(service(a).revokeDeviceByKey(p.uid, p.id, a.id, kDoc, kUser, partitionId, scripted));
    EXPECT_EQ(revoke.index(), c.revoke);
    if (const auto* diagnosed = std::get_if<CapturerApprovalDiagnosed>(&approval)) {
      EXPECT_EQ(diagnosed->diagnosis.detail, QStringLiteral("devB"));
    }
    if (const auto* rejected = std::get_if<CapturerApprovalRejected>(&approval)) {
      EXPECT_EQ(rejected->reason, QStringLiteral("this device is not active"));
      EXPECT_EQ(std::get<CapturerRevokeRejected>(revoke).reason, QStringLiteral("this device is not active"));
    }
    if (const auto* other = std::get_if<CapturerRevokeOtherPending>(&revoke)) {
      EXPECT_EQ(other->granteeUid, QStringLiteral("g7"));
    }
  }
}

TEST_F(CapturerGrantTest, RemovingAnUnlistedDeviceRevokesItsGrantsWithoutARotation) {
  const Phone listed = phone(QStringLiteral("g1"));
  const Phone loose = phone(QStringLiteral("g2"));
  as<CapturerApproved>(approve(listed, QStringLiteral("One")));
  const std::string grantsAt = "documents/doc1/partitions/" + partitionId.toStdString() + "/spk_grants/";
  std::optional<FirestoreFields> copy = TransportFixture::stored(grantsAt + "g1/devices/" + listed.id.toStdString());
  copy->set(QStringLiteral("granteeDevicePubKey"), QString::fromLatin1(loose.box.publicKey.toBase64()));
  put(grantsAt + "g2", {{"granteeUid", "g2"}});
  put(grantsAt + "g2/devices/LIE", *copy);
  copy->set(QStringLiteral("revokedAtMillis"), 5);
  put(grantsAt + "g2/devices/OLD", *copy);

  const auto read = [](const Computer& on) {
    return [&on] { return on.service().adoptAndReadVerifiedList(on.id, kDoc, kUser); };
  };
  const auto ready = [](CapturerListRead value) { return [value] { return QtFuture::makeReadyFuture(value); }; };
  const auto remove = [&](const Phone& p, const CapturerListReader& reader) {
    return await(service(a).removeUnlistedDevice(p.uid, p.id, kDoc, kUser, partitionId, reader));
  };
  const CapturePartitionDiagnosis forged{CapturePartitionDiagnosisReason::forged, QStringLiteral("devB"), true};
  struct Case {
    const char* name;
    std::function<CapturerRemoveResult()> run;
    std::size_t index;
  };
  const std::vector<Case> cases = {
      {"listed after all", [&] { return remove(listed, read(a)); }, 1},
      {"no list here", [&] { return remove(loose, ready(CapturerListUncheckable{2})); }, 2},
      {"diagnosed", [&] { return remove(loose, ready(CapturerListDiagnosed{forged})); }, 3},
      {"unavailable",
       [&] { return remove(loose, ready(CapturerListUnavailable{CapturePartitionGenesisIncomplete{}})); }, 4},
      {"no grants at all", [&] { return remove(phone(QStringLiteral("g9")), read(a)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CapturerRemoveResult result = c.run();
    EXPECT_EQ(result.index(), c.index);
    if (const auto* failed = std::get_if<CapturerRemoveFailed>(&result)) {
      EXPECT_EQ(failed->error, nullptr);
    }
  }
  EXPECT_TRUE(functions.calls(kRevoke).empty());

  functions.scriptSpkGrant(kRevoke, {{409, "{}"}, {500, "down"}, {200, "{}"}});
  EXPECT_EQ(std::get<CapturerRemoveFailed>(remove(loose, read(b))).error, nullptr);
  const std::exception_ptr error = std::get<CapturerRemoveFailed>(remove(loose, read(b))).error;
  ASSERT_NE(error, nullptr);
  EXPECT_THROW(std::rethrow_exception(error), StateError);
  as<CapturerRemoved>(remove(loose, read(b)));
  const Json call = body(kRevoke, 2);
  EXPECT_EQ(revokedDevices(call), (std::vector<std::string>{"g2/LIE", "g2/OLD"}));
  EXPECT_TRUE(call["reissuedGrants"].empty() && call["revokeAccountUids"].empty());
  EXPECT_EQ(cloudAt(3), std::nullopt);
  for (const SpkGrantEntry& entry : stored()) {
    EXPECT_EQ(entry.grant.revokedAtMillis.has_value(), entry.granteeUid == QLatin1String("g2"))
        << entry.captureDeviceId.toStdString();
  }
}

}  // namespace
}  // namespace pv
