#include "app/state/state_container.h"
#include "ui/import/feeds/plaid_connections_list.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/tests/test_documents.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/fake_document_store.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/access/transactions/bank_feed_links.h"
#include "database/database.h"
#include "database/tests/repair_test_support.h"
#include "import/feeds/aggregator/plaid_connections.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/aggregator/plaid_session_status.h"
#include "import/tests/plaid_fake_inbox.h"
#include "ui/import/tests/plaid_screen_fakes.h"
#include "import/tests/plaid_ledger.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/platform/screen_actions.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::FakeCloudFunctions;
using testsupport::spinUntil;

constexpr const char* kCreate = FakeCloudFunctions::kPlaidCreateLinkTokenPath;
constexpr const char* kUnlink = FakeCloudFunctions::kPlaidUnlinkPath;

PlaidInboxItem bank(const QString& status, const QString& institutionId = u"ins_1"_s, bool keyMismatch = false) {
  PlaidInboxItem item;
  item.itemId = u"item-1"_s;
  item.institutionName = u"First Bank"_s;
  item.institutionId = institutionId;
  item.status = status;
  item.keyMismatch = keyMismatch;
  item.accounts = {{u"acc-1"_s, u"Checking"_s, u"1234"_s}};
  return item;
}

// One linked bank over the fakes: the inbox in memory, the cloud functions
// and the link sessions' documents on loopback servers.
class PlaidConnectionsScreen : public ::testing::Test {
 public:
  PlaidConnectionsScreen() {
    testsupport::ensureApplication();
    testsupport::servePlaidToU1(functions);
    testing::execute(*db, u"INSERT INTO accounts (id, name, uid) VALUES (1, 'Checking', 'a1')"_s);
    setBankFeedLink(*db, u"a1"_s, {}, u"acc-1"_s, u"item-1"_s, db->documentUid().result().value()).waitForFinished();
    inbox->itemsById[u"item-1"_s] = bank(u"active"_s);
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
  }

  void show() {
    container.controller(documentManagerProvider).setSession({db, u"banks.pvdb"_s});
    list = new PlaidConnectionsList(
        container,
        [this](const QString& address) {
          opened.append(address);
          return QtFuture::makeReadyFuture();
        },
        &window);
    layout->addWidget(list);
    layout->addStretch(1);
    window.resize(640, 320);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return list->items().has_value() || cardsError() != nullptr; }, 30000));
  }
  [[nodiscard]] QLabel* cardsError() const {
    auto* line = list->findChild<QLabel*>(u"plaid-connections-error"_s);
    return line != nullptr && !line->text().isEmpty() ? line : nullptr;
  }
  [[nodiscard]] QWidget* card() const { return list->findChild<QWidget*>(u"plaid-connection-item-1"_s); }
  template <class T>
  [[nodiscard]] T* inCard(const char* name) const {
    QWidget* box = card();
    return box == nullptr ? nullptr : box->findChild<T*>(QString::fromLatin1(name));
  }
  [[nodiscard]] QString text(const char* name) const {
    const QLabel* line = inCard<QLabel>(name);
    return line == nullptr ? QString() : line->text();
  }
  void press(const char* name) {
    QPushButton* pressed = inCard<QPushButton>(name);
    ASSERT_NE(pressed, nullptr) << name;
    ASSERT_TRUE(pressed->isEnabled()) << name;
    QTest::mouseClick(pressed, Qt::LeftButton);
  }
  bool rowIs(PlaidConnectionsList::Step step) {
    return spinUntil([&] { return list->row(u"item-1"_s) != nullptr && list->row(u"item-1"_s)->step == step; }, 30000);
  }
  [[nodiscard]] bool messageIsError() const { return list->row(u"item-1"_s)->messageIsError; }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("banks.pvdb");
  std::shared_ptr<testsupport::FakeInbox> inbox = std::make_shared<testsupport::FakeInbox>();
  testsupport::Leases leases;
  FakeCloudFunctions functions;
  testing::FakeDocumentStore store{"loftdesk"};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  int signInShown = 0;
  QStringList opened;
  StateContainer container{
      testsupport::plaidScreenOverrides(inbox, leases, testsupport::PlaidLinkFakes{functions, store, clock, signInShown})};
  std::optional<testsupport::ScopedAppTheme> themed;
  QWidget window;
  QVBoxLayout* layout = new QVBoxLayout(&window);
  PlaidConnectionsList* list = nullptr;
};

