// Sharing from the splits page against the loopback fakes: the publish, the
// share sheet with nobody to share with and with people, a personal link
// copied once per person, a failed minting that the next press retries,
// the failures of the share itself and closing the sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/tests/scripted_auth_service.h"
#include "cloud/testing/fake_document_store.h"
#include "core/tests/test_application.h"
#include "split/cloud/loftdesk_split_share_service.h"
#include "split/records/database_split_store.h"
#include "split/state/split_store_state.h"
#include "split/tests/split_share_fixture.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/split/loftdesk_split_share_sheet.h"
#include "ui/split/split_share_action.h"
#include "ui/split/splits_page.h"

namespace pv {
namespace {

using testing::FakeCloudFunctions;
using testing::FakeDocumentStore;
using testing::SplitShareCloud;
using testsupport::spinUntil;

constexpr const char* kAnn = "a0000000000000000000000000000001";
constexpr const char* kPeer = "b0000000000000000000000000000002";
constexpr const char* kLink = R"({"token":"t+1/2","expiresAt":"2030-01-01T00:00:00Z"})";

class RecordingClipboard final : public SecretClipboard {
 public:
  QFuture<int> copy(const QString& text) override {
    copies.push_back(text);
    return QtFuture::makeReadyFuture(static_cast<int>(copies.size()));
  }
  QFuture<void> clearIfUnchanged(int) override { return QtFuture::makeReadyFuture(); }
  std::vector<QString> copies;
};

SplitExpense expense(QStringList participants) {
  SplitExpense made;
  made.uid = QStringLiteral("e1");
  made.currency = QStringLiteral("USD");
  made.total = *Decimal::parse(std::string_view("30"));
  made.participantIds = std::move(participants);
  made.payments = {{QStringLiteral("me"), made.total}};
  return made;
}

const SettableProvider<NumberMarks> testMarks(QStringLiteral("testMarks"), NumberMarks{});

class SplitShareSheetTest : public ::testing::Test, protected SplitShareCloud {
 protected:
  SplitShareSheetTest() {
    AuthSession session;
    session.uid = QString::fromLatin1(kOwner);
    session.email = QStringLiteral("  owner@example.com ");
    signedIn->session = session;
    window.resize(720, 560);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
  }
  ~SplitShareSheetTest() override {
    delete sheet().data();
    delete page.data();
  }

