#include "import/feeds/aggregator/plaid_link_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>

#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/fake_document_store.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/engine/state_error.h"
#include "database/tests/qt_printing.h"
#include "import/feeds/aggregator/plaid_transaction.h"

namespace pv {
namespace {

using testing::FakeCloudFunctions;
using testsupport::spinUntil;

constexpr const char* kCreate = FakeCloudFunctions::kPlaidCreateLinkTokenPath;
constexpr const char* kUnlink = FakeCloudFunctions::kPlaidUnlinkPath;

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
}

// The functions take the token "fresh"; the first token handed out is
// "stale" unless the test says otherwise, and a forced refresh gives
// "fresh".
class PlaidLinkCalls : public ::testing::Test {
 protected:
  PlaidLinkCalls() {
    testsupport::ensureApplication();
    functions.servePlaid([](const std::string& token) -> std::optional<std::string> {
      if (token == "fresh") return "u1";
      return std::nullopt;
    });
  }

  [[nodiscard]] PlaidLinkService service(std::shared_ptr<Clock> timers = nullptr) {
    PlaidLinkServiceSetup setup;
    setup.freshIdToken = [this] { return QtFuture::makeReadyFuture(firstToken); };
    setup.forceFreshIdToken = [this] {
      ++refreshes;
      return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("fresh")));
    };
    setup.functions = PlaidFunctionsBase{functions.url(""), true};
    setup.clock = std::move(timers);
    return PlaidLinkService(std::move(setup));
  }

  template <class T>
  T awaited(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }

  FakeCloudFunctions functions;
  std::optional<QString> firstToken = QStringLiteral("fresh");
  std::atomic<int> refreshes{0};
  const PlaidLinkKey key{QByteArray(32, '\x07'), 3};
};

TEST_F(PlaidLinkCalls, TheBodyCarriesTheHeldKeyOrIsEmpty) {
  const PlaidLinkService links = service();
  const PlaidLinkResult made = awaited(links.createLinkToken(key));
  EXPECT_TRUE(made.linkToken.startsWith(QStringLiteral("link-fake-")));
  EXPECT_FALSE(made.hostedLinkUrl.isEmpty());
  (void)awaited(links.createLinkToken(std::nullopt));
  (void)awaited(links.createLinkToken(key, QStringLiteral("ins_3")));
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kCreate);
  ASSERT_EQ(calls.size(), 3U);
  const std::string base64 = QByteArray(32, '\x07').toBase64().toStdString();
  EXPECT_EQ(calls[0].body, R"({"escrowPublicKey":")" + base64 + R"(","accountKeyVersion":3})");
  EXPECT_EQ(calls[1].body, "{}");
  EXPECT_EQ(calls[2].body, R"({"institutionId":"ins_3","escrowPublicKey":")" + base64 + R"(","accountKeyVersion":3})");
  EXPECT_EQ(calls[0].method, "POST");
  EXPECT_EQ(calls[0].header("authorization"), "Bearer fresh");
  EXPECT_EQ(calls[0].header("content-type"), "application/json");
}

