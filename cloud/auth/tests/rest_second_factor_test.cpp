#include <gtest/gtest.h>

#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <atomic>
#include <chrono>

#include "app/tests/sign_in_failure_reading.h"
#include "cloud/auth/firebase_second_factor_actions.h"
#include "cloud/auth/rest_auth_actions.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/testing/fake_identity_service.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using A = SecondFactorAnswer;
using F = SecondFactorEnrollmentFailure;
using R = SignInFailureReason;
using testing::FakeIdentityService;
using testsupport::failureOfFinished;
using testsupport::reasonOf;
using testsupport::spinUntil;

const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse 42");
const QByteArray kKey = "12345678901234567890";  // the RFC 6238 test key

// RFC 4648 base32, spaces ignored: the setup key as an app reads it.
QByteArray fromBase32(const QString& text) {
  QByteArray out;
  unsigned buffer = 0;
  int bits = 0;
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    const char letter = c.toLatin1();
    const int value = letter >= 'A' && letter <= 'Z' ? letter - 'A' : letter >= '2' && letter <= '7' ? letter - '2' + 26 : -1;
    if (value < 0) return {};
    buffer = (buffer << 5) | static_cast<unsigned>(value);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

// RFC 6238: HMAC-SHA-1 over the 30 s step, six digits.
QString totp(const QByteArray& key, qint64 unixSeconds) {
  QByteArray counter(8, '\0');
  quint64 step = static_cast<quint64>(unixSeconds / 30);
  for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<char>(step & 0xff);
  const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
  const int offset = mac[19] & 0x0f;
  const quint32 binary = (static_cast<quint32>(mac[offset] & 0x7f) << 24) |
                         (static_cast<quint32>(static_cast<uchar>(mac[offset + 1])) << 16) |
                         (static_cast<quint32>(static_cast<uchar>(mac[offset + 2])) << 8) |
                         static_cast<quint32>(static_cast<uchar>(mac[offset + 3]));
  return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

TEST(Totp, TheTestCodesMatchTheStandardsVectorsAndTheFakes) {
  // RFC 6238, appendix B, cut to six digits.
  EXPECT_EQ(totp(kKey, 59), QStringLiteral("287082"));
  EXPECT_EQ(totp(kKey, 1111111109), QStringLiteral("081804"));
  EXPECT_EQ(totp(kKey, 2000000000), QStringLiteral("279037"));
  EXPECT_EQ(QString::fromStdString(FakeIdentityService::totpCode(kKey.toStdString(), 1111111109)),
            QStringLiteral("081804"));
  EXPECT_EQ(fromBase32(QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ")), kKey);
}

// What the code prompt does in one challenge, scripted: each code is typed
// in turn; held ones are left in flight while the prompt closes.
struct PromptScript {
  QStringList codes;
  bool closeWhileChecking = false;
};

// The sign-in and second-factor actions as start-up builds them, over the
// fake service, with a code prompt that follows its script.
class RestSecondFactor : public ::testing::Test {
 protected:
  RestSecondFactor() {
    testsupport::ensureApplication();
    fake.setClock([this] { return serviceSeconds.load(); });
    uid = fake.addAccount(kEmail.toStdString(), kPassword.toStdString(), true, {"password"});
    const QUrl origin(fake.origin());
    auth = std::make_shared<RestAuthService>(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                                             flag, keychain, clock, /*allowLoopbackHttp=*/true);
    const SecondFactorPrompt prompt = [this](const QList<SecondFactorHint>& hints, const SecondFactorSubmit& submit) {
      shown.push_back(hints);
      for (const QString& code : script.codes) {
        QFuture<SecondFactorResult> result = submit(hints.first().uid, code);
        if (script.closeWhileChecking) {
          inFlight.push_back(result);
          continue;
        }
        EXPECT_TRUE(spinUntil([&] { return result.isFinished(); }));
        heard.push_back(result.result());
      }
      return QtFuture::makeReadyFuture();
    };
    low = std::make_shared<RestAuthActions>(auth, flag, prompt);
    actions = std::make_shared<FirebaseSignInActions>(low);
    factors = std::make_shared<FirebaseSecondFactorActions>(low, low, clock);
  }

  qint64 now() const { return serviceSeconds.load(); }
  QString codeNow() const { return totp(kKey, now()); }
  void advance(std::chrono::seconds by) {
    clock->advance(by);
    serviceSeconds += by.count();
  }
  void signIn() {
    script = {};
    ASSERT_EQ(failureOfFinished(actions->signIn(kEmail, kPassword)), nullptr);
  }
  std::shared_ptr<EnrollmentSecret> started() {
    QFuture<std::shared_ptr<EnrollmentSecret>> secret = factors->startEnrollment();
    EXPECT_EQ(failureOfFinished(secret), nullptr);
    return secret.isFinished() && secret.resultCount() > 0 ? secret.result() : nullptr;
  }
  static std::pair<std::optional<F>, QString> enrollmentOf(const std::exception_ptr& failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const SecondFactorEnrollmentException& error) {
      return {error.failure(), error.code()};
    } catch (const std::exception& error) {
      return {std::nullopt, QString::fromUtf8(error.what())};
    }
    return {std::nullopt, QString()};
  }

  // Before the service, which reads it until it stops.
  std::atomic<std::int64_t> serviceSeconds{kStart.toSecsSinceEpoch()};
  FakeIdentityService fake;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kStart);
  std::shared_ptr<testing::FailingSecretStore> keychain = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<UserInitiatedSignOut> flag = std::make_shared<UserInitiatedSignOut>();
  std::shared_ptr<RestAuthService> auth;
  std::shared_ptr<RestAuthActions> low;
  std::shared_ptr<FirebaseSignInActions> actions;
  std::shared_ptr<FirebaseSecondFactorActions> factors;
  PromptScript script;
  std::vector<QList<SecondFactorHint>> shown;
  std::vector<SecondFactorResult> heard;
  std::vector<QFuture<SecondFactorResult>> inFlight;
  std::string uid;
};

TEST_F(RestSecondFactor, AChallengedSignInTakesAWrongCodeThenTheRightOneAndLeavesPhonesOut) {
  fake.addPhoneFactor(uid, "Work phone", "+15550100");
  const std::string app = fake.addTotpFactor(uid, "Phone app", kKey.toStdString());
  script.codes = {QStringLiteral("000000"), codeNow()};
  if (script.codes[0] == script.codes[1]) script.codes[0] = QStringLiteral("999999");
  ASSERT_EQ(failureOfFinished(actions->signIn(kEmail, kPassword)), nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].size(), 1);
  EXPECT_EQ(shown[0][0].uid, QString::fromStdString(app));
  EXPECT_EQ(shown[0][0].displayName, QStringLiteral("Phone app"));
  EXPECT_EQ(shown[0][0].enrolledAt, kStart.addMSecs(251));
  EXPECT_EQ(heard, (std::vector<SecondFactorResult>{{A::wrongCode, false}, {A::signedIn, false}}));
  ASSERT_EQ(failureOfFinished(auth->forceFreshIdToken()), nullptr) << "the session's tokens hold";
}

TEST_F(RestSecondFactor, TheChallengeEndsCancelledExpiredOrLockedAsThePromptLeavesIt) {
  fake.addTotpFactor(uid, "Phone app", kKey.toStdString());
  const auto refused = [](R reason, const char* code) {
    return std::pair<std::optional<R>, QString>{reason, QString::fromLatin1(code)};
  };
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(kEmail, kPassword))),
            refused(R::secondFactorCancelled, "cancelled"))
      << "closed without a code";
  EXPECT_FALSE(auth->current().signedIn());

  // The pending sign-in outlives neither its time nor the prompt.
  script.codes = {codeNow()};
  const SecondFactorPrompt late = [this](const QList<SecondFactorHint>& hints, const SecondFactorSubmit& submit) {
    advance(std::chrono::seconds(FakeIdentityService::kPendingSignInLifetime));
    QFuture<SecondFactorResult> result = submit(hints.first().uid, codeNow());
    EXPECT_TRUE(spinUntil([&] { return result.isFinished(); }));
    heard.push_back(result.result());
    return QtFuture::makeReadyFuture();
  };
  const auto lateActions = std::make_shared<FirebaseSignInActions>(std::make_shared<RestAuthActions>(auth, flag, late));
  EXPECT_EQ(reasonOf(failureOfFinished(lateActions->signIn(kEmail, kPassword))),
            refused(R::secondFactorExpired, "expired"));
  EXPECT_EQ(heard.back(), (SecondFactorResult{A::expired, false}));

  heard.clear();
  script.codes = QStringList(FakeIdentityService::kLockoutAfter + 1, QStringLiteral("000000"));
  if (codeNow() == QStringLiteral("000000")) script.codes.fill(QStringLiteral("999999"));
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(kEmail, kPassword))),
            refused(R::tooManyAttempts, "tooManyAttempts"));
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(FakeIdentityService::kLockoutAfter + 1));
  EXPECT_EQ(heard.back(), (SecondFactorResult{A::tooManyAttempts, false}));
  EXPECT_FALSE(auth->current().signedIn());
}

