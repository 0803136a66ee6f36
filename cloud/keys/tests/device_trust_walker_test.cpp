#include "cloud/keys/services/device_trust_walker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/tests/trust_walk_fixture.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const char* nameOf(DeviceTrustOutcome outcome) {
  switch (outcome) {
    case DeviceTrustOutcome::checkedHere:
      return "checked";
    case DeviceTrustOutcome::checkedViaGenesisSigner:
      return "via-genesis";
    case DeviceTrustOutcome::genesisSigner:
      return "genesis";
    case DeviceTrustOutcome::selfSetUp:
      return "self";
    case DeviceTrustOutcome::unexplained:
      return "unexplained";
  }
  return "?";
}

// "<id> <outcome>", then " via <id>" and " check <id>" when set, and
// " fixed" for a finding the screens may not remove.
std::vector<std::string> lines(const std::optional<DeviceTrustReport>& report) {
  std::vector<std::string> out;
  if (!report) return {"no report"};
  for (const DeviceTrustFinding& f : report->findings) {
    std::string line = f.device.deviceId.toStdString() + " " + nameOf(f.outcome);
    if (f.via) line += " via " + f.via->deviceId.toStdString();
    if (f.checkTargetDeviceId) line += " check " + f.checkTargetDeviceId->toStdString();
    if (!f.removable) line += " fixed";
    out.push_back(line);
  }
  return out;
}

class TrustWalk : public testsupport::TrustWalkFixture {};

TEST_F(TrustWalk, AnotherAccountKeyVersionReadsNothing) {
  enrol(kMe, 1);
  const int before = store.requests();
  EXPECT_EQ(walk(2), std::nullopt);
  EXPECT_EQ(store.requests(), before);
}

TEST_F(TrustWalk, DeliveriesFromACheckedDeviceAreCheckedHere) {
  enrol(kMe, 1);
  enrol("B", 2);
  enrol("C", 3);
  deliver("B", kMe);
  deliver("C", "B");
  checkHere(kMe);
  const std::optional<DeviceTrustReport> report = walk();
  EXPECT_THAT(lines(report), ElementsAre("me checked", "B checked", "C checked"));
  EXPECT_TRUE(report->notices().isEmpty());
  EXPECT_EQ(report->activeDeviceCount, 3);
}

TEST_F(TrustWalk, AChainFromTheGenesisSignerNamesWhomToCheckAndCostsOneReadPerDevice) {
  for (const char* id : {"G", "B", "C"}) enrol(id, id[0]);
  enrol(kMe, 100);
  root("G");
  deliver("G", "G");
  deliver("B", "G");
  deliver("C", "B");
  checkHere(kMe);
  const int before = store.requests();
  const std::optional<DeviceTrustReport> report = walk();
  EXPECT_THAT(lines(report), ElementsAre("B via-genesis via G check G", "C via-genesis via B check B",
                                         "G genesis check G", "me checked"));
  EXPECT_EQ(store.requests() - before, 1 + 1 + 3) << "the ring, the root and three deliveries";
  EXPECT_EQ(report->notices().size(), 3);
}

