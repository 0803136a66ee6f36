// Publishing a split and minting its invitation links against the loopback
// fakes: the documents and the merge, a signed-out share, a failed write
// and a share again, every answer of the invitation function, the time
// limit, the invitation addresses and what reaches the log.
#include <gtest/gtest.h>

#include <QFuture>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/state/state_container.h"
#include "cloud/store/firestore_access.h"
#include "cloud/store/rest_ops.h"
#include "cloud/testing/recording_message_handler.h"
#include "split/cloud/loftdesk_split_share_problem.h"
#include "split/cloud/loftdesk_split_share_service.h"
#include "split/cloud/split_share_settings.h"
#include "split/cloud/split_share_wire.h"
#include "split/tests/split_builders.h"
#include "split/tests/split_share_fixture.h"

namespace pv {
namespace {

using testing::FakeCloudFunctions;
using testing::FakeDocumentStore;
using testing::SplitShareCloud;
using testsupport::spinUntil;
using Json = nlohmann::json;

constexpr const char* kAnn = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kBob = "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0";

template <class T>
T awaited(QFuture<T> future) {
  if (!spinUntil([&] { return future.isFinished(); })) throw std::runtime_error("the call did not finish");
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// The problem the future failed with; none when it did not fail so.
template <class T>
std::optional<LoftdeskSplitShareProblem> problemOf(QFuture<T> future) {
  try {
    (void)awaited(std::move(future));
  } catch (const LoftdeskSplitShareException& refused) {
    return refused.problem();
  } catch (...) {
  }
  return std::nullopt;
}

SplitExpense dinner() {
  SplitExpense expense = testing::ExpenseBuilder("30", {"me", kAnn});
  expense.description = QStringLiteral("Dinner");
  return expense;
}

class SplitShareTest : public ::testing::Test, protected SplitShareCloud {
 protected:
  QFuture<SplitShareResult> share(const std::vector<SplitExpense>& expenses = {dinner()}) {
    SplitPerson gone = person(kBob, "Bob");
    gone.deletedAt = SplitMoment(1'700'000'000'000'000);
    return service->shareGroup(QStringLiteral("USD"), expenses, QStringLiteral("g1"), QStringLiteral("Dinner"),
                               {person(kAnn, "Ann"), gone}, QStringLiteral("owner@example.com"));
  }
  Json fields(const std::string& path) const {
    const std::optional<std::string> text = store.fieldsOf(path);
    return text ? Json::parse(*text) : Json();
  }

  std::shared_ptr<LoftdeskSplitShareService> service = makeService();
};

TEST_F(SplitShareTest, PublishesTheGroupItsMembersTheExpenseAndTheSnapshot) {
  EXPECT_EQ(awaited(share()), SplitShareResult{});
  EXPECT_EQ(store.requests(FakeDocumentStore::kCommit), 3);

  const Json group = fields("split_groups/g1");
  EXPECT_EQ(group["name"], Json({{"stringValue", "Dinner"}}));
  EXPECT_EQ(group["createdBy"], Json({{"stringValue", kOwner}}));
  EXPECT_EQ(group["currency"], Json({{"stringValue", "USD"}}));
  EXPECT_EQ(group["shareSnapshotCurrency"], Json({{"stringValue", "USD"}}));
  EXPECT_EQ(group["shareSnapshotMinorUnitDigits"], Json({{"integerValue", "2"}}));
  const Json snapshot = group["shareSnapshot"]["mapValue"]["fields"];
  EXPECT_EQ(snapshot[kOwner], Json({{"stringValue", "15"}}));
  EXPECT_EQ(snapshot[kAnn], Json({{"stringValue", "-15"}}));
  EXPECT_FALSE(snapshot.contains("me"));

  EXPECT_EQ(fields("split_groups/g1/members/owner1")["displayName"], Json({{"stringValue", "owner@example.com"}}));
  const Json ann = fields(std::string("split_groups/g1/members/") + kAnn);
  EXPECT_EQ(ann["displayName"], Json({{"stringValue", "Ann"}}));
  EXPECT_EQ(ann["reminderOptIn"], Json({{"booleanValue", false}}));
  EXPECT_FALSE(store.fieldsOf(std::string("split_groups/g1/members/") + kBob).has_value()) << "a deleted person";

  const Json expense = fields("split_groups/g1/expenses/e1");
  EXPECT_EQ(expense["uid"], Json({{"stringValue", "e1"}}));
  EXPECT_EQ(expense["minorUnitDigits"], Json({{"integerValue", "2"}}));
  EXPECT_EQ(expense["description"], Json({{"stringValue", "Dinner"}}));
  EXPECT_EQ(expense["participantIds"]["arrayValue"]["values"],
            Json::array({Json{{"stringValue", kOwner}}, Json{{"stringValue", kAnn}}}));
  EXPECT_EQ(expense["payments"]["arrayValue"]["values"][0]["mapValue"]["fields"]["memberId"],
            Json({{"stringValue", kOwner}}));
}

TEST_F(SplitShareTest, AMergeNamesEachSnapshotMemberAndKeepsWhatItDoesNotName) {
  store.putDocument("split_groups/g1",
                    R"({"createdBy":{"stringValue":"owner1"},"note":{"stringValue":"kept"},)"
                    R"("shareSnapshot":{"mapValue":{"fields":{"left":{"stringValue":"4"}}}}})");
  awaited(share());
  const Json group = fields("split_groups/g1");
  EXPECT_EQ(group["note"], Json({{"stringValue", "kept"}}));
  const Json snapshot = group["shareSnapshot"]["mapValue"]["fields"];
  EXPECT_EQ(snapshot["left"], Json({{"stringValue", "4"}}));
  EXPECT_EQ(snapshot[kAnn], Json({{"stringValue", "-15"}}));
  // The batch's last write is the snapshot; an id that begins with a digit
  // is back-quoted in its mask.
  const Json batch = Json::parse(store.lastBody(FakeDocumentStore::kCommit));
  const Json mask = batch["writes"].back()["updateMask"]["fieldPaths"];
  EXPECT_EQ(mask, Json::array({"shareSnapshot.owner1", std::string("shareSnapshot.`") + kAnn + "`",
                               "shareSnapshotCurrency", "shareSnapshotMinorUnitDigits"}));
}

TEST_F(SplitShareTest, SignedOutFailsWithSignInAndSendsNothing) {
  auth->uid.reset();
  EXPECT_EQ(problemOf(share()), LoftdeskSplitShareProblem::signIn);
  EXPECT_EQ(store.requests(), 0);
}

TEST_F(SplitShareTest, AFailedWriteFailsWithTheStoreErrorAndSharingAgainWritesEverything) {
  store.failNext({.kind = FakeDocumentStore::Fault::Kind::serverError, .delay = {}, .status = 500}, 1,
                 FakeDocumentStore::kCommit);
  QFuture<SplitShareResult> first = share();
  EXPECT_THROW(awaited(first), RestTransportFailure);
  EXPECT_FALSE(store.fieldsOf("split_groups/g1").has_value());

  awaited(share());
  EXPECT_TRUE(store.fieldsOf("split_groups/g1").has_value());
  EXPECT_TRUE(store.fieldsOf(std::string("split_groups/g1/members/") + kAnn).has_value());
  EXPECT_TRUE(store.fieldsOf("split_groups/g1/expenses/e1").has_value());
}

TEST_F(SplitShareTest, AnExpenseThatDoesNotAllocateSendsNothing) {
  SplitExpense broken = dinner();
  broken.method = SplitMethod::exact;
  broken.exactShares = testing::amounts({{"me", "1"}});
  EXPECT_ANY_THROW(awaited(share({broken})));
  EXPECT_EQ(store.requests(), 0);
}

struct AnswerCase {
  const char* name;
  std::vector<FakeCloudFunctions::Answer> answers;
  std::optional<LoftdeskSplitShareProblem> problem;  // none: a link
  int calls;
};

class InviteAnswerTest : public SplitShareTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(InviteAnswerTest, EachAnswerGivesItsLinkOrProblem) {
  const AnswerCase& given = GetParam();
  functions.script(kInvitePath, given.answers);
  QFuture<SplitShareLink> minted = service->mintInviteLink(QStringLiteral("g1"), auth->token, QStringLiteral("Ann"),
                                                           QString::fromLatin1(kAnn));
  if (given.problem) {
    EXPECT_EQ(problemOf(minted), given.problem);
  } else {
    EXPECT_EQ(awaited(minted).url, QStringLiteral("https://invite.example/s?claimToken=t%2B1%2F2"));
  }
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kInvitePath);
  ASSERT_EQ(static_cast<int>(calls.size()), given.calls);
  EXPECT_EQ(calls.front().header("authorization"), "Bearer " + auth->token.toStdString());
  if (given.calls > 1) {
    EXPECT_EQ(calls.back().header("authorization"), "Bearer " + auth->forcedToken.toStdString());
  }
  EXPECT_EQ(auth->forced, given.calls - 1);
}

const char* const kLink = R"({"token":"t+1/2","expiresAt":"2030-01-01T00:00:00Z"})";

INSTANTIATE_TEST_SUITE_P(
    Answers, InviteAnswerTest,
    ::testing::Values(AnswerCase{"ok", {{200, kLink, false}}, std::nullopt, 1},
                      AnswerCase{"emptyToken", {{200, R"({"token":""})", false}}, LoftdeskSplitShareProblem::noLink, 1},
                      AnswerCase{"noToken", {{200, R"({"expiresAt":1})", false}}, LoftdeskSplitShareProblem::noLink, 1},
                      AnswerCase{"notJson", {{200, "<html>", false}}, LoftdeskSplitShareProblem::noLink, 1},
                      AnswerCase{"staleThenOk", {{401, "{}", false}, {200, kLink, false}}, std::nullopt, 2},
                      AnswerCase{"staleTwice", {{401, "{}", false}}, LoftdeskSplitShareProblem::signIn, 2},
                      AnswerCase{"forbidden", {{403, "{}", false}}, LoftdeskSplitShareProblem::notMember, 1},
                      AnswerCase{"tooMany", {{429, "{}", false}}, LoftdeskSplitShareProblem::rateLimited, 1},
                      AnswerCase{"down", {{503, "{}", false}}, LoftdeskSplitShareProblem::unavailable, 1},
                      AnswerCase{"broken", {{500, "{}", false}}, LoftdeskSplitShareProblem::inviteFailed, 1},
                      AnswerCase{"missing", {{404, "{}", false}}, LoftdeskSplitShareProblem::inviteFailed, 1},
                      AnswerCase{"huge",
                                 {{200, std::string(SplitShareWire::kAnswerLimit + 1, ' '), false}},
                                 LoftdeskSplitShareProblem::inviteFailed, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& each) { return std::string(each.param.name); });

TEST_F(SplitShareTest, TheRequestCarriesTheGroupThePersonAndJson) {
  functions.script(kInvitePath, {{200, kLink, false}});
  awaited(service->mintInviteLink(QStringLiteral("g1"), auth->token, QStringLiteral("Ann \"A\""), QString::fromLatin1(kAnn)));
  awaited(service->mintInviteLink(QStringLiteral("g1"), auth->token, QString(), QString()));
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kInvitePath);
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].method, "POST");
  EXPECT_EQ(calls[0].header("content-type"), "application/json");
  EXPECT_EQ(calls[0].body, std::string(R"({"groupId":"g1","memberId":")") + kAnn + R"(","displayNameHint":"Ann \"A\""})");
  EXPECT_EQ(calls[1].body, R"({"groupId":"g1"})");
}

TEST_F(SplitShareTest, NoAnswerNoAddressOrAStoppedServerIsUnreachable) {
  functions.script(kInvitePath, {{200, kLink, true}});
  QFuture<SplitShareLink> held = service->mintInviteLink(QStringLiteral("g1"), auth->token, {}, {});
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kInvitePath).size() == 1; }));
  clock->advance(std::chrono::seconds(29));
  EXPECT_FALSE(held.isFinished());
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(problemOf(held), LoftdeskSplitShareProblem::unreachable);
  functions.releaseHeld();

  const std::shared_ptr<LoftdeskSplitShareService> unset = makeService(SplitShareSettings{});
  EXPECT_EQ(problemOf(unset->mintInviteLink(QStringLiteral("g1"), auth->token, {}, {})),
            LoftdeskSplitShareProblem::unreachable);
  SplitShareSettings plain = settings();
  plain.allowLoopbackHttp = false;  // a release build speaks https only
  EXPECT_EQ(problemOf(makeService(plain)->mintInviteLink(QStringLiteral("g1"), auth->token, {}, {})),
            LoftdeskSplitShareProblem::unreachable);
  EXPECT_EQ(functions.calls(kInvitePath).size(), 1U);

  functions.stop();
  EXPECT_EQ(problemOf(service->mintInviteLink(QStringLiteral("g1"), auth->token, {}, {})),
            LoftdeskSplitShareProblem::unreachable);
}

