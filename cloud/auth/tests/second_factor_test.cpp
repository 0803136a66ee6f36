#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include <deque>

#include "app/tests/sign_in_failure_reading.h"
#include "cloud/auth/firebase_second_factor_actions.h"
#include "cloud/auth/second_factor_challenge.h"
#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using A = SecondFactorAnswer;
using F = SecondFactorEnrollmentFailure;
using testsupport::failureOfFinished;

const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

std::exception_ptr provider(const char* code, const char* message = "") {
  return std::make_exception_ptr(IdentityProviderError(QString::fromLatin1(code), message));
}

// The enrolment failure and code of a failure; none and its text otherwise.
std::pair<std::optional<F>, QString> enrollmentOf(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const SecondFactorEnrollmentException& error) {
    return {error.failure(), error.code()};
  } catch (const std::exception& error) {
    return {std::nullopt, QString::fromUtf8(error.what())};
  }
  return {std::nullopt, QString()};
}

std::pair<std::optional<F>, QString> refused(F failure, const char* code) { return {failure, QString::fromLatin1(code)}; }

TEST(SecondFactorCodes, ARefusedCodeIsClassifiedOrPassedOn) {
  const struct {
    const char* code;
    const char* message;
    std::optional<SecondFactorResult> result;
  } table[] = {
      {"invalid-verification-code", "any", SecondFactorResult{A::wrongCode, false}},
      {"invalid-multi-factor-session", "", SecondFactorResult{A::expired, false}},
      {"too-many-requests", "", SecondFactorResult{A::tooManyAttempts, false}},
      {"resolve-signin-failed", "Assertion could not be created from the code", std::nullopt},
      {"resolve-signin-failed",
       "The multifactor verification code used to create the auth credential is invalid. Re-collect it.",
       SecondFactorResult{A::wrongCode, false}},
      {"resolve-signin-failed", "Something else went wrong", SecondFactorResult{A::wrongCode, true}},
      {"resolve-signin-failed", "", SecondFactorResult{A::wrongCode, true}},
      {"network-request-failed", "", std::nullopt},
      {"user-disabled", "", std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.code) + " / " + row.message);
    const std::optional<SecondFactorResult> result =
        secondFactorCodeResult(IdentityProviderError(QString::fromLatin1(row.code), row.message));
    EXPECT_EQ(result, row.result);
  }
}

TEST(SecondFactorEnrollmentGuard, ProviderCodesAndTheRefusedSecretBecomeEnrollmentFailures) {
  const std::pair<const char*, F> codes[] = {
      {"unverified-email", F::unverifiedEmail},
      {"invalid-multi-factor-session", F::sessionExpired},
      {"second-factor-session-expired", F::sessionExpired},
      {"requires-recent-login", F::recentLoginRequired},
      {"invalid-verification-code", F::wrongCode},
      {"second-factor-already-in-use", F::alreadyEnrolled},
      {"maximum-second-factor-count-exceeded", F::limitExceeded},
      {"unsupported-first-factor", F::unsupportedFirstFactor},
      {"multi-factor-info-not-found", F::notFound},
      {"too-many-requests", F::tooManyAttempts},
      {"network-request-failed", F::network},
      {"Network-Request-Failed", F::unknown},
      {"internal-error", F::unknown},
  };
  for (const auto& [code, failure] : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(enrollmentOf(guardedEnrollmentFailure(provider(code))), refused(failure, code));
  }

  const std::exception_ptr own = std::make_exception_ptr(SecondFactorEnrollmentException(F::unknown, "no-user"));
  EXPECT_EQ(guardedEnrollmentFailure(own), own);
  const auto platform = [](const std::optional<QString>& message) {
    return guardedEnrollmentFailure(
        std::make_exception_ptr(PlatformCallError(QStringLiteral("generate-secret-failed"), message)));
  };
  EXPECT_EQ(enrollmentOf(platform(QStringLiteral("Too many TOTP based second factors enrolled (2)"))),
            refused(F::alreadyEnrolled, "generate-secret-failed"));
  EXPECT_EQ(enrollmentOf(platform(QStringLiteral("Internal failure"))).first, std::nullopt);
  EXPECT_EQ(enrollmentOf(platform(std::nullopt)).first, std::nullopt) << "no message counts as empty";
  const std::exception_ptr unexpected = std::make_exception_ptr(SocketException("reset"));
  EXPECT_EQ(guardedEnrollmentFailure(unexpected), unexpected);
}