TEST_F(PlaidConnectionsScreen, TheCardShowsTheBankItsChipAndWhatItOffers) {
  struct Case {
    const char* name;
    PlaidInboxItem item;
    QString chip;
    bool reconnectShown;
    bool reconnectEnabled;
    bool mismatchText;
    bool cannotReconnectText;
  };
  const Case cases[] = {
      {"connected", bank(u"active"_s), u"Connected"_s, false, false, false, false},
      {"needs sign-in", bank(u"ITEM_LOGIN_REQUIRED"_s), u"Needs sign-in"_s, true, true, false, false},
      {"needs sign-in, no institution", bank(u"ITEM_LOGIN_REQUIRED"_s, {}), u"Needs sign-in"_s, true, false, false, true},
      {"key mismatch", bank(u"ITEM_LOGIN_REQUIRED"_s, u"ins_1"_s, true), u"Error"_s, false, false, true, false},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inbox->itemsById[u"item-1"_s] = c.item;
    list->reload();
    ASSERT_TRUE(spinUntil([&] { return !list->loading() && text("plaid-connection-chip") == c.chip; }, 30000));
    EXPECT_EQ(list->findChild<QLabel*>(u"plaid-connections-heading"_s)->text(), u"Connected banks"_s);
    EXPECT_EQ(text("plaid-connection-name"), u"First Bank"_s);
    EXPECT_EQ(text("plaid-connection-accounts"), u"Checking \u2022\u20221234"_s);
    QPushButton* reconnect = inCard<QPushButton>("plaid-connection-reconnect");
    EXPECT_EQ(reconnect != nullptr, c.reconnectShown);
    if (reconnect != nullptr) {
      EXPECT_EQ(reconnect->isEnabled(), c.reconnectEnabled);
    }
    EXPECT_EQ(inCard<QLabel>("plaid-connection-mismatch") != nullptr, c.mismatchText);
    EXPECT_EQ(inCard<QLabel>("plaid-connection-no-reconnect") != nullptr, c.cannotReconnectText);
    testsupport::saveScreenshot(window, u"plaid_connections_"_s + QString::fromLatin1(c.name).replace(u' ', u'_').remove(u','));
  }
}

