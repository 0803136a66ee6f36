// The Documents tab's discovery section over a real document manager on
// temporary documents, a keychain in memory and a scripted discovery result.
#include "ui/cloud/sync/document_discovery_section.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/tests/test_application.h"
#include "documents/commands/file_panels.h"
#include "documents/tests/manager_fixture.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

const QString kDoc = u"cloud-doc-0123456789"_s;
const QString kOther = u"abcd1234"_s;

using Discovered = std::shared_ptr<const DocumentDiscoveryResult>;
// None: loading. A null result: the discovery failed.
const SettableProvider<std::optional<Discovered>> testDiscovery(u"testDiscovery"_s, std::nullopt);
const SettableProvider<std::optional<QString>> testUser(u"testUser"_s, u"u1"_s);

// Answers the save panel with `answer`, running `whileAsked` first.
class ScriptedPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return std::nullopt; }
  std::optional<QString> pickSaveLocation(const QString&) override {
    ++asked;
    if (whileAsked) whileAsked();
    return answer;
  }
  std::optional<QString> answer;
  std::function<void()> whileAsked;
  int asked = 0;
};

Discovered found(QList<ManifestEntry> entries) {
  return std::make_shared<const DocumentDiscoveryResult>(DocumentDiscoveryFound{std::move(entries)});
}

class DocumentDiscoverySectionTest : public testsupport::ManagerFixture {
 protected:
  DocumentDiscoverySectionTest() {
    window.resize(700, 560);
    window.show();
  }
  ~DocumentDiscoverySectionTest() override { delete section; }

  void startWith(const std::optional<QString>& open = std::nullopt) {
    std::vector<Override> all = overrides();
    const std::shared_ptr<const KeychainKeyValueStore> store = kv;
    all.push_back(Override::of(keychainKeyValueStoreProvider,
                               ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                                   u"keychainKeyValueStoreProvider"_s, [store](Ref&) { return store; })));
    all.push_back(Override::of(currentUserUidProvider,
                               ComputedProvider<std::optional<QString>>(
                                   u"currentUserUidProvider"_s, [](Ref& ref) { return ref.watch(testUser); })));
    all.push_back(Override::of(
        documentDiscoveryProvider,
        FutureProvider<Discovered>(u"documentDiscoveryProvider"_s, [](Ref& ref) -> std::optional<QFuture<Discovered>> {
          const std::optional<Discovered> scripted = ref.watch(testDiscovery);
          if (!scripted) return std::nullopt;
          if (!*scripted) return QtFuture::makeExceptionalFuture<Discovered>(std::make_exception_ptr(Error("offline")));
          return QtFuture::makeReadyFuture(*scripted);
        })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(documentManagerOf(*container_).defaultDocumentChain());
    if (open) {
      ASSERT_EQ(failureText(wait(manager().openDocument(*open))), "");
    }
    section = new DocumentDiscoverySection(*container_, &window, panels);
    section->resize(window.size());
    section->show();
  }

  template <class W = QWidget>
  W* shown(const QString& name) {
    // A body being replaced stays a hidden child until it is deleted.
    for (W* found : section->findChildren<W*>(name)) {
      if (found->isVisibleTo(section)) return found;
    }
    return nullptr;
  }
  QString text(const QString& name) {
    QLabel* label = shown<QLabel>(name);
    return label != nullptr ? label->text() : QString();
  }
  bool joined() {
    return spinUntil([&] { return !section->state().joiningDocumentUid.has_value(); });
  }
  QPointer<QDialog> askedDialog() {
    QPointer<QDialog> asked;
    spinUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog != nullptr && dialog->objectName() == u"discovery-unbound-confirm-dialog"_s && dialog->isVisible()) {
          asked = dialog;
        }
      }
      if (asked == nullptr) asked = window.findChild<QDialog*>(u"discovery-unbound-confirm-dialog"_s);
      return asked != nullptr && asked->isVisible();
    });
    return asked;
  }
  [[nodiscard]] std::optional<QString> openSetting(const QString& key) {
    QFuture<std::optional<QString>> read = session().database->getSetting(key);
    wait(read);
    return read.result();
  }
  void makeSyncedDocument(const QString& path, const QString& uid) {
    makeDocument(path);
    setSettingOf(path, u"sync.documentUid"_s, uid);
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      std::make_shared<MemorySecretStore>(), HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  QWidget window;
  QPointer<DocumentDiscoverySection> section;
};

