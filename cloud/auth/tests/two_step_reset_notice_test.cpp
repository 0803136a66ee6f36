#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QPromise>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_lifecycle.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/tests/scripted_auth_service.h"
#include "cloud/auth/two_step_reset_cancel.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "cloud/store/firestore_values.h"
#include "cloud/store/rest_ops.h"
#include "cloud/store/tests/store_test_support.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/date_format.h"
#include "core/json_text.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using S = TwoStepResetNoticeState;
using Outcome = TwoStepResetCancelOutcome;
using testsupport::awaited;
using testsupport::spinUntil;

TwoStepResetTime at(const QDateTime& time) { return twoStepResetTimeOf(time); }
const QDateTime kMarch4(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
const FirestoreTimestamp kStamp{1'772'625'600'123'456};  // 2026-03-04T12:00:00.123456Z

FirestoreFields fieldsOf(std::initializer_list<FirestoreField> fields) { return FirestoreFields(fields); }

TEST(TwoStepResetNoticeDecoding, ReadsTheDocumentsFields) {
  struct Case {
    const char* name;
    std::optional<FirestoreFields> fields;
    std::optional<S> state;  // none: no notice
  };
  const std::vector<Case> cases = {
      {"no document", std::nullopt, std::nullopt},
      {"no state", fieldsOf({{u"updatedAt"_s, kStamp}}), std::nullopt},
      {"an unknown state", fieldsOf({{u"state"_s, "cancelled"}}), std::nullopt},
      {"a state that is not text", fieldsOf({{u"state"_s, 1}}), std::nullopt},
      {"a state in capitals", fieldsOf({{u"state"_s, "REQUESTED"}}), std::nullopt},
      {"requested", fieldsOf({{u"state"_s, "requested"}}), S::requested},
      {"waiting without notBefore", fieldsOf({{u"state"_s, "waiting"}}), S::requested},
      {"waiting with a notBefore that is no time", fieldsOf({{u"state"_s, "waiting"}, {u"notBefore"_s, "soon"}}),
       S::requested},
      {"waiting", fieldsOf({{u"state"_s, "waiting"}, {u"notBefore"_s, kStamp}}), S::waiting},
      {"paused", fieldsOf({{u"state"_s, "paused"}}), S::paused},
      {"done", fieldsOf({{u"state"_s, "done"}}), S::done},
  };
  for (const Case& each : cases) {
    const std::optional<TwoStepResetNotice> notice = decodeTwoStepResetNotice(each.fields);
    ASSERT_EQ(notice.has_value(), each.state.has_value()) << each.name;
    if (notice) {
      EXPECT_EQ(notice->state, *each.state) << each.name;
    }
  }

  const std::optional<TwoStepResetNotice> full = decodeTwoStepResetNotice(fieldsOf(
      {{u"state"_s, "waiting"}, {u"updatedAt"_s, kStamp}, {u"notBefore"_s, kStamp}, {u"expiresAt"_s, kStamp},
       {u"resumed"_s, true}}));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->updatedAt.time_since_epoch().count(), kStamp.micros) << "to the microsecond";
  EXPECT_EQ(full->shownKey(), u"waiting|1772625600123456"_s);
  EXPECT_TRUE(full->resumed);

  const std::optional<TwoStepResetNotice> bare = decodeTwoStepResetNotice(fieldsOf(
      {{u"state"_s, "requested"}, {u"updatedAt"_s, "yesterday"}, {u"expiresAt"_s, 5}, {u"resumed"_s, "true"}}));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->shownKey(), u"requested|0"_s) << "no time stamp: the epoch";
  EXPECT_EQ(bare->expiresAt, std::nullopt);
  EXPECT_FALSE(bare->resumed) << "only the boolean true";
}

TEST(TwoStepResetNoticeDecoding, ExpiresAtItsTimeAndNeverWithoutOne) {
  TwoStepResetNotice notice;
  EXPECT_FALSE(notice.isExpiredAt(QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::UTC)));
  notice.expiresAt = at(kMarch4);
  EXPECT_FALSE(notice.isExpiredAt(kMarch4.addMSecs(-1)));
  EXPECT_TRUE(notice.isExpiredAt(kMarch4));
  EXPECT_TRUE(notice.isExpiredAt(kMarch4.addSecs(1)));
}

