#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/tests/sign_in_failure_reading.h"
#include "cloud/auth/desktop/google_code_exchange.h"
#include "cloud/auth/desktop/loopback_google_sign_in.h"
#include "cloud/auth/tests/loopback_http_client.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "core/future_watch.h"
#include "core/testing/fake_clock.h"
#include "ui/cloud/account/desktop_google_flow.h"
#include "ui/cloud/account/google_continue_button.h"
#include "ui/cloud/account/google_waiting_dialog.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using F = GoogleSignInFailure;
using R = SignInFailureReason;
using testsupport::failureOfFinished;
using testsupport::reasonOf;
using testsupport::spinUntil;

const QString kUrl = QStringLiteral(
    "https://accounts.example/o/oauth2/v2/auth?response_type=code&client_id=desktop-client"
    "&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Foauth2%2Fgoogle&scope=openid%20email&code_challenge=abc"
    "&code_challenge_method=S256&state=xyz&prompt=select_account");

// An attempt the test ends by hand.
class ScriptedAttempt final : public GoogleSignInAttempt {
 public:
  ScriptedAttempt() {
    opened_.start();
    result_.start();
  }
  ~ScriptedAttempt() override {
    if (!opened_.future().isFinished()) opened_.finish();
    end(GoogleSignInException(F::cancelled));
  }

  [[nodiscard]] QFuture<bool> opened() const override { return opened_.future(); }
  [[nodiscard]] QFuture<DesktopGoogleTokens> result() const override { return result_.future(); }
  [[nodiscard]] QString authorizationUrl() const override { return kUrl; }
  QFuture<void> cancel() override {
    ++cancels;
    end(GoogleSignInException(F::cancelled));
    return QtFuture::makeReadyFuture();
  }

  void open(bool opened) {
    opened_.addResult(opened);
    opened_.finish();
  }
  void end(const GoogleSignInException& failure) {
    if (result_.future().isFinished()) return;
    result_.setException(std::make_exception_ptr(failure));
    result_.finish();
  }
  void give(DesktopGoogleTokens tokens) {
    result_.addResult(std::move(tokens));
    result_.finish();
  }

  int cancels = 0;

 private:
  QPromise<bool> opened_;
  QPromise<DesktopGoogleTokens> result_;
};

class ScriptedFlow final : public GoogleDesktopSignIn {
 public:
  std::shared_ptr<GoogleSignInAttempt> begin(const std::optional<QString>& loginHint) override {
    hints.push_back(loginHint);
    if (listenFails) throw GoogleSignInException(F::listen);
    last = std::make_shared<ScriptedAttempt>();
    return last;
  }
  std::vector<std::optional<QString>> hints;
  bool listenFails = false;
  std::shared_ptr<ScriptedAttempt> last;
};

class BrowserSignInScreens : public ::testing::Test {
 protected:
  BrowserSignInScreens() {
    window.resize(640, 480);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The waiting dialog that is up, if any.
  static GoogleWaitingDialog* waiting() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<GoogleWaitingDialog*>(top); dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  template <class T>
  static T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QWidget window;
  std::shared_ptr<ScriptedFlow> flow = std::make_shared<ScriptedFlow>();
};

TEST_F(BrowserSignInScreens, TheDialogWaitsWithOneActionAndShowsTheLinkWhenTheBrowserDidNotOpen) {
  const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, flow, QStringLiteral("ada@example.com"));
  ASSERT_EQ(flow->hints, std::vector<std::optional<QString>>{QStringLiteral("ada@example.com")});
  QPointer<GoogleWaitingDialog> dialog = waiting();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->parentWidget(), &window);
  EXPECT_TRUE(dialog->windowTitle().isEmpty());
  EXPECT_EQ(child<QLabel>(dialog, "google-waiting-message")->text(),
            QStringLiteral("Finish signing in with Google in your browser."));
  EXPECT_EQ(dialog->findChildren<QPushButton*>(QString(), Qt::FindChildrenRecursively).size(), 2);
  EXPECT_FALSE(child<QWidget>(dialog, "google-waiting-link-part")->isVisible());
  testsupport::saveScreenshot(*dialog, QStringLiteral("google-waiting-dialog"));

  flow->last->open(false);
  QTRY_VERIFY(child<QWidget>(dialog, "google-waiting-link-part")->isVisible());
  EXPECT_FALSE(dialog->browserOpened());
  EXPECT_EQ(child<QLabel>(dialog, "google-waiting-open-failed")->text(),
            QStringLiteral("Couldn't open your browser. Copy this link into it:"));
  auto* link = child<QPlainTextEdit>(dialog, "google-waiting-link");
  EXPECT_EQ(link->toPlainText(), kUrl);
  EXPECT_TRUE(link->isReadOnly());
  EXPECT_TRUE(link->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_LT(link->font().pointSizeF(), child<QLabel>(dialog, "google-waiting-message")->font().pointSizeF());
  QApplication::clipboard()->clear();
  child<QPushButton>(dialog, "google-waiting-copy-link")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), kUrl);
  testsupport::saveScreenshot(*dialog, QStringLiteral("google-waiting-dialog-link"));
  EXPECT_FALSE(run.isFinished());

  child<QPushButton>(dialog, "google-waiting-cancel")->click();
  EXPECT_EQ(flow->last->cancels, 1);
  QTRY_VERIFY(dialog.isNull());
  EXPECT_EQ(reasonOf(failureOfFinished(run)).second, QStringLiteral("ProviderFlowCancelled()"));
}