TEST_F(DocumentDiscoverySectionTest, EachDiscoveryResultHasItsSentenceOrRows) {
  struct Row {
    const char* shot;
    std::optional<Discovered> result;
    const char* name;
    QString text;
  };
  const std::vector<Row> rows = {
      {"loading", std::nullopt, "document-discovery-loading", QString()},
      {"error", Discovered(), "document-discovery-error",
       u"Couldn't check for your other documents. Check your connection and try again."_s},
      {"needs-anchor", std::make_shared<const DocumentDiscoveryResult>(DocumentDiscoveryNeedsAnchor{}),
       "document-discovery-needs-anchor",
       u"This device has not OOB-verified any other device yet — open Cloud Devices to verify one before document "
       u"discovery can be checked."_s},
      {"regressed", std::make_shared<const DocumentDiscoveryResult>(DocumentDiscoveryRegressed{}),
       "document-discovery-regressed",
       u"⚠ This account's document list is older than a version this device has already seen. Do not proceed — "
       u"contact support."_s},
      {"needs-verification",
       std::make_shared<const DocumentDiscoveryResult>(DocumentDiscoveryNeedsVerification{u"device-9"_s}),
       "document-discovery-signer", signerNotVerifiedLines(u"that device"_s)},
      {"no-verified-version", std::make_shared<const DocumentDiscoveryResult>(DocumentDiscoveryNoVerifiedVersion{}),
       "document-discovery-no-verified-version",
       u"This account's document list can't be verified by this device — no published version is signed by a device "
       u"this install trusts. Verify a device to continue."_s},
      {"no-surviving-anchor", std::make_shared<const DocumentDiscoveryResult>(DocumentDiscoveryNoSurvivingAnchor{}),
       "document-discovery-no-surviving-anchor",
       u"This device recovered your account after all other devices were lost, so it can't confirm your account's "
       u"full document list. The document it recovered is unaffected and still syncing."_s},
      {"none", found({}), "document-discovery-none", u"No other documents found for this account."_s},
      {"found", found({ManifestEntry{u"12345678"_s, 3}, ManifestEntry{u"123456789"_s, 2}}),
       "document-discovery-note", u"A document's name shows once it is on this computer."_s},
  };
  const std::vector<QString> sentences = {
      u"document-discovery-error"_s,          u"document-discovery-needs-anchor"_s,
      u"document-discovery-regressed"_s,      u"document-discovery-signer"_s,
      u"document-discovery-no-verified-version"_s, u"document-discovery-no-surviving-anchor"_s,
      u"document-discovery-none"_s,           u"document-discovery-note"_s};
  startWith();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shot);
    container_->set(testDiscovery, row.result);
    const QString name = QString::fromLatin1(row.name);
    ASSERT_TRUE(spinUntil([&] { return shown(name) != nullptr; }));
    if (!row.text.isEmpty()) {
      EXPECT_EQ(text(name), row.text);
    }
    for (const QString& other : sentences) {
      if (other != name) {
        EXPECT_EQ(shown(other), nullptr) << other.toStdString();
      }
    }
    EXPECT_EQ(shown(u"discovery-verify-signer"_s) != nullptr, name == u"document-discovery-signer"_s);
    if (name == u"document-discovery-signer"_s) {
      QTest::mouseClick(shown<QPushButton>(u"discovery-verify-signer"_s), Qt::LeftButton);
      EXPECT_EQ(container_->read(verifyApproverRequestProvider), u"device-9"_s) << "the signer is asked to be verified";
    }
    EXPECT_EQ(shown(u"document-discovery-open-heading"_s), nullptr) << "the open document does not sync";
    testsupport::saveScreenshot(window, u"document-discovery-"_s + QString::fromLatin1(row.shot));
  }
  // A uid of 8 is shown whole, a longer one cut to 8; each row has its Join.
  EXPECT_EQ(text(u"discovery-entry-12345678"_s), u"12345678… (key v3)"_s);
  EXPECT_EQ(text(u"discovery-entry-123456789"_s), u"12345678… (key v2)"_s);
  for (const QString& uid : {u"12345678"_s, u"123456789"_s}) {
    QPushButton* join = shown<QPushButton>(u"discovery-join-"_s + uid);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->text(), u"Join"_s);
    EXPECT_TRUE(join->isEnabled());
  }

  container_->set(testUser, std::optional<QString>());
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-discovery-body"_s) == nullptr; }));
  EXPECT_EQ(shown(u"document-discovery-header"_s), nullptr) << "signed out: nothing";
  testsupport::saveScreenshot(window, u"document-discovery-signed-out"_s);
}

