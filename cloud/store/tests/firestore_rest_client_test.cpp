#include <gtest/gtest.h>

#include <QPromise>

#include <functional>

#include "app/tests/event_loop.h"
#include "cloud/store/firestore_rest_client.h"
#include "cloud/store/tests/store_test_support.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/error.h"
#include "core/outside_errors.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testing::FakeDocumentStore;
using testsupport::awaited;
using testsupport::failureOfCall;
using testsupport::spinUntil;
using testsupport::valueOfCall;
using Fault = FakeDocumentStore::Fault;

using Kind = FirestoreFailureKind;

class RestClient : public testsupport::StoreFixture {
 protected:
  void put(const QString& path, const FirestoreFields& fields) {
    store.putDocument(path.toStdString(), dumpJson(encodeFields(fields)));
  }
  std::vector<QString> namesOf(const std::vector<FirestoreQueryDocument>& documents) {
    std::vector<QString> names;
    const QString prefix = client().databaseRoot() + u'/';
    for (const FirestoreQueryDocument& document : documents) names.push_back(document.name.mid(prefix.size()));
    return names;
  }
};

TEST_F(RestClient, GetGivesTheFieldsOrNoneForAMissingDocument) {
  const FirestoreFields fields{{"big", (1LL << 60) + 7}, {"raw", QByteArray("\0\1\2", 3)}, {"on", true}};
  put(userPath(QStringLiteral("notes/n1")), fields);
  put(userPath(QStringLiteral("notes/empty")), {});
  const FirestoreRestClient rest = client();
  EXPECT_EQ(valueOfCall(rest.getDocument(userPath(QStringLiteral("notes/n1")))), FirestoreDocument{fields});
  EXPECT_EQ(valueOfCall(rest.getDocument(userPath(QStringLiteral("notes/empty")))), FirestoreDocument{});
  EXPECT_EQ(valueOfCall(rest.getDocument(userPath(QStringLiteral("notes/none")))), std::nullopt);

  // A document id that is no plain word travels percent-encoded.
  const QString odd = userPath(QStringLiteral("notes/a b%2F?é"));
  ASSERT_TRUE(valueOfCall(rest.commit({FirestoreWrite::set(odd, {{"x", 1}})})) == FirestoreDone{});
  EXPECT_TRUE(store.fieldsOf(odd.toStdString()).has_value());
  EXPECT_EQ(valueOfCall(rest.getDocument(odd)), (FirestoreDocument{{{"x", 1}}}));
}