TEST_F(RestSecondFactor, AnAccountWithOnlyPhoneFactorsIsNotAnswered) {
  fake.addPhoneFactor(uid, "Work phone", "+15550100");
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(kEmail, kPassword))),
            (std::pair<std::optional<R>, QString>{R::unknown, "multi-factor-auth-required"}));
  EXPECT_TRUE(shown.empty()) << "no prompt for factors this client cannot answer";
  EXPECT_FALSE(auth->current().signedIn());
}

TEST_F(RestSecondFactor, ClosingWhileTheRightCodeIsCheckedWaitsForTheCheck) {
  fake.addTotpFactor(uid, "Phone app", kKey.toStdString());
  script.codes = {codeNow(), QStringLiteral("000000")};
  script.closeWhileChecking = true;
  ASSERT_EQ(failureOfFinished(actions->signIn(kEmail, kPassword)), nullptr);
  EXPECT_TRUE(auth->current().signedIn());
  ASSERT_EQ(inFlight.size(), 2u);
  EXPECT_EQ(inFlight[1].result(), (SecondFactorResult{A::wrongCode, false})) << "answered at once, never sent";
  EXPECT_EQ(inFlight[0].result(), (SecondFactorResult{A::signedIn, false}));
  EXPECT_EQ(fake.calls("/v2/accounts/mfaSignIn:finalize"), 1);
}

