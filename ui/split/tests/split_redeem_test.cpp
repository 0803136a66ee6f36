// Redeeming invitations on the splits page against the loopback functions
// fake: a link on the documents channel is offered once and redeemed once
// joined, declined or put off; a pasted code is redeemed at once, and a
// code that is none or a redeem kept for later says so.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "documents/launch/document_open_channel.h"
#include "documents/launch/launch_state.h"
#include "documents/launch/split_claims.h"
#include "keychain/memory_secret_store.h"
#include "split/cloud/loftdesk_split_claim_service.h"
#include "split/records/database_split_store.h"
#include "split/state/split_store_state.h"
#include "split/tests/split_share_fixture.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/split/split_redeem_action.h"
#include "ui/split/splits_page.h"

namespace pv {
namespace {

using testing::SplitShareCloud;
using testsupport::spinUntil;

constexpr const char* kClaimPath = "/LinkMember";

class HandChannel final : public DocumentOpenChannel {
 public:
  void setMethodCallHandler(Handler next) override { handler = std::move(next); }
  QFuture<void> ready() override { return QtFuture::makeReadyFuture(); }
  void open(const QString& link) const { handler(QStringLiteral("openUrl"), link); }
  Handler handler;
};

const SettableProvider<NumberMarks> testMarks(QStringLiteral("testMarks"), NumberMarks{});

class SplitRedeemTest : public ::testing::Test, protected SplitShareCloud {
 protected:
  SplitRedeemTest() {
    functions.serveLinkMember([this](const std::string& token) { return userOf(token); },
                              [](const std::string&, const std::string&, const std::string&) { return "Trip"; });
    functions.addClaimToken("pvsplit_trip", "g-trip");
    window.resize(720, 560);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
    claims = CloudSplitClaimService::make(keychain, {functions.url(kClaimPath).toString(), true}, clock);
    std::shared_ptr<AuthService> signIn = auth;
    std::shared_ptr<LoftdeskSplitClaimService> service = claims;
    std::shared_ptr<DocumentOpenChannel> hand = channel;
    auto held = std::make_shared<DatabaseSplitStore>(nullptr, SplitRecordsContent{});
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
        Override::of(loftdeskSplitClaimServiceProvider,
                     ComputedProvider<std::shared_ptr<LoftdeskSplitClaimService>>(
                         QStringLiteral("loftdeskSplitClaimServiceProvider"), [service](Ref&) { return service; })),
        Override::of(documentOpenChannelProvider,
                     ComputedProvider<std::shared_ptr<DocumentOpenChannel>>(QStringLiteral("documentOpenChannelProvider"),
                                                                            [hand](Ref&) { return hand; }))});
    (void)wireDocumentOpenChannel(*container);
  }
  ~SplitRedeemTest() override {
    delete offer().data();
    delete redeemDialog().data();
    delete page.data();
  }

  void open() {
    page = new SplitsPage(*container, &window);
    page->resize(window.size());
    page->show();
    ASSERT_TRUE(spinUntil([&] {
      const AsyncValue<AuthSession> session = container->read(authSessionProvider);
      return session.hasData() && session.value().uid.has_value() &&
             window.findChild<QPushButton*>("redeem-invite") != nullptr;
    }));
  }
  QPointer<PendingInviteDialog> offer() const { return window.findChild<PendingInviteDialog*>(); }
  QPointer<RedeemInviteDialog> redeemDialog() const { return window.findChild<RedeemInviteDialog*>(); }
  QString snackText() const {
    SnackBar* bar = snackBars->current();
    return bar != nullptr ? bar->content().message : QString();
  }
  void press(QWidget* dialog, const char* name) {
    auto* button = dialog != nullptr ? dialog->findChild<QPushButton*>(name) : nullptr;
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  void dismissSnack() {
    snackBars->hideCurrent();
    ASSERT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));
  }
  // Pastes `code` (and a name) into the redeem dialog and presses Redeem.
  void redeemByHand(const QString& code, const QString& name = {}) {
    window.findChild<QPushButton*>("redeem-invite")->click();
    ASSERT_TRUE(spinUntil([&] { return redeemDialog() != nullptr && redeemDialog()->isVisible(); }));
    const QPointer<RedeemInviteDialog> shown = redeemDialog();
    shown->findChild<QLineEdit*>("redeem-token-field")->setText(code);
    shown->findChild<QLineEdit*>("redeem-display-name")->setText(name);
    press(shown.data(), "redeem-submit");
    ASSERT_TRUE(spinUntil([&] { return shown.isNull(); }));
  }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
  std::shared_ptr<CloudSplitClaimService> claims;
  std::shared_ptr<HandChannel> channel = std::make_shared<HandChannel>();
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<SplitsPage> page;
};

