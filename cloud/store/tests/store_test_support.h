// The fake store, a client of it with a settable token and a virtual clock
// for the time limits, and waits on the client's futures.
#pragma once

#include <gtest/gtest.h>

#include <QFuture>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/testing/fake_document_store.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv::testsupport {

// The future's value once it has finished (rethrowing its failure); a call
// that has not finished within `boundMs` fails the test (a bound for a hung
// call, not a timing: a loaded machine may take seconds).
template <class T>
T awaited(QFuture<T> future, int boundMs = 60000) {
  if (!spinUntil([&] { return future.isFinished(); }, boundMs)) throw std::runtime_error("the call did not finish");
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();  // rethrows its failure
  } else {
    return future.result();
  }
}

template <class T>
FirestoreFailure failureOfCall(QFuture<FirestoreResult<T>> call) {
  const FirestoreResult<T> result = awaited(std::move(call));
  if (result.succeeded()) {
    ADD_FAILURE() << "the call succeeded";
    return {};
  }
  return result.failure();
}

template <class T>
T valueOfCall(QFuture<FirestoreResult<T>> call) {
  const FirestoreResult<T> result = awaited(std::move(call));
  if (const FirestoreFailure* failure = result.failureIf()) {
    throw std::runtime_error("the call failed: " + failure->message.toStdString());
  }
  return result.value();
}

class StoreFixture : public ::testing::Test {
 protected:
  static constexpr const char* kProject = "loftdesk-fake";

  StoreFixture() {
    ensureApplication();
    uid = "u1";
    token = QString::fromStdString(store.tokenFor(uid));
  }

  // Its token is `token` at each call, none when that is empty.
  [[nodiscard]] FirestoreRestClient client(const QString& project = QString::fromLatin1(kProject)) {
    return FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), project, true}, tokenGetter(), clock);
  }
  // A chain still running after the test (a state value's fetch, say) finds
  // no token once the fixture has gone rather than reading freed memory.
  [[nodiscard]] IdTokenGetter tokenGetter() {
    return [this, alive = std::weak_ptr<const void>(alive_)] {
      if (alive.expired()) return QtFuture::makeReadyFuture(std::optional<QString>());
      ++tokenFetches;
      return QtFuture::makeReadyFuture(token.isEmpty() ? std::optional<QString>() : std::optional<QString>(token));
    };
  }
  [[nodiscard]] static QString userPath(const QString& rest) { return QStringLiteral("users/u1/") + rest; }

  testing::FakeDocumentStore store{kProject};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::string uid;
  QString token;
  int tokenFetches = 0;

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace pv::testsupport