TEST_F(DocumentDiscoverySectionTest, ASyncedOpenDocumentJoinsStraightAwayOneJoinAtATime) {
  const QString open = file("mine.pvdb");
  makeSyncedDocument(open, u"my-doc"_s);
  startWith(open);
  container_->set(testDiscovery, std::optional(found({ManifestEntry{kDoc, 1}, ManifestEntry{kOther, 4}})));
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-discovery-open-name"_s) != nullptr; }));
  EXPECT_EQ(text(u"document-discovery-open-name"_s), u"mine"_s);

  bool busyWhileAsked = false;
  panels->whileAsked = [&] {
    // The platform's panel runs the event loop while it is up.
    EXPECT_TRUE(testsupport::passPostedEvents());
    QPushButton* mine = shown<QPushButton>(u"discovery-join-"_s + kDoc);
    QPushButton* other = shown<QPushButton>(u"discovery-join-"_s + kOther);
    busyWhileAsked = mine != nullptr && other != nullptr && mine->text() == u"Joining…"_s &&
                     other->text() == u"Join"_s && !mine->isEnabled() && !other->isEnabled();
    testsupport::saveScreenshot(window, u"document-discovery-joining"_s);
    // A second join while one runs does nothing.
    section->join(u"u1"_s, ManifestEntry{kOther, 4});
  };
  panels->answer = file("joined");
  QTest::mouseClick(shown<QPushButton>(u"discovery-join-"_s + kDoc), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return panels->asked == 1; }));
  ASSERT_TRUE(joined());
  EXPECT_TRUE(busyWhileAsked);
  EXPECT_EQ(panels->asked, 1);
  EXPECT_EQ(session().path, file("joined.pvdb"));
  EXPECT_EQ(openSetting(u"sync.documentUid"_s), kDoc);
  ASSERT_TRUE(spinUntil([&] { return shown(u"document-discovery-status"_s) != nullptr; }));
  EXPECT_EQ(text(u"document-discovery-status"_s),
            u"Joined. Now get this document's key: Cloud ▸ Sync ▸ Get this document's key."_s);
  EXPECT_EQ(shown(u"document-discovery-join-error"_s), nullptr);
  EXPECT_EQ(settingOf(open, u"sync.documentUid"_s), u"my-doc"_s) << "the replaced file keeps its binding here";
  testsupport::saveScreenshot(window, u"document-discovery-joined"_s);
}

TEST_F(DocumentDiscoverySectionTest, AnUnsyncedOpenDocumentAsksFirstAndCancelChangesNothing) {
  const QString open = file("plain.pvdb");
  makeDocument(open);
  startWith(open);
  container_->set(testDiscovery, std::optional(found({ManifestEntry{kDoc, 1}})));
  ASSERT_TRUE(spinUntil([&] { return shown(u"discovery-join-"_s + kDoc) != nullptr; }));
  panels->answer = file("joined.pvdb");

  QTest::mouseClick(shown<QPushButton>(u"discovery-join-"_s + kDoc), Qt::LeftButton);
  QPointer<QDialog> asked = askedDialog();
  ASSERT_NE(asked, nullptr);
  testsupport::saveScreenshot(*asked, u"document-discovery-unbound-confirm"_s);
  QTest::mouseClick(asked->findChild<QPushButton*>(u"confirm-cancel"_s), Qt::LeftButton);
  ASSERT_TRUE(testsupport::deletedSoon(asked));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(panels->asked, 0);
  EXPECT_EQ(session().path, open);

  QTest::mouseClick(shown<QPushButton>(u"discovery-join-"_s + kDoc), Qt::LeftButton);
  asked = askedDialog();
  ASSERT_NE(asked, nullptr);
  QTest::mouseClick(asked->findChild<QPushButton*>(u"confirm-accept"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return panels->asked == 1; }));
  ASSERT_TRUE(joined());
  EXPECT_EQ(session().path, file("joined.pvdb"));
}