TEST_F(PlaidConnectionsScreen, DisconnectConfirmsWarnsWhileUpdatesWaitAndThenUnlinks) {
  struct Case {
    const char* name;
    QList<PlaidInboxBatch> batches;
    QString warning;
  };
  const Case cases[] = {
      {"one waiting",
       {testsupport::openedBatch(u"b1"_s, 1000, {testsupport::plaidTxn(u"x1"_s, "-1", u"A"_s, u"acc-9"_s)})},
       u"1 bank update from this bank hasn’t reached your ledger yet and would be lost."_s},
      {"two waiting, one unopenable",
       {testsupport::batchInState(u"b0"_s, PlaidBatchState::unopenable),
        testsupport::openedBatch(u"b1"_s, 1000, {testsupport::plaidTxn(u"x1"_s, "-1", u"A"_s, u"acc-9"_s)})},
       u"2 bank updates from this bank haven’t reached your ledger yet and would be lost. Some can’t be opened on "
       "this device."_s},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inbox->batchesByItem[u"item-1"_s] = c.batches;
    press("plaid-connection-disconnect");
    ASSERT_TRUE(rowIs(PlaidConnectionsList::Step::confirm));
    EXPECT_EQ(text("plaid-connection-confirm-text"), u"Disconnect First Bank? Transactions already in your ledger stay."_s);
    press("plaid-connection-confirm");
    ASSERT_TRUE(rowIs(PlaidConnectionsList::Step::warn));
    EXPECT_EQ(text("plaid-connection-warning"), c.warning);
    testsupport::saveScreenshot(window, u"plaid_connections_warn_"_s + QString::number(c.batches.size()));
    press("plaid-connection-cancel");
    ASSERT_TRUE(rowIs(PlaidConnectionsList::Step::idle));
  }
  EXPECT_TRUE(functions.calls(kUnlink).empty()) << "nothing unlinked while updates wait";

  // Forced: unlinked, the links ended and every list told.
  press("plaid-connection-disconnect");
  ASSERT_TRUE(rowIs(PlaidConnectionsList::Step::confirm));
  press("plaid-connection-confirm");
  ASSERT_TRUE(rowIs(PlaidConnectionsList::Step::warn));
  inbox->itemsById.clear();
  inbox->batchesByItem.clear();
  press("plaid-connection-force");
  ASSERT_TRUE(spinUntil([&] { return container.read(plaidConnectionsRefreshProvider) >= 1; }, 30000));
  EXPECT_EQ(functions.calls(kUnlink).size(), 1U);
  EXPECT_EQ(testing::integerOf(*db, u"SELECT COUNT(*) FROM bank_feed_links WHERE deleted_at IS NULL"_s), 0);
  ASSERT_TRUE(spinUntil([&] { return card() == nullptr && !list->loading(); }, 30000)) << "the bank is gone";
  EXPECT_EQ(leases.released, leases.opened);
}

TEST_F(PlaidConnectionsScreen, FailuresEndAsTheRowsMessage) {
  struct Case {
    const char* name;
    std::function<void(PlaidConnectionsScreen&)> setup;
    QString message;
  };
  const Case cases[] = {
      {"a failed drain", [](PlaidConnectionsScreen& s) { s.leases.fail = true; },
       u"Couldn't finish syncing your bank feed. Try again in a moment."_s},
      {"a refused unlink",
       [](PlaidConnectionsScreen& s) {
         s.leases.fail = false;
         s.functions.scriptPlaid(kUnlink, {{500, R"({"error":"The bank is busy."})"}});
       },
       u"The bank is busy."_s},
      {"an unlink without a text",
       [](PlaidConnectionsScreen& s) { s.functions.scriptPlaid(kUnlink, {{500, "{}"}}); },
       u"Could not disconnect this bank — please try again."_s},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(*this);
    press("plaid-connection-disconnect");
    ASSERT_TRUE(rowIs(PlaidConnectionsList::Step::confirm));
    press("plaid-connection-confirm");
    ASSERT_TRUE(spinUntil([&] { return text("plaid-connection-message") == c.message; }, 30000))
        << text("plaid-connection-message").toStdString();
    EXPECT_EQ(list->row(u"item-1"_s)->step, PlaidConnectionsList::Step::idle);
    EXPECT_TRUE(messageIsError());
    EXPECT_NE(card(), nullptr) << "still listed";
  }
  testsupport::saveScreenshot(window, u"plaid_connections_refused"_s);
  EXPECT_EQ(testing::integerOf(*db, u"SELECT COUNT(*) FROM bank_feed_links WHERE deleted_at IS NULL"_s), 1);

  // A list that cannot load says so, and only that.
  inbox->failItems = true;
  list->reload();
  ASSERT_TRUE(spinUntil([&] { return cardsError() != nullptr; }, 30000));
  EXPECT_EQ(cardsError()->text(), u"Couldn’t load your bank connections."_s);
  EXPECT_EQ(card(), nullptr);
}