TEST_F(SplitRedeemTest, ALinkIsOfferedOnceAndRedeemedOnceJoined) {
  open();
  channel->open(QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=pvsplit_trip"));
  ASSERT_TRUE(spinUntil([&] { return offer() != nullptr && offer()->isVisible(); }));
  const QPointer<PendingInviteDialog> shown = offer();
  EXPECT_TRUE(functions.calls(kClaimPath).empty()) << "nothing is sent before the user joins";
  // The same link again opens no second offer.
  channel->open(QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=pvsplit_trip"));
  QCoreApplication::processEvents();
  EXPECT_EQ(window.findChildren<PendingInviteDialog*>().size(), 1);
  shown->findChild<QLineEdit*>("redeem-display-name")->setText(QStringLiteral("  Ann "));
  testsupport::saveScreenshot(*shown, "split_pending_invite");

  press(shown.data(), "pending-invite-join");
  ASSERT_TRUE(spinUntil([&] { return snackText() == "\"Trip\" was added to your account."; }));
  const std::vector<testing::FakeCloudFunctions::Call> calls = functions.calls(kClaimPath);
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].body, R"({"token":"pvsplit_trip","displayName":"Ann"})");
  EXPECT_FALSE(claims->hasPending());
  EXPECT_TRUE(shown.isNull());
}

TEST_F(SplitRedeemTest, ADeclinedOfferForgetsTheTokenAndAPutOffOneWaitsForTheNextPage) {
  open();
  channel->open(QStringLiteral("pennyvane-loftdesk://x?claimToken=pvsplit_trip"));
  ASSERT_TRUE(spinUntil([&] { return offer() != nullptr && offer()->isVisible(); }));
  press(offer().data(), "pending-invite-later");
  ASSERT_TRUE(spinUntil([&] { return offer().isNull(); }));
  EXPECT_TRUE(claims->hasPending());

  delete page.data();
  open();
  ASSERT_TRUE(spinUntil([&] { return offer() != nullptr && offer()->isVisible(); })) << "a later showing offers it";
  press(offer().data(), "pending-invite-decline");
  ASSERT_TRUE(spinUntil([&] { return offer().isNull() && !claims->hasPending(); }));
  EXPECT_TRUE(functions.calls(kClaimPath).empty());

  // A link without a usable token is ignored.
  channel->open(QStringLiteral("pennyvane-loftdesk://x?claimToken=trip"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(claims->hasPending());
  EXPECT_EQ(offer(), nullptr);
}

TEST_F(SplitRedeemTest, AJoinKeptForLaterShowsNothingAndKeepsTheToken) {
  functions.script(kClaimPath, {{503, "{}"}});
  open();
  channel->open(QStringLiteral("pennyvane-loftdesk://x?claimToken=pvsplit_trip"));
  ASSERT_TRUE(spinUntil([&] { return offer() != nullptr && offer()->isVisible(); }));
  press(offer().data(), "pending-invite-join");
  ASSERT_TRUE(spinUntil([&] { return functions.calls(kClaimPath).size() == 1; }));
  ASSERT_TRUE(spinUntil([&] { return offer().isNull(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(snackText().isEmpty());
  EXPECT_TRUE(claims->hasPending());
}

TEST_F(SplitRedeemTest, APastedCodeIsRedeemedTrimmedAndOtherTextSaysWhatIsWrong) {
  open();
  window.findChild<QPushButton*>("redeem-invite")->click();
  ASSERT_TRUE(spinUntil([&] { return redeemDialog() != nullptr && redeemDialog()->isVisible(); }));
  auto* field = redeemDialog()->findChild<QLineEdit*>("redeem-token-field");
  EXPECT_EQ(field->placeholderText(), QStringLiteral("pvsplit_…"));
  EXPECT_EQ(redeemDialog()->windowTitle(), "Redeem an invite");
  testsupport::saveScreenshot(*redeemDialog(), "split_redeem_invite");
  press(redeemDialog().data(), "redeem-cancel");
  ASSERT_TRUE(spinUntil([&] { return redeemDialog().isNull(); }));

  redeemByHand(QStringLiteral("ann@example.com"));
  ASSERT_TRUE(spinUntil([&] { return snackText() == kSplitNotAnInviteCode; }));
  dismissSnack();
  EXPECT_TRUE(functions.calls(kClaimPath).empty());

  redeemByHand(QStringLiteral("  pvsplit_trip \n"));
  ASSERT_TRUE(spinUntil([&] { return snackText() == "\"Trip\" was added to your account."; }));
  ASSERT_EQ(functions.calls(kClaimPath).size(), 1U);
  EXPECT_EQ(functions.calls(kClaimPath)[0].body, R"({"token":"pvsplit_trip"})") << "no name unless one is typed";
  dismissSnack();

  redeemByHand(QStringLiteral("pvsplit_trip"));
  ASSERT_TRUE(spinUntil([&] { return snackText() == "This split invite has expired or was already used."; }));
  dismissSnack();

  functions.script(kClaimPath, {{500, "{}"}});
  redeemByHand(QStringLiteral("pvsplit_other"));
  ASSERT_TRUE(spinUntil([&] {
    return snackText() == "Could not reach the server — check your connection and try again.";
  }));
}

}  // namespace
}  // namespace pv
