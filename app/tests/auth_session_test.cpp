#include <gtest/gtest.h>

#include <vector>

#include "app/state/sign_in_services.h"

namespace pv {
namespace {

AuthSession session(QStringList providers) {
  AuthSession made;
  made.uid = QStringLiteral("u1");
  made.email = QStringLiteral("ada@example.com");
  made.emailVerified = true;
  made.providerIds = std::move(providers);
  return made;
}

TEST(AuthSession, ProvidersCompareAndHashAsASet) {
  const AuthSession a = session({QStringLiteral("password"), QStringLiteral("google.com")});
  const AuthSession b = session({QStringLiteral("google.com"), QStringLiteral("password")});
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(qHash(a, 7), qHash(b, 7));
  EXPECT_NE(a, session({QStringLiteral("password")}));
}

TEST(AuthSession, EveryFieldCounts) {
  const AuthSession base = session({QStringLiteral("password")});
  AuthSession unverified = base;
  unverified.emailVerified = false;
  AuthSession otherMail = base;
  otherMail.email = QStringLiteral("bob@example.com");
  AuthSession noMail = base;
  noMail.email.reset();
  for (const AuthSession& other : {unverified, otherMail, noMail}) EXPECT_NE(base, other);
  EXPECT_NE(AuthSession::signedOut(), AuthSession::refusedSignOut());
  EXPECT_NE(qHash(AuthSession::signedOut()), qHash(AuthSession::refusedSignOut()));
  EXPECT_FALSE(AuthSession::refusedSignOut().signedIn());
}

// Without the cloud: always signed out, one session told, no tokens.
TEST(StubAuthService, IsSignedOutAndGivesNoTokens) {
  StubAuthService stub;
  EXPECT_EQ(stub.current(), AuthSession::signedOut());
  std::vector<AuthSession> heard;
  const std::shared_ptr<void> subscription =
      stub.watch()([&](const AuthSession& session) { heard.push_back(session); }, [](std::exception_ptr) {});
  EXPECT_EQ(heard, std::vector<AuthSession>{AuthSession::signedOut()});
  for (QFuture<std::optional<QString>> token : {stub.freshIdToken(), stub.forceFreshIdToken()}) {
    ASSERT_TRUE(token.isFinished());
    EXPECT_EQ(token.result(), std::nullopt);
  }
}

}  // namespace
}  // namespace pv