  // The page over a store holding the expense, Ann and a linked peer.
  void open(SplitExpense shown) {
    SplitRecordsContent content;
    content.people[QString::fromLatin1(kAnn)] = person(kAnn, "Ann");
    SplitPerson peer = person(kPeer, "Pia");
    peer.linkedMemberId = QStringLiteral("m-pia");
    content.people[QString::fromLatin1(kPeer)] = peer;
    content.expenses[shown.uid] = shown;
    content.groupIds[shown.uid] = QStringLiteral("g1");
    splits = std::make_shared<DatabaseSplitStore>(nullptr, std::move(content));
    std::shared_ptr<DatabaseSplitStore> held = splits;
    std::shared_ptr<LoftdeskSplitShareService> service = makeService();
    std::shared_ptr<SecretClipboard> copying = clipboard;
    std::shared_ptr<Clock> time = clock;
    std::shared_ptr<AuthService> signIn = signedIn;
    container = std::make_unique<StateContainer>(std::vector<Override>{
        Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                                        [](Ref& ref) { return ref.watch(testMarks); })),
        Override::of(authServiceProvider, ComputedProvider<std::shared_ptr<AuthService>>(
                                              QStringLiteral("authServiceProvider"), [signIn](Ref&) { return signIn; })),
        Override::of(splitStoreProvider,
                     FutureProvider<std::shared_ptr<DatabaseSplitStore>>(
                         QStringLiteral("splitStoreProvider"),
                         [held](Ref&) -> std::optional<QFuture<std::shared_ptr<DatabaseSplitStore>>> {
                           return QtFuture::makeReadyFuture(held);
                         })),
        Override::of(loftdeskSplitShareServiceProvider,
                     ComputedProvider<std::shared_ptr<LoftdeskSplitShareService>>(
                         QStringLiteral("loftdeskSplitShareServiceProvider"), [service](Ref&) { return service; })),
        Override::of(secretClipboardProvider, ComputedProvider<std::shared_ptr<SecretClipboard>>(
                                                  QStringLiteral("secretClipboardProvider"),
                                                  [copying](Ref&) { return copying; })),
        Override::of(splitShareClockProvider,
                     ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("splitShareClockProvider"),
                                                              [time](Ref&) { return time; }))});
    page = new SplitsPage(*container, &window);
    page->resize(window.size());
    page->show();
    ASSERT_TRUE(spinUntil([&] {
      const AsyncValue<AuthSession> session = container->read(authSessionProvider);
      return session.hasData() && session.value().uid.has_value() && window.findChild<QToolButton*>("share-split-e1");
    }));
  }
  QToolButton* shareButton() const { return window.findChild<QToolButton*>("share-split-e1"); }
  QPointer<LoftdeskSplitShareSheet> sheet() const { return window.findChild<LoftdeskSplitShareSheet*>(); }
  // Presses share and waits for the sheet.
  QPointer<LoftdeskSplitShareSheet> shareAndWait() {
    QTest::mouseClick(shareButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    return sheet();
  }
  QString lineOf(const QPointer<LoftdeskSplitShareSheet>& shown, const char* name) const {
    auto* line = shown ? shown->findChild<QLabel*>(name) : nullptr;
    return line != nullptr && line->isVisibleTo(shown.data()) ? line->text() : QString();
  }
  void press(const QPointer<LoftdeskSplitShareSheet>& shown, const QString& uid) {
    auto* row = shown ? shown->findChild<QPushButton*>(QStringLiteral("personal-invite-") + uid) : nullptr;
    ASSERT_NE(row, nullptr);
    row->click();
  }
  QString snackText() const {
    SnackBar* bar = snackBars->current();
    return bar != nullptr ? bar->content().message : QString();
  }
  void snap(QWidget& widget, const QString& name) { testsupport::saveScreenshot(widget, name); }
  bool stored(const std::string& path) const { return store.fieldsOf(path).has_value(); }
  // One field of a stored document as the JSON text of its typed value.
  std::string fieldOf(const std::string& path, const char* field) const {
    const std::optional<std::string> fields = store.fieldsOf(path);
    if (!fields) return {};
    const nlohmann::json parsed = nlohmann::json::parse(*fields);
    return parsed.contains(field) ? parsed[field].dump() : std::string();
  }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<testsupport::ScriptedAuthService> signedIn = std::make_shared<testsupport::ScriptedAuthService>();
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  std::shared_ptr<DatabaseSplitStore> splits;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<SplitsPage> page;
};

TEST_F(SplitShareSheetTest, SharingPublishesAndARowCopiesOneLinkPerPerson) {
  serveInvites();
  SplitExpense dinner = expense({"me", kAnn, kPeer});
  dinner.description = QStringLiteral("  Dinner ");
  open(dinner);
  const QPointer<LoftdeskSplitShareSheet> shown = shareAndWait();
  ASSERT_TRUE(shown);
  EXPECT_EQ(lineOf(shown, "share-title"), "Split shared \"Dinner\"");
  EXPECT_EQ(lineOf(shown, "share-invites-heading"), "Personal invites");
  EXPECT_TRUE(stored("split_groups/g1/members/owner1"));
  EXPECT_TRUE(stored(std::string("split_groups/g1/members/") + kPeer)) << "a linked peer is still a member";
  EXPECT_EQ(shown->findChild<QPushButton*>(QStringLiteral("personal-invite-") + kPeer), nullptr);
  auto* row = shown->findChild<QPushButton*>(QStringLiteral("personal-invite-") + kAnn);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->accessibleName(), "Copy invite for Ann");
  snap(*shown, "split_share_people");

  press(shown, kAnn);
  ASSERT_TRUE(spinUntil([&] { return lineOf(shown, "share-confirmation") == "Invite for Ann copied."; }));
  ASSERT_EQ(functions.mintedTokens().size(), 1U);
  const QString link = SplitShareWire(QString::fromLatin1(kWeb)).inviteUrl(QString::fromStdString(functions.mintedTokens()[0]));
  ASSERT_EQ(clipboard->copies, std::vector<QString>{link});
  snap(*shown, "split_share_copied");

  press(shown, kAnn);
  EXPECT_TRUE(lineOf(shown, "share-confirmation").isEmpty()) << "a press clears the last words";
  ASSERT_TRUE(spinUntil([&] { return clipboard->copies.size() == 2; }));
  EXPECT_EQ(clipboard->copies[1], link);
  EXPECT_EQ(functions.calls(kInvitePath).size(), 1U) << "one minting per person while the sheet is open";
  EXPECT_TRUE(spinUntil([&] { return lineOf(shown, "share-confirmation") == "Invite for Ann copied."; }));

  shown->findChild<QPushButton*>("share-close")->click();
  EXPECT_TRUE(spinUntil([&] { return shown.isNull() && shareButton()->isEnabled(); }));
}

