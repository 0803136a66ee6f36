#include <gtest/gtest.h>

#include <QPromise>

#include <memory>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/tests/qt_printing.h"
#include "keychain/secret_store_provider.h"
#include "keychain/testing/failing_secret_store.h"
#include "market/api_keys_controller.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// Holds every read until released, so a test can act while a load runs.
class GatedSecretStore final : public MemorySecretStore {
 public:
  QFuture<std::optional<QString>> read(const QString& name) override {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    held_.push_back({promise, name});
    return promise->future();
  }
  [[nodiscard]] bool holding() const { return !held_.empty(); }
  [[nodiscard]] std::optional<QString> peek(const QString& name) { return MemorySecretStore::read(name).result(); }
  void release() {
    for (auto& [promise, name] : std::exchange(held_, {})) {
      promise->addResult(MemorySecretStore::read(name).result());
      promise->finish();
    }
  }

 private:
  std::vector<std::pair<std::shared_ptr<QPromise<std::optional<QString>>>, QString>> held_;
};

template <class T>
T result(QFuture<T> future) {
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

class ApiKeysState : public ::testing::Test {
 protected:
  ApiKeysState() { testsupport::ensureApplication(); }

  std::unique_ptr<StateContainer> containerWith(std::shared_ptr<SecretStore> store) {
    return std::make_unique<StateContainer>(std::vector<Override>{Override::of(
        secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                                 QStringLiteral("secretStoreProvider"), [store](Ref&) { return store; }))});
  }
  static void show(StateContainer& container, const std::shared_ptr<AppDatabase>& db, const char* path) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(path)});
  }
  static std::optional<QString> setting(AppDatabase& db, ApiKeyField field) {
    return result(db.getSetting(apiKeyItemName(field)));
  }
  static void put(AppDatabase& db, ApiKeyField field, const char* text) {
    result(db.setSetting(apiKeyItemName(field), QString::fromUtf8(text)));
  }
  static std::optional<QString> item(SecretStore& store, ApiKeyField field) {
    return result(store.read(apiKeyItemName(field)));
  }
  static void putItem(SecretStore& store, ApiKeyField field, const char* text) {
    result(store.write(apiKeyItemName(field), QString::fromUtf8(text)));
  }
  // Waits until nothing more changes: the keys' load and its follow-ups.
  static bool loaded(StateContainer& container, const ApiKeys& expected) {
    return spinUntil([&] { return container.read(apiKeysProvider) == expected; });
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
};

TEST(ApiKeysValue, ItemNamesAndCopies) {
  EXPECT_EQ(apiKeyItemName(ApiKeyField::finnhub), QStringLiteral("investments.finnhubApiKey"));
  EXPECT_EQ(apiKeyItemName(ApiKeyField::alpacaKeyId), QStringLiteral("investments.alpacaKeyId"));
  EXPECT_EQ(apiKeyItemName(ApiKeyField::alpacaSecret), QStringLiteral("investments.alpacaSecret"));
  EXPECT_EQ(apiKeyItemName(ApiKeyField::marketstack), QStringLiteral("investments.marketstackApiKey"));
  const ApiKeys keys = ApiKeys{}.copyWith(ApiKeyField::eodhd, QStringLiteral("e"));
  EXPECT_EQ(keys.eodhd, QStringLiteral("e"));
  EXPECT_EQ(keys.copyWith(ApiKeyField::eodhd, {}), ApiKeys{});
}