TEST(TwoStepResetNoticeWording, EachStateHasItsWords) {
  const LoftdeskDateFormat monthFirst(DateOrder::monthFirst);
  const QString lead = u"Support was asked to turn off two-step sign-in on this account."_s;
  TwoStepResetNotice requested;
  requested.resumed = true;
  EXPECT_EQ(twoStepResetNoticeWords(requested, monthFirst),
            (TwoStepResetNoticeWords{true, lead,
                                     u"It can happen 7 days after the e-mail we sent is confirmed. Support resumed the "
                                     "request after a Cancel, and signed every device out. Wasn't you?"_s}));

  TwoStepResetNotice waiting;
  waiting.state = S::waiting;
  waiting.notBefore = at(kMarch4);
  EXPECT_EQ(twoStepResetNoticeWords(waiting, monthFirst),
            (TwoStepResetNoticeWords{true, lead, u"It can happen after Mar 4, 2026. Wasn't you?"_s}));
  EXPECT_EQ(twoStepResetWaitingBody(at(kMarch4), LoftdeskDateFormat(DateOrder::dayFirst)),
            u"It can happen after 4 Mar 2026."_s);

  TwoStepResetNotice paused;
  paused.state = S::paused;
  EXPECT_EQ(twoStepResetNoticeWords(paused, monthFirst),
            (TwoStepResetNoticeWords{false, QString(),
                                     u"You cancelled the request to turn off two-step sign-in. Support will contact "
                                     "you if they need to."_s}));
  TwoStepResetNotice done;
  done.state = S::done;
  done.updatedAt = at(kMarch4);
  EXPECT_EQ(twoStepResetNoticeWords(done, LoftdeskDateFormat(DateOrder::yearFirst)).body,
            u"Two-step sign-in was turned off by Pennyvane support on 2026 Mar 4. Turn it on again in Settings "
            "\u25B8 Account, and add a backup authenticator."_s);
}

// The store's source over the fake store, on the fake clock.
class NoticeSource : public testsupport::StoreFixture {
 protected:
  NoticeSource() {
    RestOps ops(client());
    source = std::make_unique<FirestoreTwoStepResetNoticeSource>(
        [ops](const QString& path) { return ops.get(u"test.read"_s, path); }, clock, lifecycle);
    (void)source->addListener([this] { ++notified; });
  }
  void put(const std::string& uidOf, const std::string& fields) {
    store.putDocument("users/" + uidOf + "/account_notices/two_step_reset", fields);
  }
  [[nodiscard]] bool settledOn(std::optional<S> state) {
    return spinUntil([&] {
      const std::optional<TwoStepResetNotice> now = source->notice();
      return now.has_value() == state.has_value() && (!now || now->state == *state);
    });
  }
  [[nodiscard]] bool readsReach(int count) {
    return spinUntil([&] { return store.requests(testing::FakeDocumentStore::kGet) >= count; });
  }

  std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
  std::unique_ptr<FirestoreTwoStepResetNoticeSource> source;
  int notified = 0;
};