TEST_F(SplitShareTest, APersonalInviteIsMintedForAMemberOfAPublishedGroup) {
  serveInvites();
  awaited(share());
  const SplitShareLink link = awaited(service->mintPersonalInvite(QStringLiteral("g1"), person(kAnn, "Ann")));
  ASSERT_EQ(functions.mintedTokens().size(), 1U);
  EXPECT_EQ(link.url, SplitShareWire(QString::fromLatin1(kWeb)).inviteUrl(QString::fromStdString(functions.mintedTokens()[0])));
  const Json body = Json::parse(functions.calls(kInvitePath).back().body);
  EXPECT_EQ(body, Json({{"groupId", "g1"}, {"memberId", kAnn}, {"displayNameHint", "Ann"}}));

  EXPECT_EQ(problemOf(service->mintPersonalInvite(QStringLiteral("unshared"), person(kAnn, "Ann"))),
            LoftdeskSplitShareProblem::notMember);
  auth->token.clear();
  EXPECT_EQ(problemOf(service->mintPersonalInvite(QStringLiteral("g1"), person(kAnn, "Ann"))),
            LoftdeskSplitShareProblem::signIn);
  EXPECT_EQ(functions.calls(kInvitePath).size(), 2U);
}

TEST_F(SplitShareTest, NoTokenReachesTheLogThroughAShareAMintAndARefusal) {
  serveInvites();
  const testing::RecordingMessageHandler log;
  awaited(share());
  awaited(service->mintPersonalInvite(QStringLiteral("g1"), person(kAnn, "Ann")));
  functions.script(kInvitePath, {{401, "{}", false}, {500, R"({"error":"internal"})", false}});
  EXPECT_EQ(problemOf(service->mintPersonalInvite(QStringLiteral("g1"), person(kAnn, "Ann"))),
            LoftdeskSplitShareProblem::inviteFailed);
  const QStringList lines = log.lines();
  EXPECT_TRUE(lines.filter(QStringLiteral("LoftdeskSplitShareService: CreateInviteLink 500: {\"error\":\"internal\"}")).size() == 1)
      << lines.join(u'\n').toStdString();
  const std::string claim = functions.mintedTokens().at(0);
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(auth->token)) << "the ID token";
    EXPECT_FALSE(line.contains(auth->forcedToken)) << "the forced ID token";
    EXPECT_FALSE(line.contains(QString::fromStdString(claim))) << "the claim token";
  }
}

