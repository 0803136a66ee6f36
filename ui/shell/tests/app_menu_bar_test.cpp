#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <deque>

#include "database/engine/connection.h"
#include "app/state/shell_values.h"
#include "documents/backups/backups_state.h"
#include "documents/manager/document_manager_state.h"
#include "documents/commands/file_panels.h"
#include "documents/launch/launch_covers.h"
#include "documents/launch/launch_state.h"
#include "documents/tests/manager_fixture.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/navigation/destination_ids.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/undo_stack.h"
#include "app/tests/preference_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/text/app_localizations_en.h"
#include "ui/shell/menu/app_menu_bar.h"
#include "ui/shell/menu/menu_prompts.h"
#include "app/state/future_value.h"
#include "cloud/sync/wiring/sync_wiring_state.h"

namespace pv {
namespace {

class ScriptedPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return next(); }
  std::optional<QString> pickSaveLocation(const QString& suggested) override {
    suggestions.push_back(suggested);
    return next();
  }
  std::optional<QString> next() {
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<QString>> answers;
  std::vector<QString> suggestions;
};

const SettableProvider<NumberMarks> kTestMarks(QStringLiteral("testMarks"), NumberMarks{});

class MenuBarTest : public testsupport::ManagerFixture {
 protected:
  ~MenuBarTest() override {
    delete window_;
    container_.reset();
  }