TEST_F(BrowserSignInScreens, EscapeOrClosingTheWindowCancelsTheAttempt) {
  for (const bool escape : {true, false}) {
    const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, flow);
    QPointer<GoogleWaitingDialog> dialog = waiting();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      dialog->close();
    }
    EXPECT_EQ(flow->last->cancels, 1);
    QTRY_VERIFY(dialog.isNull());
    const std::exception_ptr failure = failureOfFinished(run);
    EXPECT_THROW(std::rethrow_exception(failure), ProviderFlowCancelled);
  }
}

TEST_F(BrowserSignInScreens, AWindowThatGoesTakesTheAttemptWithIt) {
  auto* other = new QWidget();
  other->show();
  const QFuture<GoogleTokens> run = runDesktopGoogleFlow(other, flow);
  QPointer<GoogleWaitingDialog> dialog = waiting();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(dialog->parentWidget(), other);
  delete other;
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(flow->last->cancels, 1);
  EXPECT_THROW(std::rethrow_exception(failureOfFinished(run)), ProviderFlowCancelled);
}

TEST_F(BrowserSignInScreens, TheDialogClosesItselfOnceWhenTheAttemptEnds) {
  const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, flow);
  QPointer<GoogleWaitingDialog> dialog = waiting();
  ASSERT_FALSE(dialog.isNull());
  QSignalSpy finished(dialog.data(), &QDialog::finished);
  flow->last->give({QStringLiteral("id.token.sig"), QStringLiteral("access")});
  // A cancel that comes after the end changes nothing.
  dialog->reject();
  EXPECT_EQ(flow->last->cancels, 0);
  QTRY_VERIFY(dialog.isNull());
  EXPECT_EQ(finished.size(), 1);
  ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
  ASSERT_EQ(failureOfFinished(run), nullptr);
  EXPECT_EQ(run.result().idToken, QStringLiteral("id.token.sig"));
  EXPECT_EQ(run.result().accessToken, QStringLiteral("access"));
}

TEST_F(BrowserSignInScreens, AttemptFailuresBecomeTheScreensFailures) {
  const struct {
    GoogleSignInException failure;
    std::optional<R> reason;
    const char* code;
  } cases[] = {
      {GoogleSignInException(F::cancelled), std::nullopt, "ProviderFlowCancelled()"},
      {GoogleSignInException(F::denied), std::nullopt, "ProviderFlowCancelled()"},
      {GoogleSignInException(F::listen), std::nullopt, "ProviderFlowCancelled()"},
      {GoogleSignInException(F::network), R::network, "google-exchange"},
      {GoogleSignInException(F::exchange, QStringLiteral("invalid_grant")), R::unknown, "google-exchange:invalid_grant"},
      {GoogleSignInException(F::exchange), R::unknown, "google-exchange:exchange"},
      {GoogleSignInException(F::timedOut), R::unknown, "google-exchange:timedOut"},
  };
  for (const auto& c : cases) {
    const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, flow);
    QPointer<GoogleWaitingDialog> dialog = waiting();
    flow->last->end(c.failure);
    QTRY_VERIFY(dialog.isNull());
    EXPECT_EQ(reasonOf(failureOfFinished(run)), std::make_pair(c.reason, QString::fromLatin1(c.code))) << c.failure.what();
  }
  // Anything else passes on as it is.
  const std::exception_ptr other = std::make_exception_ptr(std::runtime_error("other"));
  EXPECT_EQ(desktopGoogleFlowFailure(other), other);
}

TEST_F(BrowserSignInScreens, NoListenerFailsAtOnceWithoutADialog) {
  flow->listenFails = true;
  const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, flow);
  EXPECT_EQ(waiting(), nullptr);
  EXPECT_EQ(reasonOf(failureOfFinished(run)), std::make_pair(std::optional<R>(R::unknown), QStringLiteral("google-listen")));
}

// The real flow over the loopback listener and the fake cloud functions.
class RealBrowserSignIn : public BrowserSignInScreens {
 protected:
  RealBrowserSignIn() {
    functions.script(kExchangeFunctionPath, {{200, R"({"idToken":"a.b.c"})"}});
    real = std::make_shared<LoopbackGoogleDesktopSignIn>(
        GoogleDesktopFlowSettings{{QStringLiteral("desktop-client"), QStringLiteral("accounts.example")},
                                  functions.url(kExchangeFunctionPath)},
        [this](const QString& url) {
          browserGot = url;
          return QtFuture::makeReadyFuture(true);
        },
        clock);
  }

