#include "ui/import/feeds/plaid_connect_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/navigation/destination_ids.h"
#include "app/state/database_provider.h"
#include "app/state/shell_values.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/tests/test_documents.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/fake_document_store.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/aggregator/plaid_open_lease.h"
#include "import/feeds/aggregator/plaid_session_status.h"
#include "import/feeds/server_feature_switch.h"
#include "import/tests/plaid_fake_inbox.h"
#include "ui/import/tests/plaid_screen_fakes.h"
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

const SettableProvider<bool> testOffered(u"testOffered"_s, true);
const SettableProvider<bool> testKeyHeld(u"testKeyHeld"_s, true);
const SettableProvider<bool> testCloudListed(u"testCloudListed"_s, true);

class PlaidConnectScreen : public ::testing::Test {
 public:
  PlaidConnectScreen() {
    testsupport::ensureApplication();
    testsupport::servePlaidToU1(functions);
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    container.controller(documentManagerProvider).setSession({db, u"connect.pvdb"_s});
  }

  void show() {
    section = new PlaidConnectSection(
        container,
        [this](const QString& address) {
          opened.append(address);
          return QtFuture::makeReadyFuture();
        },
        &window);
    layout->addWidget(section);
    layout->addStretch(1);
    window.resize(640, 360);
    window.show();
  }
  template <class T>
  [[nodiscard]] T* find(const char* name) const {
    for (T* each : section->findChildren<T*>(QString::fromLatin1(name))) {
      if (each->isVisibleTo(section)) return each;
    }
    return nullptr;
  }
  [[nodiscard]] QString text(const char* name) const {
    const QLabel* label = find<QLabel>(name);
    return label == nullptr ? QString() : label->text();
  }
  // Once it is there and enabled (the held key is known a moment later).
  void press(const char* name) {
    ASSERT_TRUE(spinUntil(
        [&] {
          const QPushButton* button = find<QPushButton>(name);
          return button != nullptr && button->isEnabled();
        },
        30000))
        << name;
    QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton);
  }
  void sessionSays(const std::string& token, const char* status) {
    store.putDocument("users/u1/plaid_link_sessions/" + token,
                      std::string(R"({"status":{"stringValue":")") + status + R"("}})");
  }
  // The next poll of the session's document, on the fake clock.
  void poll() {
    ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() == 1; }, 30000));
    clock->advance(FirestorePlaidSessionStatusSource::kPollInterval);
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("connect.pvdb");
  std::shared_ptr<testsupport::FakeInbox> inbox = std::make_shared<testsupport::FakeInbox>();
  testsupport::Leases leases;
  FakeCloudFunctions functions;
  testing::FakeDocumentStore store{"loftdesk"};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  int signInShown = 0;
  QStringList opened;
  StateContainer container{testsupport::plaidScreenOverrides(
      inbox, leases, testsupport::PlaidLinkFakes{functions, store, clock, signInShown},
      {
      Override::of(plaidBankFeedsOfferedProvider,
                   ComputedProvider<bool>(u"plaidBankFeedsOfferedProvider"_s, [](Ref& ref) { return ref.watch(testOffered); })),
      Override::of(plaidLocalKeyPresentProvider,
                   FutureProvider<bool>(u"plaidLocalKeyPresentProvider"_s,
                                        [](Ref& ref) -> std::optional<QFuture<bool>> {
                                          return QtFuture::makeReadyFuture(ref.watch(testKeyHeld));
                                        })),
      Override::of(appDestinationIdsProvider, ComputedProvider<std::vector<DestinationId>>(
                                                  u"appDestinationIdsProvider"_s,
                                                  [](Ref& ref) { return navigationDestinationIds(ref.watch(testCloudListed)); })),
      })};
  std::optional<testsupport::ScopedAppTheme> themed;
  QWidget window;
  QVBoxLayout* layout = new QVBoxLayout(&window);
  PlaidConnectSection* section = nullptr;
};

TEST_F(PlaidConnectScreen, SwitchedOffOnlyTheNotAvailableLineShowsUntilTheSwitchTurnsOn) {
  container.set(testOffered, false);
  show();
  EXPECT_EQ(text("aggregator-not-available"), kPlaidNotAvailable);
  EXPECT_EQ(find<QPushButton>("plaid-connect-bank"), nullptr);
  EXPECT_EQ(find<QPushButton>("plaid-sync-now"), nullptr);
  testsupport::saveScreenshot(window, u"plaid_connect_switched_off"_s);

  container.set(testOffered, true);
  ASSERT_TRUE(spinUntil([&] { return find<QPushButton>("plaid-connect-bank") != nullptr; }, 30000));
  EXPECT_EQ(find<QLabel>("aggregator-not-available"), nullptr);
  EXPECT_EQ(text("plaid-connect-intro"),
            u"Connect a bank account to automatically import transactions through Pennyvane Cloud. You'll finish in "
            "your browser."_s);
  EXPECT_EQ(find<QPushButton>("plaid-connect-bank")->text(), u"Connect bank"_s);
  EXPECT_TRUE(find<QPushButton>("plaid-connect-bank")->isEnabled());
  EXPECT_NE(find<QPushButton>("plaid-sync-now"), nullptr);
  testsupport::saveScreenshot(window, u"plaid_connect_first_view"_s);
}

