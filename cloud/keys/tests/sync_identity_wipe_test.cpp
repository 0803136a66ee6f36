#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <vector>

#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "database/tests/log_capture.h"
#include "database/tests/qt_printing.h"
#include "keychain/secret_store_provider.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const QString kMarker = QString::fromLatin1(kSyncIdentityWipeMarkerKey);
const QString kA = QStringLiteral("pv_sync.device_id.u1");
const QString kB = QStringLiteral("pv_sync.device_public_key.u1");
const QString kC = QStringLiteral("pv_sync.machine_identity_binding");
const QString kPairing = QStringLiteral("pv_pairing.chosen_documents");
const QString kKeptSignIn = QStringLiteral("pv_auth.kept_sign_in");

std::vector<std::string> linesOf(const testing::LogCapture& log) {
  std::vector<std::string> lines;
  for (const QString& line : log.lines()) lines.push_back(line.toStdString());
  return lines;
}

std::string reasonOf(const QFuture<std::optional<QString>>& future) {
  EXPECT_TRUE(testsupport::spinUntil([&] { return future.isFinished(); }));
  try {
    QFuture<std::optional<QString>>(future).waitForFinished();
  } catch (const SyncIdentityWipeIncompleteException& refused) {
    return "refused " + refused.reason().toStdString();
  }
  return future.result().value_or(QStringLiteral("none")).toStdString();
}

class SyncIdentityWipeTest : public testsupport::KeychainFixture {
 protected:
  SyncIdentityWipeTest() {
    state->setFailureReporter([this](const std::exception_ptr& error, const QString&) {
      reports.push_back(describeSyncIdentityWipeError(error).toStdString());
    });
    state->_wipeStuck().listen([this](bool stuck) { heard.push_back(stuck); });
  }
  void putIdentity() {
    for (const QString& key : {kA, kB, kC, kPairing, kKeptSignIn}) put(key, QStringLiteral("secret-of-") + key);
  }
  void expectStuck(bool stuck) {
    EXPECT_EQ(state->stuck(), stuck);
    EXPECT_EQ(state->_wipeStuck().value(), stuck);
  }

  std::vector<std::string> reports;
  std::vector<bool> heard;
};

struct WipeCase {
  const char* name;
  bool force;
  std::set<QString> failingDeletes;
  bool failMarkerWrite = false;
  std::optional<QString> markerBefore;
  testsupport::Listing listing = testsupport::Listing::memory;
  bool fails = false;
  QStringList left;  // besides the pairing and kept sign-in entries, sorted
  bool stuck = false;
  int reported = 0;
};

TEST_F(SyncIdentityWipeTest, WipesEveryCoveredKeyOrLeavesTheMarkerSet) {
  using L = testsupport::Listing;
  const WipeCase cases[] = {
      {"complete", false, {}, false, {}, L::memory, false, {}},
      {"forced and complete", true, {}, false, {}, L::memory, false, {}},
      {"unforced stops at the failed delete", false, {kB}, false, {}, L::memory, true, {kMarker, kB, kC}},
      {"forced goes on past it and is stuck", true, {kB}, false, {}, L::memory, true, {kMarker, kB}, true, 1},
      {"marker cannot be set: nothing deleted", true, {}, true, {}, L::memory, true, {kA, kB, kC}},
      {"marker cannot be set but is already", false, {}, true, QStringLiteral("user_requested"), L::memory, false, {}},
      {"the listing fails, unforced", false, {}, false, {}, L::error, true, {kMarker, kA, kB, kC}},
      {"the listing fails, forced", true, {}, false, {}, L::error, true, {kMarker, kA, kB, kC}, true, 1},
  };
  for (const WipeCase& each : cases) {
    SCOPED_TRACE(each.name);
    for (const QString& key : storedKeys()) keychain->remove(key).waitForFinished();
    state->clearStuck();
    reports.clear();
    putIdentity();
    if (each.markerBefore) put(kMarker, *each.markerBefore);
    keychain->failingDeletes = each.failingDeletes;
    keychain->failMarkerWrite = each.failMarkerWrite;
    listing = each.listing;

    const std::string failure = failureText(wipeSyncIdentity(store(), QStringLiteral("mismatch"), each.force));
    EXPECT_EQ(!failure.empty(), each.fails) << failure;
    QStringList expected = each.left;
    expected << kPairing << kKeptSignIn;
    expected.sort();
    EXPECT_EQ(storedKeys(), expected);
    expectStuck(each.stuck);
    EXPECT_EQ(state->stuckReason(), each.stuck ? std::optional<QString>(QStringLiteral("mismatch")) : std::nullopt);
    EXPECT_EQ(static_cast<int>(reports.size()), each.reported);
    keychain->failingDeletes.clear();
    keychain->failMarkerWrite = false;
    listing = testsupport::Listing::memory;
  }
}

