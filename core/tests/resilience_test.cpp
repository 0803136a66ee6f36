#include "core/resilience.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <filesystem>
#include <vector>

#include "core/clock.h"
#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

// A type from outside the code base, matched by its name alone.
struct VendorSocketException {};
struct VendorTimeoutException : std::runtime_error {
  VendorTimeoutException() : std::runtime_error("slow") {}
};

namespace pv {
namespace {

struct FullDiskWrite : std::runtime_error, DiskFullFailure {
  FullDiskWrite() : std::runtime_error("disk full") {}
};

using std::chrono::milliseconds;

TEST(FaultKind, HasItsFlagMessageAndText) {
  struct Case {
    FaultKind kind;
    bool transient;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {FaultKind::offline, true, "FaultKind.offline",
       "You're offline. Your changes are saved here and will sync when you reconnect."},
      {FaultKind::timeout, true, "FaultKind.timeout",
       "That took too long. Check your connection and try again."},
      {FaultKind::server, true, "FaultKind.server",
       "The service had a problem. Please try again in a moment."},
      {FaultKind::rateLimited, true, "FaultKind.rateLimited",
       "You're going a bit fast — please wait a moment and retry."},
      {FaultKind::unauthorized, false, "FaultKind.unauthorized",
       "Your session has expired. Please sign in again."},
      {FaultKind::invalid, false, "FaultKind.invalid",
       "That didn't look right. Please check the details and try again."},
      {FaultKind::conflict, false, "FaultKind.conflict",
       "This was changed elsewhere. Review the latest version and retry."},
      {FaultKind::permissionDenied, false, "FaultKind.permissionDenied",
       "The app couldn't access that location. Check permissions and try again."},
      {FaultKind::diskFull, false, "FaultKind.diskFull", "The disk is full. Free some space on it, then try again."},
      {FaultKind::unknown, false, "FaultKind.unknown", "Something went wrong. Please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isTransient(c.kind), c.transient);
    EXPECT_EQ(toString(c.kind), QString::fromUtf8(c.text));
    EXPECT_EQ(faultMessage(c.kind), QString::fromUtf8(c.message));
    EXPECT_EQ(Fault(c.kind).message(), QString::fromUtf8(c.message));
  }
  EXPECT_STREQ(Fault(FaultKind::rateLimited).what(),
               "Fault(rateLimited): You're going a bit fast — please wait a moment and retry.");
  EXPECT_STREQ(Fault(FaultKind::conflict, QStringLiteral("Moved.")).what(), "Fault(conflict): Moved.");
}

template <class E>
std::exception_ptr thrown(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(ClassifyFault, StatusCodesAndErrorTypes) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<int> status;
    FaultKind kind;
  };
  const auto plain = thrown(std::runtime_error("boom"));
  const auto socket = thrown(SocketException("reset"));
  const Case cases[] = {
      {"404", plain, 404, FaultKind::invalid},
      {"400", plain, 400, FaultKind::invalid},
      {"401", plain, 401, FaultKind::unauthorized},
      {"403", plain, 403, FaultKind::unauthorized},
      {"409", plain, 409, FaultKind::conflict},
      {"429", plain, 429, FaultKind::rateLimited},
      {"500", plain, 500, FaultKind::server},
      {"503", plain, 503, FaultKind::server},
      {"199", plain, 199, FaultKind::unknown},
      {"0 over a socket error", socket, 0, FaultKind::unknown},
      {"302 over a socket error", socket, 302, FaultKind::offline},
      {"302 over another error", plain, 302, FaultKind::unknown},
      {"200 over a time-out", thrown(TimeoutException("slow")), 200, FaultKind::timeout},
      {"time-out", thrown(TimeoutException("slow")), {}, FaultKind::timeout},
      {"TLS", thrown(HandshakeException("bad certificate")), {}, FaultKind::offline},
      {"refused", thrown(ConnectionException("refused")), {}, FaultKind::offline},
      {"client", thrown(ClientException("redirect loop")), {}, FaultKind::offline},
      {"file", thrown(FileSystemException("cannot write", QStringLiteral("/x"))), {},
       FaultKind::permissionDenied},
      {"path", thrown(PathAccessException("denied")), {}, FaultKind::permissionDenied},
      {"std filesystem",
       thrown(std::filesystem::filesystem_error("rename", std::make_error_code(std::errc::io_error))),
       {}, FaultKind::permissionDenied},
      {"full disk", thrown(FullDiskWrite{}), {}, FaultKind::diskFull},
      {"std full disk",
       thrown(std::filesystem::filesystem_error("copy", std::make_error_code(std::errc::no_space_on_device))),
       {}, FaultKind::diskFull},
      {"carried 503", thrown(HttpStatusException(503)), {}, FaultKind::server},
      {"carried 429 under a given 200", thrown(HttpStatusException(429)), 200, FaultKind::rateLimited},
      {"given status before the carried one", thrown(HttpStatusException(503)), 404, FaultKind::invalid},
      {"vendor type by name", thrown(VendorSocketException{}), {}, FaultKind::offline},
      {"vendor time-out by name", thrown(VendorTimeoutException{}), {}, FaultKind::timeout},
      {"thrown int", thrown(7), {}, FaultKind::unknown},
      {"null", nullptr, {}, FaultKind::unknown},
      {"other", plain, {}, FaultKind::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fault fault = classifyFault(c.error, c.status);
    EXPECT_EQ(fault.kind(), c.kind);
    EXPECT_EQ(fault.message(), faultMessage(c.kind));
  }
  EXPECT_EQ(classifyFault(SocketException("x")).kind(), FaultKind::offline);
  EXPECT_STREQ(HttpStatusException(502).what(), "HTTP 502");
}

class SessionRevoked : public Fault {
 public:
  SessionRevoked() : Fault(FaultKind::conflict, QStringLiteral("Revoked elsewhere.")) {}
};

TEST(ClassifyFault, PassesFaultsThroughEvenWithAStatus) {
  for (const int status : {200, 401, 503}) {
    SCOPED_TRACE(status);
    const Fault fault = classifyFault(thrown(SessionRevoked()), status);
    EXPECT_EQ(fault.kind(), FaultKind::conflict);
    EXPECT_EQ(fault.message(), QStringLiteral("Revoked elsewhere."));
  }
}

TEST(RetryPolicy, DelaysDoubleWithinTheirJitterBand) {
  FakeClock clock;
  const RetryPolicy policy;
  EXPECT_EQ(policy.maxAttempts(), 4);
  struct Case {
    int attempt;
    double r;
    std::int64_t ms;
  };
  const Case cases[] = {
      {0, 0.5, 0},         {-3, 0.5, 0},        {1, 0.0, 100},         {1, 0.999, 200},
      {2, 0.0, 200},       {2, 0.999, 400},     {3, 0.0, 400},         {3, 0.5, 600},
      {3, 0.999, 800},     {8, 0.999, 25587},   {9, 0.0, 15000},       {40, 0.0, 15000},
      {40, 0.999, 29985},  {40, 1.0, 30000},    {40, 7.0, 30000},      {1, -1.0, 100},
      {1, 0.01, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.attempt << " r=" << c.r);
    clock.setUniform(c.r);
    EXPECT_EQ(policy.delayFor(c.attempt, clock), milliseconds(c.ms));
  }
  // Halves round away from zero: 3 ms × 0.5 waits 2 ms.
  clock.setUniform(0.0);
  EXPECT_EQ(RetryPolicy(4, milliseconds(3), milliseconds(10), 0.5).delayFor(1, clock), milliseconds(2));
  // A base delay whose doubling overflows is held at the maximum.
  const RetryPolicy huge(4, milliseconds(INT64_MAX / 2), milliseconds(INT64_MAX / 2), 0.0);
  EXPECT_EQ(huge.delayFor(31, clock), milliseconds(INT64_MAX / 2));
  const RetryPolicy liveSync(4, milliseconds(5000), milliseconds(300000), 0.5);
  clock.setUniform(0.0);
  EXPECT_EQ(liveSync.delayFor(7, clock), milliseconds(150000));
}

// An operation scripted to fail with the given errors, then succeed with 42.
struct ScriptedOperation {
  explicit ScriptedOperation(std::vector<std::exception_ptr> failuresFirst)
      : failures(std::move(failuresFirst)) {}

  std::vector<std::exception_ptr> failures;
  FakeClock* clock = nullptr;
  std::vector<std::int64_t> startedAt;

  QFuture<int> operator()() {
    startedAt.push_back(clock->elapsedMs());
    const std::size_t index = startedAt.size() - 1;
    if (index < failures.size()) return QtFuture::makeExceptionalFuture<int>(failures[index]);
    return QtFuture::makeReadyFuture(42);
  }
};

class Retry : public ::testing::Test {
 protected:
  void SetUp() override { clock.setUniform(0.5); }

  // Runs the retry, letting virtual time pass until it settles.
  QFuture<int> settle(ScriptedOperation& op) {
    op.clock = &clock;
    QFuture<int> result = retry(clock, [&op] { return op(); });
    while (!result.isFinished() && clock.advanceToNextTimer()) {
    }
    return result;
  }

  FakeClock clock;
};

TEST_F(Retry, PermanentFaultRunsOnce) {
  ScriptedOperation op({thrown(HttpStatusException(401))});
  QFuture<int> result = settle(op);
  EXPECT_EQ(op.startedAt.size(), 1U);
  try {
    result.waitForFinished();
    FAIL() << "expected a fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.kind(), FaultKind::unauthorized);
  }
}

TEST_F(Retry, TransientFaultRunsFourTimesAndThrowsTheLastFault) {
  const auto server = thrown(HttpStatusException(503));
  ScriptedOperation op({server, server, server, server, server});
  QFuture<int> result = settle(op);
  // Waits of 150, 300 and 600 ms at r = 0.5.
  EXPECT_EQ(op.startedAt, (std::vector<std::int64_t>{0, 150, 450, 1050}));
  EXPECT_THROW(result.waitForFinished(), Fault);
  try {
    result.waitForFinished();
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.kind(), FaultKind::server);
  }
}

TEST_F(Retry, SucceedsAfterTwoTimeouts) {
  const auto slow = thrown(TimeoutException("slow"));
  ScriptedOperation op({slow, slow});
  QFuture<int> result = settle(op);
  EXPECT_EQ(op.startedAt, (std::vector<std::int64_t>{0, 150, 450}));
  EXPECT_EQ(result.result(), 42);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(Retry, ThrowsDerivedFaultsAsTheyAre) {
  ScriptedOperation op({thrown(SessionRevoked())});
  QFuture<int> result = settle(op);
  EXPECT_THROW(result.waitForFinished(), SessionRevoked);
}

TEST_F(Retry, ASynchronousThrowCountsAsAFailedAttempt) {
  int calls = 0;
  QFuture<void> result = retry(clock, [&]() -> QFuture<void> {
    if (++calls == 1) throw SocketException("down");
    return QtFuture::makeReadyFuture();
  });
  EXPECT_FALSE(result.isFinished());
  clock.advance(milliseconds(150));
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(result.isFinished());
  EXPECT_FALSE(result.isCanceled());
}

TEST_F(Retry, WaitsOnTheClockAndDeliversALaterResult) {
  // The operation's future finishes later, as a network reply would, and is
  // watched from the event loop.
  testsupport::ensureApplication();
  std::vector<std::shared_ptr<QPromise<int>>> promises;
  QFuture<int> result = retry(clock, [&] {
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    promises.push_back(promise);
    return promise->future();
  });
  ASSERT_EQ(promises.size(), 1U);
  promises[0]->setException(thrown(SocketException("reset")));
  promises[0]->finish();
  ASSERT_TRUE(testsupport::spinUntil([&] { return clock.pendingTimers() == 1; }));
  EXPECT_EQ(promises.size(), 1U);  // nothing runs before the wait is over
  clock.advance(milliseconds(149));
  EXPECT_EQ(promises.size(), 1U);
  clock.advance(milliseconds(1));
  ASSERT_EQ(promises.size(), 2U);
  promises[1]->addResult(7);
  promises[1]->finish();
  ASSERT_TRUE(testsupport::spinUntil([&] { return result.isFinished(); }));
  EXPECT_EQ(result.result(), 7);
}

TEST_F(Retry, ACancelledAttemptCancelsTheRetry) {
  QFuture<int> result = retry(clock, [] {
    QPromise<int> promise;
    promise.start();
    promise.future().cancel();
    promise.finish();
    return promise.future();
  });
  ASSERT_TRUE(result.isFinished());
  EXPECT_TRUE(result.isCanceled());
}

TEST_F(Retry, CancellingTheResultStopsBeforeTheNextAttempt) {
  const auto server = thrown(HttpStatusException(500));
  ScriptedOperation op({server, server});
  op.clock = &clock;
  QFuture<int> result = retry(clock, [&op] { return op(); });
  result.cancel();
  clock.advance(milliseconds(10'000));
  EXPECT_EQ(op.startedAt.size(), 1U);
  EXPECT_TRUE(result.isCanceled());
  EXPECT_TRUE(result.isFinished());
}

TEST(RetryOnTheSystemClock, AttemptsAfterAWorkerThreadFailureStartOnTheClockThread) {
  testsupport::ensureApplication();
  SystemClock clock;
  std::vector<QThread*> attemptThreads;
  std::vector<std::unique_ptr<QThread>> workers;
  QFuture<int> result = retry(
      clock,
      [&] {
        attemptThreads.push_back(QThread::currentThread());
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        const bool fail = attemptThreads.size() == 1;
        workers.emplace_back(QThread::create([promise, fail] {
          if (fail) {
            promise->setException(std::make_exception_ptr(ConnectionException("refused")));
          } else {
            promise->addResult(5);
          }
          promise->finish();
        }));
        workers.back()->start();
        return promise->future();
      },
      RetryPolicy(4, milliseconds(1), milliseconds(1), 0.0));
  ASSERT_TRUE(testsupport::spinUntil([&] { return result.isFinished(); }));
  EXPECT_EQ(result.result(), 5);
  EXPECT_EQ(attemptThreads, (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));
  for (auto& worker : workers) worker->wait();
}

}  // namespace
}  // namespace pv
