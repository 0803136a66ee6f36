#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>

#include "cloud/auth/identity_answers.h"
#include "cloud/auth/kept_sign_in.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/testing/fake_identity_service.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/outside_errors.h"
#include "core/resilience.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
constexpr const char* kPassword = "correct horse 42";

// Every session a watcher heard, in order.
struct Heard {
  std::vector<AuthSession> sessions;
  std::shared_ptr<void> subscription;
};

template <class T>
std::exception_ptr failureOfFinished(QFuture<T> future) {
  if (!spinUntil([&] { return future.isFinished(); })) return std::make_exception_ptr(std::runtime_error("unfinished"));
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

QString codeOf(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const IdentityServiceError& error) {
    return error.code();
  } catch (...) {
    return QStringLiteral("other");
  }
  return {};
}

class RestAuth : public ::testing::Test {
 protected:
  RestAuth() {
    testsupport::ensureApplication();
    fake.setClock([this] { return serviceSeconds.load(); });
    uid = fake.addAccount("ada@example.com", kPassword, false, {"password", "google.com"});
  }

  std::unique_ptr<RestAuthService> makeService() {
    const QUrl origin(fake.origin());
    return std::make_unique<RestAuthService>(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                                             flag, keychain, clock, /*allowLoopbackHttp=*/true);
  }
  void listen(RestAuthService& auth, Heard& heard) {
    heard.subscription = auth.watch()([&heard](const AuthSession& session) { heard.sessions.push_back(session); },
                                      [](std::exception_ptr) {});
  }
  void signIn(RestAuthService& auth) { ASSERT_EQ(failureOfFinished(auth.signInWithPassword(QStringLiteral("ada@example.com"), QString::fromLatin1(kPassword))), nullptr); }
  // Moves the service's and the fake's time together.
  void advance(std::chrono::seconds by) {
    clock->advance(by);
    serviceSeconds += by.count();
  }
  std::optional<QString> kept() { return keychain->read(QString::fromLatin1(kKeptSignInItem)).result(); }
  bool keptGone() {
    return spinUntil([&] { return !kept().has_value(); });
  }

  // Before the service, which reads it until it stops.
  std::atomic<std::int64_t> serviceSeconds{kStart.toSecsSinceEpoch()};
  testing::FakeIdentityService fake;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kStart);
  std::shared_ptr<testing::FailingSecretStore> keychain = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<UserInitiatedSignOut> flag = std::make_shared<UserInitiatedSignOut>();
  std::string uid;
};

TEST_F(RestAuth, SignInStartsAKeptSessionThatEveryWatcherHears) {
  auto auth = makeService();
  Heard first;
  listen(*auth, first);
  ASSERT_EQ(first.sessions, std::vector<AuthSession>{AuthSession::signedOut()}) << "signed out from the start";
  signIn(*auth);
  const AuthSession session = auth->current();
  EXPECT_EQ(session.uid, QString::fromStdString(uid));
  EXPECT_EQ(session.email, QStringLiteral("ada@example.com"));
  EXPECT_EQ(session.providerIds, (QStringList{QStringLiteral("password"), QStringLiteral("google.com")}));
  EXPECT_EQ(first.sessions.back(), session);
  Heard late;
  listen(*auth, late);
  EXPECT_EQ(late.sessions, std::vector<AuthSession>{session});

  const std::optional<KeptSignIn> item = readKeptSignIn(kept().value_or(QString()));
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->uid, QString::fromStdString(uid));
  EXPECT_FALSE(item->refreshToken.isEmpty());

  // The token of the sign-in is fresh: no refresh yet.
  QFuture<std::optional<QString>> token = auth->freshIdToken();
  ASSERT_EQ(failureOfFinished(token), nullptr);
  EXPECT_TRUE(token.result().has_value());
  EXPECT_EQ(fake.calls("/v1/token"), 0);
}

TEST_F(RestAuth, RefusedSignInsStartNothing) {
  auto auth = makeService();
  EXPECT_EQ(codeOf(failureOfFinished(auth->signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("wrong")))),
            QStringLiteral("invalid-credential"));
  EXPECT_EQ(codeOf(failureOfFinished(auth->signInWithPassword(QStringLiteral("nobody@example.com"), QString::fromLatin1(kPassword)))),
            QStringLiteral("invalid-credential"));
  fake.setDisabled(uid, true);
  EXPECT_EQ(codeOf(failureOfFinished(auth->signInWithPassword(QStringLiteral("ada@example.com"), QString::fromLatin1(kPassword)))),
            QStringLiteral("user-disabled"));
  fake.setDisabled(uid, false);
  keychain->failWrites = true;
  EXPECT_EQ(codeOf(failureOfFinished(auth->signInWithPassword(QStringLiteral("ada@example.com"), QString::fromLatin1(kPassword)))),
            QStringLiteral("other"))
      << "a sign-in that cannot be kept does not start";
  EXPECT_FALSE(auth->current().signedIn());
  EXPECT_FALSE(kept().has_value());

  const QUrl origin(fake.origin());
  RestAuthService wrongKey(IdentityEndpoints{origin, origin, QStringLiteral("another-key")}, flag, keychain, clock, true);
  EXPECT_EQ(codeOf(failureOfFinished(wrongKey.signInWithPassword(QStringLiteral("ada@example.com"), QString::fromLatin1(kPassword)))),
            QStringLiteral("invalid-api-key"));
}

