// Two devices of one document over the fake store: what one device edits
// reaches the cloud as sealed records, and the other device's pull makes its
// document equal to the first (compared as canonical dumps).
#include <gtest/gtest.h>

#include <map>

#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/testing/two_device_harness.h"

namespace pv {
namespace {

using testing::await;
using testing::HarnessLine;
using testing::SyncDevice;
using testing::SyncWorld;

const QString kUser = QString::fromLatin1(testing::kHarnessUser);
const QString kDoc = QString::fromLatin1(testing::kHarnessDocumentUid);

struct Stored {
  std::uint64_t stampMillis = 0;
  bool deleted = false;
  friend bool operator==(const Stored&, const Stored&) = default;
};

// Record uid to what the cloud holds of it.
std::map<QString, Stored> cloudRecords(SyncDevice& device) {
  std::map<QString, Stored> records;
  for (const SyncRecordContainer& c : await(device.transport()->fetchRecordsUpdatedAfter(kUser, kDoc, QString(), 0))) {
    records[c.recordUid] = Stored{c.updatedAtMillis, c.deletedAt};
  }
  return records;
}

class TwoDeviceSyncTest : public ::testing::Test {
 protected:
  // The first device's document uid key reaches the second, which then
  // mints none of its own.
  void joinDevices() {
    a.pull();
    a.push();
    b.pull();
    ASSERT_EQ(b.push(), 0);
  }

  SyncWorld world;
  SyncDevice& a = world.addDevice(QStringLiteral("device-a"));
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
};

TEST_F(TwoDeviceSyncTest, EveryEditKindReachesTheCloudOnceWithItsStamp) {
  const QString account = a.createAccount(QStringLiteral("Cash"));
  const QString payee = a.createPayee(QStringLiteral("Grocer"));
  const QString category = a.createCategory(QStringLiteral("Food"));
  const QString tx = a.createTransaction(account, QStringLiteral("lunch"), QStringLiteral("12"),
                                         {HarnessLine{QStringLiteral("5"), QStringLiteral("soup"), category},
                                          HarnessLine{QStringLiteral("7"), QStringLiteral("bread")}});
  EXPECT_GE(a.push(), 4);
  EXPECT_EQ(a.queueLength(), 0);
  EXPECT_EQ(a.push(), 0);

  world.advance(std::chrono::seconds(5));
  struct Case {
    const char* what;
    std::function<qint64()> edit;
    QString uid;
    bool deleted;
  };
  const std::vector<Case> cases{
      {"rename account", [&] { return a.set("accounts", account, "name", QStringLiteral("Wallet")); }, account, false},
      {"edit transaction", [&] { return a.set("transactions", tx, "comment", QStringLiteral("dinner")); }, tx, false},
      {"replace lines",
       [&] {
         return a.setLines(tx, {HarnessLine{QStringLiteral("12"), QStringLiteral("all")}});
       },
       tx, false},
      {"delete payee", [&] { return a.remove("payees", payee); }, payee, true},
      {"delete transaction", [&] { return a.remove("transactions", tx); }, tx, true},
  };
  for (const Case& c : cases) {
    world.advance(std::chrono::seconds(1));
    const qint64 stamp = c.edit();
    EXPECT_EQ(a.push(), 1) << c.what;
    EXPECT_EQ(cloudRecords(b).at(c.uid), (Stored{static_cast<std::uint64_t>(stamp) * 1000, c.deleted})) << c.what;
    EXPECT_EQ(a.queueLength(), 0) << c.what;
  }
}

TEST_F(TwoDeviceSyncTest, ANewRowAnEditAndADeletionOnOneDeviceAppearOnTheOther) {
  joinDevices();
  const QString account = a.createAccount(QStringLiteral("Cash"));
  const QString payee = a.createPayee(QStringLiteral("Grocer"));
  const QString category = a.createCategory(QStringLiteral("Food"));
  const QString tag = a.createTag(QStringLiteral("trip"));
  QString tx;
  struct Step {
    const char* what;
    SyncDevice* writer;
    std::function<void()> edit;
  };
  const std::vector<Step> steps{
      {"new rows", &a, [] {}},
      {"new transaction with children", &a,
       [&] {
         tx = a.createTransaction(account, QStringLiteral("lunch"), QStringLiteral("12"),
                                  {HarnessLine{QStringLiteral("5"), QStringLiteral("soup"), category},
                                   HarnessLine{QStringLiteral("7"), QStringLiteral("bread")}},
                                  {tag});
       }},
      {"edit on the other device", &b, [&] { b.set("transactions", tx, "comment", QStringLiteral("dinner")); }},
      {"rename", &a, [&] { a.set("accounts", account, "name", QStringLiteral("Wallet")); }},
      {"new lines", &b,
       [&] {
         b.setLines(tx, {HarnessLine{QStringLiteral("12"), QStringLiteral("all"), category}});
       }},
      {"tags removed", &a, [&] { a.setTags(tx, {}); }},
      {"lines removed", &b, [&] { b.setLines(tx, {}); }},
      {"delete payee", &a, [&] { a.remove("payees", payee); }},
      {"delete transaction", &b, [&] { b.remove("transactions", tx); }},
  };
  for (const Step& step : steps) {
    world.advance(std::chrono::seconds(2));
    step.edit();
    SyncDevice& reader = step.writer == &a ? b : a;
    const std::string before = reader.dump();
    EXPECT_GE(step.writer->push(), 1) << step.what;
    EXPECT_GE(reader.pull().applied, 1) << step.what;
    EXPECT_NE(reader.dump(), before) << step.what;
    EXPECT_EQ(reader.dump(), step.writer->dump()) << step.what;
    // Nothing of what came in goes back out.
    EXPECT_EQ(reader.push(), 0) << step.what;
  }
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM transactions WHERE deleted_at IS NOT NULL"), 1);
}

}  // namespace
}  // namespace pv
