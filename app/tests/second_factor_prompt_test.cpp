#include <gtest/gtest.h>

#include <QPromise>

#include <map>
#include <memory>
#include <vector>

#include "app/state/sign_in_services.h"
#include "app/tests/sign_in_failure_reading.h"
#include "core/outside_errors.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using A = SecondFactorAnswer;
using testsupport::failureOfFinished;
using testsupport::spinUntil;

// What the answer function does with a code: a result or a failure, at once
// or once released.
struct Scripted {
  std::optional<SecondFactorResult> result;
  bool fails = false;
  bool held = false;
};

enum class Do { submit, submitAndGoOn, release, close, stillRunning, settled };

struct Step {
  Do what;
  QString code;
};

struct PromptCase {
  const char* name;
  std::map<QString, Scripted> answers;
  std::vector<Step> steps;
  // What each submission answered, in the order made.
  std::vector<SecondFactorResult> heard;
  // "" for success, else the failure's text.
  QString outcome;
  int calls;
};

const QString kRight = QStringLiteral("123456");
const QString kWrong = QStringLiteral("000000");

Scripted answers(A answer, bool held = false, bool startOver = false) {
  return Scripted{SecondFactorResult{answer, startOver}, false, held};
}

SecondFactorResult said(A answer, bool startOver = false) { return {answer, startOver}; }

// A prompt that submits and closes as a case's steps say, against an answer
// function that answers as the case's script says.
class ScriptedChallenge {
 public:
  explicit ScriptedChallenge(const PromptCase& scripted) : case_(scripted) {}

  void run() {
    const QList<SecondFactorHint> hints{{QStringLiteral("totp-1"), QStringLiteral("Phone app"), {}}};
    SecondFactorSubmit answer = [this](const QString& factorUid, const QString& code) {
      ++calls;
      EXPECT_EQ(factorUid, QStringLiteral("totp-1"));
      const Scripted& scripted = case_.answers.at(code);
      auto promise = std::make_shared<QPromise<SecondFactorResult>>();
      promise->start();
      const auto settle = [promise, scripted] {
        if (scripted.fails) {
          promise->setException(std::make_exception_ptr(SocketException("connection reset")));
        } else {
          promise->addResult(*scripted.result);
        }
        promise->finish();
      };
      if (scripted.held) {
        held_[code] = settle;
      } else {
        settle();
      }
      return promise->future();
    };
    SecondFactorPrompt prompt = [this](const QList<SecondFactorHint>& shown, const SecondFactorSubmit& submit) {
      EXPECT_EQ(shown.size(), 1);
      submit_ = submit;
      closed_.start();
      return closed_.future();
    };
    outcome = runSecondFactorPrompt(prompt, answer, hints);
    for (const Step& step : case_.steps) {
      switch (step.what) {
        case Do::submit:
          submitted.push_back(submit_(QStringLiteral("totp-1"), step.code));
          ASSERT_TRUE(spinUntil([&] { return submitted.back().isFinished(); }));
          break;
        case Do::submitAndGoOn: submitted.push_back(submit_(QStringLiteral("totp-1"), step.code)); break;
        case Do::release: held_.at(step.code)(); break;
        case Do::close: closed_.finish(); break;
        case Do::stillRunning:
          // Given every chance to end early.
          (void)spinUntil([&] { return outcome.isFinished(); }, 200);
          EXPECT_FALSE(outcome.isFinished());
          break;
        case Do::settled: ASSERT_TRUE(spinUntil([&] { return outcome.isFinished(); })); break;
      }
    }
  }

  QFuture<void> outcome;
  std::vector<QFuture<SecondFactorResult>> submitted;
  int calls = 0;

 private:
  const PromptCase& case_;
  SecondFactorSubmit submit_;
  QPromise<void> closed_;
  std::map<QString, std::function<void()>> held_;
};