TEST_F(RestSecondFactor, AnAuthenticatorIsEnrolledListedAndRemoved) {
  signIn();
  ASSERT_EQ(failureOfFinished(factors->confirmPassword(kPassword)), nullptr);
  std::shared_ptr<EnrollmentSecret> secret = started();
  ASSERT_TRUE(secret);
  const QString setupKey = secret->setupKey().value_or(QString());
  EXPECT_EQ(setupKey.size(), 39) << "32 characters in eight groups";
  EXPECT_EQ(setupKey.count(QLatin1Char(' ')), 7);
  EXPECT_TRUE(secret->qrCodeUrl()->startsWith(
      QStringLiteral("otpauth://totp/Pennyvane:ada%40example.com?secret=") + QString(setupKey).remove(QLatin1Char(' '))));
  EXPECT_EQ(secret->deadline(), kStart.addSecs(FakeIdentityService::kEnrollmentLifetime));
  const QByteArray key = fromBase32(setupKey);

  const QString wrong = totp(key, now()) == QStringLiteral("000000") ? QStringLiteral("999999") : QStringLiteral("000000");
  EXPECT_EQ(enrollmentOf(failureOfFinished(factors->finishEnrollment(secret, wrong, QString()))),
            (std::pair<std::optional<F>, QString>{F::wrongCode, "invalid-verification-code"}));
  advance(1s);  // the enrolment revokes every refresh token from before it
  ASSERT_EQ(failureOfFinished(factors->finishEnrollment(secret, totp(key, now()), QString())), nullptr);
  EXPECT_EQ(secret->setupKey(), std::nullopt);
  ASSERT_EQ(failureOfFinished(auth->forceFreshIdToken()), nullptr) << "the enrolment's new tokens were taken";

  const std::shared_ptr<EnrollmentSecret> backup = started();
  ASSERT_TRUE(backup);
  const QByteArray backupKey = fromBase32(backup->setupKey().value_or(QString()));
  ASSERT_EQ(failureOfFinished(factors->finishEnrollment(backup, totp(backupKey, now()), QStringLiteral(" "))), nullptr);
  fake.addPhoneFactor(uid, "Work phone", "+15550100");
  QFuture<QList<SecondFactorHint>> listed = factors->listFactors();
  ASSERT_EQ(failureOfFinished(listed), nullptr);
  QStringList names;
  for (const SecondFactorHint& hint : listed.result()) names << hint.displayName;
  EXPECT_EQ(names, (QStringList{"Authenticator app", "Backup authenticator", "Work phone"}));

  advance(1s);
  ASSERT_EQ(failureOfFinished(factors->removeFactor(listed.result()[0].uid)), nullptr);
  EXPECT_EQ(fake.factorsOf(uid).size(), 2u);
  ASSERT_EQ(failureOfFinished(auth->forceFreshIdToken()), nullptr) << "so does a withdrawal";
  EXPECT_EQ(enrollmentOf(failureOfFinished(factors->removeFactor(listed.result()[0].uid))),
            (std::pair<std::optional<F>, QString>{F::notFound, "multi-factor-info-not-found"}));

  // From now on the password alone is not enough, here too.
  script.codes = {totp(backupKey, now())};
  ASSERT_EQ(failureOfFinished(factors->confirmPassword(kPassword)), nullptr);
  EXPECT_EQ(heard.back(), (SecondFactorResult{A::signedIn, false}));
  script.codes = {};
  EXPECT_EQ(reasonOf(failureOfFinished(factors->confirmPassword(kPassword))),
            (std::pair<std::optional<R>, QString>{R::secondFactorCancelled, "cancelled"}));
  EXPECT_EQ(reasonOf(failureOfFinished(factors->confirmPassword(QStringLiteral("wrong")))),
            (std::pair<std::optional<R>, QString>{R::invalidCredentials, "invalid-credential"}));
}