TEST(SecondFactorSetupKey, IsCutIntoGroupsOfFour) {
  const std::pair<QByteArray, QByteArray> table[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", "ABCD EFGH IJKL MNOP QRST UVWX YZ23 4567"},
      {"ABCDEF", "ABCD EF"},
      {"ABCD", "ABCD"},
      {"", ""},
  };
  for (const auto& [key, shown] : table) {
    const SecretBytes grouped = groupedSetupKey(key);
    EXPECT_TRUE(grouped.equals(shown)) << key.toStdString();
  }
}

// Second-factor calls that answer as scripted and write down what was asked.
class ScriptedCalls final : public SecondFactorCalls {
 public:
  bool user = true;
  std::optional<QString> email = QStringLiteral("ada+work@example.com");
  std::deque<std::exception_ptr> enrollFailures;
  std::exception_ptr secretFailure;
  QList<IdentityFactor> factors;
  QStringList asked;
  TotpSecret secret;

  ScriptedCalls() {
    secret.secretKey = std::make_shared<const SecretBytes>(SecretBytes::copyOf("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"));
    secret.session = std::make_shared<const SecretBytes>(SecretBytes::copyOf("session-1"));
    secret.deadline = kStart.addSecs(600);
  }

  bool signedIn() const override { return user; }
  std::optional<QString> currentEmail() const override { return email; }
  QFuture<TotpSecret> generateTotpSecret() override {
    asked << QStringLiteral("secret");
    if (secretFailure) return QtFuture::makeExceptionalFuture<TotpSecret>(secretFailure);
    return QtFuture::makeReadyFuture(secret);
  }
  QFuture<void> enrollTotp(const std::shared_ptr<const SecretBytes>& handle, const QString& code,
                           const QString& displayName) override {
    asked << QStringLiteral("enroll %1 %2 %3").arg(QString::fromUtf8(handle->view()), code, displayName);
    if (!enrollFailures.empty()) {
      const std::exception_ptr failure = enrollFailures.front();
      enrollFailures.pop_front();
      return QtFuture::makeExceptionalFuture(failure);
    }
    factors << IdentityFactor{QStringLiteral("totp-%1").arg(factors.size() + 1), displayName, kStart, false};
    return QtFuture::makeReadyFuture();
  }
  QFuture<QList<IdentityFactor>> enrolledFactors() override {
    asked << QStringLiteral("factors");
    return QtFuture::makeReadyFuture(factors);
  }
  QFuture<void> unenroll(const QString& enrollmentId) override {
    asked << QStringLiteral("unenroll ") + enrollmentId;
    return QtFuture::makeReadyFuture();
  }
};

// Only re-authentication is reached from the second-factor actions.
class ReauthenticationOnly final : public FirebaseAuthActions {
 public:
  std::exception_ptr failure;
  QFuture<void> reauthenticateWithPassword(const QString&) override {
    return failure ? QtFuture::makeExceptionalFuture(failure) : QtFuture::makeReadyFuture();
  }
  QFuture<void> signInWithEmailAndPassword(const QString&, const QString&) override { return unused(); }
  QFuture<void> registerWithEmailAndPassword(const QString&, const QString&) override { return unused(); }
  QFuture<void> signInOrLinkWithCredential(const AuthCredential&) override { return unused(); }
  QFuture<void> reauthenticateWithCredential(const AuthCredential&) override { return unused(); }
  QFuture<void> changePassword(const QString&, const QString&) override { return unused(); }
  QFuture<void> resetPassword(const QString&) override { return unused(); }
  QFuture<void> sendEmailVerification() override { return unused(); }
  QFuture<bool> checkEmailVerified() override { return QtFuture::makeReadyFuture(false); }
  QFuture<void> checkSessionFreshForDeletion() override { return unused(); }
  QFuture<void> deleteCurrentAccount() override { return unused(); }
  QFuture<void> signOut() override { return unused(); }
  QFuture<RecentSignInMethod> recentSignInMethod() override {
    return QtFuture::makeReadyFuture(RecentSignInMethod::none);
  }
  QFuture<void> refreshIdToken() override { return unused(); }
  std::optional<QString> currentEmail() const override { return std::nullopt; }