TEST_F(SplitShareSheetTest, ASplitWithOnlyALinkedPeerHasNobodyToShareWith) {
  open(expense({"me", kPeer}));
  const QPointer<LoftdeskSplitShareSheet> shown = shareAndWait();
  EXPECT_EQ(lineOf(shown, "share-title"), "Split shared \"Split\"");
  EXPECT_EQ(lineOf(shown, "share-nobody-line"), "Add a person to this split to share it with them.");
  EXPECT_EQ(shown->findChild<QLabel*>("share-invites-heading"), nullptr);
  snap(*shown, "split_share_nobody");
  EXPECT_EQ(fieldOf("split_groups/g1", "name"), R"({"stringValue":"Split"})");
  EXPECT_EQ(fieldOf("split_groups/g1/members/owner1", "displayName"), R"({"stringValue":"owner@example.com"})");
}

TEST_F(SplitShareSheetTest, AFailedMintingSaysSoAndTheNextPressAsksAgain) {
  functions.script(kInvitePath, {{429, "{}", false}, {200, R"({"token":""})", false}, {200, kLink, false}});
  open(expense({"me", kAnn}));
  const QPointer<LoftdeskSplitShareSheet> shown = shareAndWait();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    press(shown, kAnn);
    ASSERT_TRUE(spinUntil([&] { return lineOf(shown, "share-failure") == "Could not create that invite."; }));
    EXPECT_EQ(static_cast<int>(functions.calls(kInvitePath).size()), attempt);
  }
  EXPECT_TRUE(clipboard->copies.empty());
  snap(*shown, "split_share_failure");
  press(shown, kAnn);
  EXPECT_TRUE(lineOf(shown, "share-failure").isEmpty());
  ASSERT_TRUE(spinUntil([&] { return lineOf(shown, "share-confirmation") == "Invite for Ann copied."; }));
  EXPECT_EQ(clipboard->copies, std::vector<QString>{"https://invite.example/s?claimToken=t%2B1%2F2"});
}

TEST_F(SplitShareSheetTest, AFailedShareSaysSoOnceOpensNoSheetAndSharingAgainWritesEverything) {
  AuthSession session = signedIn->session;
  session.email.reset();
  signedIn->session = session;
  store.failNext({.kind = FakeDocumentStore::Fault::Kind::serverError, .delay = {}, .status = 500}, 1,
                 FakeDocumentStore::kCommit);
  open(expense({"me", kAnn}));
  QTest::mouseClick(shareButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return snackText() == kSplitShareFailed && shareButton()->isEnabled(); }));
  EXPECT_EQ(sheet(), nullptr);
  snackBars->hideCurrent();

  shareAndWait();
  EXPECT_EQ(fieldOf("split_groups/g1/members/owner1", "displayName"), R"({"stringValue":"You"})");
  EXPECT_TRUE(stored(std::string("split_groups/g1/members/") + kAnn));
  EXPECT_TRUE(stored("split_groups/g1/expenses/e1"));
}

TEST_F(SplitShareSheetTest, ASignInTheServiceNoLongerHasAsksToSignIn) {
  auth->uid.reset();
  open(expense({"me", kAnn}));
  QTest::mouseClick(shareButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return snackText() == "Sign in to share a split." && shareButton()->isEnabled(); }));
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_EQ(store.requests(), 0);
}

}  // namespace
}  // namespace pv