// Older documents kept the keys in their settings, in the clear.
TEST_F(ApiKeysState, KeychainWinsAndAKeyFoundOnlyInTheDocumentMovesIntoTheKeychain) {
  auto store = std::make_shared<MemorySecretStore>();
  put(*first, ApiKeyField::finnhub, "doc-finnhub");
  put(*first, ApiKeyField::tiingo, "doc-tiingo");
  put(*first, ApiKeyField::polygon, "same");
  putItem(*store, ApiKeyField::tiingo, "keychain-tiingo");
  putItem(*store, ApiKeyField::polygon, "same");
  auto container = containerWith(store);
  show(*container, first, "first.pvdb");
  EXPECT_EQ(container->read(apiKeysProvider), ApiKeys{}) << "empty until loaded";

  ApiKeys expected;
  expected.finnhub = QStringLiteral("doc-finnhub");
  expected.tiingo = QStringLiteral("keychain-tiingo");
  expected.polygon = QStringLiteral("same");
  ASSERT_TRUE(loaded(*container, expected));
  ASSERT_TRUE(spinUntil([&] { return !setting(*first, ApiKeyField::finnhub).has_value(); }));
  EXPECT_EQ(item(*store, ApiKeyField::finnhub), std::optional<QString>(QStringLiteral("doc-finnhub")));
  ASSERT_TRUE(spinUntil([&] { return !setting(*first, ApiKeyField::polygon).has_value(); }))
      << "a copy equal to the keychain's goes";
  EXPECT_EQ(setting(*first, ApiKeyField::tiingo), std::optional<QString>(QStringLiteral("doc-tiingo")))
      << "a different copy is not the keychain's to drop";
}

TEST_F(ApiKeysState, SettersPublishAtOnceStoreInTheKeychainAndClearTheDocumentCopy) {
  auto store = std::make_shared<MemorySecretStore>();
  put(*first, ApiKeyField::alphaVantage, "old");
  auto container = containerWith(store);
  show(*container, first, "first.pvdb");
  ASSERT_TRUE(loaded(*container, ApiKeys{}.copyWith(ApiKeyField::alphaVantage, QStringLiteral("old"))));
  ApiKeysController& keys = container->controller(apiKeysProvider);

  QFuture<void> stored = keys.setAlphaVantage(QStringLiteral("new"));
  EXPECT_EQ(container->read(apiKeysProvider).alphaVantage, QStringLiteral("new")) << "before anything is stored";
  ASSERT_TRUE(spinUntil([&] { return stored.isFinished(); }));
  EXPECT_NO_THROW(stored.waitForFinished());
  EXPECT_EQ(item(*store, ApiKeyField::alphaVantage), std::optional<QString>(QStringLiteral("new")));
  EXPECT_EQ(setting(*first, ApiKeyField::alphaVantage), std::nullopt);

  put(*first, ApiKeyField::alphaVantage, "again");
  QFuture<void> cleared = keys.setAlphaVantage({});
  ASSERT_TRUE(spinUntil([&] { return cleared.isFinished(); }));
  EXPECT_EQ(item(*store, ApiKeyField::alphaVantage), std::nullopt) << "an empty text deletes the item";
  EXPECT_EQ(setting(*first, ApiKeyField::alphaVantage), std::nullopt);
  EXPECT_EQ(container->read(apiKeysProvider), ApiKeys{});
}

TEST_F(ApiKeysState, ALockedKeychainLeavesTheKeysEmptyAndKeepsTheDocumentCopy) {
  auto store = std::make_shared<testing::FailingSecretStore>();
  store->failReads = true;
  put(*first, ApiKeyField::finnhub, "doc-finnhub");
  auto container = containerWith(store);
  show(*container, first, "first.pvdb");
  (void)container->read(apiKeysProvider);
  testsupport::settle();
  EXPECT_EQ(container->read(apiKeysProvider), ApiKeys{});
  EXPECT_EQ(setting(*first, ApiKeyField::finnhub), std::optional<QString>(QStringLiteral("doc-finnhub")));

  // Readable but refusing writes: the key shows, and the document keeps the
  // only stored copy.
  store->failReads = false;
  store->failWrites = true;
  show(*container, second, "second.pvdb");
  show(*container, first, "first.pvdb");
  ASSERT_TRUE(loaded(*container, ApiKeys{}.copyWith(ApiKeyField::finnhub, QStringLiteral("doc-finnhub"))));
  testsupport::settle();
  EXPECT_EQ(setting(*first, ApiKeyField::finnhub), std::optional<QString>(QStringLiteral("doc-finnhub")));
}

