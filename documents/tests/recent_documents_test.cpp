#include "documents/recents/recent_documents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "documents/documents_state.h"
#include "documents/local_time_text.h"
#include "documents/recents/recent_documents_list.h"
#include "app/preferences/atomic_write.h"
#include "app/preferences/preference_file.h"
#include "app/state/database_provider.h"
#include "app/state/async_value.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"

namespace pv {
namespace {

QDateTime localTime(const char* text) { return *parseLocalTimeText(QString::fromLatin1(text)); }

DocumentMeta entry(const char* path, std::optional<QString> uid = std::nullopt) {
  return DocumentMeta{QString::fromLatin1(path),
                      documentNameOf(QString::fromLatin1(path)),
                      localTime("2026-12-15T21:09:24.123"),
                      3,
                      40,
                      std::move(uid)};
}

std::vector<QString> pathsOf(const std::vector<DocumentMeta>& list) {
  std::vector<QString> paths;
  for (const DocumentMeta& meta : list) paths.push_back(meta.path);
  return paths;
}

TEST(RecentDocumentsList, WritesMembersInOrderLeavingOutTheUnknown) {
  const DocumentMeta full = entry("/docs/Home.pvdb", QStringLiteral("doc-1"));
  const DocumentMeta bare{QStringLiteral("/docs/Old.pvdb"),
                          QStringLiteral("Old"),
                          localTime("2026-01-02T03:04:05.000"),
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
  const QString text = encodeRecents({full, bare});
  EXPECT_EQ(text, QStringLiteral(R"([{"path":"/docs/Home.pvdb","name":"Home","lastOpened":"2026-12-15T21:09:24.123",)"
                                 R"("accounts":3,"transactions":40,"documentUid":"doc-1"},)"
                                 R"({"path":"/docs/Old.pvdb","name":"Old","lastOpened":"2026-01-02T03:04:05.000"}])"));
  EXPECT_EQ(decodeRecents(text), (std::vector<DocumentMeta>{full, bare}));
}

struct DecodeCase {
  const char* name;
  const char* text;
  std::vector<DocumentMeta> expected;
};

TEST(RecentDocumentsList, ReadsWhatItCanAndNothingOfAMistypedFile) {
  const DocumentMeta home{QStringLiteral("/Users/ann/Home.pvdb"),
                          QStringLiteral("Home"),
                          QDateTime::fromMSecsSinceEpoch(0),
                          std::nullopt,
                          std::nullopt,
                          std::nullopt};
  const DocumentMeta counted{
      QStringLiteral("/a.pvdb"), QStringLiteral("Shown"), localTime("2026-12-15T21:09:24.123"), 2, 7, std::nullopt};
  const DecodeCase cases[] = {
      {"older form: a bare path", R"(["/Users/ann/Home.pvdb"])", {home}},
      {"skips what gives no entry", R"(["", 5, null, {}, {"path": ""}, {"path": 3}, "/Users/ann/Home.pvdb"])", {home}},
      {"microseconds and truncated counts",
       R"([{"path":"/a.pvdb","name":"Shown","lastOpened":"2026-12-15T21:09:24.123456","accounts":2.9,"transactions":7}])",
       {counted}},
      {"an unreadable time is unknown", R"([{"path":"/Users/ann/Home.pvdb","lastOpened":"yesterday"}])", {home}},
      {"null members count as absent", R"([{"path":"/Users/ann/Home.pvdb","name":null,"documentUid":null}])", {home}},
      {"accounts as a string", R"([{"path":"/a.pvdb","accounts":"2"}, "/Users/ann/Home.pvdb"])", {}},
      {"name as a number", R"([{"path":"/a.pvdb","name":1}])", {}},
      {"documentUid as an object", R"([{"path":"/a.pvdb","documentUid":{}}])", {}},
      {"not an array", R"({"path":"/a.pvdb"})", {}},
      {"not JSON", R"([{"path":"/a.pvdb")", {}},
      {"empty", "", {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeRecents(QString::fromUtf8(c.text)), c.expected);
  }
  EXPECT_FALSE(home.hasOpenedTime());
  EXPECT_TRUE(counted.hasOpenedTime());
}

TEST(RecentDocumentsList, EditsByExactPath) {
  std::vector<DocumentMeta> list;
  for (int i = 1; i <= 12; ++i) {
    list = mergeRecent(list, entry(QStringLiteral("/d/%1.pvdb").arg(i).toUtf8().constData()));
  }
  ASSERT_EQ(list.size(), 12u);
  // A 13th path drops the oldest; a known path moves to the front with its new facts.
  list = mergeRecent(list, entry("/d/13.pvdb"));
  EXPECT_EQ(list.size(), 12u);
  EXPECT_EQ(list.back().path, QStringLiteral("/d/2.pvdb"));
  DocumentMeta again = entry("/d/7.pvdb");
  again.accounts = 99;
  list = mergeRecent(list, again);
  EXPECT_EQ(list.size(), 12u);
  EXPECT_EQ(list.front(), again);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const DocumentMeta& m) { return m.path == "/d/7.pvdb"; }), 1);