TEST_F(TrustWalk, DevicesNobodyVouchedFor) {
  struct Case {
    const char* name;
    std::function<void(TrustWalk&)> arrange;
    std::vector<std::string> expected;
  } cases[] = {
      {"self set up, and a device it delivered to",
       [](TrustWalk& t) {
         t.enrol("S", 1);
         t.enrol("D", 2);
         t.deliver("S", "S");
         t.deliver("D", "S");
       },
       {"S self", "D unexplained"}},
      {"a self delivery signed with another key",
       [](TrustWalk& t) {
         t.enrol("S", 1);
         t.enrol("K", 2);
         t.deliver("S", "S", "K");
       },
       {"S unexplained", "K unexplained"}},
      {"two devices naming each other",
       [](TrustWalk& t) {
         t.enrol("P", 1);
         t.enrol("Q", 2);
         t.deliver("P", "Q");
         t.deliver("Q", "P");
       },
       {"P unexplained", "Q unexplained"}},
      {"a delivery signed by someone else than its approver",
       [](TrustWalk& t) {
         t.enrol(kMe, 1);
         t.enrol("B", 2);
         t.enrol("E", 3);
         t.checkHere(kMe);
         t.deliver("B", kMe, "E");
       },
       {"me checked", "B unexplained", "E unexplained"}},
      {"an approver missing from the ring",
       [](TrustWalk& t) {
         t.enrol("B", 1);
         t.deliver("B", "gone");
       },
       {"B unexplained"}},
      {"a checked key that is not the ring's",
       [](TrustWalk& t) {
         t.enrol("B", 1);
         t.checked["B"] = t.sodium->signKeyPair().publicKey;
       },
       {"B unexplained"}},
      {"a root whose signature is not Base64",
       [](TrustWalk& t) {
         t.enrol("G", 1);
         t.enrol("B", 2);
         t.root("G", QStringLiteral("not base64!"));
         t.deliver("G", "G");
         t.deliver("B", "G");
       },
       {"G unexplained", "B unexplained"}},
      {"a root attested by another key",
       [](TrustWalk& t) {
         t.enrol("G", 1);
         t.enrol("B", 2);
         t.root("B");
         t.put("escrowPublicKey/1", {{"escrowPublicKey", b64(t.accountPublicKey)},
                                     {"accountKeyVersion", 1},
                                     {"signerDeviceId", "G"},
                                     {"provenanceSig", b64(QByteArray(64, 's'))}});
         t.deliver("G", "G");
         t.deliver("B", "G");
       },
       {"G unexplained", "B unexplained"}},
      {"a root of the wrong shape",
       [](TrustWalk& t) {
         t.enrol("G", 1);
         t.put("escrowPublicKey/1", {{"escrowPublicKey", 7}});
         t.deliver("G", "G");
       },
       {"G self"}},
      {"a delivery of the wrong shape",
       [](TrustWalk& t) {
         t.enrol(kMe, 1);
         t.enrol("B", 2);
         t.checkHere(kMe);
         t.put("wrapped_privkeys/B/versions/1", {{"accountKeyVersion", 1}, {"sealed", "%%"}});
       },
       {"me checked", "B unexplained"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    checked.clear();
    each.arrange(*this);
    EXPECT_THAT(lines(walk()), ElementsAreArray(each.expected));
  }
}

TEST_F(TrustWalk, NoChainClimbsMoreThanEightDevicesInWhateverOrderTheyAreExplained) {
  for (const bool newestFirst : {false, true}) {
    SCOPED_TRACE(newestFirst ? "the last delivered enrolled first" : "in delivery order");
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    enrol(kMe, 0);
    checkHere(kMe);
    std::vector<std::string> expected{"me checked"};
    QString approver = kMe;
    std::vector<std::string> chainLines;
    for (int i = 1; i <= 9; ++i) {
      const QString id = QStringLiteral("D%1").arg(i);
      enrol(id, newestFirst ? 100 - i : i);
      deliver(id, approver);
      approver = id;
      chainLines.push_back(id.toStdString() + (i <= 8 ? " checked" : " unexplained"));
    }
    if (newestFirst) std::reverse(chainLines.begin(), chainLines.end());
    expected.insert(expected.end(), chainLines.begin(), chainLines.end());
    EXPECT_THAT(lines(walk()), ElementsAreArray(expected));
  }
}

TEST_F(TrustWalk, AtMostThirtyTwoOfTheEarliestEnrolledThenTheUndecodableOnes) {
  for (int i = 0; i < 40; ++i) enrol(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')), 1000 - i);
  enrol("pending", 1, "pending");
  std::optional<DeviceTrustReport> report = walk();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->activeDeviceCount, 40);
  ASSERT_EQ(report->findings.size(), 32);
  EXPECT_EQ(report->findings.first().device.deviceId, QStringLiteral("d39"));
  EXPECT_EQ(report->findings.last().device.deviceId, QStringLiteral("d08"));

  for (const std::string& path : storedPaths()) store.removeDocument(path);
  enrol("B", 5);
  enrol("A", 5);
  put("devices/zz", {{"deviceId", "zz"}, {"status", "active"}, {"name", "Old phone"}, {"colour", "red"}});
  put("devices/yy", {{"deviceId", "yy"},
                     {"pubkey", "not base64!"},
                     {"signPubkey", "x"},
                     {"model", "m"},
                     {"os", "o"},
                     {"enrolledAt", 1},
                     {"status", "active"}});
  put("devices/xx", {{"deviceId", "xx"}, {"status", "revoked"}});
  report = walk();
  EXPECT_THAT(lines(report), ElementsAre("A unexplained", "B unexplained", "yy unexplained", "zz unexplained fixed"));
  EXPECT_EQ(report->activeDeviceCount, 4);
  EXPECT_EQ(report->findings.last().device.name, QStringLiteral("Old phone"));
  EXPECT_EQ(report->findings.last().device.status, QStringLiteral("active"));
}

TEST_F(TrustWalk, AStoreFailureGivesNoReport) {
  enrol(kMe, 1);
  enrol("B", 2);
  deliver("B", kMe);
  checkHere(kMe);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    store.failRequest(k, testing::FakeDocumentStore::Fault{});
    EXPECT_EQ(walk(), std::nullopt);
  }
  EXPECT_THAT(lines(walk()), ElementsAre("me checked", "B checked"));
}

}  // namespace
}  // namespace pv