TEST_F(ApiKeysState, AFailedStoreReachesTheCallerAndKeepsTheTextShownAndTheDocumentCopy) {
  auto store = std::make_shared<testing::FailingSecretStore>();
  put(*first, ApiKeyField::twelveData, "doc-twelve");
  auto container = containerWith(store);
  show(*container, first, "first.pvdb");
  ASSERT_TRUE(loaded(*container, ApiKeys{}.copyWith(ApiKeyField::twelveData, QStringLiteral("doc-twelve"))));
  ASSERT_TRUE(spinUntil([&] { return !setting(*first, ApiKeyField::twelveData).has_value(); }));
  put(*first, ApiKeyField::twelveData, "doc-twelve");  // an older copy again

  store->failWrites = true;
  const QString secret = QStringLiteral("typed-secret-4411");
  QFuture<void> stored = container->controller(apiKeysProvider).setTwelveData(secret);
  ASSERT_TRUE(spinUntil([&] { return stored.isFinished(); }));
  try {
    stored.waitForFinished();
    ADD_FAILURE() << "the failed store was reported as success";
  } catch (const SecretStoreError& error) {
    EXPECT_FALSE(QString::fromUtf8(error.what()).contains(secret)) << "no secret in the failure";
  }
  EXPECT_EQ(container->read(apiKeysProvider).twelveData, secret);
  EXPECT_EQ(setting(*first, ApiKeyField::twelveData), std::optional<QString>(QStringLiteral("doc-twelve")));

  QFuture<void> deleted = container->controller(apiKeysProvider).setTwelveData({});
  ASSERT_TRUE(spinUntil([&] { return deleted.isFinished(); }));
  EXPECT_THROW(deleted.waitForFinished(), SecretStoreError);
}

TEST_F(ApiKeysState, AnotherDocumentStartsEmptyAndDropsTheLoadBefore) {
  auto store = std::make_shared<GatedSecretStore>();
  put(*first, ApiKeyField::eodhd, "first-eodhd");
  put(*second, ApiKeyField::fmp, "second-fmp");
  auto container = containerWith(store);
  show(*container, first, "first.pvdb");
  (void)container->read(apiKeysProvider);
  ASSERT_TRUE(spinUntil([&] { return store->holding(); }));

  show(*container, second, "second.pvdb");
  EXPECT_EQ(container->read(apiKeysProvider), ApiKeys{});
  // Each release lets every load in flight read its next field.
  const ApiKeys expected = ApiKeys{}.copyWith(ApiKeyField::fmp, QStringLiteral("second-fmp"));
  ASSERT_TRUE(spinUntil([&] {
    store->release();
    return container->read(apiKeysProvider) == expected;
  }));
  for (int i = 0; i < 20; ++i) {
    store->release();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(container->read(apiKeysProvider), expected) << "the first document's load never lands";
  EXPECT_EQ(setting(*first, ApiKeyField::eodhd), std::optional<QString>(QStringLiteral("first-eodhd")))
      << "nor does its move into the keychain";
}

TEST_F(ApiKeysState, AKeySetWhileTheLoadRunsWinsOverWhatTheLoadRead) {
  auto store = std::make_shared<GatedSecretStore>();
  put(*first, ApiKeyField::finnhub, "doc-finnhub");
  put(*first, ApiKeyField::tiingo, "doc-tiingo");
  auto container = containerWith(store);
  show(*container, first, "first.pvdb");
  (void)container->read(apiKeysProvider);
  ASSERT_TRUE(spinUntil([&] { return store->holding(); }));

  QFuture<void> stored = container->controller(apiKeysProvider).setFinnhub(QStringLiteral("mine"));
  ApiKeys expected;
  expected.finnhub = QStringLiteral("mine");
  expected.tiingo = QStringLiteral("doc-tiingo");
  ASSERT_TRUE(spinUntil([&] {
    store->release();
    return container->read(apiKeysProvider) == expected;
  }));
  ASSERT_TRUE(spinUntil([&] { return stored.isFinished() && !setting(*first, ApiKeyField::tiingo).has_value(); }));
  EXPECT_EQ(store->peek(apiKeyItemName(ApiKeyField::finnhub)), std::optional<QString>(QStringLiteral("mine")));
  EXPECT_EQ(store->peek(apiKeyItemName(ApiKeyField::tiingo)), std::optional<QString>(QStringLiteral("doc-tiingo")));
  EXPECT_EQ(setting(*first, ApiKeyField::finnhub), std::nullopt);
}

}  // namespace
}  // namespace pv