  // Letter case and a trailing separator make other paths.
  const std::vector<DocumentMeta> cased =
      mergeRecent(mergeRecent({entry("/d/A.pvdb")}, entry("/d/a.pvdb")), entry("/d/a.pvdb/"));
  EXPECT_EQ(pathsOf(cased), (std::vector<QString>{"/d/a.pvdb/", "/d/a.pvdb", "/d/A.pvdb"}));
  EXPECT_EQ(pathsOf(removeRecent(cased, QStringLiteral("/d/a.pvdb"))),
            (std::vector<QString>{"/d/a.pvdb/", "/d/A.pvdb"}));

  const std::vector<DocumentMeta> bound = {entry("/d/a.pvdb", QStringLiteral("u1")),
                                           entry("/d/b.pvdb", QStringLiteral("u2"))};
  const std::vector<DocumentMeta> cleared = withoutRecentDocumentUid(bound, QStringLiteral("/d/a.pvdb"));
  EXPECT_EQ(cleared[0], entry("/d/a.pvdb"));
  EXPECT_EQ(cleared[1], bound[1]);
}

class RecentDocumentsFile : public ::testing::Test {
 protected:
  [[nodiscard]] QString folder() const { return QDir(dir_.path()).filePath(QStringLiteral("support/Pennyvane")); }
  [[nodiscard]] QString path() const { return QDir(folder()).filePath(QStringLiteral("recent_documents.json")); }
  void put(const QByteArray& content) const {
    QDir().mkpath(folder());
    QFile out(path());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
  }
  [[nodiscard]] QByteArray content() const {
    QFile in(path());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<none>");
  }