TEST_F(SyncIdentityWipeTest, AnInterruptedWipeIsFinishedByTheNextCheckOrGuardedCall) {
  putIdentity();
  keychain->failingDeletes = {kB};
  ASSERT_NE(failureText(wipeSyncIdentity(store(), QStringLiteral("mismatch"))), "");
  EXPECT_FALSE(stored(kA).has_value()) << "deleted before the failure";
  expectStuck(false);
  keychain->failingDeletes.clear();
  EXPECT_EQ(reasonOf(finishInterruptedSyncIdentityWipe(store())), "mismatch");
  EXPECT_EQ(storedKeys(), (QStringList{kKeptSignIn, kPairing}));
  EXPECT_EQ(reasonOf(finishInterruptedSyncIdentityWipe(store())), "none") << "no marker: nothing to finish";

  // The guard of a read of a key outside the prefix sweeps as well.
  putIdentity();
  put(kMarker, QStringLiteral("user_requested"));
  EXPECT_EQ(await(store().read(kPairing)), std::optional<QString>(QStringLiteral("secret-of-") + kPairing));
  EXPECT_EQ(storedKeys(), (QStringList{kKeptSignIn, kPairing}));
  EXPECT_THAT(reports, IsEmpty());
}

TEST_F(SyncIdentityWipeTest, WhileStuckOnlyCoveredKeysAreRefusedUntilAForcedWipeSucceeds) {
  putIdentity();
  put(kMarker, QStringLiteral("mismatch"));
  keychain->failingDeletes = {kB};
  const testing::LogCapture log("sync_identity_wipe");

  // The guard's sweep fails: stuck, refused, reported once.
  EXPECT_EQ(reasonOf(store().read(kA)), "refused mismatch");
  expectStuck(true);
  EXPECT_THAT(reports, ElementsAre(HasSubstr(kB.toStdString())));
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_THAT(log.lines().at(0).toStdString(), HasSubstr("finishInterruptedSyncIdentityWipe: resuming a mismatch "
                                                         "wipe threw keychain: could not delete"));

  // No new sweep this run: everything outside the prefix works.
  keychain->failingDeletes.clear();
  EXPECT_THAT(failureText(store().write(kC, QStringLiteral("x"))),
              HasSubstr("SyncIdentityWipeIncompleteException(reason: mismatch) — This device could not finish"));
  EXPECT_EQ(await(store().read(kPairing)), std::optional<QString>(QStringLiteral("secret-of-") + kPairing));
  EXPECT_EQ(failureText(store().write(kKeptSignIn, QStringLiteral("kept"))), "");
  EXPECT_EQ(await(store().read(kMarker)), std::optional<QString>(QStringLiteral("mismatch")));
  EXPECT_EQ(failureText(store().remove(kA)), "") << "deletes run no guard";
  EXPECT_TRUE(stored(kB).has_value());
  EXPECT_EQ(reasonOf(finishInterruptedSyncIdentityWipe(store(), kB)), "refused mismatch");
  EXPECT_EQ(reasonOf(finishInterruptedSyncIdentityWipe(store())), "none");
  EXPECT_EQ(reports.size(), 1U);

  // The user's reset clears the stuck state and tries again.
  EXPECT_EQ(failureText(wipeSyncIdentity(store(), QStringLiteral("user_requested"), true)), "");
  expectStuck(false);
  EXPECT_FALSE(stored(kMarker).has_value());
  EXPECT_EQ(storedKeys(), (QStringList{kKeptSignIn, kPairing}));
  EXPECT_EQ(stored(kKeptSignIn), std::optional<QString>(QStringLiteral("kept")));
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(SyncIdentityWipeTest, LogLinesAndReportsNameKeysNeverValues) {
  putIdentity();
  keychain->failingDeletes = {kA, kC};
  const testing::LogCapture log("sync_identity_wipe");
  ASSERT_NE(failureText(wipeSyncIdentity(store(), QStringLiteral("user_requested"), true)), "");
  EXPECT_THAT(linesOf(log), ElementsAre(HasSubstr("wipeSyncIdentity(force): deleting " + kA.toStdString() + " failed ("),
                                       HasSubstr("deleting " + kC.toStdString())));
  EXPECT_THAT(reports, ElementsAre(HasSubstr(kA.toStdString()))) << "the first failure only";
  for (const QString& line : log.lines()) EXPECT_THAT(line.toStdString(), ::testing::Not(HasSubstr("secret-of-")));
}

TEST_F(SyncIdentityWipeTest, TheFirstFailureBeforeTheReporterIsKeptForIt) {
  SyncIdentityWipeState fresh;
  fresh.report(std::make_exception_ptr(Error("first")), QStringLiteral("trace 1"));
  fresh.report(std::make_exception_ptr(Error("second")), QStringLiteral("trace 2"));
  std::vector<std::string> got;
  fresh.setFailureReporter([&](const std::exception_ptr& error, const QString& trace) {
    got.push_back(describeSyncIdentityWipeError(error).toStdString() + " @ " + trace.toStdString());
  });
  fresh.report(std::make_exception_ptr(Error("third")), {});
  EXPECT_THAT(got, ElementsAre("first @ trace 1", "third @ "));
}

TEST_F(SyncIdentityWipeTest, HostChannelFailuresAreDescribedWithTheirParts) {
  listing = testsupport::Listing::error;
  QFuture<QStringList> listed = store().keysWithPrefix(QStringLiteral("pv_sync."));
  ASSERT_TRUE(testsupport::spinUntil([&] { return listed.isFinished(); }));
  EXPECT_EQ(describeSyncIdentityWipeError(failureOf(listed)),
            QStringLiteral("HostChannelError(code: Unexpected security result code, message: locked, details: -25291)"));
}

}  // namespace
}  // namespace pv
