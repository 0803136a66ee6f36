// Claiming invitations against the loopback functions fake: which links are
// kept, every answer of the claim function for a pending and a pasted
// token, the time limit, the request, the keychain's copy of the pending
// token and what reaches the log.
#include <gtest/gtest.h>

#include <QUrl>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/testing/recording_message_handler.h"
#include "keychain/memory_secret_store.h"
#include "keychain/testing/failing_secret_store.h"
#include "split/cloud/loftdesk_split_claim_service.h"
#include "split/tests/split_share_fixture.h"

namespace pv {
namespace {

using testing::FakeCloudFunctions;
using testsupport::spinUntil;

constexpr const char* kClaimPath = "/LinkMember";
constexpr const char* kToken = "pvsplit_abc";

template <class T>
T awaited(QFuture<T> future) {
  if (!spinUntil([&] { return future.isFinished(); })) throw std::runtime_error("the call did not finish");
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

std::optional<QString> keptBy(SecretStore& keychain) {
  return awaited(keychain.read(QString::fromLatin1(CloudSplitClaimService::kPendingClaimKey)));
}

TEST(SplitClaimCaptureTest, KeepsOnlyAClaimTokenOfTheOwnScheme) {
  struct Case {
    const char* link;
    std::optional<QString> token;
  };
  const std::vector<Case> cases = {
      {"pennyvane-loftdesk://claim?claimToken=pvsplit_abc", QStringLiteral("pvsplit_abc")},
      {"pennyvane-loftdesk:?x=1&claimToken=pvsplit_a%2Bb%20c", QStringLiteral("pvsplit_a+b c")},
      {"pennyvane-loftdesk://any/path?claimToken=pvsplit_", QStringLiteral("pvsplit_")},
      {"pennyvane-loftdesk://claim?claimToken=PVSPLIT_abc", std::nullopt},
      {"pennyvane-loftdesk://claim?claimToken=abc", std::nullopt},
      {"pennyvane-loftdesk://claim?token=pvsplit_abc", std::nullopt},
      {"pennyvane-loftdesk://claim", std::nullopt},
      {"https://invite.example/s?claimToken=pvsplit_abc", std::nullopt},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(SplitClaimWire::claimTokenOf(QUrl(QString::fromLatin1(each.link))), each.token) << each.link;
  }
}

class SplitClaimTest : public ::testing::Test, protected testing::SplitShareCloud {
 protected:
  std::shared_ptr<CloudSplitClaimService> makeClaims(std::shared_ptr<SecretStore> kept, bool withAddress = true) {
    SplitClaimSettings settings{withAddress ? functions.url(kClaimPath).toString() : QString(), true};
    std::shared_ptr<CloudSplitClaimService> made = CloudSplitClaimService::make(std::move(kept), settings, clock);
    awaited(made->loaded());
    return made;
  }
  void capture(const QString& token = QString::fromLatin1(kToken)) {
    ASSERT_TRUE(claims->captureFromUri(QUrl(QStringLiteral("pennyvane-loftdesk://claim?claimToken=") + token)));
  }
  CredentialRefresh refresh() {
    return [signIn = auth] { return signIn->forceFreshIdToken(); };
  }
  std::optional<LoftdeskSplitClaimOutcome> redeemPending(const QString& name = {}) {
    return awaited(claims->redeemPending(name, refresh(), auth->token));
  }

  std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
  std::shared_ptr<CloudSplitClaimService> claims = makeClaims(keychain);
};

TEST_F(SplitClaimTest, EachAnswerKeepsOrEndsThePendingToken) {
  using P = LoftdeskSplitClaimProblem;
  using O = LoftdeskSplitClaimOutcome;
  struct Case {
    int status;
    std::string body;
    std::optional<O> outcome;  // none: kept for later
  };
  const std::vector<Case> cases = {
      {200, R"({"groupId":"g1","memberId":"m1","groupName":"Trip"})", O::success("g1", "Trip")},
      {200, R"({"groupId":"g1","memberId":"m1"})", O::success("g1", "Shared split")},
      {200, R"({"groupId":"g1"})", O::refusal(P::notAdded)},
      {200, R"({"groupId":"","memberId":"m1"})", O::refusal(P::notAdded)},
      {200, "[1]", O::refusal(P::notAdded)},
      {200, "not json", O::refusal(P::notAdded)},
      {404, "{}", O::refusal(P::expired)},
      {410, "{}", O::refusal(P::expired)},
      {409, "{}", O::refusal(P::alreadyClaimed)},
      {400, "{}", O::refusal(P::notAdded)},
      {403, "{}", O::refusal(P::notAdded)},
      {500, "{}", std::nullopt},
      {503, "{}", std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.status);
    SCOPED_TRACE(each.body);
    functions.script(kClaimPath, {{each.status, each.body}});
    capture();
    EXPECT_EQ(redeemPending(), each.outcome);
    EXPECT_EQ(claims->hasPending(), !each.outcome.has_value());
    ASSERT_TRUE(spinUntil([&] { return keptBy(*keychain).has_value() == !each.outcome.has_value(); }));
    claims->discardPending();
  }
  EXPECT_EQ(redeemPending(), std::nullopt) << "nothing pending";
}

TEST_F(SplitClaimTest, A401IsTriedOnceMoreWithAForcedTokenAndASecondOneKeepsTheToken) {
  functions.script(kClaimPath, {{401, "{}"}, {200, R"({"groupId":"g1","memberId":"m1"})"}});
  capture();
  EXPECT_EQ(redeemPending(), LoftdeskSplitClaimOutcome::success("g1", "Shared split"));
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kClaimPath);
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].header("authorization"), "Bearer " + auth->token.toStdString());
  EXPECT_EQ(calls[1].header("authorization"), "Bearer " + auth->forcedToken.toStdString());