  QTemporaryDir dir_;
  RecentDocuments recents_{folder(), std::make_shared<AtomicFileWriter>()};
};

TEST_F(RecentDocumentsFile, EditsRunInTheOrderIssued) {
  EXPECT_TRUE(recents_.readRecentDocuments().result().empty());
  EXPECT_EQ(recents_.filePath(), path());
  EXPECT_TRUE(QDir(folder()).exists());

  QFuture<void> first = recents_.pushRecentDocument(entry("/d/a.pvdb", QStringLiteral("u1")));
  QFuture<void> second = recents_.pushRecentDocument(entry("/d/b.pvdb", QStringLiteral("u2")));
  QFuture<void> third = recents_.removeRecentDocument(QStringLiteral("/d/a.pvdb"));
  QFuture<void> fourth = recents_.pushRecentDocument(entry("/d/c.pvdb"));
  QFuture<void> fifth = recents_.clearRecentDocumentUid(QStringLiteral("/d/b.pvdb"));
  fifth.waitForFinished();
  for (QFuture<void>* edit : {&first, &second, &third, &fourth}) EXPECT_TRUE(edit->isFinished());
  EXPECT_EQ(recents_.readRecentDocuments().result(),
            (std::vector<DocumentMeta>{entry("/d/c.pvdb"), entry("/d/b.pvdb")}));
  EXPECT_EQ(content(), encodeRecents({entry("/d/c.pvdb"), entry("/d/b.pvdb")}).toUtf8());
}

TEST_F(RecentDocumentsFile, AMalformedFileReadsAsEmptyAndTheNextEditRewritesIt) {
  put(R"([{"path":"/d/a.pvdb","accounts":"many"}])");
  EXPECT_TRUE(recents_.readRecentDocuments().result().empty());
  recents_.pushRecentDocument(entry("/d/b.pvdb")).waitForFinished();
  EXPECT_EQ(content(), encodeRecents({entry("/d/b.pvdb")}).toUtf8());
}

TEST_F(RecentDocumentsFile, ClearingNoUidLeavesTheFileUntouched) {
  // Spacing this code never writes shows whether the file was rewritten.
  const QByteArray stored = R"([ {"path": "/d/a.pvdb", "name": "a"} ])";
  put(stored);
  recents_.clearRecentDocumentUid(QStringLiteral("/d/a.pvdb")).waitForFinished();
  recents_.clearRecentDocumentUid(QStringLiteral("/d/other.pvdb")).waitForFinished();
  EXPECT_EQ(content(), stored);
}

TEST_F(RecentDocumentsFile, AFailedWriteFailsItsEditOnly) {
  recents_.pushRecentDocument(entry("/d/a.pvdb")).waitForFinished();
  const QByteArray before = content();
  // A folder in the way of the working file.
  const QString blocker = path() + QStringLiteral(".tmp");
  ASSERT_TRUE(QDir().mkpath(blocker));
  QFuture<void> failing = recents_.pushRecentDocument(entry("/d/b.pvdb"));
  EXPECT_THROW(failing.waitForFinished(), FileWriteError);
  EXPECT_EQ(content(), before);
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  recents_.pushRecentDocument(entry("/d/c.pvdb")).waitForFinished();
  EXPECT_EQ(pathsOf(recents_.readRecentDocuments().result()), (std::vector<QString>{"/d/c.pvdb", "/d/a.pvdb"}));
}

TEST(RecentDocumentsState, ReadsAgainOnEverySessionAndOnRequest) {
  QTemporaryDir dir;
  StateContainer container(
      {Override::of(applicationSupportDirectoryProvider,
                    ComputedProvider<QString>(QStringLiteral("applicationSupportDirectoryProvider"),
                                              [path = dir.path()](Ref&) { return path; }))});
  const auto settled = [&container] {
    const QDeadlineTimer deadline(5000);
    while (container.read(recentDocumentsProvider).isLoading() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const AsyncValue<std::vector<DocumentMeta>> value = container.read(recentDocumentsProvider);
    return value.hasData() ? pathsOf(value.value()) : std::vector<QString>{QStringLiteral("<not read>")};
  };
  StateSubscription watching = container.listen(recentDocumentsProvider, [](const auto*, const auto&) {});
  EXPECT_EQ(settled(), std::vector<QString>{});

  const std::shared_ptr<RecentDocuments> store = container.read(recentDocumentsStoreProvider);
  EXPECT_EQ(store->filePath(), QDir(dir.path()).filePath(QStringLiteral("Pennyvane/recent_documents.json")));
  store->pushRecentDocument(entry("/d/a.pvdb")).waitForFinished();
  container.controller(documentManagerProvider).setSession({nullptr, QStringLiteral("/d/a.pvdb"), false});
  EXPECT_EQ(settled(), std::vector<QString>{QStringLiteral("/d/a.pvdb")});

  store->pushRecentDocument(entry("/d/b.pvdb")).waitForFinished();
  rereadRecentDocuments(container);
  EXPECT_EQ(settled(), (std::vector<QString>{QStringLiteral("/d/b.pvdb"), QStringLiteral("/d/a.pvdb")}));
}

}  // namespace
}  // namespace pv
