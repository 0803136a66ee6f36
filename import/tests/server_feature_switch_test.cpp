#include <gtest/gtest.h>

#include <QPromise>

#include <memory>
#include <optional>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "cloud/testing/fake_document_store.h"
#include "app/state/session_state.h"
#include "app/tests/event_loop.h"
#include "import/feeds/server_feature_switch.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// The flag document in the fake store, read through the REST client.
class FlagStore : public ::testing::Test {
 protected:
  FlagStore() {
    testsupport::ensureApplication();
    store.allowReadsByAnyone(kFeatureFlagsCollection);
    const QString token = QString::fromStdString(store.tokenFor("u1"));
    documents = std::make_shared<RestFeatureFlagDocuments>(FirestoreRestClient(
        RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk"), true},
        [token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }));
  }

  testing::FakeDocumentStore store{"loftdesk"};
  std::shared_ptr<RestFeatureFlagDocuments> documents;
};

TEST_F(FlagStore, TheSwitchTakesTheFlagAndReadsAFailureAsOff) {
  using Fault = testing::FakeDocumentStore::Fault;
  const struct {
    const char* name;
    const char* fields;  // none: no document
    std::optional<Fault> fault;
    bool on;
  } cases[] = {
      {"on", R"({"enabled":{"booleanValue":true}})", std::nullopt, true},
      {"not the boolean true", R"({"enabled":{"stringValue":"true"}})", std::nullopt, false},
      {"no document", nullptr, std::nullopt, false},
      {"a failed read", R"({"enabled":{"booleanValue":true}})", Fault{Fault::Kind::serverError}, false},
  };
  int reads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fields != nullptr) {
      store.putDocument("feature_flags/plaid_backend", c.fields);
    } else {
      store.removeDocument("feature_flags/plaid_backend");
    }
    if (c.fault) store.failNext(*c.fault, 2);  // the read at creation and the own one
    ServerFeatureSwitch serverSwitch(documents);
    EXPECT_FALSE(serverSwitch.value());
    // A read of its own wins over the one the switch started; its end is
    // when the answer has been taken.
    const QFuture<void> read = serverSwitch.refresh();
    ASSERT_TRUE(spinUntil([&] { return read.isFinished(); }));
    EXPECT_EQ(serverSwitch.value(), c.on);
    // The read at creation has reached the store too, so that it meets
    // nothing of the next case.
    reads += 2;
    ASSERT_TRUE(spinUntil([&] { return store.requests(testing::FakeDocumentStore::kGet) == reads; }));
  }
}

// Answers each read when the test says.
class HeldDocuments final : public FeatureFlagDocuments {
 public:
  QFuture<std::optional<FirestoreFields>> readDocument(const QString& collection, const QString& id) override {
    asked = collection + u'/' + id;
    auto promise = std::make_shared<QPromise<std::optional<FirestoreFields>>>();
    promise->start();
    held.push_back(promise);
    return promise->future();
  }
  void answer(std::size_t index, bool enabled) {
    held[index]->addResult(enabled ? FirestoreFields{{"enabled", true}} : FirestoreFields{});
    held[index]->finish();
  }
  QString asked;
  std::vector<std::shared_ptr<QPromise<std::optional<FirestoreFields>>>> held;
};

TEST(ServerSwitch, TheLatestRefreshOrResetWinsAndResumingReadsAgain) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldDocuments>();
  auto lifecycle = std::make_shared<AppLifecycle>();
  lifecycle->report(AppLifecycleState::resumed);
  ServerFeatureSwitch serverSwitch(documents, lifecycle);
  std::vector<bool> heard;
  (void)serverSwitch.addListener([&](bool on) { heard.push_back(on); });
  EXPECT_EQ(documents->asked, QStringLiteral("feature_flags/plaid_backend"));
  EXPECT_EQ(serverSwitch.flagDocumentId(), QStringLiteral("plaid_backend"));

  // Signed out while the read runs: the late true is dropped.
  serverSwitch.reset();
  documents->answer(0, true);
  testsupport::settle();
  EXPECT_FALSE(serverSwitch.value());

  lifecycle->report(AppLifecycleState::resumed);
  lifecycle->report(AppLifecycleState::inactive);
  ASSERT_EQ(documents->held.size(), 1U) << "no change to resumed";
  lifecycle->report(AppLifecycleState::resumed);
  ASSERT_EQ(documents->held.size(), 2U) << "resumed";
  serverSwitch.refresh();
  documents->answer(2, true);
  documents->answer(1, false);  // an older read, answered last
  ASSERT_TRUE(spinUntil([&] { return serverSwitch.value(); }));
  testsupport::settle();
  EXPECT_TRUE(serverSwitch.value());
  EXPECT_EQ(heard, std::vector<bool>{true}) << "told of changes only";

  serverSwitch.dispose();
  lifecycle->report(AppLifecycleState::paused);
  lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(documents->held.size(), 3U);
}

const SettableProvider<std::optional<QString>> signedInUser(QStringLiteral("signedInUser"), std::nullopt);

TEST(ServerSwitch, FollowsSignInAndSignOut) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldDocuments>();
  auto serverSwitch = std::make_shared<ServerFeatureSwitch>(documents);
  documents->answer(0, true);
  ASSERT_TRUE(spinUntil([&] { return serverSwitch->value(); }));

  StateContainer container({Override::of(currentUserUidProvider,
                                         ComputedProvider<std::optional<QString>>(
                                             QStringLiteral("currentUserUidProvider"),
                                             [](Ref& ref) { return ref.watch(signedInUser); }))});
  StateSubscription following = refreshServerSwitchOnSignIn(container, serverSwitch);
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u1")));
  EXPECT_EQ(documents->held.size(), 2U) << "signed in: read again";
  container.set(signedInUser, std::optional<QString>());
  EXPECT_FALSE(serverSwitch->value()) << "signed out";
  documents->answer(1, true);
  testsupport::settle();
  EXPECT_FALSE(serverSwitch->value());
}

TEST(ServerSwitch, ItsValueInTheStateGraphFollowsTheSwitch) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldDocuments>();
  auto serverSwitch = std::make_shared<ServerFeatureSwitch>(documents);
  StateContainer none;
  EXPECT_FALSE(none.read(plaidBackendSwitchValueProvider)) << "no switch";

  StateContainer container({Override::of(plaidBackendSwitchProvider,
                                         ComputedProvider<std::shared_ptr<ServerFeatureSwitch>>(
                                             QStringLiteral("plaidBackendSwitchProvider"),
                                             [serverSwitch](Ref&) { return serverSwitch; }))});
  std::vector<bool> heard;
  StateSubscription watching = container.listen(
      plaidBackendSwitchValueProvider, [&heard](const bool*, const bool& on) { heard.push_back(on); }, true);
  documents->answer(0, true);
  ASSERT_TRUE(spinUntil([&] { return container.read(plaidBackendSwitchValueProvider); }));
  serverSwitch->reset();
  EXPECT_FALSE(container.read(plaidBackendSwitchValueProvider));
  EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace pv
