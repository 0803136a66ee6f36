#include <gtest/gtest.h>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/store/firestore_access.h"
#include "cloud/store/rest_ops.h"
#include "cloud/store/tests/store_test_support.h"

namespace pv {
namespace {

using testing::FakeDocumentStore;
using testsupport::awaited;
using testsupport::failureOfCall;

class Ops : public testsupport::StoreFixture {
 protected:
  RestOps ops() { return RestOps(client()); }
  static RestTransportFailure caught(const std::function<void()>& call) {
    try {
      call();
    } catch (const RestTransportFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "no RestTransportFailure";
    return RestTransportFailure(QString(), FirestoreFailureKind::serverError, QString());
  }
};

TEST_F(Ops, OperationsGiveValuesAndRaiseLabelledFailures) {
  const QString parent = userPath(QStringLiteral("documents/d1"));
  const QString label = QStringLiteral("RestPartitionRecordsTransport.fetchRecent");
  EXPECT_EQ(awaited(ops().get(label, userPath(QStringLiteral("a/b")))), std::nullopt);
  EXPECT_EQ(awaited(ops().highest(label, QStringLiteral("records"), parent, QStringLiteral("seq"))), std::nullopt)
      << "an empty collection";

  for (int seq : {3, 9, 4}) {
    awaited(ops().commit(label, {FirestoreWrite::set(parent + QStringLiteral("/records/r%1").arg(seq), {{"seq", seq}})}));
  }
  const std::optional<FirestoreQueryDocument> top =
      awaited(ops().highest(label, QStringLiteral("records"), parent, QStringLiteral("seq")));
  ASSERT_TRUE(top.has_value());
  EXPECT_TRUE(top->name.endsWith(QStringLiteral("/records/r9")));
  EXPECT_EQ(awaited(ops().get(label, parent + QStringLiteral("/records/r4"))), (FirestoreFields{{"seq", 4}}));
  const std::vector<FirestoreQueryDocument> page = awaited(ops().query(
      label, QStringLiteral("records"), parent,
      {.orderBy = {{QStringLiteral("seq"), false}}, .startAfter = std::vector<FirestoreCursorValue>{FirestoreValue(3)}}));
  ASSERT_EQ(page.size(), 2U);
  EXPECT_TRUE(page.back().name.endsWith(QStringLiteral("/records/r9")));

  // The failures carry the label, kind and message.
  const QString foreign = QStringLiteral("users/u2/a/b");
  const RestTransportFailure denied = caught([&] { awaited(ops().get(label, foreign)); });
  EXPECT_EQ(denied.label(), label);
  EXPECT_EQ(denied.kind(), FirestoreFailureKind::permissionDenied);
  EXPECT_STREQ(denied.what(), "RestTransportFailure(RestPartitionRecordsTransport.fetchRecent, "
                              "FirestoreFailureKind.permissionDenied): Missing or insufficient permissions.");
  EXPECT_EQ(caught([&] { awaited(ops().query(label, QStringLiteral("records"), QStringLiteral("users/u2"))); }).kind(),
            FirestoreFailureKind::permissionDenied);
  store.abortNextCommits(2);
  const std::optional<RestTransportFailure> given = awaited(ops().tryCommit(label, {}));
  ASSERT_TRUE(given.has_value()) << "given, not raised";
  EXPECT_EQ(given->kind(), FirestoreFailureKind::aborted);
  EXPECT_EQ(caught([&] { awaited(ops().commit(label, {})); }).kind(), FirestoreFailureKind::aborted);
  EXPECT_EQ(awaited(ops().tryCommit(label, {})), std::nullopt);
}

// Counts the token requests and gives `token`.
class CountingAuth final : public AuthService {
 public:
  explicit CountingAuth(QString token) : token_(std::move(token)) {}
  [[nodiscard]] AuthSession current() const override { return {}; }
  [[nodiscard]] EventSource<AuthSession> watch() const override { return singleEvent(AuthSession{}); }
  QFuture<std::optional<QString>> freshIdToken() override {
    ++asked;
    return QtFuture::makeReadyFuture(std::optional<QString>(token_));
  }
  QFuture<std::optional<QString>> forceFreshIdToken() override { return freshIdToken(); }
  int asked = 0;

 private:
  QString token_;
};

const SettableProvider<std::shared_ptr<AuthService>> installedAuth(QStringLiteral("installedAuth"),
                                                                   std::make_shared<StubAuthService>());

TEST_F(Ops, ClientsAskTheSignInServiceOfTheMomentForEachToken) {
  auto container = std::make_unique<StateContainer>(std::vector<Override>{Override::of(
      authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                               QStringLiteral("authServiceProvider"), [](Ref& ref) { return ref.watch(installedAuth); }))});
  const FirestoreAccess access = container->read(firestoreAccessProvider);
  EXPECT_EQ(access.origin, QUrl(QStringLiteral("https://firestore.googleapis.com")));
  EXPECT_FALSE(access.allowLoopbackHttp);

  const FirestoreRestClient rest = firestoreRestClientFor(
      RestFirestoreAccess{QUrl(store.origin()), QString::fromLatin1(kProject), true}, restIdTokenProviderFor(*container),
      clock);
  const QString path = userPath(QStringLiteral("a/b"));
  EXPECT_EQ(failureOfCall(rest.getDocument(path)).kind, FirestoreFailureKind::unauthenticated) << "the stub: signed out";
  EXPECT_EQ(store.requests(), 0);

  auto auth = std::make_shared<CountingAuth>(token);
  container->set(installedAuth, std::shared_ptr<AuthService>(auth));
  EXPECT_EQ(awaited(rest.getDocument(path)).succeeded(), true);
  EXPECT_EQ(awaited(rest.getDocument(path)).succeeded(), true);
  EXPECT_EQ(auth->asked, 2);
  EXPECT_EQ(store.requests(FakeDocumentStore::kGet), 2);

  container.reset();
  EXPECT_EQ(failureOfCall(rest.getDocument(path)).kind, FirestoreFailureKind::unauthenticated) << "the container went";
}

}  // namespace
}  // namespace pv
