#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>

#include "app/state/state_container.h"
#include "documents/commands/document_commands.h"
#include "documents/launch/document_open_channel.h"
#include "documents/launch/last_active_document.h"
#include "documents/launch/launch_covers.h"
#include "documents/launch/launch_restore.h"
#include "documents/launch/launch_state.h"
#include "documents/launch/split_claims.h"
#include "documents/manager/document_exceptions.h"
#include "documents/tests/manager_fixture.h"
#include "app/preferences/atomic_write.h"
#include "app/preferences/number_format_preference.h"
#include "app/preferences/preference_file.h"

namespace pv {
namespace {

using testsupport::Held;

const QString kDefault = QString::fromLatin1(kDefaultDocumentStoreValue);

// The host's side of the channel: a test answers "ready" by hand and makes
// the host's calls.
class HandChannel final : public DocumentOpenChannel {
 public:
  void setMethodCallHandler(Handler next) override { handler = std::move(next); }
  QFuture<void> ready() override {
    ++readies;
    return answer.future();
  }
  void call(const QString& method, const QVariant& argument) const { handler(method, argument); }
  void answerReady() const { answer.promise->finish(); }

  Handler handler;
  Held<void> answer;
  int readies = 0;
};

class HandClaims final : public LoftdeskSplitClaimService {
 public:
  bool captureFromUri(const QUrl& uri) override {
    given.push_back(uri.toString());
    return keeps;
  }
  std::vector<QString> given;
  bool keeps = true;
};

class LaunchRestore : public testsupport::ManagerFixture {
 protected:
  // Holds the opens of `path` at their first step; the hold lasts as long as the test.
  void holdOpensOf(const QString& path) {
    held_.emplace_back();
    probe_->held[path] = held_.back();
  }
  // Until the manager has reached that step.
  void awaitHeldOpen(const QString& path) {
    eventually([&] { return std::count(probe_->probed.begin(), probe_->probed.end(), path) == 1; });
    ASSERT_EQ(std::count(probe_->probed.begin(), probe_->probed.end(), path), 1);
    probe_->probed.clear();
  }