  void open() {
    std::vector<Override> all = overrides();
    all.push_back(preferences_.folderOverride());
    all.push_back(Override::of(numberMarksProvider,
                               ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                             [](Ref& ref) { return ref.watch(kTestMarks); })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    window_ = new QMainWindow;
    auto* root = new QWidget;
    window_->setCentralWidget(root);
    window_->resize(900, 600);
    menu_ = new AppMenuBar(*container_, root, panels_);
    window_->show();
    settle();
  }
  [[nodiscard]] QString shownMessage() const {
    SnackBar* bar = menu_->messageArea()->current();
    if (bar == nullptr) return {};
    for (QLabel* label : bar->findChildren<QLabel*>()) {
      if (label->text() == bar->content().message) return label->text();
    }
    return bar->content().message;
  }
  template <class W = QWidget>
  static W* top(const char* name) {
    for (QWidget* each : QApplication::topLevelWidgets()) {
      if (each->objectName() == QLatin1String(name) && each->isVisible()) return qobject_cast<W*>(each);
    }
    return nullptr;
  }
  static void press(const char* dialog, const char* button) {
    QWidget* shown = top(dialog);
    ASSERT_NE(shown, nullptr) << dialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    settle();
    auto* target = shown->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
  }
  void trigger(const QString& id) {
    auto* action = menu_->installedBar()->findChild<QAction*>(id);
    ASSERT_NE(action, nullptr) << id.toStdString();
    action->trigger();
    settle();
  }
  // The launch file cover up, held by one token handed to a dialog.
  LaunchCoverToken coverHeldBy(const SettableProvider<std::optional<LaunchCoverToken>>& handedTo) {
    raiseLaunchFileCover(*container_);
    const LaunchCoverToken token = LaunchCoverToken::make();
    joinLaunchFileCoverOwner(*container_, token);
    container_->set(handedTo, std::optional(token));
    container_->set(launchCoverProvider, true);
    return token;
  }
  void syncDocument(const QString& uid) {
    ASSERT_EQ(wait(session().database->setSetting(QStringLiteral("sync.documentUid"), uid)), nullptr);
  }

  testsupport::PreferenceFolder preferences_;
  std::shared_ptr<ScriptedPanels> panels_ = std::make_shared<ScriptedPanels>();
  QMainWindow* window_ = nullptr;
  AppMenuBar* menu_ = nullptr;
};

TEST_F(MenuBarTest, InstallsTheMenusAndShowsOpenFailuresOneAfterAnother) {
  open();
  QStringList menus;
  for (QAction* each : menu_->installedBar()->actions()) menus << each->text();
  EXPECT_EQ(menus, QStringList({"Pennyvane Loftdesk", "File", "Tools", "Window"}));

  container_->set(documentOpenErrorProvider, std::optional<QString>(QStringLiteral("First failure.")));
  EXPECT_EQ(container_->read(documentOpenErrorProvider), std::nullopt);  // one-shot
  container_->set(documentOpenErrorProvider, std::optional<QString>(QStringLiteral("Second failure.")));
  menu_->showFloating(QStringLiteral("Something else."));
  settle();
  SnackBar* shown = menu_->messageArea()->current();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->content().message, QStringLiteral("First failure."));
  EXPECT_TRUE(shown->content().showCloseIcon);
  EXPECT_TRUE(shown->content().persistent);
  testsupport::saveScreenshot(*window_, QStringLiteral("menu_failure_message"));
  menu_->messageArea()->hideCurrent();
  settle();
  ASSERT_NE(menu_->messageArea()->current(), nullptr);
  EXPECT_EQ(menu_->messageArea()->current()->content().message, QStringLiteral("Second failure."));
}

TEST_F(MenuBarTest, TheUnlockAndRetryListenersReleaseTheirCoverWhateverTheDialogDoes) {
  makeDocument(file("locked.pvdb"));
  open();
  // Cancelled unlock.
  const LaunchCoverToken unlockToken = coverHeldBy(pendingUnlockOwnerTokenProvider);
  container_->set(pendingUnlockPathProvider, std::optional(file("locked.pvdb")));
  EXPECT_EQ(container_->read(pendingUnlockPathProvider), std::nullopt);
  EXPECT_EQ(container_->read(pendingUnlockOwnerTokenProvider), std::nullopt);
  ASSERT_NE(top("unlock-document-dialog"), nullptr);
  EXPECT_TRUE(container_->read(launchFileCoverProvider));
  press("unlock-document-dialog", "unlock-cancel");
  EXPECT_FALSE(container_->read(launchFileCoverProvider));
  EXPECT_FALSE(container_->read(launchCoverProvider));

  // Cancelled retry: nothing opened, nothing said.
  coverHeldBy(pendingLockUncertainOwnerTokenProvider);
  container_->set(pendingLockUncertainPathProvider, std::optional(file("locked.pvdb")));
  ASSERT_NE(top("lockUncertainDialog"), nullptr);
  testsupport::saveScreenshot(*top("lockUncertainDialog"), QStringLiteral("menu_lock_uncertain"));
  press("lockUncertainDialog", "lockUncertainCancel");
  EXPECT_FALSE(container_->read(launchFileCoverProvider));
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_EQ(menu_->messageArea()->current(), nullptr);

  // A retry whose open fails: its sentence shows and the cover still goes.
  coverHeldBy(pendingLockUncertainOwnerTokenProvider);
  container_->set(pendingLockUncertainPathProvider, std::optional(file("gone.pvdb")));
  press("lockUncertainDialog", "lockUncertainOpenAnyway");
  eventually([&] { return menu_->messageArea()->current() != nullptr; });
  EXPECT_FALSE(container_->read(launchFileCoverProvider));
  ASSERT_NE(menu_->messageArea()->current(), nullptr);
  EXPECT_TRUE(menu_->messageArea()->current()->content().persistent);
  EXPECT_TRUE(session().path.isEmpty());
}

TEST_F(MenuBarTest, AnEmptyDocumentIsStartedAsNewOrTakesBackItsLatestBackup) {
  // One file per case: a closed document's last writes may still land.
  const QString backedUp = file("backed-up.pvdb");
  makeDocument(backedUp, QStringLiteral("backed up"));
  open();
  ASSERT_TRUE(container_->read(backupServiceProvider)->snapshotFile(backedUp, QStringLiteral("manual")).has_value());
  const auto empty = [](const QString& path) {
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
  };
  const struct {
    const char* button;
    QString path;
    std::optional<QString> marker;  // none: a new, empty ledger
  } cases[] = {{"emptyDocumentRestore", backedUp, QStringLiteral("backed up")},
               {"emptyDocumentStartNew", file("fresh.pvdb"), std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    empty(c.path);
    container_->set(pendingEmptyDocumentPathProvider, std::optional(c.path));
    EXPECT_EQ(container_->read(pendingEmptyDocumentPathProvider), std::nullopt);
    press("emptyDocumentDialog", c.button);
    eventually([&] { return session().path == c.path; });
    ASSERT_EQ(session().path, c.path);
    ASSERT_EQ(wait(documentManagerOf(*container_).closeDocument()), nullptr);
    EXPECT_EQ(settingOf(c.path, QStringLiteral("test.marker")), c.marker);
  }
  // Cancelled: nothing opened, the file stays empty; without a backup there
  // is nothing to restore.
  const QString left = file("left.pvdb");
  empty(left);
  container_->set(pendingEmptyDocumentPathProvider, std::optional(left));
  ASSERT_NE(top("emptyDocumentDialog"), nullptr);
  EXPECT_EQ(top("emptyDocumentDialog")->findChild<QPushButton*>(QStringLiteral("emptyDocumentRestore")), nullptr);
  EXPECT_FALSE(top("emptyDocumentDialog")
                   ->findChild<QLabel*>(QStringLiteral("emptyDocumentBody"))
                   ->text()
                   .contains(QStringLiteral("backup")))
      << "a backup it does not have is not offered";
  press("emptyDocumentDialog", "emptyDocumentCancel");
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_EQ(QFileInfo(left).size(), 0);
}

TEST_F(MenuBarTest, ADamagedDocumentOpenedFromTheMenuIsOfferedItsLatestBackup) {
  const QString damagedText = QStringLiteral("The document is damaged: part of its file can no longer be read.");
  const QString backedUp = file("backed-up.pvdb");
  const QString bare = file("bare.pvdb");
  makeDocument(backedUp, QStringLiteral("backed up"));
  makeDocument(bare);
  open();
  ASSERT_TRUE(container_->read(backupServiceProvider)->snapshotFile(backedUp, QStringLiteral("manual")).has_value());
  const auto cut = [](const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.resize(4096 + 17));
  };
  const auto openFromMenu = [&](const QString& path) {
    panels_->answers = {path};
    trigger(QStringLiteral("file.open"));
  };

  // Without a backup the sentence is shown, and nothing is offered.
  cut(bare);
  openFromMenu(bare);
  eventually([&] { return !shownMessage().isEmpty(); });
  EXPECT_EQ(shownMessage(), damagedText);
  EXPECT_EQ(top("damagedDocumentDialog"), nullptr);

  // Cancelled, the damaged file stays as it was.
  cut(backedUp);
  QFile cutFile(backedUp);
  ASSERT_TRUE(cutFile.open(QIODevice::ReadOnly));
  const QByteArray cutBytes = cutFile.readAll();
  cutFile.close();
  openFromMenu(backedUp);
  eventually([&] { return top("damagedDocumentDialog") != nullptr; });
  QPointer<QWidget> dialog = top("damagedDocumentDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("damagedDocumentBody"))->text(), damagedText);
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("damagedDocumentStartNew")), nullptr);
  press("damagedDocumentDialog", "damagedDocumentCancel");
  eventually([&] { return dialog.isNull(); });
  EXPECT_TRUE(dialog.isNull());
  EXPECT_TRUE(session().path.isEmpty());
  ASSERT_TRUE(cutFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(cutFile.readAll(), cutBytes);
  cutFile.close();

  // Restored, the backup is open in its place.
  openFromMenu(backedUp);
  eventually([&] { return top("damagedDocumentDialog") != nullptr; });
  dialog = top("damagedDocumentDialog");
  ASSERT_NE(dialog, nullptr);
  press("damagedDocumentDialog", "damagedDocumentRestore");
  eventually([&] { return session().path == backedUp; });
  ASSERT_EQ(session().path, backedUp);
  EXPECT_TRUE(dialog.isNull());
  ASSERT_EQ(wait(documentManagerOf(*container_).closeDocument()), nullptr);
  EXPECT_EQ(settingOf(backedUp, QStringLiteral("test.marker")), QStringLiteral("backed up"));
}

TEST_F(MenuBarTest, AnEmptyFileWithKeySlotsIsToldEmptyAndStartsAsANewPlainDocument) {
  const QString path = file("sealed-empty.pvdb");
  const QString keySlots = path + QStringLiteral(".pvkeys");
  {
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    QFile sidecar(keySlots);
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write("slots");
  }
  open();
  panels_->answers = {path};
  trigger(QStringLiteral("file.open"));
  eventually([&] { return top("emptyDocumentDialog") != nullptr; });
  QPointer<QWidget> dialog = top("emptyDocumentDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(container_->read(pendingUnlockPathProvider), std::nullopt);
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("emptyDocumentBody"))
                  ->text()
                  .endsWith(QStringLiteral("A new document starts without a password: the key slots beside the file "
                                           "go with it.")));
  press("emptyDocumentDialog", "emptyDocumentStartNew");
  eventually([&] { return session().path == path; });
  ASSERT_EQ(session().path, path);
  EXPECT_TRUE(dialog.isNull());
  EXPECT_FALSE(QFileInfo::exists(keySlots));
}

