#include "ui/import/feeds/bank_feed_section.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/clock.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "database/tests/repair_test_support.h"
#include "documents/attachments/attachments_state.h"
#include "import/feeds/bank_feed_connection.h"
#include "import/feeds/simplefin_provider.h"
#include "keychain/secret_store_provider.h"
#include "keychain/testing/failing_secret_store.h"
#include "network/testing/scripted_http_service.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/feeds/bank_feed_match_dialog.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ScriptedHttpService;
using testsupport::spinUntil;
using ::testing::ElementsAre;

template <class T>
T waited(QFuture<T> future) {
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

// Two feed accounts: "acc-1" (already linked in most tests) and "acc-2".
constexpr const char* kTwoAccounts = R"({"connections":[{"conn_id":"c1","org_name":"First Bank"}],
  "accounts":[
    {"id":"acc-1","name":"Everyday","conn_id":"c1","transactions":[
      {"id":"t1","posted":1767268800,"amount":"-12.50","payee":"Grocer"},
      {"id":"t2","posted":1767355200,"amount":"2500.00","description":"Salary"}]},
    {"id":"acc-2","name":"Rainy Day","conn_id":"c1","transactions":[
      {"id":"t3","posted":1767268800,"amount":"40.00","payee":"Transfer in"}]}]})";

class BankFeedScreen : public ::testing::Test {
 protected:
  BankFeedScreen() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, updated_at) VALUES (1, 'Checking', 'a1', 1, 1)");
    uid = waited(db->documentUid()).value();
  }
  ~BankFeedScreen() override {
    delete section.data();
    testing::expectSoundDocument(*db);
  }

  void exec(const char* sql) { testing::execute(*db, QString::fromUtf8(sql)); }
  QStringList rows(const char* sql) { return testing::describedRows(*db, QString::fromUtf8(sql)); }

  void connectTo(const ScriptedHttpService& bridge) {
    QString accessUrl = bridge.origin() + u"/simplefin"_s;
    accessUrl.replace(u"http://"_s, u"http://user:pw@"_s);
    waited(store->write(kBankFeedSecretPrefix + uid, accessUrl));
  }
  void linkEveryday() { waited(db->setSetting(QString(settingKeys::kBankFeedAccountMap), u"{\"acc-1\":1}"_s)); }

  void show(std::vector<Override> extra = {}) {
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    SimpleFinOptions options;
    options.policy = RetryPolicy(4, std::chrono::milliseconds(1), std::chrono::milliseconds(1), 0.0);
    options.transport = SimpleFinTransport::allowLoopbackHttp;
    auto provider = std::make_shared<SimpleFinProvider>(std::make_shared<SystemClock>(), options);
    container = std::make_unique<StateContainer>(std::vector<Override>{
        Override::of(secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                                              u"secretStoreProvider"_s,
                                              [this](Ref&) -> std::shared_ptr<SecretStore> { return store; })),
        Override::of(bankFeedProviderProvider, ComputedProvider<std::shared_ptr<const BankFeedProvider>>(
                                                   u"bankFeedProviderProvider"_s,
                                                   [provider](Ref&) -> std::shared_ptr<const BankFeedProvider> {
                                                     return provider;
                                                   }))});
    if (!extra.empty()) container->updateOverrides([&] {
      std::vector<Override> all{
          Override::of(secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                                                u"secretStoreProvider"_s,
                                                [this](Ref&) -> std::shared_ptr<SecretStore> { return store; })),
          Override::of(bankFeedProviderProvider, ComputedProvider<std::shared_ptr<const BankFeedProvider>>(
                                                     u"bankFeedProviderProvider"_s,
                                                     [provider](Ref&) -> std::shared_ptr<const BankFeedProvider> {
                                                       return provider;
                                                     }))};
      for (Override& o : extra) all.push_back(std::move(o));
      return all;
    }());
    container->controller(documentManagerProvider).setSession({db, u"feed.pvdb"_s});
    section = new BankFeedSection(*container, window.get());
    layout->addWidget(section);
    window->resize(640, 420);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return container->controller(bankFeedConnectionProvider).loaded(); }));
  }

  // A new state graph and section over the same document, as after a restart.
  void reopen() {
    delete section.data();
    show();
  }

  template <class T>
  T* child(const char* name) {
    T* found = section->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  [[nodiscard]] int shownPage() { return section->findChild<QStackedWidget*>()->currentIndex(); }
  [[nodiscard]] QString errorText() { return child<QLabel>("bank-feed-error")->text(); }
  [[nodiscard]] QString barMessage() const {
    const SnackBar* bar = host->current();
    return bar != nullptr ? bar->content().message : QString();
  }
  void press(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
  // Presses "Sync now" and waits for the match dialog.
  QPointer<BankFeedMatchDialog> syncToDialog() {
    press("bank-feed-sync");
    EXPECT_TRUE(spinUntil([&] { return section->matchDialog() != nullptr && section->matchDialog()->isVisible(); }));
    return section->matchDialog();
  }
  bool idle() {
    return spinUntil([&] { return !section->busy(); });
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("feed.pvdb");
  QString uid;
  std::shared_ptr<pv::testing::FailingSecretStore> store = std::make_shared<pv::testing::FailingSecretStore>();
  std::unique_ptr<StateContainer> container;
  std::optional<testsupport::ScopedAppTheme> themed;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QVBoxLayout* layout = new QVBoxLayout(window.get());
  SnackBarHost* host = new SnackBarHost(window.get(), std::make_shared<FakeClock>());
  QPointer<BankFeedSection> section;
};

TEST_F(BankFeedScreen, ConnectClaimsTheTokenAndSwitchesToTheConnectedForm) {
  ScriptedHttpService bridge({{200, ""}});
  QString accessUrl = bridge.origin() + u"/simplefin"_s;
  accessUrl.replace(u"http://"_s, u"http://user:pw@"_s);
  ScriptedHttpService claimer({{200, accessUrl.toStdString()}});
  show();
  EXPECT_EQ(shownPage(), 0);
  testsupport::saveScreenshot(*window, u"bank_feed_section_not_connected"_s);

  // Blank does nothing at all.
  QLineEdit* token = child<QLineEdit>("bank-feed-token");
  token->setText(u"   "_s);
  press("bank-feed-connect");
  EXPECT_FALSE(section->busy());
  EXPECT_EQ(claimer.count(), 0u);

  token->setText(QString::fromLatin1((claimer.origin() + u"/claim/1"_s).toUtf8().toBase64()));
  QTest::keyClick(token, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return shownPage() == 1 && !section->busy(); }));
  EXPECT_TRUE(token->text().isEmpty());
  EXPECT_EQ(waited(store->read(kBankFeedSecretPrefix + uid)), accessUrl);
  EXPECT_EQ(claimer.count(), 1u);
  EXPECT_EQ(child<QLabel>("bank-feed-connected")->text(), u"Connected to SimpleFIN"_s);
  testsupport::saveScreenshot(*window, u"bank_feed_section_connected"_s);
}