 private:
  static QFuture<void> unused() {
    ADD_FAILURE() << "not a call of the second-factor actions";
    return QtFuture::makeReadyFuture();
  }
};

class ScriptedSecondFactor : public ::testing::Test {
 protected:
  ScriptedSecondFactor() { testsupport::ensureApplication(); }

  std::shared_ptr<EnrollmentSecret> started() {
    QFuture<std::shared_ptr<EnrollmentSecret>> secret = actions.startEnrollment();
    EXPECT_EQ(failureOfFinished(secret), nullptr);
    return secret.result();
  }

  std::shared_ptr<ReauthenticationOnly> auth = std::make_shared<ReauthenticationOnly>();
  std::shared_ptr<ScriptedCalls> calls = std::make_shared<ScriptedCalls>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kStart);
  FirebaseSecondFactorActions actions{auth, calls, clock};
};

TEST_F(ScriptedSecondFactor, AStartedEnrolmentShowsTheKeyInGroupsAndTheAppAddress) {
  const std::shared_ptr<EnrollmentSecret> secret = started();
  EXPECT_EQ(secret->setupKey(), QStringLiteral("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"));
  EXPECT_EQ(secret->deadline(), kStart.addSecs(600));
  const QUrl url(secret->qrCodeUrl().value_or(QString()));
  EXPECT_EQ(url.scheme(), QStringLiteral("otpauth"));
  EXPECT_EQ(url.host(), QStringLiteral("totp"));
  EXPECT_EQ(url.path(), QStringLiteral("/Pennyvane:ada+work@example.com"));
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("secret")), QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("issuer")), QStringLiteral("Pennyvane"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("digits")), QStringLiteral("6"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("period")), QStringLiteral("30"));
  EXPECT_TRUE(secret->qrCodeUrl()->contains(QStringLiteral("ada%2Bwork%40example.com")))
      << "the address cannot add parameters of its own";
}

TEST_F(ScriptedSecondFactor, StartingNeedsAUserWithAnAddressAndASecret) {
  calls->email = QString();
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.startEnrollment())), refused(F::unknown, "no-email"));
  calls->email.reset();
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.startEnrollment())), refused(F::unknown, "no-email"));
  calls->user = false;
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.startEnrollment())), refused(F::unknown, "no-user"));
  EXPECT_TRUE(calls->asked.isEmpty());
  calls->user = true;
  calls->email = QStringLiteral("ada@example.com");
  calls->secretFailure = std::make_exception_ptr(
      PlatformCallError(QStringLiteral("generate-secret-failed"), QStringLiteral("Too many TOTP based second factors")));
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.startEnrollment())),
            refused(F::alreadyEnrolled, "generate-secret-failed"));
}

TEST_F(ScriptedSecondFactor, AWrongCodeKeepsTheSecretAndEveryOtherEndClearsIt) {
  std::shared_ptr<EnrollmentSecret> secret = started();
  calls->enrollFailures.push_back(provider("invalid-verification-code"));
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.finishEnrollment(secret, "111111", QString()))),
            refused(F::wrongCode, "invalid-verification-code"));
  EXPECT_TRUE(secret->setupKey().has_value());
  ASSERT_EQ(failureOfFinished(actions.finishEnrollment(secret, "222222", QString())), nullptr);
  EXPECT_EQ(secret->setupKey(), std::nullopt);
  EXPECT_EQ(calls->asked.filter(QStringLiteral("enroll")),
            (QStringList{"enroll session-1 111111 Authenticator app", "enroll session-1 222222 Authenticator app"}));
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.finishEnrollment(secret, "222222", QString()))),
            refused(F::sessionExpired, "enrollment-expired"))
      << "a finished secret finishes nothing more";

  secret = started();
  calls->enrollFailures.push_back(provider("network-request-failed"));
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.finishEnrollment(secret, "333333", QString()))),
            refused(F::network, "network-request-failed"));
  EXPECT_EQ(secret->setupKey(), std::nullopt);

  secret = started();
  calls->enrollFailures.push_back(std::make_exception_ptr(SocketException("reset")));
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.finishEnrollment(secret, "333333", QString()))).second,
            QStringLiteral("reset"))
      << "an unexpected failure passes on as it is";
  EXPECT_EQ(secret->setupKey(), std::nullopt);
}

