// The cloud identity's store on the Secret Service itself: a private session
// bus with an unlocked GNOME Keyring, started by scripts/keyring_session.sh
// (ctest's cloud_keys.KeychainIdentitySession). The key listing channel is
// answered from the same service, as the host answers it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>
#include <QtGlobal>

#include "app/platform/method_channel.h"
#include "app/state/sign_in_services.h"
#include "cloud/keys/identity/sync_identity_binding.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "core/uid.h"
#include "keychain/libsecret_store.h"

namespace pv {
namespace {

template <class T>
T await(QFuture<T> future) {
  EXPECT_TRUE(testsupport::spinUntil([&] { return future.isFinished(); }, 60'000));
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

class FixedId final : public PlatformDeviceIdentifierReader {
 public:
  explicit FixedId(QString id) : id_(std::move(id)) {}
  [[nodiscard]] QFuture<std::optional<QString>> read() const override {
    return QtFuture::makeReadyFuture(std::optional<QString>(id_));
  }

 private:
  QString id_;
};

class KeychainIdentitySession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("PV_KEYRING_SESSION") != QStringLiteral("1")) {
      GTEST_FAIL() << "run through scripts/keyring_session.sh: it starts the private bus and keyring";
    }
    testsupport::ensureApplication();
    service = QStringLiteral("Pennyvane Loftdesk test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    keychain = std::make_shared<LibsecretStore>(service);
    auto [hostEnd, appEnd] = MethodChannel::makePair(QString::fromLatin1(kKeychainKeysChannel));
    hostEnd_ = std::move(hostEnd);
    appEnd_ = std::move(appEnd);
    hostEnd_->setMethodCallHandler([this](const QString&, const QVariant&) -> QFuture<MethodReply> {
      return thenOn(QCoreApplication::instance(), keychain->names(),
                    [](const QStringList& names) { return MethodReply(QVariant(names)); });
    });
    channels.add(*appEnd_);
  }

  QString service;
  std::shared_ptr<LibsecretStore> keychain;
  HostChannels channels;
  std::shared_ptr<SyncIdentityWipeState> state = std::make_shared<SyncIdentityWipeState>();

 private:
  std::unique_ptr<MethodChannel> hostEnd_;
  std::unique_ptr<MethodChannel> appEnd_;
};

TEST_F(KeychainIdentitySession, WritesListsWipesAndBindsOnTheSecretService) {
  const KeychainKeyValueStore store(keychain, channels, state);
  const QString device = QStringLiteral("pv_sync.device_id.u1");
  const QString kept = QStringLiteral("pv_auth.kept_sign_in");
  await(store.write(device, QStringLiteral("0123")));
  await(store.write(QStringLiteral("pv_sync.account_key.u1"), QStringLiteral("k")));
  await(store.write(kept, QStringLiteral("session")));
  EXPECT_EQ(await(store.read(device)), std::optional<QString>(QStringLiteral("0123")));
  EXPECT_EQ(await(store.keysWithPrefix(QStringLiteral("pv_sync."))),
            (QStringList{QStringLiteral("pv_sync.account_key.u1"), device}));
  await(store.remove(QStringLiteral("pv_sync.never_written")));

  await(wipeSyncIdentity(store, QStringLiteral("user_requested"), true));
  EXPECT_EQ(await(keychain->names()), QStringList{kept}) << "the marker went last";

  QTemporaryDir support;
  SyncIdentityBindingSetup setup{std::make_shared<const KeychainKeyValueStore>(store),
                                 std::make_shared<const FixedId>(QStringLiteral("machine-a")),
                                 std::make_shared<const SodiumSecureRandom>(), QStringLiteral("release")};
  EXPECT_EQ(await(checkSyncIdentityBinding(support.path(), std::nullopt, setup)).outcome,
            SyncIdentityBindingOutcome::establishedFirstRun);
  EXPECT_EQ(await(checkSyncIdentityBinding(support.path(), std::nullopt, setup)).outcome,
            SyncIdentityBindingOutcome::matched);
  setup.reader = std::make_shared<const FixedId>(QStringLiteral("machine-b"));
  await(store.write(device, QStringLiteral("0123")));
  EXPECT_EQ(await(checkSyncIdentityBinding(support.path(), std::nullopt, setup)).outcome,
            SyncIdentityBindingOutcome::mismatchWiped);
  EXPECT_EQ(await(keychain->names()), (QStringList{kept, QString::fromLatin1(kMachineIdentityBindingEntry)}));

  for (const QString& name : await(keychain->names())) await(keychain->remove(name));
}

}  // namespace
}  // namespace pv