TEST_F(BankFeedScreen, AFailedConnectKeepsTheTokenAndSaysWhy) {
  ScriptedHttpService used({{200, "already claimed"}});
  show();
  struct Case {
    QString token;
    QString error;
  };
  const Case cases[] = {
      {u"not a token"_s, kSimpleFinTokenRefused},
      {QString::fromLatin1((used.origin() + u"/claim"_s).toUtf8().toBase64()), kSimpleFinNoAccessUrl},
  };
  QLineEdit* token = child<QLineEdit>("bank-feed-token");
  for (const Case& c : cases) {
    token->setText(c.token);
    press("bank-feed-connect");
    ASSERT_TRUE(spinUntil([&] { return !section->busy() && !errorText().isEmpty(); }));
    EXPECT_EQ(errorText(), c.error);
    EXPECT_EQ(token->text(), c.token);
    EXPECT_EQ(shownPage(), 0);
  }
  testsupport::saveScreenshot(*window, u"bank_feed_section_error"_s);
  EXPECT_EQ(waited(store->read(kBankFeedSecretPrefix + uid)), std::nullopt);
}

TEST_F(BankFeedScreen, SyncMatchesANewFeedAccountCreatesItAndImportsBoth) {
  ScriptedHttpService bridge({{200, kTwoAccounts}});
  connectTo(bridge);
  linkEveryday();
  show();
  ASSERT_EQ(shownPage(), 1);

  QPointer<BankFeedMatchDialog> dialog = syncToDialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(section->busy());
  EXPECT_EQ(dialog->windowTitle(), u"Match bank-feed accounts"_s);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"bank-feed-match-name-0"_s)->text(), u"Rainy Day (First Bank)"_s);
  auto* choice = dialog->findChild<QComboBox*>(u"bank-feed-match-choice-0"_s);
  EXPECT_EQ(choice->currentText(), u"Create new account"_s);
  ASSERT_TRUE(spinUntil([&] { return choice->count() == 2; }));
  EXPECT_EQ(choice->itemText(1), u"Checking"_s);
  testsupport::saveScreenshot(*dialog, u"bank_feed_match_dialog"_s);

  QTest::mouseClick(dialog->findChild<QPushButton*>(u"bank-feed-match-continue"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(errorText(), QString());
  EXPECT_THAT(rows("SELECT id, name, initial_balance FROM accounts ORDER BY id"),
              ElementsAre(u"1|'Checking'|'0'"_s, u"2|'Rainy Day'|'0'"_s));
  EXPECT_EQ(waited(db->getSetting(QString(settingKeys::kBankFeedAccountMap))), u"{\"acc-1\":1,\"acc-2\":2}"_s);
  EXPECT_THAT(rows("SELECT account_id, type, amount, fitid FROM transactions ORDER BY fitid"),
              ElementsAre(u"1|2|'12.5'|'t1'"_s, u"1|1|'2500'|'t2'"_s, u"2|1|'40'|'t3'"_s));
  EXPECT_EQ(barMessage(), u"3 new, 0 duplicates skipped."_s);
  testsupport::saveScreenshot(*window, u"bank_feed_section_synced"_s);

  // Everything is linked now: no dialog, and nothing twice.
  host->hideCurrent();
  press("bank-feed-sync");
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !barMessage().isEmpty(); }));
  EXPECT_EQ(section->matchDialog(), nullptr);
  EXPECT_EQ(barMessage(), u"0 new, 3 duplicates skipped."_s);
  EXPECT_EQ(bridge.count(), 2u);
}

