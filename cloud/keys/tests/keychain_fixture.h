// A keychain in memory behind the cloud identity's store: deletes and the
// marker write fail on demand, and the host's key listing channel is
// answered from the same memory (or with null, or an error).
#pragma once

#include <gtest/gtest.h>

#include <QFuture>
#include <QString>
#include <QStringList>


#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv::testsupport {

// Besides failing every read or write on demand: chosen deletes, and the
// wipe marker's write.
class ScriptedKeychain final : public testing::FailingSecretStore {
 public:
  std::set<QString> failingDeletes;
  bool failMarkerWrite = false;

  [[nodiscard]] QFuture<void> write(const QString& name, const QString& secret) override {
    if (failMarkerWrite && name == QLatin1String(kSyncIdentityWipeMarkerKey)) return refuse("store", name);
    return FailingSecretStore::write(name, secret);
  }
  [[nodiscard]] QFuture<void> remove(const QString& name) override {
    if (failingDeletes.count(name) != 0) return refuse("delete", name);
    return FailingSecretStore::remove(name);
  }

 private:
  static QFuture<void> refuse(const char* what, const QString& name) {
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(SecretStoreError(
        std::string("keychain: could not ") + what + " \"" + name.toStdString() + "\": the collection is locked")));
  }
};

enum class Listing { memory, null, error };

// Waits on the event loop; the value, or the failure rethrown.
template <class T>
T await(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

// The failure's text, or "" for none.
template <class T>
std::string failureText(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  const std::exception_ptr failure = failureOf(future);
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "unknown";
}

class KeychainFixture : public ::testing::Test {
 protected:
  KeychainFixture() {
    ensureApplication();
    auto [hostEnd, appEnd] = MethodChannel::makePair(QString::fromLatin1(kKeychainKeysChannel));
    hostEnd_ = std::move(hostEnd);
    appEnd_ = std::move(appEnd);
    hostEnd_->setMethodCallHandler([this](const QString& method, const QVariant& arguments) {
      if (method != QLatin1String("listAccounts")) return replyNotImplemented();
      services << arguments.toMap().value(QStringLiteral("service")).toString();
      switch (listing) {
        case Listing::null:
          return replyValue();
        case Listing::error:
          return replyError(QStringLiteral("Unexpected security result code"), QStringLiteral("locked"), -25291);
        case Listing::memory:
          break;
      }
      return replyValue(hostOrder.isEmpty() ? keychain->names().result() : hostOrder);
    });
    channels.add(*appEnd_);
  }

  void put(const QString& key, const QString& value) { keychain->write(key, value).waitForFinished(); }
  [[nodiscard]] std::optional<QString> stored(const QString& key) { return keychain->read(key).result(); }
  [[nodiscard]] QStringList storedKeys() { return keychain->names().result(); }
  // Every item and its value, to show that a refusal wrote nothing.
  [[nodiscard]] std::map<QString, QString> snapshot() {
    std::map<QString, QString> items;
    for (const QString& key : storedKeys()) items[key] = stored(key).value_or(QString());
    return items;
  }

  std::shared_ptr<ScriptedKeychain> keychain = std::make_shared<ScriptedKeychain>();
  std::shared_ptr<SyncIdentityWipeState> state = std::make_shared<SyncIdentityWipeState>();
  HostChannels channels;
  Listing listing = Listing::memory;
  QStringList hostOrder;  // answered in place of the memory's names when set
  QStringList services;   // the service of each listing asked for

  [[nodiscard]] KeychainKeyValueStore store() const { return KeychainKeyValueStore(keychain, channels, state); }

 private:
  std::unique_ptr<MethodChannel> hostEnd_;
  std::unique_ptr<MethodChannel> appEnd_;
};

}  // namespace pv::testsupport