TEST_F(RestSecondFactor, EnrolmentRefusalsGiveTheirFailures) {
  EXPECT_EQ(enrollmentOf(failureOfFinished(factors->startEnrollment())),
            (std::pair<std::optional<F>, QString>{F::unknown, "no-user"}));
  signIn();
  std::shared_ptr<EnrollmentSecret> secret = started();
  ASSERT_TRUE(secret);
  const QByteArray key = fromBase32(secret->setupKey().value_or(QString()));
  advance(std::chrono::seconds(FakeIdentityService::kEnrollmentLifetime));
  const int finishes = fake.calls("/v2/accounts/mfaEnrollment:finalize");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(enrollmentOf(failureOfFinished(factors->finishEnrollment(secret, totp(key, now()), QString()))),
              (std::pair<std::optional<F>, QString>{F::sessionExpired, "enrollment-expired"}));
  }
  EXPECT_EQ(fake.calls("/v2/accounts/mfaEnrollment:finalize"), finishes) << "nothing was sent past the deadline";

  EXPECT_EQ(enrollmentOf(failureOfFinished(factors->startEnrollment())),
            (std::pair<std::optional<F>, QString>{F::recentLoginRequired, "requires-recent-login"}));
  fake.setEmailVerified(uid, false);
  signIn();
  EXPECT_EQ(enrollmentOf(failureOfFinished(factors->startEnrollment())),
            (std::pair<std::optional<F>, QString>{F::unverifiedEmail, "unverified-email"}));
  fake.stop();
  EXPECT_EQ(enrollmentOf(failureOfFinished(factors->listFactors())),
            (std::pair<std::optional<F>, QString>{F::network, "network-request-failed"}));
}

// An enrolment and a challenged sign-in with every log category on: no
// shared secret, setup key, address, session or code in a line or a
// failure's text.
TEST_F(RestSecondFactor, NoSecretOrCodeReachesALogOrAFailure) {
  QStringList texts;
  QStringList secrets;
  QStringList codes;
  const auto note = [&texts](const std::exception_ptr& failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      texts << QString::fromUtf8(error.what());
    }
  };
  {
    testing::RecordingMessageHandler recording;
    signIn();
    const std::shared_ptr<EnrollmentSecret> secret = started();
    ASSERT_TRUE(secret);
    secrets << *secret->setupKey() << *secret->qrCodeUrl();
    const QByteArray key = fromBase32(*secret->setupKey());
    const QString wrong = totp(key, now()) == QStringLiteral("000000") ? QStringLiteral("999999") : QStringLiteral("000000");
    note(failureOfFinished(factors->finishEnrollment(secret, wrong, QString())));
    const QString right = totp(key, now());
    codes << right;
    ASSERT_EQ(failureOfFinished(factors->finishEnrollment(secret, right, QString())), nullptr);
    ASSERT_EQ(failureOfFinished(actions->signOut()), nullptr);

    advance(60s);  // a fresh code
    script.codes = {wrong, totp(key, now())};
    codes << script.codes[1];
    ASSERT_EQ(failureOfFinished(actions->signIn(kEmail, kPassword)), nullptr);
    script.codes = {wrong};
    note(failureOfFinished(actions->signIn(kEmail, kPassword)));
    note(failureOfFinished(factors->confirmPassword(QStringLiteral("wrong secret 9"))));
    texts << recording.lines();
  }
  for (const std::string& issued : fake.secretsIssued()) secrets << QString::fromStdString(issued);
  secrets << QStringLiteral("wrong secret 9");
  ASSERT_FALSE(texts.isEmpty());
  for (const QString& text : texts) {
    for (const QString& secret : secrets) EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    // A code as a number of its own, not six digits inside a longer one.
    for (const QString& code : codes) {
      const QRegularExpression alone(QStringLiteral("(?<![0-9A-Za-z])%1(?![0-9A-Za-z])").arg(code));
      EXPECT_FALSE(alone.match(text).hasMatch()) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace pv