TEST_F(BankFeedScreen, ChoosingALedgerAccountLinksItWithoutCreatingOne) {
  ScriptedHttpService bridge({{200, kTwoAccounts}});
  connectTo(bridge);
  linkEveryday();
  show();
  QPointer<BankFeedMatchDialog> dialog = syncToDialog();
  ASSERT_TRUE(dialog);
  auto* choice = dialog->findChild<QComboBox*>(u"bank-feed-match-choice-0"_s);
  ASSERT_TRUE(spinUntil([&] { return choice->count() == 2; }));
  choice->setCurrentIndex(1);
  emit choice->activated(1);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"bank-feed-match-continue"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_THAT(rows("SELECT COUNT(*) FROM accounts"), ElementsAre(u"1"_s));
  EXPECT_EQ(waited(db->getSetting(QString(settingKeys::kBankFeedAccountMap))), u"{\"acc-1\":1,\"acc-2\":1}"_s);
  EXPECT_THAT(rows("SELECT COUNT(*) FROM transactions WHERE account_id = 1"), ElementsAre(u"3"_s));
}

TEST_F(BankFeedScreen, CancellingTheMatchEndsTheSyncSilently) {
  ScriptedHttpService bridge({{200, kTwoAccounts}});
  connectTo(bridge);
  show();
  QPointer<BankFeedMatchDialog> dialog = syncToDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"bank-feed-match-intro"_s)->text(),
            u"SimpleFIN found 2 account(s) not yet linked. Map each to an existing account, or create a new one."_s);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"bank-feed-match-cancel"_s), Qt::LeftButton);
  ASSERT_TRUE(idle());
  EXPECT_EQ(errorText(), QString());
  EXPECT_EQ(barMessage(), QString());
  EXPECT_EQ(waited(db->getSetting(QString(settingKeys::kBankFeedAccountMap))), std::nullopt);
  EXPECT_THAT(rows("SELECT COUNT(*) FROM transactions"), ElementsAre(u"0"_s));
}

TEST_F(BankFeedScreen, TheBridgesErrorsStopASyncWithoutAccountsAndFollowTheSummaryOtherwise) {
  ScriptedHttpService onlyErrors({{200, R"({"errlist":["Bank A is down","Bank B needs a sign-in"]})"}});
  connectTo(onlyErrors);
  show();
  press("bank-feed-sync");
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !errorText().isEmpty(); }));
  EXPECT_EQ(errorText(), u"Bank A is down; Bank B needs a sign-in"_s);

  ScriptedHttpService withAccounts({{200, R"({"errlist":["Bank B needs a sign-in"],"accounts":[
      {"id":"acc-1","transactions":[{"id":"t1","posted":1767268800,"amount":"-1.00","payee":"Shop"}]}]})"}});
  connectTo(withAccounts);
  linkEveryday();
  reopen();
  press("bank-feed-sync");
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !barMessage().isEmpty(); }));
  EXPECT_EQ(errorText(), QString());
  EXPECT_EQ(barMessage(), u"1 new, 0 duplicates skipped. SimpleFIN reported: Bank B needs a sign-in"_s);
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
}