TEST_F(RestClient, StatusesAndBodiesGiveTheirFailureKinds) {
  const FirestoreRestClient rest = client();
  const auto get = [&] { return failureOfCall(rest.getDocument(userPath(QStringLiteral("a/b")))); };
  const auto query = [&] { return failureOfCall(rest.runQuery(QStringLiteral("a"), userPath(QStringLiteral("x/y")))); };
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::function<FirestoreFailure()> call;
    FirestoreFailure expected;
  } cases[] = {
      {"another user's tree", [] {}, [&] { return failureOfCall(rest.getDocument(QStringLiteral("users/u2/a/b"))); },
       {Kind::permissionDenied, QStringLiteral("Missing or insufficient permissions.")}},
      {"unknown token", [&] { token = QStringLiteral("not-issued"); }, get,
       {Kind::unauthenticated, QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 "
                                              "access token, login cookie or other valid authentication credential.")}},
      {"query of another project", [] {},
       [&] { return failureOfCall(client(QStringLiteral("other")).runQuery(QStringLiteral("a"), QString())); },
       {Kind::notFound, QStringLiteral("The project other does not exist or has no database.")}},
      {"commit of an update that needs a document",
       [] {},
       [&] {
         return failureOfCall(
             rest.commit({FirestoreWrite::update(userPath(QStringLiteral("a/b")), {{"x", 1}}, ExistsPrecondition{true})}));
       },
       {Kind::notFound, QStringLiteral("No document to update: projects/loftdesk-fake/databases/(default)/documents/"
                                       "users/u1/a/b")}},
      {"contended commit", [&] { store.abortNextCommits(1); }, [&] { return failureOfCall(rest.commit({})); },
       {Kind::aborted, QStringLiteral("Too much contention on these documents. Please try again.")}},
      {"500 with an error body", [&] { store.failNext(Fault{Fault::Kind::serverError, {}, 500}); }, query,
       {Kind::serverError, QStringLiteral("Firestore replied 500: The service encountered an internal error.")}},
      {"502 that is not JSON", [&] { store.failNext(Fault{Fault::Kind::notJson, {}, 502}); }, get,
       {Kind::serverError, QStringLiteral("Firestore replied 502: <html><body>Bad Gateway</body></html>")}},
      {"403 that is not JSON", [&] { store.failNext(Fault{Fault::Kind::notJson, {}, 403}); }, get,
       {Kind::permissionDenied, QStringLiteral("<html><body>Bad Gateway</body></html>")}},
      {"connection dropped after the status", [&] { store.failNext(Fault{Fault::Kind::drop}); }, get,
       {Kind::network, QStringLiteral("could not reach Firestore: connection closed by the server")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    token = QString::fromStdString(store.tokenFor(uid));
    c.arrange();
    EXPECT_EQ(c.call(), c.expected);
  }

  // A 200 whose body is not JSON.
  store.failNext(Fault{Fault::Kind::notJson, {}, 200});
  const FirestoreFailure unparseable = get();
  EXPECT_EQ(unparseable.kind, Kind::serverError);
  EXPECT_TRUE(unparseable.message.startsWith(QStringLiteral("unparseable reply: [json.exception.parse_error.101]")))
      << unparseable.message.toStdString();
}