TEST(SplitShareWireTest, InvitationAddressesEncodeTheTokenAsAQueryComponent) {
  const SplitShareWire wire(QStringLiteral("https://invite.example/"));
  EXPECT_EQ(wire.inviteUrl(QStringLiteral("a+b/c d~-._")), QStringLiteral("https://invite.example/s?claimToken=a%2Bb%2Fc+d~-._"));
  EXPECT_EQ(wire.openInAppUrl(QStringLiteral("é=&")), QStringLiteral("https://invite.example/open?claimToken=%C3%A9%3D%26"));
}

TEST(SplitShareWireTest, EachProblemHasItsMessageAndName) {
  const std::vector<std::tuple<LoftdeskSplitShareProblem, const char*, const char*>> table = {
      {LoftdeskSplitShareProblem::signIn, "signIn", "Sign in to share a split."},
      {LoftdeskSplitShareProblem::unreachable, "unreachable",
       "Could not reach the server — check your connection and try again."},
      {LoftdeskSplitShareProblem::noLink, "noLink", "The server did not return a share link."},
      {LoftdeskSplitShareProblem::notMember, "notMember", "You're not a member of this split."},
      {LoftdeskSplitShareProblem::rateLimited, "rateLimited", "You've shared a lot recently — try again later."},
      {LoftdeskSplitShareProblem::unavailable, "unavailable", "Sharing isn't available right now. Please try again later."},
      {LoftdeskSplitShareProblem::inviteFailed, "inviteFailed", "Could not create a share link. Please try again."}};
  for (const auto& [problem, name, message] : table) {
    EXPECT_EQ(toString(problem), QStringLiteral("LoftdeskSplitShareProblem.") + QString::fromLatin1(name));
    EXPECT_EQ(messageIn(problem), QString::fromUtf8(message));
    EXPECT_EQ(std::string(LoftdeskSplitShareException(problem).what()),
              std::string("LoftdeskSplitShareException: ") + message);
  }
}