  testing::FakeCloudFunctions functions;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<LoopbackGoogleDesktopSignIn> real;
  QString browserGot;
};

TEST_F(RealBrowserSignIn, TheRedirectEndsTheRunWithTheTokensAndClosesTheDialog) {
  const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, real);
  QPointer<GoogleWaitingDialog> dialog = waiting();
  ASSERT_FALSE(dialog.isNull());
  ASSERT_TRUE(spinUntil([&] { return !browserGot.isEmpty(); }));
  const QUrlQuery query{QUrl(browserGot)};
  const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
  const auto port = static_cast<quint16>(redirect.port());
  const QByteArray state = query.queryItemValue(QStringLiteral("state")).toLatin1();
  EXPECT_EQ(testsupport::sendRaw(port, testsupport::callbackRequest(port, "state=" + state + "&code=c")).status(), 200);
  QTRY_VERIFY(dialog.isNull());
  ASSERT_EQ(failureOfFinished(run), nullptr);
  EXPECT_EQ(run.result().idToken, QStringLiteral("a.b.c"));
  EXPECT_EQ(run.result().accessToken, std::nullopt);
}

TEST_F(RealBrowserSignIn, FiveMinutesWithoutARedirectEndWithALineAndNoDialog) {
  const QFuture<GoogleTokens> run = runDesktopGoogleFlow(&window, real);
  QPointer<GoogleWaitingDialog> dialog = waiting();
  ASSERT_FALSE(dialog.isNull());
  clock->advance(300s);
  QTRY_VERIFY(dialog.isNull());
  EXPECT_EQ(reasonOf(failureOfFinished(run)),
            std::make_pair(std::optional<R>(R::unknown), QStringLiteral("google-exchange:timedOut")));
}

TEST_F(BrowserSignInScreens, TheContinueButtonDrawsTheMarkAndRunsItsAction) {
  QTemporaryDir assets;
  ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("branding")));
  QPixmap mark(64, 64);
  mark.fill(QColor(0x42, 0x85, 0xF4));
  ASSERT_TRUE(mark.save(QDir(assets.path()).filePath(QString::fromLatin1(kGoogleMarkAsset))));

  int pressed = 0;
  auto* button = new GoogleContinueButton(assets.path(), [&pressed] { ++pressed; }, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(button);
  layout->addStretch();
  QTRY_VERIFY(button->isVisible() && button->width() > 400);
  EXPECT_EQ(button->objectName(), QStringLiteral("google-continue"));
  EXPECT_EQ(button->text(), QStringLiteral("Continue with Google"));
  EXPECT_GE(button->height(), 44);
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);

  button->clearFocus();
  const QImage drawn = button->grab().toImage();
  const qreal ratio = drawn.devicePixelRatio();
  const auto at = [&](int x, int y) { return drawn.pixelColor(QPoint(x, y) * ratio); };
  EXPECT_EQ(at(button->width() / 2, 2), QColor(Qt::white));
  EXPECT_EQ(at(button->width() / 2, 0), QColor(0x74, 0x77, 0x75));
  // The mark sits centred with the label, 20 by 20.
  int markPixels = 0;
  for (int x = 0; x < button->width(); ++x) {
    if (at(x, button->height() / 2) == QColor(0x42, 0x85, 0xF4)) ++markPixels;
  }
  EXPECT_EQ(markPixels, 20);
  testsupport::saveScreenshot(window, QStringLiteral("google-continue-button"));

  button->setAction({});
  EXPECT_FALSE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  // Without the mark the label stands alone.
  const GoogleContinueButton bare(QStringLiteral("/nonexistent"));
  EXPECT_FALSE(bare.isEnabled());
}

TEST(GoogleAccountLines, NameTheAddressOrFallBack) {
  const struct {
    std::optional<QString> email;
    const char* exists;
    const char* different;
  } cases[] = {
      {QStringLiteral("ada@example.com"), "An Pennyvane account already uses ada@example.com. Sign in the way you did before.",
       "That's a different Google account. Choose ada@example.com, then try again."},
      {QString(), "An Pennyvane account already uses your email address. Sign in the way you did before.",
       "That's a different Google account. Choose your own account, then try again."},
      {std::nullopt, "An Pennyvane account already uses your email address. Sign in the way you did before.",
       "That's a different Google account. Choose your own account, then try again."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(googleAccountExistsLine(c.email), QString::fromUtf8(c.exists));
    EXPECT_EQ(googleDifferentAccountLine(c.email), QString::fromUtf8(c.different));
  }
}

}  // namespace
}  // namespace pv