// How a signed-in session ends, or does not: the user's own sign-out is
// plain; a token the server refuses fails the forced refresh, signs out with
// refreshRefused and forgets the kept sign-in; any other failure leaves the
// session and the kept sign-in as they were.
TEST_F(RestAuth, TheWaysASessionEndsOrHolds) {
  enum class Then { plainSignOut, refused, stillSignedIn };
  struct Case {
    const char* name;
    std::function<void()> before;  // runs after the sign-in
    bool userSignsOut;
    Then then;
    const char* code;  // of the forced refresh's failure; "" for none
  };
  const Case cases[] = {
      {"the user signs out", [] {}, true, Then::plainSignOut, ""},
      {"account disabled", [&] { fake.setDisabled(uid, true); }, false, Then::refused, "user-disabled"},
      {"account deleted", [&] { fake.deleteAccount(uid); }, false, Then::refused, "user-not-found"},
      {"tokens revoked", [&] { fake.revokeRefreshTokens(uid); }, false, Then::refused, "user-token-expired"},
      {"refresh token expired",
       [&] {
         fake.setRefreshTokenLifetime(3600);
         advance(2h);
       },
       false, Then::refused, "user-token-expired"},
      {"service unavailable", [&] { fake.failNext(1, 503); }, false, Then::stillSignedIn, "unknown"},
      {"no network", [&] { fake.stop(); }, false, Then::stillSignedIn, "offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = std::string(c.name).replace(std::string(c.name).find(' '), 1, "-") + "@example.com";
    uid = fake.addAccount(email, kPassword);
    auto auth = makeService();
    Heard one, two;
    listen(*auth, one);
    listen(*auth, two);
    ASSERT_EQ(failureOfFinished(auth->signInWithPassword(QString::fromStdString(email), QString::fromLatin1(kPassword))),
              nullptr);
    ASSERT_EQ(auth->current().uid, QString::fromStdString(uid));
    const std::size_t told = one.sessions.size();
    c.before();
    if (c.userSignsOut) {
      flag->mark();
      ASSERT_EQ(failureOfFinished(auth->signOut()), nullptr);
    } else {
      const std::exception_ptr failure = failureOfFinished(auth->forceFreshIdToken());
      const QString code = std::string_view(c.code) == "offline" && failure &&
                                   classifyFault(failure).kind() == FaultKind::offline
                               ? QStringLiteral("offline")
                               : codeOf(failure);
      EXPECT_EQ(code, QString::fromLatin1(c.code));
    }
    switch (c.then) {
      case Then::plainSignOut:
      case Then::refused: {
        const AuthSession ended = c.then == Then::refused ? AuthSession::refusedSignOut() : AuthSession::signedOut();
        EXPECT_FALSE(auth->current().signedIn());
        EXPECT_EQ(one.sessions.back(), ended);
        EXPECT_EQ(two.sessions.back(), ended);
        EXPECT_TRUE(keptGone());
        break;
      }
      case Then::stillSignedIn:
        EXPECT_TRUE(auth->current().signedIn());
        EXPECT_EQ(one.sessions.size(), told) << "nothing changed";
        EXPECT_TRUE(kept().has_value());
        break;
    }
    // Every case deletes the account it made, and takes its own server state.
    fake.setRefreshTokenLifetime(0);
    fake.deleteAccount(uid);
  }
  EXPECT_FALSE(flag->isMarked()) << "each new session cleared the user's last choice";
}

TEST_F(RestAuth, SignedOutTokensAreNoneWithoutAsking) {
  auto auth = makeService();
  QFuture<std::optional<QString>> fresh = auth->freshIdToken();
  QFuture<std::optional<QString>> forced = auth->forceFreshIdToken();
  ASSERT_TRUE(fresh.isFinished() && forced.isFinished());
  EXPECT_FALSE(fresh.result().has_value());
  EXPECT_FALSE(forced.result().has_value());
  EXPECT_EQ(fake.calls("/v1/token"), 0);
}

TEST_F(RestAuth, ADueTokenIsRefreshedOnceForEveryoneAskingAndCarriesTheLatestDetails) {
  auto auth = makeService();
  Heard heard;
  listen(*auth, heard);
  signIn(*auth);
  QFuture<std::optional<QString>> first = auth->freshIdToken();
  advance(std::chrono::seconds(testing::FakeIdentityService::kIdTokenLifetime) - RestAuthService::kTokenMargin + 1s);
  fake.setEmailVerified(uid, true);
  QFuture<std::optional<QString>> a = auth->freshIdToken();
  QFuture<std::optional<QString>> b = auth->forceFreshIdToken();
  ASSERT_EQ(failureOfFinished(a), nullptr);
  ASSERT_EQ(failureOfFinished(b), nullptr);
  EXPECT_EQ(fake.calls("/v1/token"), 1);
  EXPECT_EQ(a.result(), b.result());
  EXPECT_NE(a.result(), first.result());
  EXPECT_TRUE(auth->current().emailVerified);
  EXPECT_TRUE(heard.sessions.back().emailVerified);
  EXPECT_TRUE(spinUntil([&] { return readKeptSignIn(kept().value_or(QString())).value_or(KeptSignIn{}).emailVerified; }));
}

TEST_F(RestAuth, AKeptSignInIsRestoredAtTheNextLaunch) {
  {
    auto before = makeService();
    signIn(*before);
  }
  auto auth = makeService();
  QFuture<bool> restored = auth->restore();
  ASSERT_EQ(failureOfFinished(restored), nullptr);
  EXPECT_TRUE(restored.result());
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
  EXPECT_EQ(auth->current().providerIds.size(), 2);
  EXPECT_EQ(fake.calls("/v1/token"), 0) << "restored without the network";
  QFuture<std::optional<QString>> token = auth->freshIdToken();
  ASSERT_EQ(failureOfFinished(token), nullptr);
  EXPECT_TRUE(token.result().has_value());
  EXPECT_EQ(fake.calls("/v1/token"), 1);
}

TEST_F(RestAuth, RestoresThatCannotApplyChangeNothing) {
  {
    auto before = makeService();
    signIn(*before);
  }
  auto abandoned = makeService();
  QFuture<bool> late = abandoned->restore();
  EXPECT_EQ(abandoned->abandonRestore(), 0u);
  EXPECT_EQ(abandoned->abandonRestore(), 1u);
  ASSERT_EQ(failureOfFinished(late), nullptr);
  EXPECT_FALSE(late.result());
  EXPECT_FALSE(abandoned->current().signedIn());

  keychain->failReads = true;
  auto locked = makeService();
  EXPECT_NE(failureOfFinished(locked->restore()), nullptr) << "a locked keychain fails the restore";
  keychain->failReads = false;

  keychain->write(QString::fromLatin1(kKeptSignInItem), QStringLiteral("{\"v\":9}")).waitForFinished();
  auto unreadable = makeService();
  QFuture<bool> none = unreadable->restore();
  ASSERT_EQ(failureOfFinished(none), nullptr);
  EXPECT_FALSE(none.result());
  EXPECT_TRUE(keptGone()) << "an item that can sign nobody in is dropped";
}

TEST_F(RestAuth, OnlyHttpsOriginsUnlessLoopbackIsAllowed) {
  const auto make = [&](const char* origin, bool loopback) {
    const QUrl url(QString::fromLatin1(origin));
    return RestAuthService(IdentityEndpoints{url, url, QStringLiteral("k")}, flag, keychain, clock, loopback);
  };
  EXPECT_NO_THROW(make("https://identity.example.com", false));
  EXPECT_NO_THROW(make("http://127.0.0.1:9099", true));
  for (const auto& [origin, loopback] : {std::pair{"http://127.0.0.1:9099", false}, std::pair{"http://localhost:9099", true},
                                         std::pair{"http://identity.example.com", true},
                                         std::pair{"https://identity.example.com/v1?key=k", false},
                                         std::pair{"ftp://identity.example.com", true}, std::pair{"", false}}) {
    EXPECT_THROW(make(origin, loopback), ArgumentError) << origin;
  }
  const QUrl url(QStringLiteral("https://identity.example.com"));
  EXPECT_THROW(RestAuthService(IdentityEndpoints{url, url, QStringLiteral(" ")}, flag, keychain, clock), ArgumentError);
}

// Sign-in, refresh and refusal with every log category on: no token,
// password or key in a line or a failure's text.
TEST_F(RestAuth, NoSecretReachesALogOrAFailure) {
  QStringList texts;
  {
    testing::RecordingMessageHandler recording;
    auto auth = makeService();
    signIn(*auth);
    ASSERT_EQ(failureOfFinished(auth->forceFreshIdToken()), nullptr);
    fake.revokeRefreshTokens(uid);
    const std::exception_ptr refused = failureOfFinished(auth->forceFreshIdToken());
    ASSERT_NE(refused, nullptr);
    try {
      std::rethrow_exception(refused);
    } catch (const std::exception& error) {
      texts << QString::fromUtf8(error.what()) << classifyFault(refused).message();
    }
    texts << recording.lines();
  }
  std::vector<std::string> secrets = fake.secretsIssued();
  secrets.push_back(fake.apiKey());
  ASSERT_GE(secrets.size(), 4u);
  for (const QString& text : texts) {
    for (const std::string& secret : secrets) {
      EXPECT_FALSE(text.contains(QString::fromStdString(secret))) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace pv