TEST_F(PlaidLinkCalls, RefusalsCarryTheBackEndsMessageOrTheFallback) {
  const struct {
    const char* name;
    FakeCloudFunctions::Answer answer;
    const char* failure;
  } cases[] = {
      {"sign in again", {403, R"({"error":"Please sign in again.","code":"sign_in_again"})"},
       "PlaidLinkSignInAgain(Please sign in again.)"},
      {"the same body with 400", {400, R"({"error":"Please sign in again.","code":"sign_in_again"})"},
       "PlaidLinkException(Please sign in again.)"},
      {"403 with another code", {403, R"({"error":"No.","code":"denied"})"}, "PlaidLinkException(No.)"},
      {"500 that is not JSON", {500, "<html>oops</html>"},
       "PlaidLinkException(Could not start connecting your bank — please try again.)"},
      {"an error that is no text", {500, R"({"error":{"message":"x"}})"},
       "PlaidLinkException(Could not start connecting your bank — please try again.)"},
      {"200 without a hosted page", {200, R"({"linkToken":"t"})"},
       "PlaidCreateLinkToken: \"hostedLinkUrl\" is not text"},
      {"200 with an update mode that is no flag", {200, R"({"linkToken":"t","hostedLinkUrl":"u","updateMode":"yes"})"},
       "PlaidCreateLinkToken: \"updateMode\" is not true or false"},
      {"200 that is not an object", {200, "[]"}, "PlaidCreateLinkToken: the answer is not a JSON object"},
  };
  const PlaidLinkService links = service();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    functions.scriptPlaid(kCreate, {c.answer});
    EXPECT_EQ(failureText(links.createLinkToken(std::nullopt)), c.failure);
  }
  functions.scriptPlaid(kCreate, {{200, R"({"linkToken":"t","hostedLinkUrl":"u","updateMode":null,"extra":1})"}});
  EXPECT_EQ(awaited(links.createLinkToken(std::nullopt)), (PlaidLinkResult{QStringLiteral("t"), QStringLiteral("u")}));

  try {
    functions.scriptPlaid(kCreate, {{403, R"({"error":"Again.","code":"sign_in_again"})"}});
    QFuture<PlaidLinkResult> refused = links.createLinkToken(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
    refused.waitForFinished();
    ADD_FAILURE() << "not refused";
  } catch (const PlaidLinkException& refusal) {
    EXPECT_NE(dynamic_cast<const PlaidLinkSignInAgain*>(&refusal), nullptr);
    EXPECT_EQ(refusal.message(), QStringLiteral("Again."));
  }
}

TEST_F(PlaidLinkCalls, AnUnauthorisedAnswerIsSentOnceMoreWithARefreshedToken) {
  firstToken = QStringLiteral("stale");
  const PlaidLinkService links = service();
  (void)awaited(links.createLinkToken(key));
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kCreate);
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].header("authorization"), "Bearer stale");
  EXPECT_EQ(calls[1].header("authorization"), "Bearer fresh");
  EXPECT_EQ(calls[1].body, calls[0].body);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(PlaidLinkCalls, WithoutATokenOrAUsableAddressNothingIsSent) {
  firstToken.reset();
  EXPECT_EQ(failureText(service().createLinkToken(key)),
            "PlaidLinkService: no Firebase ID token available — sign in first");
  firstToken = QString();
  EXPECT_EQ(failureText(service().unlink(QStringLiteral("item-1"))),
            "PlaidLinkService: no Firebase ID token available — sign in first");
  firstToken = QStringLiteral("fresh");
  PlaidLinkServiceSetup setup;
  setup.freshIdToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("fresh"))); };
  setup.functions = PlaidFunctionsBase{functions.url(""), false};  // http refused
  EXPECT_EQ(failureText(PlaidLinkService(setup).createLinkToken(key)), "functionsBase: must be an https address");
  EXPECT_TRUE(functions.calls(kCreate).empty());
  EXPECT_TRUE(functions.calls(kUnlink).empty());
}

TEST_F(PlaidLinkCalls, AHangingFunctionTimesOutAfterThirtySeconds) {
  auto clock = std::make_shared<FakeClock>();
  const PlaidLinkService links = service(clock);
  functions.scriptPlaid(kCreate, {{200, "{}", true}});
  QFuture<PlaidLinkResult> hanging = links.createLinkToken(key);
  ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() > 0 && !functions.calls(kCreate).empty(); }));
  clock->advance(std::chrono::seconds(29));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_FALSE(hanging.isFinished());
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(failureText(hanging), "no answer within 30 s");
  functions.releaseHeld();
}

TEST_F(PlaidLinkCalls, UnlinkPostsTheItemAndReadsTheRefusal) {
  const PlaidLinkService links = service();
  QFuture<void> done = links.unlink(QStringLiteral("item-1"));
  EXPECT_EQ(failureText(done), "");
  ASSERT_EQ(functions.calls(kUnlink).size(), 1U);
  EXPECT_EQ(functions.calls(kUnlink)[0].body, R"({"itemId":"item-1"})");
  functions.scriptPlaid(kUnlink, {{500, R"({"error":"The bank is busy."})"}, {502, ""}});
  EXPECT_EQ(failureText(links.unlink(QStringLiteral("item-1"))), "PlaidLinkException(The bank is busy.)");
  EXPECT_EQ(failureText(links.unlink(QStringLiteral("item-1"))),
            "PlaidLinkException(Could not disconnect this bank — please try again.)");
}