  // The container with the manager, the channel and the claim service.
  void make(bool withChannel = true) {
    std::vector<Override> all = overrides();
    const std::shared_ptr<HandChannel> hand = withChannel ? channel_ : nullptr;
    all.push_back(Override::of(documentOpenChannelProvider,
                               ComputedProvider<std::shared_ptr<DocumentOpenChannel>>(
                                   QStringLiteral("channel"),
                                   [hand](Ref&) -> std::shared_ptr<DocumentOpenChannel> { return hand; })));
    const auto claims = claims_;
    all.push_back(Override::of(loftdeskSplitClaimServiceProvider,
                               ComputedProvider<std::shared_ptr<LoftdeskSplitClaimService>>(
                                   QStringLiteral("claims"),
                                   [claims](Ref&) -> std::shared_ptr<LoftdeskSplitClaimService> { return claims; })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(documentManagerOf(*container_).defaultDocumentChain());
  }

  // The boot body's and the first frame's launch steps, as start-up runs
  // them; the channel stays unanswered.
  QFuture<void> launch() {
    (void)container_->read(lastActiveDocumentRecorderProvider);
    markLaunchDocumentPendingIfStored(*container_);
    raiseLaunchFileCover(*container_);
    const QFuture<void> channel = wireDocumentOpenChannel(*container_);
    releaseLaunchFileCover(*container_, channel);
    return restoreLastActiveDocument(*container_, channel);
  }

  [[nodiscard]] LastActiveDocumentStore store() const {
    return LastActiveDocumentStore(QDir(support_).filePath(QStringLiteral("Pennyvane")),
                                   std::make_shared<AtomicFileWriter>());
  }
  void storeValue(const QString& value) const {
    QDir().mkpath(QDir(support_).filePath(QStringLiteral("Pennyvane")));
    ASSERT_EQ(wait(store().save(value)), nullptr);
  }
  // The store once the container's writes have landed.
  [[nodiscard]] std::optional<QString> stored() {
    const QString path = store().filePath();
    if (container_) {
      const auto writer = container_->read(atomicFileWriterProvider);
      eventually([&] { return !writer->hasPendingWrite(path); });
    }
    return store().load();
  }
  [[nodiscard]] bool covered() { return container_->read(launchCoverProvider); }
  [[nodiscard]] bool fileCovered() { return container_->read(launchFileCoverProvider); }
  [[nodiscard]] static bool settled(const std::optional<QFuture<void>>& signal) {
    return signal.has_value() && signal->isFinished();
  }
  [[nodiscard]] QString marker() const { return store().restoreMarkerPath(); }

  std::shared_ptr<HandChannel> channel_ = std::make_shared<HandChannel>();
  std::shared_ptr<HandClaims> claims_ = std::make_shared<HandClaims>();
  std::vector<Held<StashProbe>> held_;
};

TEST(LastActiveDocumentStore, ReadsTheDefaultAPathOrNothing) {
  QTemporaryDir folder;
  LastActiveDocumentStore store(folder.path(), std::make_shared<AtomicFileWriter>());
  EXPECT_EQ(store.load(), std::nullopt);  // no file
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"", std::nullopt},
      {R"({"default": true})", kDefault},
      {R"({"path": "/docs/Household.pvdb"})", QStringLiteral("/docs/Household.pvdb")},
      {R"({"default": false, "path": "/docs/a.pvdb"})", QStringLiteral("/docs/a.pvdb")},
      {R"({"default": false})", std::nullopt},
      {R"({"path": ""})", std::nullopt},
      {R"({"path": 3})", std::nullopt},
      {R"(["/docs/a.pvdb"])", std::nullopt},
      {R"({"path": "/docs/a.pv)", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    EXPECT_EQ(store.load(), expected);
  }
  for (const auto& [value, written] : {std::pair{kDefault, QByteArray(R"({"default":true})")},
                                      std::pair{QStringLiteral("/docs/Ünïcode.pvdb"),
                                                QByteArray(R"({"path":"/docs/Ünïcode.pvdb"})")}}) {
    QFuture<void> saved = store.save(value);
    while (!saved.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
    EXPECT_EQ(store.load(), value);
  }
}

TEST(LastActiveDocumentStore, NamesTheSessionUnlessItIsClosedOrTheDefault) {
  const QString defaultPath = QStringLiteral("/support/Pennyvane/pennyvane.db");
  const std::pair<DocumentSession, std::optional<QString>> cases[] = {
      {{nullptr, QStringLiteral("/docs/a.pvdb"), false}, QStringLiteral("/docs/a.pvdb")},
      {{nullptr, QString(), false}, kDefault},
      {{nullptr, defaultPath, false}, kDefault},
      {{nullptr, QString(), true}, std::nullopt},
      {{nullptr, QStringLiteral("/docs/a.pvdb"), true}, std::nullopt},
  };
  for (const auto& [session, expected] : cases) {
    SCOPED_TRACE(session.path.toStdString() + (session.closed ? " closed" : ""));
    EXPECT_EQ(mapSessionToStoreValue(session, defaultPath), expected);
  }
}

TEST_F(LaunchRestore, TheFileCoverFallsWhenItsLastOwnerLeavesAndStaysDown) {
  make();
  raiseLaunchFileCover(*container_);
  const std::optional<QFuture<void>> signal = container_->read(launchFileSettledProvider);
  ASSERT_TRUE(signal.has_value());
  const LaunchCoverToken first = LaunchCoverToken::make();
  const LaunchCoverToken second = LaunchCoverToken::make();
  joinLaunchFileCoverOwner(*container_, first);
  joinLaunchFileCoverOwner(*container_, second);
  releaseLaunchFileCoverOwner(*container_, first);
  releaseLaunchFileCoverOwner(*container_, LaunchCoverToken::make());  // never joined
  EXPECT_TRUE(fileCovered());
  EXPECT_FALSE(signal->isFinished());

  releaseLaunchFileCoverOwner(*container_, second);
  EXPECT_FALSE(fileCovered());
  EXPECT_TRUE(signal->isFinished());
  joinLaunchFileCoverOwner(*container_, first);  // too late: the cover is down
  EXPECT_TRUE(container_->read(launchFileCoverOwnersProvider).empty());
  releaseLaunchFileCoverOwner(*container_, first);
  EXPECT_FALSE(fileCovered());
}

TEST_F(LaunchRestore, OnlyAStoredDocumentFileRaisesTheLaunchCover) {
  const std::pair<std::optional<QString>, bool> cases[] = {
      {std::nullopt, false}, {kDefault, false}, {QStringLiteral("/docs/a.pvdb"), true}};
  for (const auto& [value, raised] : cases) {
    SCOPED_TRACE(value.value_or(QStringLiteral("nothing")).toStdString());
    QFile::remove(store().filePath());
    if (value.has_value()) storeValue(*value);
    make();
    markLaunchDocumentPendingIfStored(*container_);
    EXPECT_EQ(covered(), raised);
    const std::optional<QFuture<void>> signal = container_->read(launchDocumentSettledProvider);
    EXPECT_EQ(signal.has_value(), raised);
    if (signal.has_value()) {
      EXPECT_FALSE(signal->isFinished());
    }
    container_.reset();
  }
}

TEST_F(LaunchRestore, AFirstLaunchRestoresNothingAndDropsTheCoversOnceReadyIsAnswered) {
  make();
  const QFuture<void> restored = launch();
  EXPECT_FALSE(covered());
  EXPECT_TRUE(fileCovered());
  EXPECT_EQ(container_->read(launchDocumentSettledProvider), std::nullopt);
  EXPECT_TRUE(restored.isFinished());

  channel_->answerReady();
  settle();
  EXPECT_FALSE(fileCovered());
  EXPECT_TRUE(settled(container_->read(launchFileSettledProvider)));
  EXPECT_EQ(channel_->readies, 1);
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(LaunchRestore, AStoredDocumentOpensBehindTheCoverAndStaysStored) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  storeValue(a);
  make();
  const QFuture<void> restored = launch();
  EXPECT_TRUE(covered());
  EXPECT_TRUE(fileCovered());
  channel_->answerReady();
  EXPECT_EQ(wait(restored), nullptr);

  EXPECT_EQ(session().path, a);
  EXPECT_FALSE(covered());
  EXPECT_FALSE(fileCovered());
  EXPECT_TRUE(settled(container_->read(launchDocumentSettledProvider)));
  EXPECT_FALSE(QFile::exists(marker()));
  EXPECT_EQ(stored(), a);
  EXPECT_EQ(container_->read(documentOpenErrorProvider), std::nullopt);
}

TEST_F(LaunchRestore, ARestoreThatNeverFinishedIsSkippedOnceAndReported) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  storeValue(a);
  QFile left(marker());
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.close();
  make();
  const QFuture<void> restored = launch();
  channel_->answerReady();
  EXPECT_EQ(wait(restored), nullptr);

  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_FALSE(covered());
  EXPECT_FALSE(QFile::exists(marker()));
  EXPECT_EQ(stored(), kDefault);
  ASSERT_EQ(reporter_->anomalies.size(), 1u);
  EXPECT_EQ(reporter_->anomalies.front().first, QStringLiteral("document.launch_restore_skipped"));
  EXPECT_EQ(lockPid(a), std::nullopt);
}

TEST_F(LaunchRestore, AFileTheHostHeldBackWinsOverTheStoredDocument) {
  const QString a = file("a.pvdb");
  const QString b = file("b.pvdb");
  makeDocument(a);
  makeDocument(b);
  storeValue(a);
  make();
  const QFuture<void> restored = launch();
  // The host delivers what it held as it answers "ready".
  channel_->call(QStringLiteral("openFile"), b);
  channel_->answerReady();
  EXPECT_TRUE(fileCovered());  // until b's open is done
  EXPECT_EQ(wait(restored), nullptr);
  eventually([&] { return !fileCovered(); });

  EXPECT_EQ(session().path, b);
  EXPECT_FALSE(covered());
  EXPECT_FALSE(fileCovered());
  EXPECT_TRUE(settled(container_->read(launchFileSettledProvider)));
  EXPECT_EQ(stored(), b);
  EXPECT_EQ(lockPid(a), std::nullopt);
}

TEST_F(LaunchRestore, AStoredDocumentThatWentAwayIsToldAndForgotten) {
  storeValue(file("gone.pvdb"));
  make();
  const QFuture<void> restored = launch();
  channel_->answerReady();
  EXPECT_EQ(wait(restored), nullptr);

  EXPECT_EQ(container_->read(documentOpenErrorProvider),
            describeOpenFailure(std::make_exception_ptr(DocumentMissingException(file("gone.pvdb"))),
                                QStringLiteral("open this document")));
  EXPECT_EQ(stored(), kDefault);
  EXPECT_FALSE(covered());
  EXPECT_TRUE(session().path.isEmpty());
}

TEST_F(LaunchRestore, AnEncryptedStoredDocumentKeepsTheCoverForItsUnlockDialog) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  QFile sidecar(a + QStringLiteral(".pvkeys"));
  ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
  sidecar.close();
  storeValue(a);
  make();
  const QFuture<void> restored = launch();
  channel_->answerReady();
  EXPECT_EQ(wait(restored), nullptr);

