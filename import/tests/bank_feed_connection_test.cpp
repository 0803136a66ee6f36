#include "app/state/state_container.h"
#include "import/feeds/bank_feed_connection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPromise>

#include <memory>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/resilience.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "database/tests/qt_printing.h"
#include "import/feeds/bank_feed_provider.h"
#include "keychain/secret_store_provider.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

const QString kUrl = u"https://user:s3cr3t-pw@bridge.example/simplefin"_s;

// Answers every claim with `accessUrl`, or fails it with `failure`.
class FakeBankFeed final : public BankFeedProvider {
 public:
  [[nodiscard]] QString id() const override { return u"simplefin"_s; }
  [[nodiscard]] QFuture<QString> claim(const QString& token) const override {
    claims.push_back(token);
    if (failure) return QtFuture::makeExceptionalFuture<QString>(failure);
    return QtFuture::makeReadyFuture(accessUrl);
  }
  [[nodiscard]] QFuture<BankFeedFetchResult> fetchTransactions(const QString&) const override {
    return QtFuture::makeReadyFuture(BankFeedFetchResult{});
  }
  QString accessUrl = kUrl;
  std::exception_ptr failure;
  mutable std::vector<QString> claims;
};

template <class T>
T waited(QFuture<T> future) {
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

class BankFeedConnectionState : public ::testing::Test {
 protected:
  BankFeedConnectionState() {
    testsupport::ensureApplication();
    uid = waited(db->documentUid()).value_or(QString());
  }

  void start() {
    container = std::make_unique<StateContainer>(std::vector<Override>{
        Override::of(secretStoreProvider,
                     ComputedProvider<std::shared_ptr<SecretStore>>(u"secretStoreProvider"_s,
                                                                    [this](Ref&) -> std::shared_ptr<SecretStore> { return store; })),
        Override::of(bankFeedProviderProvider, ComputedProvider<std::shared_ptr<const BankFeedProvider>>(
                                                   u"bankFeedProviderProvider"_s,
                                                   [this](Ref&) -> std::shared_ptr<const BankFeedProvider> { return feed; }))});
    open(db, "feed.pvdb");
  }
  void open(const std::shared_ptr<AppDatabase>& document, const char* path) {
    container->controller(documentManagerProvider).setSession({document, QString::fromLatin1(path)});
  }
  BankFeedConnectionController& controller() { return container->controller(bankFeedConnectionProvider); }
  bool loaded() {
    return spinUntil([&] { return controller().loaded(); });
  }
  std::optional<QString> setting(AppDatabase& document, QLatin1StringView key) {
    return waited(document.getSetting(QString(key)));
  }
  std::optional<QString> item() { return waited(store->read(kBankFeedSecretPrefix + uid)); }
  template <class T>
  static std::exception_ptr failureOfWait(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return failureOf(future);
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("feed.pvdb");
  QString uid;
  std::shared_ptr<testing::FailingSecretStore> store = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<FakeBankFeed> feed = std::make_shared<FakeBankFeed>();
  std::unique_ptr<StateContainer> container;
};

TEST_F(BankFeedConnectionState, LoadsTheDocumentsKeychainItem) {
  ASSERT_FALSE(uid.isEmpty());
  waited(store->write(kBankFeedSecretPrefix + uid, kUrl));
  start();
  EXPECT_FALSE(container->read(bankFeedConnectionProvider).connected());
  ASSERT_TRUE(loaded());
  EXPECT_EQ(container->read(bankFeedConnectionProvider).accessUrl, kUrl);
}

// The plain copy of an earlier version moves into the keychain and leaves
// no trace in the file or its log.
TEST_F(BankFeedConnectionState, MovesThePlainSettingIntoTheKeychainAndScrubsTheFile) {
  waited(db->setSetting(QString(settingKeys::kBankFeedAccessUrl), kUrl));
  start();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(container->read(bankFeedConnectionProvider).accessUrl, kUrl);
  ASSERT_TRUE(spinUntil([&] { return !setting(*db, settingKeys::kBankFeedAccessUrl).has_value(); }));
  EXPECT_EQ(item(), kUrl);

  const QString path = db->path().value();
  for (const QString& file : {path, path + u"-wal"_s}) {
    QFile read(file);
    if (!read.open(QIODevice::ReadOnly)) continue;
    EXPECT_FALSE(read.readAll().contains("s3cr3t-pw")) << file.toStdString();
  }
}

TEST_F(BankFeedConnectionState, APlainSettingStaysWhileTheKeychainRefusesTheMove) {
  waited(db->setSetting(QString(settingKeys::kBankFeedAccessUrl), kUrl));
  store->failWrites = true;
  start();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(container->read(bankFeedConnectionProvider).accessUrl, kUrl);
  EXPECT_EQ(setting(*db, settingKeys::kBankFeedAccessUrl), kUrl);
  EXPECT_EQ(item(), std::nullopt);
}

TEST_F(BankFeedConnectionState, ConnectStoresTheClaimedUrlAndFailuresChangeNothing) {
  start();
  ASSERT_TRUE(loaded());

  feed->failure = std::make_exception_ptr(BankFeedFormatError(u"refused"_s));
  EXPECT_NE(failureOfWait(controller().connect(u"token-1"_s)), nullptr);
  feed->failure = nullptr;
  store->failWrites = true;
  EXPECT_NE(failureOfWait(controller().connect(u"token-2"_s)), nullptr);
  EXPECT_FALSE(container->read(bankFeedConnectionProvider).connected());
  EXPECT_EQ(item(), std::nullopt);

  store->failWrites = false;
  EXPECT_EQ(failureOfWait(controller().connect(u"token-3"_s)), nullptr);
  EXPECT_EQ(container->read(bankFeedConnectionProvider).accessUrl, kUrl);
  EXPECT_EQ(item(), kUrl);
  EXPECT_EQ(feed->claims, (std::vector<QString>{u"token-1"_s, u"token-2"_s, u"token-3"_s}));
  // The document holds no copy.
  EXPECT_EQ(setting(*db, settingKeys::kBankFeedAccessUrl), std::nullopt);
}

TEST_F(BankFeedConnectionState, DisconnectForgetsTheCredentialAndTheLinksOnly) {
  waited(store->write(kBankFeedSecretPrefix + uid, kUrl));
  waited(db->setSetting(QString(settingKeys::kBankFeedAccountMap), u"{\"a\":1}"_s));
  waited(db->setSetting(u"other"_s, u"kept"_s));
  start();
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(container->read(bankFeedConnectionProvider).connected());

  EXPECT_EQ(failureOfWait(controller().disconnect()), nullptr);
  EXPECT_FALSE(container->read(bankFeedConnectionProvider).connected());
  EXPECT_EQ(item(), std::nullopt);
  EXPECT_EQ(setting(*db, settingKeys::kBankFeedAccountMap), std::nullopt);
  EXPECT_EQ(waited(db->getSetting(u"other"_s)), u"kept"_s);
}

TEST_F(BankFeedConnectionState, AnotherDocumentBringsItsOwnConnection) {
  waited(store->write(kBankFeedSecretPrefix + uid, kUrl));
  start();
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(container->read(bankFeedConnectionProvider).connected());

  std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  const QString otherUid = waited(other->documentUid()).value();
  ASSERT_NE(otherUid, uid);
  open(other, "other.pvdb");
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(container->read(bankFeedConnectionProvider).connected());

  // A connect lands in the document open now.
  feed->accessUrl = u"https://other:pw@bridge.example/x"_s;
  EXPECT_EQ(failureOfWait(controller().connect(u"t"_s)), nullptr);
  EXPECT_EQ(waited(store->read(kBankFeedSecretPrefix + otherUid)), feed->accessUrl);
  EXPECT_EQ(item(), kUrl);
}

}  // namespace
}  // namespace pv