  functions.script(kClaimPath, {{401, "{}"}});
  capture();
  EXPECT_EQ(redeemPending(), std::nullopt);
  EXPECT_TRUE(claims->hasPending());
}

TEST_F(SplitClaimTest, NoAnswerWithin30SecondsOrNoAddressKeepsTheToken) {
  functions.script(kClaimPath, {{200, R"({"groupId":"g1","memberId":"m1"})", true}});
  capture();
  QFuture<std::optional<LoftdeskSplitClaimOutcome>> held = claims->redeemPending({}, refresh(), auth->token);
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kClaimPath).size() == 1; }));
  clock->advance(std::chrono::seconds(29));
  EXPECT_FALSE(held.isFinished());
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(awaited(held), std::nullopt);
  EXPECT_TRUE(claims->hasPending());
  functions.releaseHeld();

  const std::shared_ptr<CloudSplitClaimService> unset = makeClaims(keychain, false);
  EXPECT_EQ(unset->pendingToken(), QString::fromLatin1(kToken)) << "read back from the keychain";
  EXPECT_EQ(awaited(unset->redeemPending({}, refresh(), auth->token)), std::nullopt);
  EXPECT_TRUE(unset->hasPending());
}

TEST_F(SplitClaimTest, ARedeemByHandSendsTheTrimmedNameAndLeavesThePendingTokenAlone) {
  capture(QStringLiteral("pvsplit_fromlink"));
  functions.script(kClaimPath, {{200, R"({"groupId":"g1","memberId":"m1","groupName":"Trip"})"}});
  const LoftdeskSplitClaimOutcome outcome =
      awaited(claims->redeemManualToken(QStringLiteral("  Ann  "), refresh(), auth->token, QStringLiteral("pvsplit_x")));
  EXPECT_EQ(messageIn(outcome), QStringLiteral("\"Trip\" was added to your account."));
  EXPECT_EQ(claims->pendingToken(), QStringLiteral("pvsplit_fromlink"));

  (void)awaited(claims->redeemManualToken(QStringLiteral("   "), refresh(), auth->token, QStringLiteral("pvsplit_y")));
  const std::vector<FakeCloudFunctions::Call> calls = functions.calls(kClaimPath);
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].body, R"({"token":"pvsplit_x","displayName":"Ann"})");
  EXPECT_EQ(calls[1].body, R"({"token":"pvsplit_y"})");
  EXPECT_EQ(calls[0].header("content-type"), "application/json");

  functions.script(kClaimPath, {{503, "{}"}});
  try {
    (void)awaited(claims->redeemManualToken({}, refresh(), auth->token, QStringLiteral("pvsplit_z")));
    ADD_FAILURE() << "no exception";
  } catch (const LoftdeskSplitClaimException& kept) {
    EXPECT_EQ(kept.problem(), LoftdeskSplitClaimProblem::unreachable);
    EXPECT_STREQ(kept.what(),
                 "LoftdeskSplitClaimException: Could not reach the server — check your connection and try again.");
  }
}

TEST_F(SplitClaimTest, ALaterLinkReplacesTheEarlierAndOutlivesARedeemOfTheEarlier) {
  functions.script(kClaimPath, {{410, "{}", true}});
  capture(QStringLiteral("pvsplit_first"));
  QFuture<std::optional<LoftdeskSplitClaimOutcome>> first = claims->redeemPending({}, refresh(), auth->token);
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kClaimPath).size() == 1; }));
  capture(QStringLiteral("pvsplit_second"));
  functions.releaseHeld();
  EXPECT_EQ(awaited(first), LoftdeskSplitClaimOutcome::refusal(LoftdeskSplitClaimProblem::expired));
  EXPECT_EQ(claims->pendingToken(), QStringLiteral("pvsplit_second"));
  ASSERT_TRUE(spinUntil([&] { return keptBy(*keychain) == QStringLiteral("pvsplit_second"); }));
}

TEST_F(SplitClaimTest, WithoutAKeychainTheTokenLivesForTheRunOnly) {
  auto failing = std::make_shared<testing::FailingSecretStore>();
  failing->failReads = true;
  failing->failWrites = true;
  const testing::RecordingMessageHandler log;
  claims = makeClaims(failing);
  capture();
  EXPECT_TRUE(claims->hasPending());
  functions.script(kClaimPath, {{404, std::string(R"({"echo":")") + kToken + "\"}"}});
  EXPECT_EQ(redeemPending(), LoftdeskSplitClaimOutcome::refusal(LoftdeskSplitClaimProblem::expired));
  EXPECT_FALSE(claims->hasPending());
  const QString lines = log.lines().join(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("LoftdeskSplitClaimService: LinkMember 404: ")));
  EXPECT_FALSE(lines.contains(QString::fromLatin1(kToken)));
  EXPECT_FALSE(lines.contains(auth->token));
}

}  // namespace
}  // namespace pv