  EXPECT_EQ(container_->read(pendingUnlockPathProvider), a);
  EXPECT_TRUE(covered());
  EXPECT_TRUE(settled(container_->read(launchDocumentSettledProvider)));
  EXPECT_FALSE(QFile::exists(marker()));
  EXPECT_TRUE(session().path.isEmpty());
  lowerLaunchCover(*container_);  // the dialog is done
  EXPECT_FALSE(covered());
}

TEST_F(LaunchRestore, AHandedOverFileKeepsTheFileCoverUntilItsTokenIsReleased) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  QFile sidecar(a + QStringLiteral(".pvkeys"));
  ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
  sidecar.close();
  make();
  (void)launch();
  channel_->call(QStringLiteral("openFile"), a);
  channel_->answerReady();
  settle();

  EXPECT_EQ(container_->read(pendingUnlockPathProvider), a);
  const std::optional<LaunchCoverToken> token = container_->read(pendingUnlockOwnerTokenProvider);
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(fileCovered());
  EXPECT_FALSE(settled(container_->read(launchFileSettledProvider)));
  releaseLaunchFileCoverOwner(*container_, token);
  EXPECT_FALSE(fileCovered());
  EXPECT_TRUE(settled(container_->read(launchFileSettledProvider)));
}

TEST_F(LaunchRestore, OnlyLinksOfTheOwnSchemeReachTheClaimService) {
  make();
  (void)launch();
  channel_->answerReady();
  struct LaunchRestoreCase {
    const char* method;
    QVariant argument;
    bool given;
  };
  const LaunchRestoreCase cases[] = {
      {"openUrl", QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=pvs_abc"), true},
      {"openUrl", QStringLiteral("https://example.com/join?claimToken=pvs_abc"), false},
      {"openUrl", QStringLiteral("pennyvane-loftdesk://splits/%zz"), false},  // does not parse
      {"openUrl", QVariant(42), false},
      {"openLink", QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=pvs_abc"), false},
  };
  for (const LaunchRestoreCase& c : cases) {
    SCOPED_TRACE(c.argument.toString().toStdString());
    const std::size_t before = claims_->given.size();
    channel_->call(QString::fromLatin1(c.method), c.argument);
    EXPECT_EQ(claims_->given.size(), before + (c.given ? 1 : 0));
  }
  EXPECT_EQ(container_->read(loftdeskSplitCaptureEpochProvider), 1);
  claims_->keeps = false;  // not a split token
  channel_->call(QStringLiteral("openUrl"), QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=x"));
  EXPECT_EQ(container_->read(loftdeskSplitCaptureEpochProvider), 1);
  EXPECT_TRUE(session().path.isEmpty());
}

TEST_F(LaunchRestore, WithoutAHostTheCoversStillFall) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  storeValue(a);
  make(/*withChannel=*/false);
  const QFuture<void> restored = launch();
  EXPECT_EQ(wait(restored), nullptr);
  settle();
  EXPECT_FALSE(fileCovered());
  EXPECT_FALSE(covered());
  EXPECT_EQ(session().path, a);
}

// The container, and the launch context with it, ends while an open it
// started is still running: what the open tells then goes nowhere.
TEST_F(LaunchRestore, ARestoreWhoseContainerEndsFirstTellsNothing) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  storeValue(a);
  make();
  holdOpensOf(a);
  const QFuture<void> restored = launch();
  channel_->answerReady();
  awaitHeldOpen(a);
  endContainerInPlace();
  // The restore lets go of its run once the open has told its outcome.
  (void)wait(restored);
  EXPECT_EQ(lockPid(a), std::nullopt);
}

TEST_F(LaunchRestore, AHandedOverFileWhoseContainerEndsFirstTellsNothing) {
  const QString b = file("b.pvdb");
  makeDocument(b);
  make();
  const QFuture<void> restored = launch();
  channel_->answerReady();
  ASSERT_EQ(wait(restored), nullptr);
  holdOpensOf(b);
  channel_->call(QStringLiteral("openFile"), b);
  awaitHeldOpen(b);
  endContainerInPlace();
  // Every step of the open holds the path it was given: once the last has
  // told its outcome and gone, this copy is the only one left.
  eventually([&] { return b.isDetached(); });
  EXPECT_TRUE(b.isDetached());
  EXPECT_EQ(lockPid(b), std::nullopt);
}

TEST_F(LaunchRestore, ClosingADocumentLeavesItStoredForTheNextLaunch) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  make();
  (void)container_->read(lastActiveDocumentRecorderProvider);
  EXPECT_EQ(stored(), std::nullopt);  // the session present at the start is not written
  ASSERT_EQ(wait(manager().openDocument(a)), nullptr);
  EXPECT_EQ(stored(), a);
  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  EXPECT_EQ(stored(), a);
  manager().openHome();
  EXPECT_EQ(stored(), kDefault);
}

}  // namespace
}  // namespace pv
