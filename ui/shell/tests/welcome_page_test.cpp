#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <deque>

#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "documents/commands/file_panels.h"
#include "documents/manager/document_manager_state.h"
#include "documents/tests/manager_fixture.h"
#include "app/tests/preference_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/text/app_localizations_en.h"
#include "ui/shell/topbar/top_bar_chips.h"
#include "ui/shell/welcome/recent_tile.h"
#include "ui/shell/welcome/welcome_page.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

TEST(RecentAgo, CountsWholeUnitsSinceTheLastOpen) {
  const QDateTime now = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00Z"), Qt::ISODate);
  const struct {
    qint64 secondsAgo;
    const char* text;
  } cases[] = {
      {-3600, "just now"},        {0, "just now"},           {59, "just now"},          {90, "1m ago"},
      {59 * 60 + 59, "59m ago"},  {3600, "1h ago"},          {23 * 3600, "23h ago"},    {86400, "1d ago"},
      {3 * 86400, "3d ago"},      {7 * 86400, "1w ago"},     {29 * 86400, "4w ago"},    {30 * 86400, "1mo ago"},
      {45 * 86400, "1mo ago"},    {364 * 86400, "12mo ago"}, {365 * 86400, "1y ago"},   {400 * 86400, "1y ago"},
      {800 * 86400, "2y ago"},
  };
  const AppLocalizationsEn text;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    EXPECT_EQ(agoText(text, now.addSecs(-c.secondsAgo), now), QLatin1String(c.text));
  }
}

QString labelText(const QWidget& tile, const char* name) {
  const auto* label = tile.findChild<QLabel*>(QString::fromLatin1(name));
  return label == nullptr ? QStringLiteral("<none>") : label->text();
}

