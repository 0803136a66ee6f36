#include "import/feeds/aggregator/plaid_open_lease.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <map>
#include <stdexcept>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/tests/qt_printing.h"
#include "documents/encryption/encryption_state.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// Keychain items in memory; reads fail on demand.
class MemoryKeyValues final : public SecureKeyValueStore {
 public:
  QFuture<std::optional<QString>> read(const QString& key) const override {
    if (failReads) {
      return QtFuture::makeExceptionalFuture<std::optional<QString>>(
          std::make_exception_ptr(std::runtime_error("keychain: the collection is locked")));
    }
    const auto found = items.find(key);
    return QtFuture::makeReadyFuture(found == items.end() ? std::optional<QString>() : std::optional<QString>(found->second));
  }
  QFuture<void> write(const QString& key, const QString& value) const override {
    items[key] = value;
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> remove(const QString& key) const override {
    items.erase(key);
    return QtFuture::makeReadyFuture();
  }
  mutable std::map<QString, QString> items;
  bool failReads = false;
};

template <class T>
QFuture<T> awaited(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  return future;
}

std::string failureText(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

class PlaidLease : public ::testing::Test {
 protected:
  PlaidLease() {
    testsupport::ensureApplication();
    const KeyPair pair = sodium->boxKeyPair();
    publicKey = pair.publicKey;
    EXPECT_TRUE(awaited(keys->write(4, QStringLiteral("u1"), pair.publicKey, pair.secretKey)).result());
  }

  // Opens through the real lease and counts what happens to each.
  PlaidOpenLeaseResolver countingResolver() {
    return [this](const QString& userId) {
      ++opened;
      return thenOn(QCoreApplication::instance(),
                    plaidOpenLease(keys, [this] { return QtFuture::makeReadyFuture(sodium); }, userId),
                    [this](PlaidOpenLease lease) {
                      leases.push_back(lease.context.openKey);
                      lease.release = [this, inner = lease.release] {
                        ++released;
                        inner();
                      };
                      return lease;
                    });
    };
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<MemoryKeyValues> items = std::make_shared<MemoryKeyValues>();
  std::shared_ptr<const AccountKeyStore> keys = std::make_shared<const AccountKeyStore>(items, sodium);
  QByteArray publicKey;
  int opened = 0;
  int released = 0;
  std::vector<std::shared_ptr<PlaidOpenKey>> leases;
};

TEST_F(PlaidLease, ALeaseHoldsItsOwnCopyOfTheKeyUntilItsRelease) {
  QFuture<PlaidOpenLease> first = awaited(plaidOpenLease(keys, [this] { return QtFuture::makeReadyFuture(sodium); },
                                                         QStringLiteral("u1")));
  QFuture<PlaidOpenLease> second = awaited(plaidOpenLease(keys, [this] { return QtFuture::makeReadyFuture(sodium); },
                                                          QStringLiteral("u1")));
  PlaidOpenLease a = first.result();
  PlaidOpenLease b = second.result();
  ASSERT_TRUE(a.context.openKey && b.context.openKey);
  EXPECT_EQ(a.context.userId, QStringLiteral("u1"));
  EXPECT_EQ(a.context.openKey->keyVersion, 4);
  EXPECT_EQ(a.context.openKey->pair.publicKey, publicKey);
  EXPECT_EQ(a.context.openKey->pair.secretKey.size(), 32U);
  EXPECT_NE(a.context.openKey->pair.secretKey.data(), b.context.openKey->pair.secretKey.data()) << "two copies";
  a.release();
  EXPECT_TRUE(a.context.openKey->pair.secretKey.empty());
  EXPECT_EQ(b.context.openKey->pair.secretKey.size(), 32U) << "the other lease keeps its own";
  a.release();  // a second call does nothing
  b.release();
  EXPECT_TRUE(b.context.openKey->pair.secretKey.empty());

  QFuture<PlaidOpenLease> none = awaited(plaidOpenLease(keys, [this] { return QtFuture::makeReadyFuture(sodium); },
                                                        QStringLiteral("u2")));
  EXPECT_EQ(none.result().context.openKey, nullptr);
  none.result().release();
}

TEST_F(PlaidLease, TheHeldLinkKeyLeavesOnlyThePublicHalfAndReleasesOnEveryPath) {
  const PlaidOpenLeaseResolver resolver = countingResolver();
  QFuture<std::optional<PlaidLinkKey>> held = awaited(readHeldPlaidLinkKey(resolver, QStringLiteral("u1")));
  ASSERT_TRUE(held.result().has_value());
  EXPECT_EQ(*held.result(), (PlaidLinkKey{publicKey, 4}));
  EXPECT_NE(held.result()->publicKey.constData(), leases.back()->pair.publicKey.constData()) << "a copy";
  EXPECT_TRUE(leases.back()->pair.secretKey.empty()) << "released";
  EXPECT_EQ(released, 1);

  QFuture<std::optional<PlaidLinkKey>> none = awaited(readHeldPlaidLinkKey(resolver, QStringLiteral("u2")));
  EXPECT_EQ(none.result(), std::nullopt);
  EXPECT_EQ(released, 2) << "also without a key";

  items->failReads = true;
  QFuture<std::optional<PlaidLinkKey>> failed = awaited(readHeldPlaidLinkKey(resolver, QStringLiteral("u1")));
  EXPECT_EQ(failureText(failureOf(failed)), "keychain: the collection is locked");
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(released, 2) << "a lease that did not open has nothing to release";
}

const SettableProvider<std::optional<QString>> signedInUser(QStringLiteral("signedInUser"), std::nullopt);

TEST_F(PlaidLease, TheLocalKeyPresenceFollowsTheSignedInUser) {
  StateContainer container(
      {Override::of(currentUserUidProvider, ComputedProvider<std::optional<QString>>(
                                                QStringLiteral("currentUserUidProvider"),
                                                [](Ref& ref) { return ref.watch(signedInUser); })),
       Override::of(plaidOpenLeaseResolverProvider,
                    ComputedProvider<PlaidOpenLeaseResolver>(QStringLiteral("plaidOpenLeaseResolverProvider"),
                                                             [this](Ref&) { return countingResolver(); }))});
  std::optional<AsyncValue<bool>> seen;
  StateSubscription watching = container.listen(
      plaidLocalKeyPresentProvider, [&seen](const AsyncValue<bool>*, const AsyncValue<bool>& value) { seen = value; }, true);
  const auto settledOn = [&](bool expected) {
    return spinUntil([&] { return seen && seen->dataOrNull() != nullptr && *seen->dataOrNull() == expected; });
  };
  EXPECT_TRUE(settledOn(false)) << "signed out";
  EXPECT_EQ(opened, 0);
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u1")));
  EXPECT_TRUE(settledOn(true));
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u2")));
  EXPECT_TRUE(settledOn(false)) << "no key for this user";
  items->failReads = true;
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u1")));
  EXPECT_TRUE(spinUntil([&] { return seen && seen->errorOrNull() != nullptr; })) << "unknown";
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(released, 2);
}

TEST_F(PlaidLease, TheResolverReadsTheKeyStoreAndAwaitsTheLibrary) {
  auto library = std::make_shared<QPromise<std::shared_ptr<const Sodium>>>();
  library->start();
  StateContainer container(
      {Override::of(accountKeyStoreProvider, ComputedProvider<std::shared_ptr<const AccountKeyStore>>(
                                                 QStringLiteral("accountKeyStoreProvider"), [this](Ref&) { return keys; })),
       Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                        QStringLiteral("sodiumProvider"), [library](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                          return library->future();
                                        }))});
  QFuture<PlaidOpenLease> opening = container.read(plaidOpenLeaseResolverProvider)(QStringLiteral("u1"));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_FALSE(opening.isFinished()) << "waits for the library";
  library->addResult(sodium);
  library->finish();
  ASSERT_TRUE(awaited(opening).resultCount() == 1);
  EXPECT_EQ(opening.result().context.sodium, sodium);
  ASSERT_TRUE(opening.result().context.openKey);
  opening.result().release();
}

}  // namespace
}  // namespace pv