TEST_F(ScriptedSecondFactor, PastTheDeadlineNothingIsAskedAndTheSecretIsSpoiled) {
  const std::shared_ptr<EnrollmentSecret> secret = started();
  clock->advance(std::chrono::seconds(600));
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(enrollmentOf(failureOfFinished(actions.finishEnrollment(secret, "111111", QStringLiteral("Phone")))),
              refused(F::sessionExpired, "enrollment-expired"));
  }
  EXPECT_EQ(secret->setupKey(), std::nullopt);
  EXPECT_EQ(secret->deadline(), kStart.addSecs(600));
  EXPECT_TRUE(calls->asked.filter(QStringLiteral("enroll")).isEmpty());
}

TEST_F(ScriptedSecondFactor, UnnamedFactorsAreTheAppThenABackupAndTypedNamesStayAsTyped) {
  const std::pair<QString, QString> table[] = {
      {QString(), QStringLiteral("Authenticator app")},
      {QStringLiteral(" \t "), QStringLiteral("Backup authenticator")},
      {QStringLiteral("  Old phone "), QStringLiteral("  Old phone ")},
  };
  for (const auto& [typed, named] : table) {
    ASSERT_EQ(failureOfFinished(actions.finishEnrollment(started(), "123456", typed)), nullptr);
    EXPECT_EQ(calls->factors.last().displayName, named);
  }
}

TEST_F(ScriptedSecondFactor, FactorsAreListedWithPhonesAndRemovedById) {
  calls->factors = {{QStringLiteral("sms-1"), QStringLiteral("Work phone"), kStart, true},
                    {QStringLiteral("totp-1"), QString(), kStart.addSecs(60), false}};
  QFuture<QList<SecondFactorHint>> listed = actions.listFactors();
  ASSERT_EQ(failureOfFinished(listed), nullptr);
  EXPECT_EQ(listed.result(), (QList<SecondFactorHint>{{QStringLiteral("sms-1"), QStringLiteral("Work phone"), kStart},
                                                     {QStringLiteral("totp-1"), QString(), kStart.addSecs(60)}}));
  ASSERT_EQ(failureOfFinished(actions.removeFactor(QStringLiteral("totp-1"))), nullptr);
  EXPECT_EQ(calls->asked.last(), QStringLiteral("unenroll totp-1"));
  calls->user = false;
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.listFactors())), refused(F::unknown, "no-user"));
  EXPECT_EQ(enrollmentOf(failureOfFinished(actions.removeFactor(QStringLiteral("totp-1")))),
            refused(F::unknown, "no-user"));
}

TEST_F(ScriptedSecondFactor, APasswordConfirmationFailsAsTheSignInActionsDo) {
  using R = SignInFailureReason;
  using testsupport::reasonOf;
  const std::pair<std::exception_ptr, std::pair<std::optional<R>, QString>> table[] = {
      {nullptr, {std::nullopt, QString()}},
      {provider("wrong-password"), {R::invalidCredentials, "wrong-password"}},
      {std::make_exception_ptr(SecondFactorException(SecondFactorFailure::cancelled)),
       {R::secondFactorCancelled, "cancelled"}},
      {std::make_exception_ptr(SecondFactorException(SecondFactorFailure::tooManyAttempts)),
       {R::tooManyAttempts, "tooManyAttempts"}},
      {std::make_exception_ptr(AuthActionFailure::noUser()), {std::nullopt, "No user signed in"}},
  };
  for (const auto& [failure, expected] : table) {
    auth->failure = failure;
    EXPECT_EQ(reasonOf(failureOfFinished(actions.confirmPassword(QStringLiteral("pw")))), expected);
  }
}

// A scripted provider call that demands a second factor.
struct Challenged {
  QList<IdentityFactor> factors;
  std::deque<std::exception_ptr> resolveFailures;
  QStringList resolved;