TEST(SplitShareProviderTest, ThereIsAServiceOnlyOverAStoreOfACloudProject) {
  testsupport::ensureApplication();
  StateContainer bare;
  EXPECT_EQ(bare.read(loftdeskSplitShareServiceProvider), nullptr);
  StateContainer configured{{Override::of(
      firestoreAccessProvider,
      ComputedProvider<FirestoreAccess>(QStringLiteral("firestoreAccessProvider"), [](Ref&) {
        return FirestoreAccess{QUrl(QString::fromLatin1(kDocumentStoreOrigin)), QStringLiteral("p1"), false};
      }))}};
  EXPECT_NE(configured.read(loftdeskSplitShareServiceProvider), nullptr);
}

TEST(SplitShareSettingsTest, OnlyHttpsOrAnAllowedLoopbackAddressIsUsed) {
  const std::vector<std::tuple<const char*, bool, bool>> table = {
      {"https://functions.example/CreateInviteLink", false, true},
      {"http://functions.example/CreateInviteLink", true, false},
      {"http://127.0.0.1:9101/CreateInviteLink", true, true},
      {"http://127.0.0.1:9101/CreateInviteLink", false, false},
      {"https://user:pw@functions.example/x", false, false},
      {"https://functions.example/x?key=1", false, false},
      {"", true, false},
      {"not an address", true, false}};
  for (const auto& [address, loopback, usable] : table) {
    const SplitShareSettings settings{QString::fromUtf8(address), QString::fromUtf8(address), loopback};
    EXPECT_EQ(settings.usableInviteFunction().has_value(), usable) << address;
    EXPECT_EQ(settings.usableInviteWeb().has_value(), usable) << address;
  }
}

}  // namespace
}  // namespace pv