QString textOf(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

TEST(SecondFactorPrompt, OneAttemptAtATimeAndTheCloseWaitsForIt) {
  testsupport::ensureApplication();
  const QString cancelled = QStringLiteral("SecondFactorException(cancelled)");
  const std::vector<PromptCase> cases = {
      {"a wrong code, then the right one",
       {{kWrong, answers(A::wrongCode)}, {kRight, answers(A::signedIn)}},
       {{Do::submit, kWrong}, {Do::submit, kRight}, {Do::close, {}}},
       {said(A::wrongCode), said(A::signedIn)},
       "",
       2},
      {"closed without a code", {}, {{Do::close, {}}}, {}, cancelled, 0},
      {"closed after a wrong code", {{kWrong, answers(A::wrongCode)}}, {{Do::submit, kWrong}, {Do::close, {}}},
       {said(A::wrongCode)}, cancelled, 1},
      {"closed while the right code is checked",
       {{kRight, answers(A::signedIn, true)}},
       {{Do::submitAndGoOn, kRight}, {Do::close, {}}, {Do::stillRunning, {}}, {Do::release, kRight}},
       {said(A::signedIn)},
       "",
       1},
      {"closed while a wrong code is checked",
       {{kWrong, answers(A::wrongCode, true)}},
       {{Do::submitAndGoOn, kWrong}, {Do::close, {}}, {Do::stillRunning, {}}, {Do::release, kWrong}},
       {said(A::wrongCode)},
       cancelled,
       1},
      {"a second code while one is checked",
       {{kRight, answers(A::signedIn, true)}, {kWrong, answers(A::wrongCode)}},
       {{Do::submitAndGoOn, kRight}, {Do::submit, kWrong}, {Do::release, kRight}, {Do::close, {}}},
       {said(A::signedIn), said(A::wrongCode)},
       "",
       1},
      {"an expired sign-in answers the same again",
       {{kRight, answers(A::expired)}},
       {{Do::submit, kRight}, {Do::submit, kRight}, {Do::close, {}}},
       {said(A::expired), said(A::expired)},
       "SecondFactorException(expired)",
       1},
      {"too many attempts", {{kWrong, answers(A::tooManyAttempts)}}, {{Do::submit, kWrong}, {Do::close, {}}},
       {said(A::tooManyAttempts)}, "SecondFactorException(tooManyAttempts)", 1},
      {"a wrong code that offers a fresh start is shown as it is",
       {{kWrong, answers(A::wrongCode, false, true)}, {kRight, answers(A::signedIn)}},
       {{Do::submit, kWrong}, {Do::submit, kRight}, {Do::close, {}}},
       {said(A::wrongCode, true), said(A::signedIn)},
       "",
       2},
      {"a failed check is raised again once closed",
       {{kRight, Scripted{std::nullopt, true, false}}},
       {{Do::submit, kRight}, {Do::submit, kRight}, {Do::close, {}}},
       {said(A::failed), said(A::failed)},
       "connection reset",
       1},
      {"a code after the close",
       {{kRight, answers(A::signedIn)}},
       {{Do::close, {}}, {Do::settled, {}}, {Do::submit, kRight}},
       {said(A::failed)},
       cancelled,
       0},
  };
  for (const PromptCase& each : cases) {
    SCOPED_TRACE(each.name);
    ScriptedChallenge challenge(each);
    challenge.run();
    EXPECT_EQ(textOf(failureOfFinished(challenge.outcome)), each.outcome);
    ASSERT_EQ(challenge.submitted.size(), each.heard.size());
    for (std::size_t i = 0; i < each.heard.size(); ++i) {
      ASSERT_TRUE(spinUntil([&] { return challenge.submitted[i].isFinished(); }));
      EXPECT_EQ(challenge.submitted[i].result().toString(), each.heard[i].toString()) << "submission " << i;
    }
    EXPECT_EQ(challenge.calls, each.calls);
  }
}

TEST(SecondFactorPrompt, WithoutAPromptTheChallengeIsCancelledAtOnce) {
  testsupport::ensureApplication();
  int calls = 0;
  const QFuture<void> outcome = runSecondFactorPrompt(
      {}, [&](const QString&, const QString&) {
        ++calls;
        return QtFuture::makeReadyFuture(said(A::signedIn));
      },
      {{QStringLiteral("totp-1"), QString(), {}}});
  EXPECT_EQ(testsupport::reasonOf(failureOfFinished(outcome)).second, QStringLiteral("SecondFactorException(cancelled)"));
  EXPECT_EQ(calls, 0);
}

TEST(SecondFactorValues, TextFormsNameNoSecret) {
  EXPECT_EQ((SecondFactorHint{QStringLiteral("totp-1"), QStringLiteral("Phone"), {}}).toString(),
            QStringLiteral("SecondFactorHint(totp-1)"));
  EXPECT_EQ(said(A::wrongCode, true).toString(), QStringLiteral("SecondFactorResult(wrongCode, offerStartOver: true)"));
  EXPECT_EQ(QString::fromUtf8(SecondFactorEnrollmentException(SecondFactorEnrollmentFailure::sessionExpired,
                                                              QStringLiteral("enrollment-expired"))
                                  .what()),
            QStringLiteral("SecondFactorEnrollmentException(enrollment-expired)"));
  EXPECT_EQ(EnrollmentSecret::toString(), QStringLiteral("EnrollmentSecret()"));
}

TEST(SecondFactorValues, AClearedSecretKeepsOnlyItsDeadline) {
  const QDateTime deadline(QDate(2026, 3, 4), QTime(9, 10), Qt::UTC);
  EnrollmentSecret secret("ABCD EFGH", "otpauth://totp/x", "session", deadline);
  EXPECT_EQ(secret.setupKey(), QStringLiteral("ABCD EFGH"));
  EXPECT_EQ(secret.qrCodeUrl(), QStringLiteral("otpauth://totp/x"));
  const std::shared_ptr<const SecretBytes> handle = secret.takeHandle();
  ASSERT_TRUE(handle);
  EXPECT_TRUE(handle->equals("session"));
  EXPECT_TRUE(secret.takeHandle()) << "taking the handle leaves it for another code";
  secret.clear();
  EXPECT_EQ(secret.setupKey(), std::nullopt);
  EXPECT_EQ(secret.qrCodeUrl(), std::nullopt);
  EXPECT_EQ(secret.takeHandle(), nullptr);
  EXPECT_EQ(secret.deadline(), deadline);
}

}  // namespace
}  // namespace pv