  std::function<QFuture<void>()> call() {
    return [this] {
      return QtFuture::makeExceptionalFuture(std::make_exception_ptr(SecondFactorRequired(
          factors, [this](const QString& enrollmentId, const QString& code) {
            resolved << enrollmentId + QLatin1Char(' ') + code;
            if (resolveFailures.empty()) return QtFuture::makeReadyFuture();
            const std::exception_ptr failure = resolveFailures.front();
            resolveFailures.pop_front();
            return QtFuture::makeExceptionalFuture(failure);
          })));
    };
  }
};

// A prompt that types the given codes for its first hint, then closes.
SecondFactorPrompt typing(QStringList codes, QList<SecondFactorHint>* shown, std::vector<SecondFactorResult>* heard) {
  return [codes, shown, heard](const QList<SecondFactorHint>& hints, const SecondFactorSubmit& submit) {
    *shown = hints;
    for (const QString& code : codes) {
      QFuture<SecondFactorResult> result = submit(hints.first().uid, code);
      EXPECT_TRUE(testsupport::spinUntil([&] { return result.isFinished(); }));
      heard->push_back(result.result());
    }
    return QtFuture::makeReadyFuture();
  };
}

TEST(SecondFactorChallenge, PhoneFactorsAreLeftOutAndOnlyPhonesLeaveTheChallengeUnanswered) {
  testsupport::ensureApplication();
  Challenged challenged;
  challenged.factors = {{QStringLiteral("sms-1"), QStringLiteral("Phone"), kStart, true},
                        {QStringLiteral("totp-1"), QStringLiteral("App"), kStart, false}};
  challenged.resolveFailures.push_back(provider("invalid-verification-code"));
  QList<SecondFactorHint> shown;
  std::vector<SecondFactorResult> heard;
  const SecondFactorPrompt prompt = typing({"111111", "222222"}, &shown, &heard);
  ASSERT_EQ(failureOfFinished(answeringSecondFactor(challenged.call(), prompt)), nullptr);
  EXPECT_EQ(shown, (QList<SecondFactorHint>{{QStringLiteral("totp-1"), QStringLiteral("App"), kStart}}));
  EXPECT_EQ(heard, (std::vector<SecondFactorResult>{{A::wrongCode, false}, {A::signedIn, false}}));
  EXPECT_EQ(challenged.resolved, (QStringList{"totp-1 111111", "totp-1 222222"}));

  challenged.factors.removeLast();
  challenged.resolved.clear();
  const std::exception_ptr unanswered = failureOfFinished(answeringSecondFactor(challenged.call(), prompt));
  try {
    std::rethrow_exception(unanswered);
  } catch (const SecondFactorRequired& error) {
    EXPECT_EQ(error.code(), QString::fromLatin1(kSecondFactorRequiredCode));
  } catch (...) {
    ADD_FAILURE() << "the challenge itself is the failure";
  }
  EXPECT_TRUE(challenged.resolved.isEmpty());
}

TEST(SecondFactorChallenge, AnUnexpectedFailureWhileResolvingIsRaisedOnceThePromptCloses) {
  testsupport::ensureApplication();
  Challenged challenged;
  challenged.factors = {{QStringLiteral("totp-1"), QString(), kStart, false}};
  challenged.resolveFailures.push_back(std::make_exception_ptr(SocketException("connection reset")));
  challenged.resolveFailures.push_back(provider("user-disabled"));
  QList<SecondFactorHint> shown;
  std::vector<SecondFactorResult> heard;
  EXPECT_EQ(enrollmentOf(failureOfFinished(
                            answeringSecondFactor(challenged.call(), typing({"111111", "222222"}, &shown, &heard))))
                .second,
            QStringLiteral("connection reset"));
  EXPECT_EQ(heard, (std::vector<SecondFactorResult>{{A::failed, false}, {A::failed, false}}));
  EXPECT_EQ(challenged.resolved.size(), 1) << "a failed check ends the challenge";

  challenged.resolveFailures = {provider("user-disabled")};
  heard.clear();
  const std::exception_ptr failure =
      failureOfFinished(answeringSecondFactor(challenged.call(), typing({"111111"}, &shown, &heard)));
  EXPECT_EQ(testsupport::reasonOf(guardedSignInFailure(SignInGuard::fullProvider, failure)),
            (std::pair<std::optional<SignInFailureReason>, QString>{SignInFailureReason::unknown, "user-disabled"}));
}

}  // namespace
}  // namespace pv