TEST_F(MenuBarTest, AFileThatGainsContentWhileTheEmptyChoiceIsShownIsOpenedNotReplaced) {
  const QString path = file("refilled.pvdb");
  ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
  open();
  container_->set(pendingEmptyDocumentPathProvider, std::optional(path));
  QPointer<QWidget> dialog = top("emptyDocumentDialog");
  ASSERT_NE(dialog, nullptr);
  makeDocument(path, QStringLiteral("kept"));
  press("emptyDocumentDialog", "emptyDocumentStartNew");
  eventually([&] { return session().path == path; });
  ASSERT_EQ(session().path, path);
  EXPECT_TRUE(dialog.isNull());
  ASSERT_EQ(wait(documentManagerOf(*container_).closeDocument()), nullptr);
  EXPECT_EQ(settingOf(path, QStringLiteral("test.marker")), QStringLiteral("kept"));
}

// The window, the menu bar with it, and the container end while an open the
// menu started is still running: what the open tells then goes nowhere.
TEST_F(MenuBarTest, AnOpenWhoseMenuBarAndContainerEndFirstTellsNothing) {
  const QString path = file("held.pvdb");
  makeDocument(path);
  open();
  testsupport::Held<StashProbe> held;
  probe_->held[path] = held;
  panels_->answers = {path};
  trigger(QStringLiteral("file.open"));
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

TEST_F(MenuBarTest, SavingACopyOntoTheOpenDocumentOrAFileHeldElsewhereWritesNothing) {
  const QString source = file("source.pvdb");
  const QString held = file("held.pvdb");
  makeDocument(source);
  makeDocument(held, QStringLiteral("held"));
  {
    Connection connection = Connection::open(held);
    connection.execute(
        "CREATE TABLE IF NOT EXISTS _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT NULL, "
        "opened_at TEXT NOT NULL, hostname TEXT, os TEXT, machine_id TEXT, image TEXT)");
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO _pv_document_lock VALUES (0, 900, "
                                      "'2026-01-02T03:04:05.000', 'desk', 'linux', '%1', NULL)")
                           .arg(testsupport::kOurMachine));
    computer_->running[900] = QStringLiteral("pv_ui_shell_tests");
  }
  open();
  ASSERT_EQ(wait(manager().openDocument(source)), nullptr);

  panels_->answers = {std::nullopt, source, held};
  trigger(QStringLiteral("file.saveCopyAs"));  // cancelled: nothing at all
  EXPECT_EQ(menu_->messageArea()->current(), nullptr);
  trigger(QStringLiteral("file.saveCopyAs"));
  eventually([&] { return menu_->messageArea()->current() != nullptr; });
  ASSERT_NE(menu_->messageArea()->current(), nullptr);
  EXPECT_EQ(menu_->messageArea()->current()->content().message,
            QStringLiteral("You can't replace the document that is open now. Choose a different name, or close this "
                           "document first."));
  menu_->messageArea()->hideCurrent();
  trigger(QStringLiteral("file.saveCopyAs"));
  settle();
  EXPECT_EQ(menu_->messageArea()->current(), nullptr);
  EXPECT_EQ(settingOf(held, QStringLiteral("test.marker")), QStringLiteral("held"));
  EXPECT_EQ(session().path, source);
  EXPECT_EQ(panels_->suggestions, std::vector<QString>(3, QStringLiteral("Pennyvane.pvdb")));
}