TEST_F(BankFeedScreen, FailuresOfTheFetchAndOfTheMapEndTheSyncWithOneLine) {
  ScriptedHttpService refusing({{403, "no"}});
  connectTo(refusing);
  show();
  press("bank-feed-sync");
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !errorText().isEmpty(); }));
  EXPECT_EQ(errorText(), u"Your session has expired. Please sign in again."_s);
  EXPECT_TRUE(child<QPushButton>("bank-feed-sync")->isEnabled());

  ScriptedHttpService bridge({{200, kTwoAccounts}});
  connectTo(bridge);
  waited(db->setSetting(QString(settingKeys::kBankFeedAccountMap), u"[1]"_s));
  reopen();
  press("bank-feed-sync");
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !errorText().isEmpty(); }));
  EXPECT_EQ(errorText(), u"That didn't work — please try again."_s);
  EXPECT_THAT(rows("SELECT COUNT(*) FROM transactions"), ElementsAre(u"0"_s));
}

TEST_F(BankFeedScreen, DisconnectReturnsToTheTokenFormAndKeepsTheLedger) {
  ScriptedHttpService bridge({{200, kTwoAccounts}});
  connectTo(bridge);
  waited(db->setSetting(QString(settingKeys::kBankFeedAccountMap), u"{\"acc-1\":1,\"acc-2\":1}"_s));
  show();
  press("bank-feed-sync");
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !barMessage().isEmpty(); }));
  press("bank-feed-disconnect");
  ASSERT_TRUE(spinUntil([&] { return shownPage() == 0 && !section->busy(); }));
  EXPECT_EQ(waited(store->read(kBankFeedSecretPrefix + uid)), std::nullopt);
  EXPECT_EQ(waited(db->getSetting(QString(settingKeys::kBankFeedAccountMap))), std::nullopt);
  EXPECT_THAT(rows("SELECT COUNT(*) FROM transactions"), ElementsAre(u"3"_s));
}

TEST_F(BankFeedScreen, AFailedAccountCreationEndsTheSyncWithNothingLinkedOrImported) {
  ScriptedHttpService bridge({{200, kTwoAccounts}});
  connectTo(bridge);
  linkEveryday();
  exec("CREATE TRIGGER refuse_accounts BEFORE INSERT ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END");
  show();
  QPointer<BankFeedMatchDialog> dialog = syncToDialog();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"bank-feed-match-continue"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !section->busy() && !errorText().isEmpty(); }));
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(errorText(), u"That didn't work — please try again."_s);
  EXPECT_EQ(waited(db->getSetting(QString(settingKeys::kBankFeedAccountMap))), u"{\"acc-1\":1}"_s);
  EXPECT_THAT(rows("SELECT COUNT(*) FROM transactions"), ElementsAre(u"0"_s));
  exec("DROP TRIGGER refuse_accounts");
}

// A section closed while the feed is fetched: no dialog is asked for the
// unlinked account (first round), but the imports of linked accounts still
// land (second round), after the graph that started them has gone.
TEST_F(BankFeedScreen, ASyncOutlivesItsSectionButAsksNothingOnceItIsGone) {
  for (const bool allLinked : {false, true}) {
    ScriptedHttpService bridge({{200, kTwoAccounts, {}, /*held=*/true}});
    connectTo(bridge);
    waited(db->setSetting(QString(settingKeys::kBankFeedAccountMap),
                          allLinked ? u"{\"acc-1\":1,\"acc-2\":1}"_s : u"{\"acc-1\":1}"_s));
    show();
    press("bank-feed-sync");
    ASSERT_TRUE(spinUntil([&] { return bridge.count() == 1; }));
    delete section.data();
    container.reset();
    bridge.releaseHeld();
    if (allLinked) {
      ASSERT_TRUE(spinUntil([&] { return rows("SELECT COUNT(*) FROM transactions") == QStringList{u"3"_s}; }));
    }
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(barMessage(), QString());
  EXPECT_THAT(rows("SELECT COUNT(*) FROM accounts"), ElementsAre(u"1"_s));
}

TEST_F(BankFeedScreen, TheTokenLinkOpensTheBridgesTokenPage) {
  const QString called = documents.folder() + u"/called"_s;
  const QString opener = documents.folder() + u"/opener"_s;
  QFile script(opener);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(u"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"_s.arg(called).toUtf8());
  script.close();
  ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  show({Override::of(systemOpenerProvider,
                     ComputedProvider<QString>(u"systemOpenerProvider"_s, [opener](Ref&) { return opener; }))});
  press("bank-feed-token-link");
  const auto opened = [&] {
    QFile log(called);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  };
  ASSERT_TRUE(spinUntil([&] { return opened().endsWith(u'\n'); }));
  EXPECT_EQ(opened(), kSimpleFinTokenPage + u'\n');
  EXPECT_TRUE(kSimpleFinTokenPage.startsWith(u"https://"_s) && kSimpleFinTokenPage.endsWith(u"/simplefin/create"_s));
}

}  // namespace
}  // namespace pv