TEST(RecentTileLines, ShowTheFolderTheCountsOrTheMissingNotice) {
  const QDateTime now = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00Z"), Qt::ISODate);
  const struct {
    const char* path;
    std::optional<qint64> accounts, transactions;
    bool exists;
    qint64 secondsAgo;  // negative: no opened time
    const char* folder;
    const char* counts;
    const char* missing;
    const char* ago;
  } cases[] = {
      {"/docs/money/Home.pvdb", 1, 12, true, 90, "/docs/money", "1 account · 12 transactions", "<none>", "1m ago"},
      {"/docs/Home.pvdb", 3, 1, true, 3 * 86400, "/docs", "3 accounts · 1 transaction", "<none>", "3d ago"},
      {"/docs/Home.pvdb", std::nullopt, 5, true, -1, "/docs", "5 transactions", "<none>", "<none>"},
      {"Home.pvdb", std::nullopt, std::nullopt, true, 10, "<none>", "<none>", "<none>", "just now"},
      {"/gone/Home.pvdb", 2, 2, false, 45 * 86400, "/gone", "<none>", "Missing — file not found", "1mo ago"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DocumentMeta entry;
    entry.path = QString::fromUtf8(c.path);
    entry.name = documentNameOf(entry.path);
    if (c.secondsAgo >= 0) entry.lastOpened = now.addSecs(-c.secondsAgo);
    entry.accounts = c.accounts;
    entry.transactions = c.transactions;
    int opened = 0;
    int removed = 0;
    RecentTile tile(entry, c.exists, now, [&] { ++opened; }, [&] { ++removed; });
    tile.resize(420, 72);
    EXPECT_EQ(labelText(tile, "recentTileTitle"), QStringLiteral("Home"));
    EXPECT_EQ(labelText(tile, "recentTileFolder"), QString::fromUtf8(c.folder));
    EXPECT_EQ(labelText(tile, "recentTileCounts"), QString::fromUtf8(c.counts));
    EXPECT_EQ(labelText(tile, "recentTileMissing"), QString::fromUtf8(c.missing));
    EXPECT_EQ(labelText(tile, "recentTileAgo"), QString::fromUtf8(c.ago));
    EXPECT_EQ(tile.graphicsEffect() != nullptr, !c.exists);

    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(opened, c.exists ? 1 : 0);
    auto* remove = tile.findChild<QToolButton*>(QStringLiteral("recentTileRemove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove from recents"));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(opened, c.exists ? 1 : 0);
  }

  // A long name or folder is cut where the tile's room ends, and only when
  // drawn; the remove button stays in the tile.
  DocumentMeta entry;
  entry.path = QStringLiteral("/docs/a folder with a long name/and another one below it/and one more/"
                              "Household budget and savings for the years ahead.pvdb");
  entry.name = documentNameOf(entry.path);
  for (const int width : {300, 900}) {
    SCOPED_TRACE(width);
    RecentTile tile(entry, true, now, [] {}, [] {});
    tile.resize(width, 72);
    tile.show();
    QApplication::processEvents();
    auto* title = tile.findChild<ElidedLabel*>(QStringLiteral("recentTileTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), entry.name);
    const QString shown = title->shownText();
    EXPECT_EQ(shown == entry.name, width == 900) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    auto* folder = tile.findChild<ElidedLabel*>(QStringLiteral("recentTileFolder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(), folderOf(entry.path));
    EXPECT_EQ(folder->shownText() == folder->text(), width == 900);
    auto* remove = tile.findChild<QToolButton*>(QStringLiteral("recentTileRemove"));
    EXPECT_TRUE(tile.rect().contains(QRect(remove->pos(), remove->size())));
  }
}

class QueuedPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return next(); }
  std::optional<QString> pickSaveLocation(const QString&) override { return next(); }
  std::optional<QString> next() {
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<QString>> answers;
};

class WelcomePageTest : public testsupport::ManagerFixture {
 protected:
  ~WelcomePageTest() override {
    delete window_;
    container_.reset();
  }
  void show() {
    std::vector<Override> all = overrides();
    all.push_back(preferences_.folderOverride());
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    window_ = new QMainWindow;
    page_ = new WelcomePage(*container_, nullptr, panels_, clock_, [this](QWidget*) { ++imports_; });
    window_->setCentralWidget(page_);
    window_->resize(900, 700);
    window_->show();
    settle();
  }
  [[nodiscard]] std::vector<RecentTile*> tiles() const {
    std::vector<RecentTile*> shown;
    for (RecentTile* each : page_->findChildren<RecentTile*>(QStringLiteral("recentTile"))) {
      if (!each->property("path").toString().isEmpty() && each->parent() != nullptr) shown.push_back(each);
    }
    return shown;
  }
  [[nodiscard]] RecentTile* tileFor(const QString& path) const {
    for (RecentTile* each : tiles()) {
      if (each->property("path").toString() == path) return each;
    }
    return nullptr;
  }
  void click(const char* name) {
    auto* target = page_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
  }

  testsupport::PreferenceFolder preferences_;
  std::shared_ptr<QueuedPanels> panels_ = std::make_shared<QueuedPanels>();
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  QMainWindow* window_ = nullptr;
  WelcomePage* page_ = nullptr;
  int imports_ = 0;
};

TEST_F(WelcomePageTest, ListsRecentsOpensExistingOnesAndRemovesMissingOnes) {
  makeDocument(file("Home.pvdb"));
  show();

  DocumentMeta gone;
  gone.path = file("Gone.pvdb");
  gone.name = QStringLiteral("Gone");
  gone.lastOpened = clock_->now().addDays(-3);
  DocumentMeta home;
  home.path = file("Home.pvdb");
  home.name = QStringLiteral("Home");
  home.lastOpened = clock_->now().addSecs(-90);
  home.accounts = 2;
  ASSERT_EQ(wait(container_->read(recentDocumentsStoreProvider)->pushRecentDocument(gone)), nullptr);
  ASSERT_EQ(wait(container_->read(recentDocumentsStoreProvider)->pushRecentDocument(home)), nullptr);
  rereadRecentDocuments(*container_);
  eventually([&] { return tileFor(file("Gone.pvdb")) != nullptr && tileFor(file("Home.pvdb")) != nullptr; });
  ASSERT_NE(tileFor(file("Home.pvdb")), nullptr);
  ASSERT_NE(tileFor(file("Gone.pvdb")), nullptr);
  EXPECT_TRUE(page_->findChild<QWidget*>(QStringLiteral("welcomeRecents"))->isVisible());
  EXPECT_EQ(labelText(*tileFor(file("Home.pvdb")), "recentTileAgo"), QStringLiteral("1m ago"));
  EXPECT_EQ(labelText(*tileFor(file("Gone.pvdb")), "recentTileMissing"), QStringLiteral("Missing — file not found"));
  testsupport::saveScreenshot(*window_, QStringLiteral("welcome_page_recents"));

  // Existence is checked on every redraw.
  makeDocument(file("Gone.pvdb"));
  page_->redrawRecents();
  settle();
  ASSERT_NE(tileFor(file("Gone.pvdb")), nullptr);
  EXPECT_EQ(labelText(*tileFor(file("Gone.pvdb")), "recentTileMissing"), QStringLiteral("<none>"));
  ASSERT_TRUE(QFile::remove(file("Gone.pvdb")));
  page_->redrawRecents();
  settle();
  // A redraw replaces the tiles: each is looked up again before use.
  RecentTile* missing = tileFor(file("Gone.pvdb"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(labelText(*missing, "recentTileMissing"), QStringLiteral("Missing — file not found"));

  // Tapping the missing one does nothing; its remove button still works.
  QTest::mouseClick(missing, Qt::LeftButton, {}, QPoint(60, 15));
  settle();
  EXPECT_TRUE(session().path.isEmpty());
  missing = tileFor(file("Gone.pvdb"));
  ASSERT_NE(missing, nullptr);
  auto* remove = missing->findChild<QToolButton*>(QStringLiteral("recentTileRemove"));
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  // The list reloads: its tiles may all go for a moment.
  eventually([&] { return tileFor(file("Gone.pvdb")) == nullptr && tileFor(file("Home.pvdb")) != nullptr; });
  EXPECT_EQ(tileFor(file("Gone.pvdb")), nullptr);
  for (const DocumentMeta& kept : recents()) EXPECT_NE(kept.path, file("Gone.pvdb"));

  // Reading the list ran the event loop, which may have redrawn it.
  eventually([&] { return tileFor(file("Home.pvdb")) != nullptr; });
  RecentTile* homeTile = tileFor(file("Home.pvdb"));
  ASSERT_NE(homeTile, nullptr);
  QTest::mouseClick(homeTile, Qt::LeftButton, {}, QPoint(60, 15));
  eventually([&] { return session().path == file("Home.pvdb"); });
  EXPECT_EQ(session().path, file("Home.pvdb"));
}

TEST_F(WelcomePageTest, TheButtonsOpenCreateAndImport) {
  makeDocument(file("Home.pvdb"));
  show();
  testsupport::saveScreenshot(*window_, QStringLiteral("welcome_page"));
  click("welcomeImport");
  EXPECT_EQ(imports_, 1);

  panels_->answers = {file("Home.pvdb")};
  click("welcomeOpenDocument");
  eventually([&] { return session().path == file("Home.pvdb"); });
  EXPECT_EQ(session().path, file("Home.pvdb"));

  panels_->answers = {file("Fresh.pvdb")};
  click("welcomeNewDocument");
  eventually([&] { return session().path == file("Fresh.pvdb"); });
  EXPECT_EQ(session().path, file("Fresh.pvdb"));
  EXPECT_TRUE(QFileInfo::exists(file("Fresh.pvdb")));

  // A failed open is told through the open-error value.
  ASSERT_TRUE(QDir().mkpath(file("Folder.pvdb")));
  panels_->answers = {file("Folder.pvdb")};
  click("welcomeOpenDocument");
  eventually([&] { return container_->read(documentOpenErrorProvider).has_value(); });
  EXPECT_TRUE(container_->read(documentOpenErrorProvider).has_value());

  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  eventually([&] { return session().closed; });
  click("welcomeContinueDefault");
  eventually([&] { return !session().closed; });
  EXPECT_FALSE(session().closed);
}

TEST_F(WelcomePageTest, AnEmptyOrDamagedFileOpenedHereIsHandedOnForItsChoice) {
  const QString damaged = file("Damaged.pvdb");
  const QString empty = file("Empty.pvdb");
  makeDocument(damaged);
  {
    QFile cut(damaged);
    ASSERT_TRUE(cut.resize(4096 + 17));
    QFile nothing(empty);
    ASSERT_TRUE(nothing.open(QIODevice::WriteOnly));
  }
  show();
  panels_->answers = {damaged};
  click("welcomeOpenDocument");
  eventually([&] { return container_->read(pendingDamagedDocumentProvider).has_value(); });
  EXPECT_EQ(container_->read(pendingDamagedDocumentProvider),
            (DamagedDocument{damaged, QStringLiteral("The document is damaged: part of its file can no longer be read.")}));
  panels_->answers = {empty};
  click("welcomeOpenDocument");
  eventually([&] { return container_->read(pendingEmptyDocumentPathProvider).has_value(); });
  EXPECT_EQ(container_->read(pendingEmptyDocumentPathProvider), empty);
  EXPECT_TRUE(session().path.isEmpty());
}

// The page and its container end while an open it started is still running:
// what the open tells then goes nowhere.
TEST_F(WelcomePageTest, AnOpenWhosePageAndContainerEndFirstTellsNothing) {
  const QString path = file("Home.pvdb");
  makeDocument(path);
  show();
  testsupport::Held<StashProbe> held;
  probe_->held[path] = held;
  panels_->answers = {path};
  click("welcomeOpenDocument");
  eventually([&] { return !probe_->probed.empty(); });
  ASSERT_EQ(probe_->probed, std::vector<QString>{path});
  probe_->probed.clear();
  delete window_;
  window_ = nullptr;
  endContainerInPlace();
  // Every step of the open holds the path it was given: once the last has
  // told its outcome and gone, this copy is the only one left.
  eventually([&] { return path.isDetached(); });
  EXPECT_TRUE(path.isDetached());
}

}  // namespace
}  // namespace pv