TEST_F(MenuBarTest, ACopyOfASyncedDocumentOffersTheDetachChoiceBeforeTheSavedMessage) {
  struct Case {
    const char* name;
    bool synced;
    const char* button;  // none: no choice shown
    bool detached;
  };
  const Case cases[] = {
      {"plain", false, nullptr, false},
      {"keeps syncing", true, "detachContinueSyncing", false},
      {"detaches", true, "detachMintNewIdentity", true},
  };
  open();
  // The graph's cloud uid of the open document follows the copy and its
  // detach.
  const StateSubscription cloudUid = container_->listen(localDocumentUidProvider, [](const auto*, const auto&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = file(c.name) + QStringLiteral(" source.pvdb");
    const QString uid = QStringLiteral("doc-") + QString::fromLatin1(c.name);
    makeDocument(source);
    ASSERT_EQ(wait(manager().openDocument(source)), nullptr);
    if (c.synced) {
      syncDocument(uid);
      // Reopened, so that the recent list knows its cloud document.
      ASSERT_EQ(wait(manager().closeDocument()), nullptr);
      ASSERT_EQ(wait(manager().openDocument(source)), nullptr);
      settle();
    }
    registry_->clearedFileSides.clear();
    const QString copy = file(c.name) + QStringLiteral(".pvdb");
    panels_->answers = {copy};
    trigger(QStringLiteral("file.saveCopyAs"));
    eventually([&] { return session().path == copy && (top("detachChoiceDialog") != nullptr || !c.synced); });
    settle();
    const QString saved = AppLocalizationsEn().shellSavedCopy(copy);
    if (c.button != nullptr) {
      ASSERT_NE(top("detachChoiceDialog"), nullptr);
      EXPECT_EQ(menu_->messageArea()->current(), nullptr);  // the choice comes first
      testsupport::saveScreenshot(*top("detachChoiceDialog"), QStringLiteral("menu_detach_choice"));
      press("detachChoiceDialog", c.button);
      eventually([&] { return menu_->messageArea()->current() != nullptr; });
    } else {
      EXPECT_EQ(top("detachChoiceDialog"), nullptr);
      eventually([&] { return menu_->messageArea()->current() != nullptr; });
    }
    // The copy's own duplicate finding is not asked a second time.
    EXPECT_EQ(top("detachChoiceDialog"), nullptr);
    ASSERT_NE(menu_->messageArea()->current(), nullptr);
    EXPECT_EQ(menu_->messageArea()->current()->content().message, saved);
    EXPECT_EQ(registry_->clearedFileSides, c.detached ? std::vector<QString>{uid} : std::vector<QString>{});
    const auto copyUid = settingOf(copy, QStringLiteral("sync.documentUid"));
    EXPECT_EQ(copyUid.value_or(QString()).isEmpty(), !c.synced || c.detached);
    eventually([&] { return container_->read(localDocumentUidProvider).dataOrNull() != nullptr; });
    const std::optional<QString>* graphUid = container_->read(localDocumentUidProvider).dataOrNull();
    ASSERT_NE(graphUid, nullptr);
    EXPECT_EQ(graphUid->has_value(), c.synced && !c.detached);
    menu_->messageArea()->hideCurrent();
    settle();
  }

  // The source of the copy that kept syncing is now a duplicate of it.
  ASSERT_EQ(wait(manager().openDocument(file("keeps syncing") + QStringLiteral(" source.pvdb"))), nullptr);
  eventually([&] { return top("detachChoiceDialog") != nullptr; });
  ASSERT_NE(top("detachChoiceDialog"), nullptr);
  EXPECT_EQ(top("detachChoiceDialog")->findChild<QLabel*>(QStringLiteral("detachChoiceBody"))->text(),
            AppLocalizationsEn().shellDetachDuplicateBody(file("keeps syncing") + QStringLiteral(".pvdb")));
  press("detachChoiceDialog", "detachContinueSyncing");
}

TEST_F(MenuBarTest, DetachingAfterAnotherDocumentWasOpenedChangesNothing) {
  makeDocument(file("a.pvdb"));
  open();
  ASSERT_EQ(wait(manager().openDocument(file("a.pvdb"))), nullptr);
  syncDocument(QStringLiteral("doc-a"));
  const std::shared_ptr<AppDatabase> database = session().database;
  bool active = true;
  QFuture<bool> answer = offerDetachChoice(window_->centralWidget(), QStringLiteral("Body."), database,
                                           QStringLiteral("doc-a"), registry_, [&active] { return active; });
  settle();
  // Escape does not close it.
  QTest::keyClick(top("detachChoiceDialog"), Qt::Key_Escape);
  settle();
  ASSERT_NE(top("detachChoiceDialog"), nullptr);
  active = false;
  press("detachChoiceDialog", "detachMintNewIdentity");
  eventually([&] { return answer.isFinished(); });
  ASSERT_TRUE(answer.isFinished());
  EXPECT_FALSE(answer.result());
  EXPECT_TRUE(registry_->clearedFileSides.empty());
  EXPECT_EQ(wait(database->getSetting(QStringLiteral("sync.documentUid"))), nullptr);
  EXPECT_EQ(database->getSetting(QStringLiteral("sync.documentUid")).result(), QStringLiteral("doc-a"));

  // A duplicate finding shows its choice only for the document still open.
  menu_->offerDuplicateDetach(database, QStringLiteral("doc-a"), QStringLiteral("/elsewhere/A.pvdb"));
  settle();
  QWidget* offered = top("detachChoiceDialog");
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(offered->findChild<QLabel*>(QStringLiteral("detachChoiceBody"))->text(),
            AppLocalizationsEn().shellDetachDuplicateBody(QStringLiteral("/elsewhere/A.pvdb")));
  press("detachChoiceDialog", "detachContinueSyncing");
  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  menu_->offerDuplicateDetach(database, QStringLiteral("doc-a"), QStringLiteral("/elsewhere/A.pvdb"));
  settle();
  EXPECT_EQ(top("detachChoiceDialog"), nullptr);
}

TEST_F(MenuBarTest, TheDowngradeNoticeWaitsForTheDialogAboveAndOnlyForTheSameDocument) {
  makeDocument(file("a.pvdb"));
  open();
  ASSERT_EQ(wait(manager().openDocument(file("a.pvdb"))), nullptr);
  int marked = 0;
  const auto finding = [&](std::shared_ptr<AppDatabase> db) {
    return DowngradeNoticeShown{std::move(db), QStringLiteral("Last used by a newer version."), 44, [&marked] {
                                  ++marked;
                                  return QtFuture::makeReadyFuture();
                                }};
  };
  auto* above = new QDialog(window_);
  above->setObjectName(QStringLiteral("aboveDialog"));
  above->setModal(true);
  above->show();
  settle();
  menu_->showDowngradeNotice(finding(session().database));
  settle();
  EXPECT_EQ(top("downgradeNoticeDialog"), nullptr);
  EXPECT_EQ(marked, 0);
  above->close();
  eventually([&] { return top("downgradeNoticeDialog") != nullptr; });
  ASSERT_NE(top("downgradeNoticeDialog"), nullptr);
  EXPECT_EQ(top("downgradeNoticeDialog")->windowTitle(), QStringLiteral("Pennyvane Loftdesk"));
  EXPECT_EQ(marked, 1);
  testsupport::saveScreenshot(*top("downgradeNoticeDialog"), QStringLiteral("menu_downgrade_notice"));
  press("downgradeNoticeDialog", "downgradeNoticeOk");
  EXPECT_EQ(top("downgradeNoticeDialog"), nullptr);

  // The finding of a document no longer open shows nothing.
  const std::shared_ptr<AppDatabase> old = session().database;
  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  menu_->showDowngradeNotice(finding(old));
  settle();
  EXPECT_EQ(top("downgradeNoticeDialog"), nullptr);
  EXPECT_EQ(marked, 1);
}

TEST_F(MenuBarTest, ExportPrintAndSettingsShowTheirSectionAndTheRecentListRebuildsTheMenu) {
  makeDocument(file("Home.pvdb"));
  open();
  const std::vector<DestinationId> ids = container_->read(appDestinationIdsProvider);
  const std::pair<const char*, DestinationId> cases[] = {
      {"register", DestinationId::register_}, {"report", DestinationId::reports},
      {"accounts", DestinationId::accounts},  {"schedule", DestinationId::schedule},
      {"portfolio", DestinationId::portfolio},
  };
  for (const auto& [name, id] : cases) {
    for (const char* kind : {"file.export.", "file.print."}) {
      SCOPED_TRACE(std::string(kind) + name);
      container_->set(selectedSectionProvider, 0);
      trigger(QString::fromLatin1(kind) + QString::fromLatin1(name));
      EXPECT_EQ(container_->read(selectedSectionProvider), requiredDestinationIndex(ids, id));
    }
  }
  container_->set(selectedSectionProvider, 0);
  trigger(QStringLiteral("app.settings"));
  EXPECT_EQ(container_->read(selectedSectionProvider), requiredDestinationIndex(ids, DestinationId::settings));

  EXPECT_EQ(menu_->installedBar()->findChild<QAction*>(QStringLiteral("file.openRecent.") + file("Home.pvdb")),
            nullptr);
  ASSERT_EQ(wait(manager().openDocument(file("Home.pvdb"))), nullptr);
  eventually([&] {
    return menu_->installedBar()->findChild<QAction*>(QStringLiteral("file.openRecent.") + file("Home.pvdb")) !=
           nullptr;
  });
  ASSERT_NE(menu_->installedBar()->findChild<QAction*>(QStringLiteral("file.openRecent.") + file("Home.pvdb")),
            nullptr);

  trigger(QStringLiteral("file.close"));
  eventually([&] { return session().closed; });
  EXPECT_TRUE(session().closed);
  // The close re-reads the list; the menu is rebuilt without it meanwhile.
  eventually([&] {
    return menu_->installedBar()->findChild<QAction*>(QStringLiteral("file.openRecent.") + file("Home.pvdb")) !=
           nullptr;
  });
  trigger(QStringLiteral("file.openRecent.") + file("Home.pvdb"));
  eventually([&] { return session().path == file("Home.pvdb") && !session().closed; });
  EXPECT_EQ(session().path, file("Home.pvdb"));
  EXPECT_FALSE(session().closed);
}

TEST_F(MenuBarTest, AnUndoableChangeIsOfferedOnceAndAFailedUndoSaysSo) {
  open();
  struct Case {
    const char* name;
    bool fails;
    bool undoneMeanwhile;
    const char* after;  // the message after "Undo"
  };
  const Case cases[] = {
      {"undone", false, false, nullptr},
      {"fails", true, false, "Nothing was undone."},
      {"undone meanwhile", false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int undone = 0;
    const bool fails = c.fails;
    container_->controller(undoProvider)
        .push(std::make_shared<const UndoEntry>(UndoEntry{QStringLiteral("Deleted 2 transactions"), [&undone, fails] {
                                                            ++undone;
                                                            return fails ? QtFuture::makeExceptionalFuture(
                                                                               std::make_exception_ptr(std::runtime_error("no")))
                                                                         : QtFuture::makeReadyFuture();
                                                          }}));
    EXPECT_EQ(container_->read(undoProvider), nullptr);  // the announcement is taken
    SnackBar* offer = menu_->messageArea()->current();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->content().message, QStringLiteral("Deleted 2 transactions"));
    EXPECT_EQ(offer->content().actionLabel, QStringLiteral("Undo"));
    EXPECT_EQ(offer->content().duration, std::chrono::milliseconds(5000));
    EXPECT_FALSE(offer->content().persistent);
    if (c.undoneMeanwhile) (void)container_->controller(undoProvider).undoLast({});
    const int before = undone;
    offer->content().onAction();
    settle();
    EXPECT_EQ(undone, c.undoneMeanwhile ? before : 1);
    const QString next = menu_->messageArea()->current() != nullptr ? menu_->messageArea()->current()->content().message : QString();
    if (c.after != nullptr) {
      EXPECT_EQ(next, QString::fromUtf8(c.after));
    }
    menu_->messageArea()->hideCurrent();
    settle();
  }
}

TEST_F(MenuBarTest, TheNumberFormatNoticeShowsOnceAndItsOkActsOnce) {
  open();
  showNumberFormatNotice(window_->centralWidget(), *container_);  // default marks: nothing
  EXPECT_EQ(top("numberFormatNoticeDialog"), nullptr);

  container_->set(kTestMarks, NumberMarks{QStringLiteral(","), QStringLiteral(".")});
  showNumberFormatNotice(window_->centralWidget(), *container_);
  showNumberFormatNotice(window_->centralWidget(), *container_);  // already open: not twice
  settle();
  int shown = 0;
  for (QWidget* each : QApplication::topLevelWidgets()) {
    shown += each->objectName() == QLatin1String("numberFormatNoticeDialog") && each->isVisible() ? 1 : 0;
  }
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(container_->read(numberFormatNoticeOpenProvider));
  QWidget* notice = top("numberFormatNoticeDialog");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->findChildren<QLabel*>(QRegularExpression("^numberFormatNoticeLine")).size(), 4);
  testsupport::saveScreenshot(*notice, QStringLiteral("menu_number_format_notice"));
  QTest::keyClick(notice, Qt::Key_Escape);  // only its button closes it
  settle();
  ASSERT_NE(top("numberFormatNoticeDialog"), nullptr);

  auto* ok = notice->findChild<QPushButton*>(QStringLiteral("numberFormatNoticeOk"));
  ASSERT_NE(ok, nullptr);
  ok->click();
  ok->click();
  eventually([&] { return preferences_.content(kNumberFormatNoticeFile).contains("done"); });
  EXPECT_EQ(top("numberFormatNoticeDialog"), nullptr);
  EXPECT_TRUE(container_->read(numberFormatNoticeDismissedProvider));
  EXPECT_FALSE(container_->read(numberFormatNoticeOpenProvider));
  EXPECT_TRUE(preferences_.content(kNumberFormatNoticeFile).contains("done"));
}

