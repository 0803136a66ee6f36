#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include "app/state/sign_in_services.h"
#include "cloud/keys/identity/sync_identity_binding.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "core/uid.h"
#include "database/tests/log_capture.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using Outcome = SyncIdentityBindingOutcome;
using ::testing::Contains;
using ::testing::HasSubstr;

const QString kRelease = QStringLiteral("com.pennyvane.loftdesk");
const QString kThisMachine = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBinding = QString::fromLatin1(kMachineIdentityBindingEntry);
const QString kMarker = QString::fromLatin1(kSyncIdentityWipeMarkerKey);

class FakeIdReader final : public PlatformDeviceIdentifierReader {
 public:
  explicit FakeIdReader(std::optional<QString> id) : id_(std::move(id)) {}
  [[nodiscard]] QFuture<std::optional<QString>> read() const override {
    ++reads;
    return QtFuture::makeReadyFuture(id_);
  }
  mutable std::atomic<int> reads{0};

 private:
  std::optional<QString> id_;
};

class SyncIdentityBindingTest : public testsupport::KeychainFixture {
 protected:
  Outcome check(const std::optional<QString>& id, const std::optional<QString>& bundleId = kRelease,
                const QString& release = kRelease) {
    reader = std::make_shared<FakeIdReader>(id);
    SyncIdentityBindingSetup setup{std::make_shared<const KeychainKeyValueStore>(store()), reader,
                                   std::make_shared<const SodiumSecureRandom>(), release};
    return testsupport::await(checkSyncIdentityBinding(folder(), bundleId, setup)).outcome;
  }
  [[nodiscard]] QString folder() const { return dir.filePath(QStringLiteral("support/Pennyvane")); }
  [[nodiscard]] QString saltPath() const { return QDir(folder()).filePath(QStringLiteral("device_salt")); }
  void writeSalt(const QByteArray& text) {
    QDir().mkpath(folder());
    QFile file(saltPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  [[nodiscard]] std::optional<QByteArray> saltText() const {
    QFile file(saltPath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }
  void putIdentity() {
    for (const QString& key : {QStringLiteral("pv_sync.device_id.u1"), QStringLiteral("pv_sync.account_key.u1"),
                               QStringLiteral("pv_pairing.chosen_documents"), QStringLiteral("pv_auth.kept_sign_in")}) {
      put(key, QStringLiteral("v"));
    }
  }

  QTemporaryDir dir;
  std::shared_ptr<FakeIdReader> reader;
};

TEST(SyncIdentityBindingDigest, IsTheHmacOfTheTrimmedLowerCaseId) {
  QByteArray salt(32, '\0');
  for (int i = 0; i < 32; ++i) salt[i] = static_cast<char>(i);
  const QString expected = QStringLiteral("7ihc42TNQAex_452rerCUAua8wRX0U_3Wm4pdsT17NM=");
  EXPECT_EQ(syncIdentityBindingDigest(salt, kThisMachine), expected);
  EXPECT_EQ(syncIdentityBindingDigest(salt, QStringLiteral(" 0123456789ABCDEF0123456789ABCDEF\n")), expected);
  EXPECT_NE(syncIdentityBindingDigest(salt, QStringLiteral("a")), expected) << "short ids are ids too";
  EXPECT_EQ(syncIdentityBindingDigest(salt, QStringLiteral(" \n\t")), std::nullopt);
}

TEST(SyncIdentityBindingTexts, SaltAndMachineIdTextsAreReadStrictly) {
  EXPECT_EQ(parseSaltText(" \n").kind, SaltText::Kind::blank);
  EXPECT_EQ(parseSaltText(QByteArray(32, 'x').toBase64() + "\n").kind, SaltText::Kind::salt);
  EXPECT_EQ(parseSaltText(QByteArray(16, 'x').toBase64()).kind, SaltText::Kind::malformed);
  EXPECT_EQ(parseSaltText("not*base64").kind, SaltText::Kind::malformed);
  EXPECT_EQ(machineIdFromText(" " + kThisMachine.toLatin1() + "\n"), std::optional<QString>(kThisMachine));
  EXPECT_EQ(machineIdFromText("\n"), std::nullopt);

  QTemporaryDir dir;
  QFile blank(dir.filePath(QStringLiteral("blank")));
  ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
  blank.write("\n");
  blank.close();
  QFile real(dir.filePath(QStringLiteral("dbus")));
  ASSERT_TRUE(real.open(QIODevice::WriteOnly));
  real.write("cafe\n");
  real.close();
  testsupport::ensureApplication();
  const MachineIdReader reader({dir.filePath(QStringLiteral("missing")), blank.fileName(), real.fileName()});
  EXPECT_EQ(reader.read().result(), std::optional<QString>(QStringLiteral("cafe")));
  EXPECT_EQ(MachineIdReader({blank.fileName()}).read().result(), std::nullopt);
}

TEST_F(SyncIdentityBindingTest, TheFirstLaunchBindsAndTheNextMatches) {
  putIdentity();
  EXPECT_EQ(check(kThisMachine), Outcome::establishedFirstRun);
  ASSERT_TRUE(saltText().has_value());
  EXPECT_EQ(parseSaltText(*saltText()).kind, SaltText::Kind::salt);
  const std::optional<QString> digest = stored(kBinding);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(digest->size(), 44);
  EXPECT_EQ(check(kThisMachine.toUpper()), Outcome::matched);
  EXPECT_EQ(check(kThisMachine, std::nullopt), Outcome::matched) << "a missing bundle id does not skip";
  EXPECT_EQ(stored(kBinding), digest);
  EXPECT_EQ(storedKeys().size(), 5);
}

TEST_F(SyncIdentityBindingTest, AnIdentityMadeOnAnotherMachineIsWipedAndRebound) {
  putIdentity();
  ASSERT_EQ(check(QStringLiteral("another-machine")), Outcome::establishedFirstRun);
  const testing::LogCapture log("sync_identity_binding");
  EXPECT_EQ(check(kThisMachine), Outcome::mismatchWiped);
  EXPECT_EQ(storedKeys(),
            (QStringList{QStringLiteral("pv_auth.kept_sign_in"), QStringLiteral("pv_pairing.chosen_documents"),
                         kBinding}));
  EXPECT_EQ(check(kThisMachine), Outcome::matched);
  EXPECT_THAT(log.lines(), Contains(QStringLiteral("sync identity binding mismatch: wiping pv_sync.* — this machine did "
                                                   "not establish the recorded binding (restored or migrated)")));
}

TEST_F(SyncIdentityBindingTest, AnInterruptedMismatchWipeIsFinishedAtTheNextLaunch) {
  putIdentity();
  ASSERT_EQ(check(QStringLiteral("another-machine")), Outcome::establishedFirstRun);
  keychain->failingDeletes = {QStringLiteral("pv_sync.device_id.u1")};
  EXPECT_EQ(check(kThisMachine), Outcome::skippedIdentifierUnavailable) << "the wipe failed: never more than that";
  EXPECT_EQ(stored(kMarker), std::optional<QString>(QStringLiteral("mismatch")));
  EXPECT_TRUE(stored(QStringLiteral("pv_sync.device_id.u1")).has_value());
  EXPECT_FALSE(state->stuck()) << "an unforced wipe leaves the next call to try again";

  // The next launch, with a fresh run's state: finished without comparing.
  state = std::make_shared<SyncIdentityWipeState>();
  keychain->failingDeletes.clear();
  put(kBinding, QStringLiteral("whatever was left"));
  EXPECT_EQ(check(kThisMachine), Outcome::mismatchWiped);
  EXPECT_FALSE(stored(kMarker).has_value());
  EXPECT_EQ(storedKeys().size(), 3);
  EXPECT_EQ(check(kThisMachine), Outcome::matched);
}

// Any doubt skips: nothing is wiped, the binding and the salt file stay.
TEST_F(SyncIdentityBindingTest, DoubtsSkipWithoutWipingAnything) {
  struct Case {
    const char* name;
    std::optional<QString> id;
    std::optional<QByteArray> salt;  // the file's text before; none: no file
    bool failReads = false;
    Outcome outcome = Outcome::skippedIdentifierUnavailable;
  } cases[] = {
      {"no machine id", std::nullopt, std::nullopt},
      {"a blank machine id", QStringLiteral(" \n"), std::nullopt},
      {"a salt of 16 bytes", kThisMachine, QByteArray(16, 's').toBase64()},
      {"a salt that is not Base64", kThisMachine, QByteArrayLiteral("%%%")},
      {"the keychain cannot be read", kThisMachine, QByteArray(32, 's').toBase64(), true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const QString& key : storedKeys()) keychain->remove(key).waitForFinished();
    QFile::remove(saltPath());
    putIdentity();
    put(kBinding, QStringLiteral("recorded elsewhere"));
    if (each.salt) writeSalt(*each.salt);
    keychain->failReads = each.failReads;
    EXPECT_EQ(check(each.id), each.outcome);
    keychain->failReads = false;
    EXPECT_EQ(storedKeys().size(), 5);
    EXPECT_EQ(stored(kBinding), std::optional<QString>(QStringLiteral("recorded elsewhere")));
    EXPECT_EQ(saltText(), each.salt) << "the salt file is left as it was";
  }
}

TEST_F(SyncIdentityBindingTest, ABlankSaltFileIsMintedAgain) {
  writeSalt(" \n ");
  EXPECT_EQ(check(kThisMachine), Outcome::establishedFirstRun);
  ASSERT_TRUE(saltText().has_value());
  EXPECT_EQ(parseSaltText(*saltText()).kind, SaltText::Kind::salt);
}

TEST_F(SyncIdentityBindingTest, OtherBuildsSkipBeforeReadingAnything) {
  putIdentity();
  put(kBinding, QStringLiteral("recorded elsewhere"));
  const testing::LogCapture log("sync_identity_binding");
  EXPECT_EQ(check(kThisMachine, QStringLiteral("com.pennyvane.loftdesk.dev")), Outcome::skippedNonReleaseBuild);
  EXPECT_EQ(reader->reads, 0);
  EXPECT_EQ(check(kThisMachine, std::nullopt, QString()), Outcome::skippedNonReleaseBuild)
      << "a build with no release identifier is no release build";
  EXPECT_FALSE(saltText().has_value());
  EXPECT_EQ(stored(kBinding), std::optional<QString>(QStringLiteral("recorded elsewhere")));
  EXPECT_THAT(log.lines(), Contains(QStringLiteral("sync identity binding check skipped: bundle id "
                                                   "\"com.pennyvane.loftdesk.dev\" is not the release build's "
                                                   "(\"com.pennyvane.loftdesk\"), so it could only mismatch-wipe the "
                                                   "shared keychain identity")));
}

}  // namespace
}  // namespace pv
