#include <QCoreApplication>

#include "app/state/sign_in_services.h"
#include "core/future_watch.h"

namespace pv {
namespace {

std::shared_ptr<const SecretBytes> wiped(QByteArrayView bytes) {
  return std::make_shared<const SecretBytes>(SecretBytes::copyOf(bytes));
}

std::optional<QString> textOf(const std::shared_ptr<const SecretBytes>& bytes) {
  if (!bytes) return std::nullopt;
  return QString::fromUtf8(bytes->view());
}

QFuture<SecondFactorResult> resultNow(SecondFactorAnswer answer) {
  return QtFuture::makeReadyFuture(SecondFactorResult{answer, false});
}

// One challenge's progress, shared by the prompt's submit and the close.
struct Challenge {
  std::optional<SecondFactorAnswer> final;
  std::exception_ptr recorded;
  // The attempt in flight: settled only after its result was taken in.
  std::optional<QFuture<SecondFactorResult>> attempt;
  bool closed = false;
};

QFuture<void> settledChallenge(const std::shared_ptr<Challenge>& challenge) {
  using A = SecondFactorAnswer;
  if (challenge->final == A::signedIn) return QtFuture::makeReadyFuture();
  const auto fail = [](SecondFactorFailure failure) {
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(SecondFactorException(failure)));
  };
  if (challenge->final == A::expired) return fail(SecondFactorFailure::expired);
  if (challenge->final == A::tooManyAttempts) return fail(SecondFactorFailure::tooManyAttempts);
  if (challenge->final == A::failed && challenge->recorded) return QtFuture::makeExceptionalFuture(challenge->recorded);
  return fail(SecondFactorFailure::cancelled);
}

}  // namespace

QString SecondFactorHint::toString() const { return QStringLiteral("SecondFactorHint(%1)").arg(uid); }

QString secondFactorAnswerName(SecondFactorAnswer answer) {
  switch (answer) {
    case SecondFactorAnswer::signedIn: return QStringLiteral("signedIn");
    case SecondFactorAnswer::wrongCode: return QStringLiteral("wrongCode");
    case SecondFactorAnswer::expired: return QStringLiteral("expired");
    case SecondFactorAnswer::tooManyAttempts: return QStringLiteral("tooManyAttempts");
    case SecondFactorAnswer::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}

QString SecondFactorResult::toString() const {
  return QStringLiteral("SecondFactorResult(%1, offerStartOver: %2)")
      .arg(secondFactorAnswerName(answer), offerStartOver ? QStringLiteral("true") : QStringLiteral("false"));
}

QString secondFactorEnrollmentFailureName(SecondFactorEnrollmentFailure failure) {
  using F = SecondFactorEnrollmentFailure;
  switch (failure) {
    case F::unverifiedEmail: return QStringLiteral("unverifiedEmail");
    case F::sessionExpired: return QStringLiteral("sessionExpired");
    case F::recentLoginRequired: return QStringLiteral("recentLoginRequired");
    case F::wrongCode: return QStringLiteral("wrongCode");
    case F::alreadyEnrolled: return QStringLiteral("alreadyEnrolled");
    case F::limitExceeded: return QStringLiteral("limitExceeded");
    case F::unsupportedFirstFactor: return QStringLiteral("unsupportedFirstFactor");
    case F::notFound: return QStringLiteral("notFound");
    case F::tooManyAttempts: return QStringLiteral("tooManyAttempts");
    case F::network: return QStringLiteral("network");
    case F::unknown: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

SecondFactorEnrollmentException::SecondFactorEnrollmentException(SecondFactorEnrollmentFailure failure, QString code)
    : Error("SecondFactorEnrollmentException(" + code.toStdString() + ")"), failure_(failure), code_(std::move(code)) {}

EnrollmentSecret::EnrollmentSecret(QByteArrayView setupKey, QByteArrayView qrCodeUrl, QByteArrayView handle,
                                   std::optional<QDateTime> deadline)
    : setupKey_(wiped(setupKey)), qrCodeUrl_(wiped(qrCodeUrl)), handle_(wiped(handle)), deadline_(std::move(deadline)) {}

std::optional<QString> EnrollmentSecret::setupKey() const { return textOf(setupKey_); }

std::optional<QString> EnrollmentSecret::qrCodeUrl() const { return textOf(qrCodeUrl_); }

void EnrollmentSecret::clear() noexcept {
  setupKey_.reset();
  qrCodeUrl_.reset();
  handle_.reset();
}

QFuture<void> runSecondFactorPrompt(const SecondFactorPrompt& prompt, SecondFactorSubmit answer,
                                    const QList<SecondFactorHint>& hints) {
  using A = SecondFactorAnswer;
  QObject* const loop = QCoreApplication::instance();
  auto challenge = std::make_shared<Challenge>();
  const SecondFactorSubmit submit = [challenge, loop, answer = std::move(answer)](const QString& factorUid,
                                                                                  const QString& code) {
    if (challenge->closed) return resultNow(A::failed);
    if (challenge->final) return resultNow(*challenge->final);
    if (challenge->attempt) return resultNow(A::wrongCode);  // the attempt in flight decides
    QFuture<SecondFactorResult> checked;
    try {
      checked = answer(factorUid, code);
    } catch (...) {
      checked = QtFuture::makeExceptionalFuture<SecondFactorResult>(std::current_exception());
    }
    QFuture<SecondFactorResult> attempt =
        continueOn(loop, checked, [challenge](const QFuture<SecondFactorResult>& ended) {
          challenge->attempt.reset();
          std::exception_ptr failure = failureOf(ended);
          if (!failure && !holdsValue(ended)) failure = std::make_exception_ptr(Error("the code check was cancelled"));
          if (failure) {
            challenge->final = A::failed;
            challenge->recorded = failure;
            return SecondFactorResult{A::failed, false};
          }
          const SecondFactorResult result = ended.result();
          if (result.answer != A::wrongCode) challenge->final = result.answer;
          return result;
        });
    if (!attempt.isFinished()) challenge->attempt = attempt;
    return attempt;
  };
  QFuture<void> shown;
  try {
    shown = prompt ? prompt(hints, submit) : QtFuture::makeReadyFuture();
  } catch (...) {
    shown = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  // However the prompt ended, it is closed.
  return continueOn(loop, shown, [challenge, loop](const QFuture<void>&) -> QFuture<void> {
    challenge->closed = true;
    if (!challenge->attempt) return settledChallenge(challenge);
    return continueOn(loop, *challenge->attempt, [challenge](const QFuture<SecondFactorResult>&) -> QFuture<void> {
      if (challenge->final != A::signedIn) {
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(SecondFactorException(SecondFactorFailure::cancelled)));
      }
      return QtFuture::makeReadyFuture();
    });
  });
}

}  // namespace pv
