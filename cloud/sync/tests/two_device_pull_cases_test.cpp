// The pull's overlap window, key hold and parking, scripted on two devices:
// a record committed below the other device's cursor is read again in the
// window; a record sealed with a key version the reader lacks is held back
// and applied once that key arrives; a transaction that arrives before its
// account is parked and applied when the account comes.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/testing/two_device_harness.h"
#include "core/crypto/secret_bytes.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

using testing::await;
using testing::SyncDevice;
using testing::SyncWorld;

const QString kDoc = QString::fromLatin1(testing::kHarnessDocumentUid);
const QByteArray kFirstKey(32, '\x42');
const QByteArray kSecondKey(32, '\x24');

std::string recordPath(const QString& uid) {
  return ("sync_docs/" + QString::fromLatin1(testing::kHarnessUser) + "/documents/" + kDoc + "/records/" + uid)
      .toStdString();
}

std::string timestampText(std::int64_t micros) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc());
  return (at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) +
          QStringLiteral("%1Z").arg(micros % 1'000'000, 6, 10, QLatin1Char('0')))
      .toStdString();
}

class TwoDevicePullCasesTest : public ::testing::Test {
 protected:
  TwoDevicePullCasesTest() {
    a.pull();
    a.push();
    b.pull();
    account = a.createAccount(QStringLiteral("Cash"));
    a.push();
    b.pull();
    world.advance(std::chrono::seconds(2));
  }

  std::optional<QString> setting(SyncDevice& device, const QString& key) { return await(device.db().getSetting(key)); }

  SyncWorld world;
  SyncDevice& a = world.addDevice(QStringLiteral("device-a"));
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
  QString account;
};

TEST_F(TwoDevicePullCasesTest, ARecordCommittedBelowTheCursorIsPickedUpInTheWindow) {
  const QString first = a.createPayee(QStringLiteral("First"));
  a.push();
  b.pull();
  const QString cursor = setting(b, settingKeys::lastSyncedAt(kDoc)).value_or(QString());
  world.advance(std::chrono::seconds(1));
  const QString late = a.createPayee(QStringLiteral("Late"));
  world.store().stampNextCommitBelowRead();
  a.push();
  ASSERT_LT(world.store().updateTimeOf(recordPath(late)).value_or(0), cursor.toLongLong());
  const PullCounts counts = b.pull();
  EXPECT_EQ(counts.applied, 1);
  EXPECT_EQ(b.dump(), a.dump());
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM payees WHERE uid IN (?, ?)", {first, late}), 2);
}

TEST_F(TwoDevicePullCasesTest, ARecordUnderAKeyVersionNotHeldWaitsForThatKey) {
  const auto toSecondKey = [&](SyncDevice& device) {
    device.restartService(kSecondKey, 2);
    std::map<std::uint32_t, SecretBytes> held;
    held.emplace(1, SecretBytes::copyOf(kFirstKey));
    device.service().setHeldKeys(std::move(held));
  };
  toSecondKey(a);
  a.set("accounts", account, "name", QStringLiteral("Wallet"));
  a.push();
  const auto accountName = [&] {
    return std::get<QString>(b.value("SELECT name FROM accounts WHERE uid = ?", {account}).value());
  };
  for (int pull = 0; pull < 3; ++pull) {
    const PullCounts counts = b.pull();
    EXPECT_EQ(counts.applied, 0) << pull;
    EXPECT_EQ(counts.needsNewerKeyVersion, 1) << pull;
    EXPECT_EQ(counts.missingKeyVersions, std::set<qint64>{2}) << pull;
    EXPECT_TRUE(setting(b, settingKeys::keyHoldSince(kDoc)).has_value()) << pull;
    EXPECT_EQ(accountName(), QStringLiteral("Cash")) << pull;
    // Records after the held one move the cursor on, well past the window.
    world.advance(std::chrono::seconds(40));
    b.createPayee(QStringLiteral("Own %1").arg(pull));
    b.push();
  }
  toSecondKey(b);
  const PullCounts counts = b.pull();
  EXPECT_GE(counts.applied, 1);
  EXPECT_EQ(counts.needsNewerKeyVersion, 0);
  EXPECT_EQ(accountName(), QStringLiteral("Wallet"));
  EXPECT_FALSE(setting(b, settingKeys::keyHoldSince(kDoc)).has_value());
}

TEST_F(TwoDevicePullCasesTest, ATransactionBeforeItsAccountIsParkedThenApplied) {
  const QString parent = a.createAccount(QStringLiteral("Savings"));
  const QString child = a.createTransaction(parent, QStringLiteral("deposit"));
  a.push();
  // The account's record is not there yet when the other device first pulls.
  const std::optional<std::string> fields = world.store().fieldsOf(recordPath(parent));
  ASSERT_TRUE(fields.has_value());
  world.store().removeDocument(recordPath(parent));
  PullCounts counts = b.pull();
  EXPECT_EQ(counts.applied, 0);
  EXPECT_EQ(
      b.count("SELECT COUNT(*) FROM sync_pending_apply WHERE record_uid = ? AND reason = 'missingParent'", {child}), 1);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM transactions"), 0);

  world.advance(std::chrono::seconds(5));
  nlohmann::json later = nlohmann::json::parse(*fields);
  later["serverUpdatedAt"] = nlohmann::json{{"timestampValue", timestampText(world.serverMicros())}};
  world.store().putDocument(recordPath(parent), later.dump());
  counts = b.pull();
  EXPECT_EQ(counts.applied, 2);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_pending_apply WHERE record_uid = ?", {child}), 0);
  EXPECT_EQ(b.dump(), a.dump());
}

}  // namespace
}  // namespace pv
