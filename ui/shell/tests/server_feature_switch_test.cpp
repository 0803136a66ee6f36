#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPromise>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/tests/test_application.h"
#include "loopback_server.h"
#include "app/state/session_state.h"
#include "app/tests/event_loop.h"
#include "ui/shell/utilities/server_feature_switch.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// The store's REST interface for the one flag document; it answers with
// `document` (none: 404) after the test lets it through.
class FlagStore : public ::testing::Test {
 protected:
  void SetUp() override {
    server.routes().Get(R"(/v1/projects/loftdesk/databases/\(default\)/documents/feature_flags/plaid_backend)",
                        [this](const httplib::Request& request, httplib::Response& response) {
                          std::lock_guard<std::mutex> lock(mutex);
                          ++reads;
                          authorization = request.get_header_value("Authorization");
                          if (document.empty()) {
                            response.status = 404;
                            response.set_content(R"({"error":{"code":404,"status":"NOT_FOUND"}})", "application/json");
                          } else {
                            response.status = status;
                            response.set_content(document, "application/json");
                          }
                        });
    server.start();
    documents = std::make_shared<RestFeatureFlagDocuments>(QUrl(server.origin()), QStringLiteral("loftdesk"), [] {
      return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("id-token")));
    });
  }

  void serve(std::string body, int answer = 200) {
    std::lock_guard<std::mutex> lock(mutex);
    document = std::move(body);
    status = answer;
  }
  int readCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return reads;
  }

  testsupport::LoopbackServer server;
  std::shared_ptr<RestFeatureFlagDocuments> documents;
  std::mutex mutex;
  std::string document;
  int status = 200;
  int reads = 0;
  std::string authorization;
};

TEST_F(FlagStore, OnlyTheBooleanTrueTurnsTheSwitchOn) {
  const struct {
    std::string body;
    int status;
    bool on;
  } cases[] = {
      {R"({"name":"x","fields":{"enabled":{"booleanValue":true}}})", 200, true},
      {R"({"fields":{"enabled":{"booleanValue":false}}})", 200, false},
      {R"({"fields":{"enabled":{"stringValue":"true"}}})", 200, false},
      {R"({"fields":{"other":{"booleanValue":true}}})", 200, false},
      {R"({"name":"x"})", 200, false},
      {"", 404, false},
      {R"({"fields":{"enabled":{"booleanValue":true}}})", 500, false},
      {"not json", 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    serve(c.body, c.status);
    ServerFeatureSwitch serverSwitch(documents);
    EXPECT_FALSE(serverSwitch.value());
    // A read of its own wins over the one the switch started; its end is
    // when the answer has been taken.
    const QFuture<void> read = serverSwitch.refresh();
    ASSERT_TRUE(spinUntil([&] { return read.isFinished(); }));
    EXPECT_GT(readCount(), 0);
    EXPECT_EQ(serverSwitch.value(), c.on);
  }
  EXPECT_EQ(authorization, "Bearer id-token");
}

// Answers each read when the test says.
class HeldDocuments final : public FeatureFlagDocuments {
 public:
  QFuture<std::optional<QByteArray>> readDocument(const QString& collection, const QString& id) override {
    asked = collection + u'/' + id;
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    held.push_back(promise);
    return promise->future();
  }
  void answer(std::size_t index, bool enabled) {
    held[index]->addResult(QByteArray(enabled ? R"({"fields":{"enabled":{"booleanValue":true}}})" : "{}"));
    held[index]->finish();
  }
  QString asked;
  std::vector<std::shared_ptr<QPromise<std::optional<QByteArray>>>> held;
};

TEST(ServerSwitch, TheLatestRefreshOrResetWinsAndResumingReadsAgain) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldDocuments>();
  ServerFeatureSwitch serverSwitch(documents);
  std::vector<bool> heard;
  (void)serverSwitch.addListener([&](bool on) { heard.push_back(on); });
  EXPECT_EQ(documents->asked, QStringLiteral("feature_flags/plaid_backend"));
  EXPECT_EQ(serverSwitch.flagDocumentId(), QStringLiteral("plaid_backend"));

  // Signed out while the read runs: the late true is dropped.
  serverSwitch.reset();
  documents->answer(0, true);
  testsupport::settle();
  EXPECT_FALSE(serverSwitch.value());

  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  ASSERT_EQ(documents->held.size(), 1U);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_EQ(documents->held.size(), 2U) << "resumed";
  serverSwitch.refresh();
  documents->answer(2, true);
  documents->answer(1, false);  // an older read, answered last
  ASSERT_TRUE(spinUntil([&] { return serverSwitch.value(); }));
  testsupport::settle();
  EXPECT_TRUE(serverSwitch.value());
  EXPECT_EQ(heard, std::vector<bool>{true}) << "told of changes only";

  serverSwitch.dispose();
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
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

}  // namespace
}  // namespace pv