TEST_F(PlaidConnectScreen, WithoutTheAccountKeyConnectingWaitsForCloudSetUp) {
  container.set(testKeyHeld, false);
  show();
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>("plaid-connect-key-hint") != nullptr; }, 30000));
  EXPECT_FALSE(find<QPushButton>("plaid-connect-bank")->isEnabled());
  EXPECT_EQ(text("plaid-connect-key-hint"),
            u"To connect a bank, set up Pennyvane Cloud sync on this device first — your bank transactions are sealed "
            "to your Cloud key."_s);
  testsupport::saveScreenshot(window, u"plaid_connect_no_key"_s);
  press("plaid-open-cloud");
  const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
  EXPECT_EQ(container.read(selectedSectionProvider), requiredDestinationIndex(ids, DestinationId::cloud));

  container.set(testCloudListed, false);
  container.set(testKeyHeld, true);
  container.set(testKeyHeld, false);
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>("plaid-cloud-not-available") != nullptr; }, 30000));
  EXPECT_EQ(text("plaid-cloud-not-available"), u"Cloud sync setup isn’t available in this build yet."_s);
  EXPECT_EQ(find<QPushButton>("plaid-open-cloud"), nullptr);
}

TEST_F(PlaidConnectScreen, ALinkSessionIsFollowedUntilItEnds) {
  show();
  functions.scriptPlaid(kCreate, {{200, R"({"linkToken":"link-1","hostedLinkUrl":"https://link.example/1"})"},
                                  {200, R"({"linkToken":"link-2","hostedLinkUrl":"https://link.example/2"})"}});
  press("plaid-connect-bank");
  ASSERT_TRUE(spinUntil([&] { return section->linkToken().has_value(); }, 30000));
  EXPECT_EQ(opened, QStringList{u"https://link.example/1"_s});
  EXPECT_EQ(text("plaid-session-status"), u"Waiting for you to finish in your browser…"_s);
  EXPECT_EQ(find<QPushButton>("plaid-sync-now"), nullptr) << "the session view alone";
  testsupport::saveScreenshot(window, u"plaid_connect_waiting"_s);

  sessionSays("link-1", "exited");
  poll();
  ASSERT_TRUE(spinUntil([&] { return section->lastStatus() == PlaidLinkSessionStatus::exited; }, 30000));
  EXPECT_EQ(text("plaid-session-status"), u"Connection cancelled — you didn't finish in the browser."_s);
  testsupport::saveScreenshot(window, u"plaid_connect_cancelled"_s);
  press("plaid-try-again");
  EXPECT_FALSE(section->linkToken().has_value());
  EXPECT_FALSE(section->watching());
  EXPECT_EQ(find<QWidget>("plaid-bank-connected"), nullptr);

  sessionSays("link-2", "connected");
  const int loadsBefore = leases.opened;
  press("plaid-connect-bank");
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>("plaid-bank-connected") != nullptr; }, 30000));
  EXPECT_FALSE(section->linkToken().has_value());
  EXPECT_FALSE(section->watching());
  EXPECT_EQ(text("plaid-bank-connected"), u"Bank connected."_s);
  EXPECT_TRUE(spinUntil([&] { return leases.opened > loadsBefore + 1; }, 30000)) << "the list loads afresh";
  testsupport::saveScreenshot(window, u"plaid_connect_connected"_s);
}

TEST_F(PlaidConnectScreen, AFailedSessionOffersTryAgainAndClosingDropsTheWatch) {
  show();
  functions.scriptPlaid(kCreate, {{200, R"({"linkToken":"link-3","hostedLinkUrl":"https://link.example/3"})"}});
  sessionSays("link-3", "failed");
  press("plaid-connect-bank");
  ASSERT_TRUE(spinUntil([&] { return section->lastStatus() == PlaidLinkSessionStatus::failed; }, 30000));
  EXPECT_EQ(text("plaid-session-status"), u"That connection didn't go through — please try again."_s);
  EXPECT_NE(find<QPushButton>("plaid-try-again"), nullptr);
  ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() == 1; }, 30000));
  delete section;
  section = nullptr;
  EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(PlaidConnectScreen, StartingALinkThatFailsSaysWhy) {
  struct Case {
    const char* name;
    FakeCloudFunctions::Answer answer;
    QString error;
    int signIn;
  };
  const Case cases[] = {
      {"an address that is not https", {200, R"({"linkToken":"link-4","hostedLinkUrl":"http://link.example/4"})"},
       u"Could not start connecting your bank — please try again."_s, 0},
      {"a refusal", {400, R"({"error":"That bank can't be linked."})"}, u"That bank can't be linked."_s, 0},
      {"a fresh sign-in", {403, R"({"error":"Please sign in again.","code":"sign_in_again"})"}, u"Please sign in again."_s, 1},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signInShown = 0;
    functions.scriptPlaid(kCreate, {c.answer});
    press("plaid-connect-bank");
    ASSERT_TRUE(spinUntil([&] { return !section->busy() && text("plaid-connect-error") == c.error; }, 30000))
        << text("plaid-connect-error").toStdString();
    EXPECT_FALSE(section->linkToken().has_value());
    EXPECT_EQ(signInShown, c.signIn);
  }
  EXPECT_TRUE(opened.isEmpty());
  testsupport::saveScreenshot(window, u"plaid_connect_failed"_s);
}

// Over the loopback fakes their own link page is served over http on
// 127.0.0.1; no other http address is opened.
TEST_F(PlaidConnectScreen, TheFakesLoopbackLinkPageOpens) {
  show();
  functions.scriptPlaid(kCreate, {{200, R"({"linkToken":"link-5","hostedLinkUrl":"http://127.0.0.1:9/link/5"})"}});
  press("plaid-connect-bank");
  ASSERT_TRUE(spinUntil([&] { return section->linkToken().has_value(); }, 30000));
  EXPECT_EQ(opened, QStringList{u"http://127.0.0.1:9/link/5"_s});
}

}  // namespace
}  // namespace pv