TEST_F(PlaidConnectionsScreen, ReconnectGoesThroughTheBrowserAndEndsByTheSessionsStatus) {
  struct Case {
    const char* name;
    const char* answer;  // the create answer
    const char* status;  // the session document's status, or none
    QString message;
    bool isError;
    bool signIn;
  };
  const Case cases[] = {
      {"cancelled in the browser", R"({"linkToken":"link-1","hostedLinkUrl":"https://link.example/1"})", "exited",
       u"Reconnecting was cancelled."_s, false, false},
      {"failed in the browser", R"({"linkToken":"link-2","hostedLinkUrl":"https://link.example/2"})", "failed",
       u"That didn’t go through — please try again."_s, true, false},
      {"connected", R"({"linkToken":"link-3","hostedLinkUrl":"https://link.example/3"})", "connected",
       u"Nothing new."_s, false, false},
      {"an address that is not https", R"({"linkToken":"link-4","hostedLinkUrl":"http://link.example/4"})", nullptr,
       u"Couldn’t start reconnecting — please try again."_s, true, false},
  };
  inbox->itemsById[u"item-1"_s] = bank(u"ITEM_LOGIN_REQUIRED"_s);
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    functions.scriptPlaid(kCreate, {{200, c.answer}});
    const std::string token = nlohmann::json::parse(c.answer)["linkToken"].get<std::string>();
    if (c.status != nullptr) {
      store.putDocument("users/u1/plaid_link_sessions/" + token,
                        std::string(R"({"status":{"stringValue":")") + c.status + R"("}})");
    }
    const qsizetype openedBefore = opened.size();
    const int refreshBefore = container.read(plaidConnectionsRefreshProvider);
    press("plaid-connection-reconnect");
    ASSERT_TRUE(spinUntil([&] { return text("plaid-connection-message") == c.message; }, 30000))
        << text("plaid-connection-message").toStdString();
    EXPECT_EQ(messageIsError(), c.isError);
    EXPECT_EQ(list->row(u"item-1"_s)->step, PlaidConnectionsList::Step::idle);
    EXPECT_EQ(list->row(u"item-1"_s)->sessionWatch, nullptr);
    EXPECT_EQ(opened.size() - openedBefore, c.status != nullptr ? 1 : 0) << "only https reaches the browser";
    if (c.status != nullptr && QByteArray(c.status) == "connected") {
      EXPECT_EQ(container.read(plaidConnectionsRefreshProvider), refreshBefore + 1);
    }
  }
  EXPECT_EQ(opened.first(), u"https://link.example/1"_s);
  const std::string body = functions.calls(kCreate).back().body;
  EXPECT_NE(body.find("\"institutionId\":\"ins_1\""), std::string::npos) << body;

  // The back end asks for a fresh sign-in: its text, and the dialog.
  functions.scriptPlaid(kCreate, {{403, R"({"error":"Please sign in again.","code":"sign_in_again"})"}});
  press("plaid-connection-reconnect");
  ASSERT_TRUE(spinUntil([&] { return text("plaid-connection-message") == u"Please sign in again."_s; }, 30000));
  EXPECT_EQ(signInShown, 1);
  testsupport::saveScreenshot(window, u"plaid_connections_reconnect_refused"_s);
}

TEST_F(PlaidConnectionsScreen, AStatusAfterTheListClosedChangesNothing) {
  inbox->itemsById[u"item-1"_s] = bank(u"ITEM_LOGIN_REQUIRED"_s);
  functions.scriptPlaid(kCreate, {{200, R"({"linkToken":"link-9","hostedLinkUrl":"https://link.example/9"})"}});
  show();
  press("plaid-connection-reconnect");
  ASSERT_TRUE(spinUntil([&] { return list->row(u"item-1"_s)->sessionWatch != nullptr; }, 30000));
  ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() == 1; }, 30000)) << "polling";
  delete list;
  list = nullptr;
  EXPECT_EQ(clock->pendingTimers(), 0) << "the watch is dropped";
  store.putDocument("users/u1/plaid_link_sessions/link-9", R"({"status":{"stringValue":"connected"}})");
  clock->advance(std::chrono::seconds(4));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(container.read(plaidConnectionsRefreshProvider), 0);
}

}  // namespace
}  // namespace pv