TEST_F(DocumentDiscoverySectionTest, EachRefusalIsToldInTheErrorLineAndACancelledPanelSaysNothing) {
  const QString open = file("mine.pvdb");
  makeSyncedDocument(open, u"my-doc"_s);
  makeDocument(file("notes.pvdb"));
  startWith(open);
  container_->set(testDiscovery, std::optional(found({ManifestEntry{kDoc, 1}})));
  ASSERT_TRUE(spinUntil([&] { return shown(u"discovery-join-"_s + kDoc) != nullptr; }));
  struct Case {
    const char* shot;
    std::optional<QString> answer;
    QString line;  // empty: none
  };
  const std::vector<Case> cases = {
      {"cancelled", std::nullopt, QString()},
      {"file-exists", file("notes"),
       u"That file already has data in it — Join needs a genuinely empty document. Pick a brand-new file name."_s},
      {"open-document", open,
       u"You can't replace the document that is open now. Choose a different name, or close this document first."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    const int before = panels->asked;
    panels->answer = c.answer;
    QTest::mouseClick(shown<QPushButton>(u"discovery-join-"_s + kDoc), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return panels->asked == before + 1; }));
    ASSERT_TRUE(joined());
    EXPECT_TRUE(testsupport::passPostedEvents());
    EXPECT_EQ(text(u"document-discovery-join-error"_s), c.line);
    EXPECT_EQ(shown(u"document-discovery-status"_s), nullptr);
    EXPECT_EQ(session().path, open) << "the open document stays open";
    testsupport::saveScreenshot(window, u"document-discovery-refused-"_s + QString::fromLatin1(c.shot));
  }
  EXPECT_EQ(settingOf(file("notes.pvdb"), u"test.marker"_s), u"made"_s);
}

// Runs `step` from the event loop, the loop of a modal dialog included,
// until it answers true.
void untilDone(std::function<bool()> step) {
  QMetaObject::invokeMethod(
      qApp,
      [step = std::move(step)]() mutable {
        if (!step()) untilDone(std::move(step));
      },
      Qt::QueuedConnection);
}

template <class W>
W* shownTopLevel() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<W*>(top); found != nullptr && found->isVisible()) return found;
  }
  return nullptr;
}

// The sync section's join opens the synced copy through the platform's save
// panel, which asks before replacing a file named with its extension; the
// file that held the document loses its binding.
TEST_F(DocumentDiscoverySectionTest, TheSyncSectionsJoinAsksBeforeReplacingAndUnbindsTheReplacedFile) {
  const QString open = file("mine.pvdb");
  makeSyncedDocument(open, kDoc);
  const QString notes = file("notes.pvdb");
  makeDocument(notes);
  startWith(open);
  const CloudPageSeams seams = container_->read(cloudPageSeamsProvider);
  ASSERT_TRUE(seams.joinSyncedDocument);

  bool replaceAsked = false;
  untilDone([&] {
    QFileDialog* panel = shownTopLevel<QFileDialog>();
    if (panel == nullptr) return false;
    auto* name = panel->findChild<QLineEdit*>(u"fileNameEdit"_s);
    if (name == nullptr) return false;
    EXPECT_EQ(name->text(), u"joined-cloud-do.pvdb"_s);
    testsupport::saveScreenshot(*panel, u"document-join-save-panel"_s);
    untilDone([&] {
      QMessageBox* question = shownTopLevel<QMessageBox>();
      if (question == nullptr) return false;
      replaceAsked = true;
      testsupport::saveScreenshot(*question, u"document-join-replace-question"_s);
      question->button(QMessageBox::Yes)->click();
      return true;
    });
    panel->selectFile(notes);
    static_cast<QDialog*>(panel)->accept();
    return true;
  });
  QFuture<CloudPageSeams::JoinOutcome> joined = seams.joinSyncedDocument(*container_, &window, kDoc, u"u1"_s);
  ASSERT_EQ(failureText(wait(joined)), "");
  EXPECT_TRUE(replaceAsked);
  EXPECT_TRUE(joined.result().done);
  EXPECT_EQ(joined.result().failureLine, std::nullopt);
  EXPECT_EQ(session().path, notes);
  EXPECT_EQ(openSetting(u"sync.documentUid"_s), kDoc);
  EXPECT_EQ(openSetting(u"test.marker"_s), std::nullopt) << "a fresh file";
  EXPECT_EQ(settingOf(open, u"sync.documentUid"_s), std::nullopt) << "the replaced file is unbound";
}

}  // namespace
}  // namespace pv