TEST_F(NoticeSource, ReadsOnWatchEveryMinuteOnResumeAndOnRefreshNotifyingOnlyOnAChange) {
  put(uid, R"({"state":{"stringValue":"requested"}})");
  source->watchUid(u"u1"_s);
  ASSERT_TRUE(settledOn(S::requested));
  EXPECT_EQ(notified, 1);

  clock->advance(59s);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kGet), 1) << "nothing before the minute";
  clock->advance(1s);
  ASSERT_TRUE(readsReach(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(notified, 1) << "the same notice again tells nobody";

  put(uid, R"({"state":{"stringValue":"paused"}})");
  lifecycle->report(AppLifecycleState::resumed);
  ASSERT_TRUE(settledOn(S::paused));
  EXPECT_EQ(notified, 2);

  store.removeDocument("users/u1/account_notices/two_step_reset");
  source->refresh();
  ASSERT_TRUE(settledOn(std::nullopt));
  EXPECT_EQ(notified, 3);

  put(uid, R"({"state":{"stringValue":"done"}})");
  const QString kept = std::exchange(token, QString());
  clock->advance(60s);
  ASSERT_TRUE(spinUntil([&] { return tokenFetches == 5; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(source->notice(), std::nullopt) << "a failed read changes nothing";
  token = kept;
  source->refresh();
  ASSERT_TRUE(settledOn(S::done));
  source->watchUid(u"u1"_s);
  EXPECT_EQ(notified, 4) << "the same uid again does nothing";
}

TEST_F(NoticeSource, ASignOutDropsTheNoticeAndAnAnswerForAnEarlierUserIsDropped) {
  put(uid, R"({"state":{"stringValue":"requested"}})");
  source->watchUid(u"u1"_s);
  ASSERT_TRUE(settledOn(S::requested));
  source->watchUid(std::nullopt);
  EXPECT_EQ(source->notice(), std::nullopt);
  EXPECT_EQ(notified, 2) << "signing out tells at once";
  clock->advance(120s);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kGet), 1) << "nobody watched, nothing read";

  source->watchUid(u"u1"_s);
  ASSERT_TRUE(settledOn(S::requested)) << "signing in again reads again";

}

TEST(NoticeSourceAnswers, AnAnswerForAnEarlierUserOrAnOlderReadIsDropped) {
  testsupport::ensureApplication();
  std::vector<std::pair<QString, std::shared_ptr<QPromise<std::optional<FirestoreFields>>>>> reads;
  FirestoreTwoStepResetNoticeSource source(
      [&reads](const QString& path) {
        auto promise = std::make_shared<QPromise<std::optional<FirestoreFields>>>();
        promise->start();
        reads.emplace_back(path, promise);
        return promise->future();
      },
      std::make_shared<FakeClock>());
  const auto answer = [&reads](std::size_t index, const char* state) {
    reads.at(index).second->addResult(std::optional<FirestoreFields>(fieldsOf({{u"state"_s, state}})));
    reads.at(index).second->finish();
  };
  source.watchUid(u"u1"_s);
  source.watchUid(u"u2"_s);
  ASSERT_EQ(reads.size(), 2U);
  EXPECT_EQ(reads[1].first, u"users/u2/account_notices/two_step_reset"_s);
  answer(0, "requested");
  answer(1, "paused");
  ASSERT_TRUE(spinUntil([&] { return source.notice().has_value(); }));
  EXPECT_EQ(source.notice()->state, S::paused);
  QCoreApplication::processEvents();
  EXPECT_EQ(source.notice()->state, S::paused) << "u1's notice is not u2's";

  source.refresh();
  source.refresh();
  answer(3, "done");
  ASSERT_TRUE(spinUntil([&] { return source.notice()->state == S::done; }));
  answer(2, "requested");
  QCoreApplication::processEvents();
  EXPECT_EQ(source.notice()->state, S::done) << "an older read that answers late";
}

TEST_F(NoticeSource, TheSyncFollowsTheSignedInUser) {
  auto auth = std::make_shared<testsupport::ScriptedAuthService>();
  std::shared_ptr<FirestoreTwoStepResetNoticeSource> shared = std::move(source);
  StateContainer container({
      Override::of(authServiceProvider,
                   ComputedProvider<std::shared_ptr<AuthService>>(
                       u"authServiceProvider"_s, [auth](Ref&) -> std::shared_ptr<AuthService> { return auth; })),
      Override::of(twoStepResetNoticeSourceProvider,
                   ComputedProvider<std::shared_ptr<TwoStepResetNoticeSource>>(
                       u"twoStepResetNoticeSourceProvider"_s,
                       [shared](Ref&) -> std::shared_ptr<TwoStepResetNoticeSource> { return shared; })),
  });
  put(uid, R"({"state":{"stringValue":"requested"}})");
  const StateSubscription sync = startTwoStepResetNoticeSync(container);
  AuthSession ada;
  ada.uid = u"u1"_s;
  auth->push(ada);
  ASSERT_TRUE(spinUntil([&] { return container.read(twoStepResetNoticeProvider).has_value(); }));
  EXPECT_EQ(shared->watchedUid(), u"u1"_s);
  auth->push(AuthSession{});
  EXPECT_EQ(shared->watchedUid(), std::nullopt);
  EXPECT_EQ(container.read(twoStepResetNoticeProvider), std::nullopt);
}

// The cancel client against the fake cloud functions.
class CancelClient : public ::testing::Test {
 protected:
  CancelClient() { testsupport::ensureApplication(); }

  [[nodiscard]] TwoStepResetCancelClient client(std::optional<QString> token = u"secret-id-token"_s,
                                                const std::string& basePath = "/base/") {
    return TwoStepResetCancelClient(
        functions.url(basePath), [this, token] {
          ++tokenFetches;
          return QtFuture::makeReadyFuture(token);
        },
        clock, network);
  }
  void answer(int status, std::string body = {}, bool held = false) {
    functions.script(kPath, {{status, std::move(body), held}});
  }

  static constexpr const char* kPath = "/base/account/two-step-reset/cancel";
  testing::FakeCloudFunctions functions;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  int tokenFetches = 0;
};

TEST_F(CancelClient, PostsWithTheBearerTokenAndReadsEveryAnswer) {
  struct Case {
    int status;
    const char* body;
    Outcome outcome;
  };
  for (const Case& each : {Case{200, R"({"result":"paused"})", Outcome::paused},
                           Case{200, R"({"result":"none"})", Outcome::none},
                           Case{200, R"({"result":"too_late"})", Outcome::tooLate},
                           Case{200, R"({"result":"later"})", Outcome::failed},
                           Case{200, R"({"result":1})", Outcome::failed},
                           Case{200, R"(["paused"])", Outcome::failed},
                           Case{200, "paused", Outcome::failed},
                           Case{401, "{}", Outcome::signInRequired},
                           Case{429, "{}", Outcome::tooManyTries},
                           Case{500, R"({"result":"paused"})", Outcome::failed},
                           Case{403, "{}", Outcome::failed}}) {
    answer(each.status, each.body);
    EXPECT_EQ(awaited(client().cancel()), each.outcome) << each.status << " " << each.body;
  }
  const std::vector<testing::FakeCloudFunctions::Call> calls = functions.calls(kPath);
  ASSERT_EQ(calls.size(), 11U);
  EXPECT_EQ(calls[0].method, "POST");
  EXPECT_EQ(calls[0].header("authorization"), "Bearer secret-id-token");
  EXPECT_EQ(calls[0].header("content-type"), "application/json");
  EXPECT_EQ(calls[0].body, "{}");
}

TEST_F(CancelClient, TheFakeAccountServiceAnswersEveryOutcome) {
  using Functions = testing::FakeCloudFunctions;
  for (const auto& [name, outcome] : std::vector<std::pair<std::string, Outcome>>{
           {"paused", Outcome::paused}, {"none", Outcome::none}, {"too_late", Outcome::tooLate},
           {"signInRequired", Outcome::signInRequired}, {"tooManyTries", Outcome::tooManyTries},
           {"failed", Outcome::failed}}) {
    functions.script(Functions::kTwoStepResetCancelPath, {Functions::twoStepResetCancelAnswer(name)});
    EXPECT_EQ(awaited(client(u"t"_s, "/").cancel()), outcome) << name;
  }
  functions.script(Functions::kTwoStepResetCancelPath, {Functions::twoStepResetCancelAnswer("silent")});
  QFuture<Outcome> silent = client(u"t"_s, "/").cancel();
  ASSERT_TRUE(spinUntil([&] { return functions.calls(Functions::kTwoStepResetCancelPath).size() == 7; }));
  ASSERT_TRUE(spinUntil([&] { return clock->pendingTimers() == 1; }));
  clock->advance(15s);
  EXPECT_EQ(awaited(silent), Outcome::network);
}

TEST_F(CancelClient, TheEndpointHasOneSlashBeforeAccount) {
  for (const char* base : {"https://api.example.com/v1/", "https://api.example.com/v1"}) {
    EXPECT_EQ(twoStepResetCancelEndpoint(QUrl(QString::fromLatin1(base))).toString(),
              u"https://api.example.com/v1/account/two-step-reset/cancel"_s)
        << base;
  }
  EXPECT_EQ(twoStepResetCancelEndpoint(QUrl(u"https://api.example.com"_s)).toString(),
            u"https://api.example.com/account/two-step-reset/cancel"_s);
}

TEST_F(CancelClient, SignedOutSendsNothingAndSilenceOrNoServiceIsANetworkProblem) {
  for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
    EXPECT_EQ(awaited(client(token).cancel()), Outcome::signInRequired);
  }
  EXPECT_TRUE(functions.calls(kPath).empty());

  TwoStepResetCancelClient failing(functions.url("/base"), [] {
    return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(std::runtime_error("x")));
  }, clock, network);
  EXPECT_EQ(awaited(failing.cancel()), Outcome::failed) << "the token source failed";

  testing::RecordingMessageHandler log;
  answer(200, R"({"result":"paused"})", /*held=*/true);
  QFuture<Outcome> silent = client().cancel();
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kPath).size() == 1 && clock->pendingTimers() == 1; }));
  clock->advance(14s);
  EXPECT_FALSE(silent.isFinished());
  clock->advance(1s);
  EXPECT_EQ(awaited(silent), Outcome::network);
  functions.releaseHeld();

  functions.stop();
  EXPECT_EQ(awaited(client().cancel()), Outcome::network) << "nothing answers";
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(u"secret-id-token"_s)) << line.toStdString();
}

}  // namespace
}  // namespace pv