TEST_F(RestClient, RepliesOfAnotherShapeAreServerErrors) {
  const struct {
    int status;
    QByteArray body;
    std::optional<QString> get, query, begin, batch;
  } cases[] = {
      {200, "[]", QStringLiteral("expected a JSON document object"), std::nullopt,
       QStringLiteral("beginTransaction replied with no transaction id"), std::nullopt},
      {200, R"({"name":"x"})", QStringLiteral("a document reply with no updateTime"),
       QStringLiteral("expected a JSON array reply from runQuery"), QStringLiteral("beginTransaction replied with no transaction id"),
       QStringLiteral("expected a JSON array reply from batchGet")},
      {200, R"({"transaction":7})", std::nullopt, std::nullopt, QStringLiteral("beginTransaction replied with no transaction id"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    const auto check = [&](const auto& result, const std::optional<QString>& message) {
      if (!message) return;
      ASSERT_FALSE(result.succeeded());
      EXPECT_EQ(result.failure(), (FirestoreFailure{Kind::serverError, *message}));
    };
    check(readGetReply(c.status, c.body), c.get);
    check(readQueryReply(c.status, c.body), c.query);
    check(readBeginTransactionReply(c.status, c.body), c.begin);
    check(readBatchGetReply(c.status, c.body, QStringLiteral("r"), {}), c.batch);
  }
  // A reply of read times and foreign elements holds no documents.
  const auto read = readQueryReply(200, R"([{"readTime":"2024-01-01T00:00:00Z"},{"document":{"name":"n"}},7])");
  ASSERT_TRUE(read.succeeded());
  EXPECT_TRUE(read.value().empty());
  EXPECT_EQ(replyFailure(409, "  \n spaced \t").message, QStringLiteral("spaced"));
  EXPECT_EQ(replyFailure(401, R"({"error":{"message":7}})").message, QStringLiteral(R"({"error":{"message":7}})"));
}

TEST_F(RestClient, QueriesFilterOrderAndPageTheDirectChildren) {
  const QString parent = userPath(QStringLiteral("documents/d1"));
  const auto at = [&](const char* id) { return parent + QStringLiteral("/records/") + QString::fromLatin1(id); };
  const auto stamp = [](qint64 ms) { return FirestoreValue(FirestoreTimestamp::fromMillis(ms)); };
  put(at("r3"), {{"serverUpdatedAt", stamp(10)}, {"recordUid", "r3"}, {"day", 3}, {"kind", "a"}});
  put(at("r1"), {{"serverUpdatedAt", stamp(10)}, {"recordUid", "r1"}, {"day", 1}, {"kind", "a"}});
  put(at("r2"), {{"serverUpdatedAt", stamp(20)}, {"recordUid", "r2"}, {"day", 2}, {"kind", "b"}});
  put(at("r4"), {{"recordUid", "r4"}, {"day", 2.5}});
  put(at("r1") + QStringLiteral("/nested/n1"), {{"day", 1}});     // not a direct child
  put(userPath(QStringLiteral("documents/d2/records/x")), {{"day", 1}});  // another parent
  const FirestoreRestClient rest = client();
  const auto names = [&](const FirestoreQuery& query) {
    return namesOf(valueOfCall(rest.runQuery(QStringLiteral("records"), parent, query)));
  };
  using Names = std::vector<QString>;
  const auto q = [](std::initializer_list<const char*> ids) {
    Names out;
    for (const char* id : ids) out.push_back(QStringLiteral("users/u1/documents/d1/records/") + QString::fromLatin1(id));
    return out;
  };
  const FirestoreOrderBy byStamp{QStringLiteral("serverUpdatedAt"), false};
  const FirestoreOrderBy byUid{QStringLiteral("recordUid"), false};
  const struct {
    const char* name;
    FirestoreQuery query;
    Names expected;
  } cases[] = {
      {"all, by name", {}, q({"r1", "r2", "r3", "r4"})},
      {"one filter", {.where = {{QStringLiteral("kind"), FilterOp::equal, "a"}}}, q({"r1", "r3"})},
      {"two filters",
       {.where = {{QStringLiteral("day"), FilterOp::greaterThanOrEqualTo, 2},
                  {QStringLiteral("day"), FilterOp::lessThanOrEqualTo, 2.5}}},
       q({"r2", "r4"})},
      {"a field missing from some", {.orderBy = {byStamp}}, q({"r1", "r3", "r2"})},
      {"name breaks ties descending", {.orderBy = {{QStringLiteral("serverUpdatedAt"), true}}}, q({"r2", "r3", "r1"})},
      {"strictly after a pair",
       {.orderBy = {byStamp, byUid}, .startAfter = std::vector<FirestoreCursorValue>{stamp(10), FirestoreValue("r1")}},
       q({"r3", "r2"})},
      {"after a document reference",
       {.orderBy = {{QString::fromLatin1(kDocumentNameField), false}},
        .startAfter = std::vector<FirestoreCursorValue>{FirestoreDocumentRef{at("r2")}},
        .limit = 1},
       q({"r3"})},
      {"limit", {.orderBy = {byStamp, byUid}, .limit = 2}, q({"r1", "r3"})},
      {"nothing matches", {.where = {{QStringLiteral("kind"), FilterOp::equal, "z"}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(c.query), c.expected);
  }
  const std::vector<FirestoreQueryDocument> documents = valueOfCall(
      rest.runQuery(QStringLiteral("records"), parent, {.where = {{QStringLiteral("recordUid"), FilterOp::equal, "r2"}}}));
  ASSERT_EQ(documents.size(), 1U);
  EXPECT_EQ(documents.front().name, client().databaseRoot() + u'/' + at("r2"));
  EXPECT_EQ(*documents.front().fields.find(QStringLiteral("day"))->as<qint64>(), 2);
}

TEST_F(RestClient, CommitsApplyEveryWriteOrNone) {
  std::int64_t serverMicros = 1'700'000'000'000'000;
  store.setClock([&serverMicros] { return serverMicros; });
  const FirestoreRestClient rest = client();
  const QString a = userPath(QStringLiteral("docs/a"));
  const QString b = userPath(QStringLiteral("docs/b"));
  put(a, {{"keep", "k"}, {"meta", FirestoreFields{{"count", 1}, {"other", 2}}}, {"gone", 1}});

  // A set with server time, a masked update and a delete in one commit.
  const FirestoreFields update{{"meta", FirestoreFields{{"count", 2}}}, {"gone", FirestoreValue()}};
  ASSERT_TRUE(valueOfCall(rest.commit({
      FirestoreWrite::set(b, {{"n", 1}, {"serverUpdatedAt", FirestoreTimestamp{}}}, {QStringLiteral("serverUpdatedAt")}),
      FirestoreWrite::update(a, update, ExistsPrecondition{true}),
  })) == FirestoreDone{});
  EXPECT_EQ(valueOfCall(rest.getDocument(b)),
            (FirestoreDocument{{{"n", 1}, {"serverUpdatedAt", FirestoreTimestamp{serverMicros}}}}));
  EXPECT_EQ(valueOfCall(rest.getDocument(a)),
            (FirestoreDocument{{{"keep", "k"}, {"meta", FirestoreFields{{"count", 2}, {"other", 2}}}, {"gone", FirestoreValue()}}}));

  // The second write's precondition fails: the first is not applied either.
  const auto refused = failureOfCall(rest.commit({
      FirestoreWrite::remove(a),
      FirestoreWrite::set(b, {{"n", 2}}),
      FirestoreWrite::update(b, {{"n", 3}}, ExistsPrecondition{false}),
  }));
  EXPECT_EQ(refused.kind, Kind::aborted) << refused.message.toStdString();
  EXPECT_TRUE(valueOfCall(rest.getDocument(a)).has_value());
  EXPECT_EQ(valueOfCall(rest.getDocument(b)),
            (FirestoreDocument{{{"n", 1}, {"serverUpdatedAt", FirestoreTimestamp{serverMicros}}}}));

  // Create-only documents and the size cap.
  store.addCreateOnly("users/[^/]+/escrow/[^/]+");
  const QString escrow = userPath(QStringLiteral("escrow/v1"));
  ASSERT_TRUE(awaited(rest.commit({FirestoreWrite::set(escrow, {{"v", 1}})})).succeeded());
  EXPECT_EQ(failureOfCall(rest.commit({FirestoreWrite::set(escrow, {{"v", 2}})})).kind, Kind::permissionDenied);
  EXPECT_EQ(failureOfCall(rest.commit({FirestoreWrite::remove(escrow)})).kind, Kind::permissionDenied);
  const FirestoreFailure large =
      failureOfCall(rest.commit({FirestoreWrite::set(b, {{"ct", QByteArray(static_cast<qsizetype>(FakeDocumentStore::kDocumentSizeLimit), 'x')}})}));
  EXPECT_EQ(large.kind, Kind::serverError);
  EXPECT_TRUE(large.message.startsWith(QStringLiteral("Firestore replied 400: "))) << large.message.toStdString();
}

TEST_F(RestClient, TransactionsReadAndCommitOrAbortWhenAReadDocumentChanged) {
  const FirestoreRestClient rest = client();
  const QString meta = userPath(QStringLiteral("escrow/meta"));
  const QString missing = userPath(QStringLiteral("escrow/none"));
  put(meta, {{"counter", 1}});

  const QString first = valueOfCall(rest.beginTransaction());
  const FirestoreDocumentMap read = valueOfCall(rest.batchGetInTransaction(first, {meta, missing}));
  EXPECT_EQ(read, (FirestoreDocumentMap{{meta, FirestoreDocument{{{"counter", 1}}}}, {missing, std::nullopt}}));
  ASSERT_TRUE(awaited(rest.commit({FirestoreWrite::set(meta, {{"counter", 2}})}, first)).succeeded());

  // Another writer changes a document the transaction read.
  const QString second = valueOfCall(rest.beginTransaction());
  (void)valueOfCall(rest.batchGetInTransaction(second, {meta}));
  ASSERT_TRUE(awaited(rest.commit({FirestoreWrite::set(meta, {{"counter", 5}})})).succeeded());
  EXPECT_EQ(failureOfCall(rest.commit({FirestoreWrite::set(meta, {{"counter", 3}})}, second)).kind, Kind::aborted);
  EXPECT_EQ(store.fieldsOf(meta.toStdString()), std::optional<std::string>(R"({"counter":{"integerValue":"5"}})"));

  // A rolled back transaction is over; its id no longer commits.
  const QString third = valueOfCall(rest.beginTransaction());
  ASSERT_TRUE(awaited(rest.rollback(third)).succeeded());
  EXPECT_EQ(store.openTransactions(), 0);
  const FirestoreFailure over = failureOfCall(rest.commit({}, third));
  EXPECT_EQ(over, (FirestoreFailure{Kind::serverError, QStringLiteral("Firestore replied 400: Invalid transaction.")}));
}

TEST_F(RestClient, SignedOutNothingIsSent) {
  token.clear();
  const FirestoreRestClient rest = client();
  const FirestoreFailure expected{Kind::unauthenticated, QStringLiteral("no signed-in session to attach an ID token from")};
  EXPECT_EQ(failureOfCall(rest.getDocument(userPath(QStringLiteral("a/b")))), expected);
  EXPECT_EQ(failureOfCall(rest.runQuery(QStringLiteral("a"), QString())), expected);
  EXPECT_EQ(failureOfCall(rest.commit({FirestoreWrite::remove(userPath(QStringLiteral("a/b")))})), expected);
  EXPECT_EQ(failureOfCall(rest.beginTransaction()), expected);
  EXPECT_EQ(failureOfCall(rest.batchGetInTransaction(QStringLiteral("t"), {})), expected);
  EXPECT_EQ(failureOfCall(rest.rollback(QStringLiteral("t"))), expected);
  EXPECT_EQ(tokenFetches, 6);
  EXPECT_EQ(store.requests(), 0);
}

TEST_F(RestClient, TokenFetchesThatFailOrHangSendNothing) {
  auto held = std::make_shared<QPromise<std::optional<QString>>>();
  std::function<QFuture<std::optional<QString>>()> answer;
  const FirestoreRestClient rest(RestFirestoreAccess{QUrl(store.origin()), QString::fromLatin1(kProject), true},
                                 [&answer] { return answer(); }, clock);
  const struct {
    const char* name;
    std::function<QFuture<std::optional<QString>>()> answer;
    FirestoreFailure expected;
  } cases[] = {
      {"an input or output error",
       [] { return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(SocketException("no network"))); },
       {Kind::network, QStringLiteral("could not refresh the sign-in session: no network")}},
      {"another error",
       [] { return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(ArgumentError("a", "b"))); },
       {Kind::unauthenticated, QStringLiteral("the sign-in session could not be refreshed: ArgumentError")}},
      {"a throwing getter",
       []() -> QFuture<std::optional<QString>> { throw std::logic_error("x"); },
       {Kind::unauthenticated, QStringLiteral("the sign-in session could not be refreshed: logic_error")}},
      {"an empty token", [] { return QtFuture::makeReadyFuture(std::optional<QString>(QString())); },
       {Kind::unauthenticated, QStringLiteral("no signed-in session to attach an ID token from")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    EXPECT_EQ(failureOfCall(rest.getDocument(userPath(QStringLiteral("a/b")))), c.expected);
  }

  answer = [held] {
    held->start();
    return held->future();
  };
  QFuture<FirestoreResult<std::optional<FirestoreDocument>>> waiting = rest.getDocument(userPath(QStringLiteral("a/b")));
  clock->advance(14999ms);
  testsupport::settle();
  EXPECT_FALSE(waiting.isFinished());
  clock->advance(1ms);
  EXPECT_EQ(failureOfCall(waiting),
            (FirestoreFailure{Kind::network, QStringLiteral("no reply refreshing the sign-in session within 15s")}));
  held->addResult(std::optional<QString>(token));  // too late: nothing is sent
  held->finish();
  testsupport::settle();
  EXPECT_EQ(store.requests(), 0);
}

TEST_F(RestClient, AnExchangePastFifteenSecondsIsANetworkFailure) {
  const FirestoreRestClient rest = client();
  store.failNext(Fault{Fault::Kind::delay, 4000ms}, 1, FakeDocumentStore::kRunQuery);
  QFuture<FirestoreResult<std::vector<FirestoreQueryDocument>>> slow =
      rest.runQuery(QStringLiteral("records"), userPath(QStringLiteral("documents/d1")));
  ASSERT_TRUE(spinUntil([&] { return store.requests(FakeDocumentStore::kRunQuery) == 1; }));
  clock->advance(15s);
  EXPECT_EQ(failureOfCall(slow), (FirestoreFailure{Kind::network, QStringLiteral("no reply from Firestore within 15s")}));

  // Nothing listens on a stopped store.
  store.stop();
  const FirestoreFailure refused = failureOfCall(rest.getDocument(userPath(QStringLiteral("a/b"))));
  EXPECT_EQ(refused, (FirestoreFailure{Kind::network, QStringLiteral("connection refused")}));
}

TEST_F(RestClient, BadArgumentsFailBeforeAnythingIsFetchedOrSent) {
  const FirestoreRestClient rest = client();
  const std::function<QFuture<void>()> calls[] = {
      [&] { return QFuture<void>(rest.getDocument(QStringLiteral("/users/u1/a/b"))); },
      [&] { return QFuture<void>(rest.getDocument(QStringLiteral("users/u1/a"))); },
      [&] { return QFuture<void>(rest.getDocument(QStringLiteral("users/u1/../b"))); },
      [&] { return QFuture<void>(rest.runQuery(QStringLiteral("a/b"), QString())); },
      [&] { return QFuture<void>(rest.runQuery(QStringLiteral("a"), QStringLiteral("users"))); },
      [&] {
        return QFuture<void>(rest.commit({FirestoreWrite::set(userPath(QStringLiteral("a/b")), {{"ok", 1}}),
                                          FirestoreWrite::set(userPath(QStringLiteral("a/c")),
                                                              {{"bad", std::numeric_limits<double>::quiet_NaN()}})}));
      },
      [&] { return QFuture<void>(rest.commit({}, QString())); },
      [&] { return QFuture<void>(rest.batchGetInTransaction(QStringLiteral("t"), {QStringLiteral("a")})); },
      [&] { return QFuture<void>(rest.rollback(QString())); },
  };
  for (const auto& call : calls) EXPECT_THROW(awaited(call()), ArgumentError);
  EXPECT_EQ(tokenFetches, 0);
  EXPECT_EQ(store.requests(), 0);
  EXPECT_THROW(FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("p"), false}, tokenGetter()),
               ArgumentError)
      << "http only where loopback is allowed";
  EXPECT_THROW(FirestoreRestClient(RestFirestoreAccess{QUrl(QStringLiteral("http://10.0.0.1")), QStringLiteral("p"), true},
                                   tokenGetter()),
               ArgumentError);
}

TEST_F(RestClient, TheTokenReachesNoLogAndNoFailure) {
  const testing::RecordingMessageHandler log;
  const FirestoreRestClient rest = client();
  const QString issued = token;
  store.failNext(Fault{Fault::Kind::serverError, {}, 500});
  const FirestoreFailure failed = failureOfCall(rest.getDocument(userPath(QStringLiteral("a/b"))));
  token = QStringLiteral("secret-token-the-store-never-issued");
  const FirestoreFailure refused = failureOfCall(rest.getDocument(userPath(QStringLiteral("a/b"))));
  EXPECT_EQ(failed.kind, Kind::serverError);
  EXPECT_EQ(refused.kind, Kind::unauthenticated);
  for (const QString& secret : {issued, token}) {
    EXPECT_FALSE(failed.message.contains(secret));
    EXPECT_FALSE(refused.message.contains(secret));
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
  }
}

}  // namespace
}  // namespace pv