TEST(PlaidErrorAnswer, TheErrorTextAndCodeAreReadFromJsonObjectsOnly) {
  EXPECT_EQ(plaidErrorMessage(R"({"error":"x","code":"c"})"), QStringLiteral("x"));
  EXPECT_EQ(plaidErrorCode(R"({"error":"x","code":"c"})"), QStringLiteral("c"));
  for (const char* body : {"", "nope", "[\"error\"]", R"({"error":1,"code":null})", "{\"error\":\"\xff\"}"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(plaidErrorMessage(body), std::nullopt);
    EXPECT_EQ(plaidErrorCode(body), std::nullopt);
  }
}

// The session document in the fake store, polled on a fake clock.
class PlaidSessionWatch : public ::testing::Test {
 protected:
  PlaidSessionWatch() { testsupport::ensureApplication(); }

  testing::FakeDocumentStore store{"loftdesk"};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  FirestorePlaidSessionStatusSource sessions{
      RestOps(FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk"), true},
                                  [token = QString::fromStdString(store.tokenFor("u1"))] {
                                    return QtFuture::makeReadyFuture(std::optional<QString>(token));
                                  })),
      clock};
  const std::string path = "users/u1/plaid_link_sessions/link-1";
};

TEST_F(PlaidSessionWatch, PollsEveryTwoSecondsAndTellsChangesOnly) {
  std::vector<PlaidLinkSessionStatus> told;
  std::shared_ptr<void> watching = sessions.watchSession(QStringLiteral("u1"), QStringLiteral("link-1"))(
      [&told](const PlaidLinkSessionStatus& status) { told.push_back(status); }, {});
  const auto polledAfter = [&](int reads) {
    return spinUntil([&] { return store.requests(testing::FakeDocumentStore::kGet) == reads && clock->pendingTimers() == 1; });
  };
  ASSERT_TRUE(polledAfter(1));
  EXPECT_EQ(told, std::vector<PlaidLinkSessionStatus>{PlaidLinkSessionStatus::pending}) << "no document yet";

  store.putDocument(path, R"({"status":{"stringValue":"pending"}})");
  clock->advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kGet), 1);
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(polledAfter(2));
  EXPECT_EQ(told.size(), 1U) << "still pending";

  store.failNext(testing::FakeDocumentStore::Fault{testing::FakeDocumentStore::Fault::Kind::serverError});
  clock->advance(std::chrono::seconds(2));
  ASSERT_TRUE(polledAfter(3)) << "a failed read keeps polling";
  store.putDocument(path, R"({"status":{"stringValue":"connected"}})");
  clock->advance(std::chrono::seconds(2));
  ASSERT_TRUE(polledAfter(4));
  EXPECT_EQ(told, (std::vector<PlaidLinkSessionStatus>{PlaidLinkSessionStatus::pending, PlaidLinkSessionStatus::connected}));

  watching.reset();
  EXPECT_EQ(clock->pendingTimers(), 0);
  clock->advance(std::chrono::seconds(10));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kGet), 4) << "cancelled";
}

TEST(PlaidSessionStatus, TheStatusFieldNamesTheOutcome) {
  const auto of = [](FirestoreValue status) { return plaidSessionStatusOf(FirestoreFields{{"status", status}}); };
  EXPECT_EQ(of("connected"), PlaidLinkSessionStatus::connected);
  EXPECT_EQ(of("exited"), PlaidLinkSessionStatus::exited);
  EXPECT_EQ(of("failed"), PlaidLinkSessionStatus::failed);
  EXPECT_EQ(of("Connected"), PlaidLinkSessionStatus::pending);
  EXPECT_EQ(of(true), PlaidLinkSessionStatus::pending);
  EXPECT_EQ(plaidSessionStatusOf(FirestoreFields{}), PlaidLinkSessionStatus::pending);
  EXPECT_EQ(plaidSessionStatusOf(std::nullopt), PlaidLinkSessionStatus::pending);
}

}  // namespace
}  // namespace pv
