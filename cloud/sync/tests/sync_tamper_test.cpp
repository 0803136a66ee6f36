// Records changed in the cloud behind the devices' backs apply nothing: a
// flipped ciphertext byte, a changed stamp or deletion flag (both bound into
// the sealing), a record moved in from another document or another
// account, a record sealed under another key of the same version, and an
// older version of a record put back at a newer server time. Records that
// fail to open are listed as junk.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cloud/testing/two_device_harness.h"

namespace pv {
namespace {

using testing::DeviceSetup;
using testing::SyncDevice;
using testing::SyncWorld;
using Json = nlohmann::json;

const QString kDoc = QString::fromLatin1(testing::kHarnessDocumentUid);
const QString kOtherDoc = QStringLiteral("fedcba9876543210fedcba9876543210");

std::string recordPath(const QString& user, const QString& document, const QString& uid) {
  return ("sync_docs/" + user + "/documents/" + document + "/records/" + uid).toStdString();
}

// The store's timestamp text of a server time.
std::string timestampText(std::int64_t micros) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc());
  return (at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) +
          QStringLiteral("%1Z").arg(micros % 1'000'000, 6, 10, QLatin1Char('0')))
      .toStdString();
}

class SyncTamperTest : public ::testing::Test {
 public:
  SyncTamperTest() {
    a.pull();
    a.push();
    b.pull();
    payee = a.createPayee(QStringLiteral("Grocer"));
    a.push();
    b.pull();
    world.advance(std::chrono::seconds(2));
    a.set("payees", payee, "name", QStringLiteral("Market"));
  }

  // A record of the synchronised document.
  [[nodiscard]] static std::string path(const QString& uid) {
    return recordPath(QString::fromLatin1(testing::kHarnessUser), kDoc, uid);
  }
  [[nodiscard]] Json fieldsOf(const std::string& path) {
    const std::optional<std::string> text = world.store().fieldsOf(path);
    EXPECT_TRUE(text.has_value()) << path;
    return Json::parse(text.value_or("{}"));
  }
  // Puts the fields at `path` as a commit of now would: above every server
  // time handed out so far.
  void putNow(const std::string& path, Json fields) {
    world.advance(std::chrono::seconds(1));
    fields["serverUpdatedAt"] = Json{{"timestampValue", timestampText(world.serverMicros())}};
    world.store().putDocument(path, fields.dump());
  }
  // A device of another document, another account or another key, that
  // writes one payee of its own and gives its uid.
  QString foreignPayee(const std::function<void(DeviceSetup&)>& change) {
    DeviceSetup setup = world.setupFor(QStringLiteral("device-c"));
    change(setup);
    SyncDevice c(setup);
    const QString uid = c.createPayee(QStringLiteral("Intruder"));
    c.push();
    return uid;
  }

  SyncWorld world;
  SyncDevice& a = world.addDevice(QStringLiteral("device-a"));
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
  QString payee;
};

// Changes the cloud; gives the uids that must be listed as junk.
using Tamper = std::set<QString> (*)(SyncTamperTest&);

struct Case {
  const char* name;
  Tamper tamper;
};

class SyncTamperCases : public SyncTamperTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SyncTamperCases, ApplyNothing) {
  const std::set<QString> junk = GetParam().tamper(*this);
  const std::string before = b.dump();
  const PullCounts counts = b.pull();
  EXPECT_EQ(counts.applied, 0);
  EXPECT_EQ(counts.junkRecordUids, junk);
  EXPECT_EQ(b.dump(), before);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM payees"), 1);
}

std::set<QString> flippedCiphertext(SyncTamperTest& t) {
  t.a.push();
  EXPECT_TRUE(t.world.store().flipStoredByte(t.path(t.payee), "ct", 40));
  return {t.payee};
}

std::set<QString> changedStamp(SyncTamperTest& t) {
  t.a.push();
  Json fields = t.fieldsOf(t.path(t.payee));
  const auto stamp = std::stoll(fields["updatedAt"]["integerValue"].get<std::string>());
  fields["updatedAt"]["integerValue"] = std::to_string(stamp + 5000);
  t.world.store().putDocument(t.path(t.payee), fields.dump());
  return {t.payee};
}

std::set<QString> changedDeletionFlag(SyncTamperTest& t) {
  t.a.push();
  Json fields = t.fieldsOf(t.path(t.payee));
  fields["deletedAt"]["booleanValue"] = true;
  t.world.store().putDocument(t.path(t.payee), fields.dump());
  return {t.payee};
}

std::set<QString> movedFromAnotherDocument(SyncTamperTest& t) {
  const QString uid = t.foreignPayee([](DeviceSetup& s) { s.documentUid = kOtherDoc; });
  t.putNow(t.path(uid), t.fieldsOf(recordPath(QString::fromLatin1(testing::kHarnessUser), kOtherDoc, uid)));
  return {uid};
}

std::set<QString> movedFromAnotherAccount(SyncTamperTest& t) {
  const QString uid = t.foreignPayee([&](DeviceSetup& s) {
    s.userUid = QStringLiteral("u2");
    s.token = QString::fromStdString(t.world.store().tokenFor("u2"));
  });
  t.putNow(t.path(uid), t.fieldsOf(recordPath(QStringLiteral("u2"), kDoc, uid)));
  return {uid};
}

std::set<QString> anotherKeyOfTheSameVersion(SyncTamperTest& t) {
  return {t.foreignPayee([](DeviceSetup& s) { s.dek = QByteArray(32, '\x43'); })};
}

std::set<QString> olderVersionAtANewerServerTime(SyncTamperTest& t) {
  t.a.push();
  EXPECT_EQ(t.b.pull().applied, 1);
  const Json older = t.fieldsOf(t.path(t.payee));
  t.world.advance(std::chrono::seconds(2));
  t.a.set("payees", t.payee, "name", QStringLiteral("Corner shop"));
  t.a.push();
  EXPECT_EQ(t.b.pull().applied, 1);
  t.putNow(t.path(t.payee), older);
  return {};
}

INSTANTIATE_TEST_SUITE_P(Records, SyncTamperCases,
                         ::testing::Values(Case{"FlippedCiphertext", flippedCiphertext},
                                           Case{"ChangedStamp", changedStamp},
                                           Case{"ChangedDeletionFlag", changedDeletionFlag},
                                           Case{"MovedFromAnotherDocument", movedFromAnotherDocument},
                                           Case{"MovedFromAnotherAccount", movedFromAnotherAccount},
                                           Case{"AnotherKeyOfTheSameVersion", anotherKeyOfTheSameVersion},
                                           Case{"OlderVersionAtANewerServerTime", olderVersionAtANewerServerTime}),
                         [](const ::testing::TestParamInfo<Case>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace pv