TEST(NumberFormatNotice, ParagraphsFollowTheMarks) {
  struct Case {
    NumberMarks marks;
    std::vector<QString> lines;  // empty: no notice
  };
  const QString typed = QStringLiteral(
      "What you type is read the same way. Your amounts themselves have not changed, only how they are shown and "
      "typed.");
  const QString settings = QStringLiteral("To change this, open Settings ▸ Appearance ▸ Number format.");
  const Case cases[] = {
      {NumberMarks{QStringLiteral(","), QStringLiteral(".")},
       {QStringLiteral("Where Loftdesk showed 1,234.56 until now, it shows 1.234,56."), typed,
        QStringLiteral("A comma now marks the decimals and a point before three digits groups them, so 1,000 is no "
                       "longer a thousand and 1.000 is no longer one. Type 1000 for a thousand."),
        settings}},
      {NumberMarks{QStringLiteral("."), QStringLiteral(" ")},
       {QStringLiteral("Where Loftdesk showed 1,234.56 until now, it shows 1 234.56."), typed, settings}},
      {NumberMarks{QStringLiteral("."), QStringLiteral(",")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks.group.toStdString());
    const std::optional<NumberFormatNoticeContent> content = numberFormatNoticeContent(c.marks);
    if (c.lines.empty()) {
      EXPECT_FALSE(content.has_value());
      continue;
    }
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(numberFormatNoticeLines(AppLocalizationsEn(), *content), c.lines);
  }
}

}  // namespace
}  // namespace pv
