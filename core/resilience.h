// Fault classification and retry. Every failure shown to the user, and every
// outside call that may be repeated, goes through classifyFault: an error
// becomes a Fault of one FaultKind with a fixed message, and only the
// transient kinds are retried. The exception types that outside calls throw
// are in core/outside_errors.h. retry's futures finish where the last
// attempt is read: on the thread that started it when it had finished by
// then, else on the application's thread.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

class Clock;

enum class FaultKind {
  offline,
  timeout,
  server,
  rateLimited,
  unauthorized,
  invalid,
  conflict,
  permissionDenied,
  diskFull,
  unknown,
};

// offline, timeout, server and rateLimited are worth trying again.
[[nodiscard]] bool isTransient(FaultKind kind) noexcept;
// The fixed, friendly sentence shown for faults of that kind.
[[nodiscard]] QString faultMessage(FaultKind kind);
[[nodiscard]] std::string_view faultKindName(FaultKind kind) noexcept;
// "FaultKind." followed by the name.
[[nodiscard]] QString toString(FaultKind kind);

// The error's own text (its what()); "unknown error" for one that is not a
// std::exception, "no error" for none. For logs and failure lines.
[[nodiscard]] QString errorText(const std::exception_ptr& error);
// The unqualified name of the error's class ("TimeoutException"), for texts
// that say what failed without its message; "unknown" for one that is not
// a std::exception, and for none.
[[nodiscard]] QString errorTypeName(const std::exception_ptr& error);
[[nodiscard]] QString errorTypeName(const std::exception& error);

// A classified failure. Its text is "Fault(" + kind name + "): " + message.
// Types derived from Fault pass through classification unchanged.
class Fault : public Error {
 public:
  explicit Fault(FaultKind kind);
  Fault(FaultKind kind, QString message);

  [[nodiscard]] FaultKind kind() const noexcept { return kind_; }
  [[nodiscard]] const QString& message() const noexcept { return message_; }
  [[nodiscard]] bool isTransient() const noexcept { return pv::isTransient(kind_); }

 private:
  FaultKind kind_;
  QString message_;
};

// The Fault for any error, first match winning: a Fault as it is; a status
// code outside 200 to 399, given or carried by an HttpStatusException (401,
// 403 unauthorized; 409 conflict; 429 rateLimited; 500 and above server;
// other 4xx invalid; below 200 unknown); a time-out; a socket, TLS handshake,
// connection or HTTP client failure (offline); a full disk (diskFull); a
// file access failure (permissionDenied); anything else, and a null error, unknown. Types outside
// this code base are matched by the name of their type. Never throws.
[[nodiscard]] Fault classifyFault(const std::exception_ptr& error,
                                  std::optional<int> statusCode = std::nullopt);
[[nodiscard]] Fault classifyFault(const std::exception& error,
                                  std::optional<int> statusCode = std::nullopt);

// How often and how patiently to retry. An immutable value; the default is
// the policy in use for outside calls: 4 attempts, 200 ms doubling up to
// 30 s, jitter 0.5.
class RetryPolicy {
 public:
  constexpr RetryPolicy() = default;
  constexpr RetryPolicy(int maxAttempts, std::chrono::milliseconds baseDelay,
                        std::chrono::milliseconds maxDelay, double jitter)
      : maxAttempts_(maxAttempts), baseDelay_(baseDelay), maxDelay_(maxDelay), jitter_(jitter) {}

  [[nodiscard]] constexpr int maxAttempts() const noexcept { return maxAttempts_; }
  [[nodiscard]] constexpr std::chrono::milliseconds baseDelay() const noexcept { return baseDelay_; }
  [[nodiscard]] constexpr std::chrono::milliseconds maxDelay() const noexcept { return maxDelay_; }
  [[nodiscard]] constexpr double jitter() const noexcept { return jitter_; }

  // The wait after failed attempt `attempt` (from 1): zero below 1; else
  // baseDelay × 2^(attempt − 1) (the exponent capped at 30, the product at
  // maxDelay) scaled by (1 − jitter) + jitter × r, r drawn from the clock's
  // random source, rounded to whole milliseconds.
  [[nodiscard]] std::chrono::milliseconds delayFor(int attempt, Clock& clock) const;

 private:
  int maxAttempts_ = 4;
  std::chrono::milliseconds baseDelay_{200};
  std::chrono::milliseconds maxDelay_{30'000};
  double jitter_ = 0.5;
};

namespace retry_detail {

// Reports the end of one attempt exactly once: a null error for success, or
// canceled when the attempt's future was cancelled.
using Settle = std::function<void(std::exception_ptr error, bool canceled)>;
using Attempt = std::function<void(Settle settle)>;
// Receives the thrown Fault (null on success) or the cancellation.
using Done = std::function<void(std::exception_ptr fault, bool canceled)>;

void run(Clock& clock, const RetryPolicy& policy, Attempt attempt, Done done,
         std::function<bool()> isCanceled);

template <class F>
struct FutureResult;
template <class T>
struct FutureResult<QFuture<T>> {
  using type = T;
};

}  // namespace retry_detail

// Runs `operation` (returning a QFuture) until its future succeeds, at most
// policy.maxAttempts() times. A failure is classified; a permanent fault, or
// any fault on the last attempt, fails the returned future with that Fault
// (the error itself when it already is one). Between attempts it waits
// delayFor(attempt) on a timer of `clock`: no thread ever sleeps. Attempts
// after the first start on the clock's thread. A cancelled attempt cancels
// the whole retry; cancelling the returned future stops before the next
// attempt. `clock` must outlive the retry.
template <class Operation>
auto retry(Clock& clock, Operation operation, const RetryPolicy& policy = RetryPolicy())
    -> decltype(operation()) {
  using T = typename retry_detail::FutureResult<decltype(operation())>::type;
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  retry_detail::run(
      clock, policy,
      [operation = std::move(operation), promise](retry_detail::Settle settle) mutable {
        QFuture<T> attempt = operation();
        auto ended = [promise, settle](const QFuture<T>& finished) {
          if (const std::exception_ptr failure = failureOf(finished)) {
            settle(failure, false);
            return;
          }
          if (!holdsValue(finished)) {
            settle(nullptr, true);
            return;
          }
          if constexpr (!std::is_void_v<T>) {
            QFuture<T> outcome(finished);
            if constexpr (std::is_copy_constructible_v<T>) {
              promise->addResult(outcome.result());
            } else {
              promise->addResult(outcome.takeResult());
            }
          }
          settle(nullptr, false);
        };
        // A finished attempt is read at once; one still running is watched
        // from the application's thread, never continued.
        if (attempt.isFinished()) {
          ended(attempt);
        } else {
          whenFinished(std::move(attempt), std::move(ended));
        }
      },
      [promise](std::exception_ptr fault, bool canceled) {
        if (canceled) promise->future().cancel();
        if (fault) promise->setException(fault);
        promise->finish();
      },
      [promise] { return promise->isCanceled(); });
  return result;
}

}  // namespace pv
