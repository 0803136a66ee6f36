// The handlers against the desktop's own services: the X11 clipboard shared
// with another program (run under host/tests/xvfb_session.sh), and the
// Secret Service of a private keyring (run under scripts/keyring_session.sh).
// Elsewhere they are skipped.
#include <gmock/gmock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>
#include <QVariantMap>

#include "app/platform/host_channels.h"
#include "host/concealed_clipboard_handler.h"
#include "host/keychain_keys_handler.h"
#include "host/tests/handlers/channel_calls.h"
#include "keychain/libsecret_store.h"

namespace pv {
namespace {

using testsupport::ChannelPair;

// What another program reads from the clipboard; none when xclip fails.
std::optional<QByteArray> xclipOut(const QStringList& extra = {}) {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                   QStringLiteral("-o")} + extra);
  // The clipboard's owner is this process: keep its loop turning while xclip asks.
  if (!testsupport::spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 20'000)) {
    xclip.kill();
    xclip.waitForFinished();
    return std::nullopt;
  }
  if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) return std::nullopt;
  return xclip.readAllStandardOutput();
}

class X11Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      GTEST_SKIP() << "needs an X display (host/tests/xvfb_session.sh starts one)";
    }
  }
  static MethodReply copy(const ChannelPair& channel, const QString& text) {
    return channel.call(QStringLiteral("copy"), QVariantMap{{QStringLiteral("text"), text}});
  }
  static MethodReply clear(const ChannelPair& channel, const MethodReply& count) {
    return channel.call(QStringLiteral("clearIfUnchanged"),
                        QVariantMap{{QStringLiteral("changeCount"), std::get<QVariant>(count)}});
  }
};

TEST_F(X11Clipboard, AnotherProgramReadsTheCopyWithTheHintAndTheClearEmptiesIt) {
  ChannelPair channel(kSecretClipboardChannel);
  const ConcealedClipboardHandler concealed(*channel.host);
  const MethodReply copied = copy(channel, QStringLiteral("JBSWY3DPEHPK3PXP"));
  ASSERT_TRUE(std::holds_alternative<QVariant>(copied));
  EXPECT_EQ(xclipOut(), std::optional<QByteArray>("JBSWY3DPEHPK3PXP"));
  EXPECT_EQ(xclipOut({QStringLiteral("-t"), QStringLiteral("x-kde-passwordManagerHint")}),
            std::optional<QByteArray>("secret"));
  EXPECT_EQ(clear(channel, copied), MethodReply(QVariant(true)));
  EXPECT_NE(xclipOut(), std::optional<QByteArray>("JBSWY3DPEHPK3PXP"));
}

TEST_F(X11Clipboard, AForeignCopyBetweenCopyAndClearStays) {
  ChannelPair channel(kSecretClipboardChannel);
  const ConcealedClipboardHandler concealed(*channel.host);
  const MethodReply copied = copy(channel, QStringLiteral("JBSWY3DPEHPK3PXP"));
  ASSERT_TRUE(std::holds_alternative<QVariant>(copied));
  ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());

  // Another program takes the clipboard and keeps serving it.
  QProcess other;
  other.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("-quiet"), QStringLiteral("-i")});
  ASSERT_TRUE(other.waitForStarted(10'000));
  other.write("the user's own text");
  other.closeWriteChannel();
  const auto stop = qScopeGuard([&] {
    other.kill();
    other.waitForFinished();
  });
  const int before = concealed.changeCount();
  ASSERT_TRUE(testsupport::spinUntil([&] { return concealed.changeCount() > before; }))
      << "the foreign copy was never heard of";
  EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());

  EXPECT_EQ(clear(channel, copied), MethodReply(QVariant(false)));
  EXPECT_EQ(xclipOut(), std::optional<QByteArray>("the user's own text"));
  // Even the current count clears nothing the program does not own.
  EXPECT_EQ(clear(channel, MethodReply(QVariant(concealed.changeCount()))), MethodReply(QVariant(false)));
  EXPECT_EQ(xclipOut(), std::optional<QByteArray>("the user's own text"));
}

// Another program's copy, then its exit racing with ours: X11 may refuse
// ours, or tell late of the exit. Either way a count means the copy is there
// and can be cleared; a refused copy is an error, never a count.
TEST_F(X11Clipboard, ACopyRacingAnEarlierOwnersExitIsThereOrAnError) {
  ChannelPair channel(kSecretClipboardChannel);
  const ConcealedClipboardHandler concealed(*channel.host);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    QProcess other;
    other.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-quiet"), QStringLiteral("-i")});
    ASSERT_TRUE(other.waitForStarted(10'000));
    other.write("earlier text");
    other.closeWriteChannel();
    ASSERT_TRUE(testsupport::spinUntil([&] { return xclipOut() == std::optional<QByteArray>("earlier text"); }));

    // Asked for before the owner quits; the handler runs after.
    QFuture<MethodReply> copying = channel.application->invokeMethod(
        QStringLiteral("copy"), QVariantMap{{QStringLiteral("text"), QStringLiteral("KEY")}});
    other.kill();
    other.waitForFinished();
    ASSERT_TRUE(testsupport::spinUntil([&] { return copying.isFinished(); }));
    const MethodReply copied = copying.result();
    if (const auto* error = std::get_if<MethodError>(&copied)) {
      EXPECT_EQ(error->code, QString::fromLatin1(kClipboardRefusedCode));
      EXPECT_NE(xclipOut(), std::optional<QByteArray>("KEY"));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<QVariant>(copied));
    EXPECT_EQ(xclipOut(), std::optional<QByteArray>("KEY"));
    EXPECT_EQ(clear(channel, copied), MethodReply(QVariant(true)));
    EXPECT_NE(xclipOut(), std::optional<QByteArray>("KEY"));
  }
}

class KeyringListing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("PV_KEYRING_SESSION") != QLatin1String("1")) {
      GTEST_SKIP() << "needs the private keyring of scripts/keyring_session.sh";
    }
  }
};

TEST_F(KeyringListing, ListsTheServicesItemsWithoutTheWrappedKeys) {
  const QString service = QStringLiteral("Pennyvane Loftdesk test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    LibsecretStore store(service);
    for (const char* name : {"pv_sync.device", "fss.wrapped.k1", "investments.key"}) {
      store.write(QString::fromLatin1(name), QStringLiteral("secret")).waitForFinished();
    }
    LibsecretStore other(service + QStringLiteral(" other"));
    other.write(QStringLiteral("elsewhere"), QStringLiteral("secret")).waitForFinished();
  }
  ChannelPair keys(kKeychainKeysChannel);
  installKeychainKeysHandler(*keys.host);
  EXPECT_EQ(keys.call(QStringLiteral("listAccounts"), QVariantMap{{QStringLiteral("service"), service}}),
            MethodReply(QVariant(QStringList{QStringLiteral("investments.key"), QStringLiteral("pv_sync.device")})));
  EXPECT_EQ(keys.call(QStringLiteral("listAccounts"),
                      QVariantMap{{QStringLiteral("service"), service + QStringLiteral(" without items")}}),
            MethodReply(QVariant(QStringList())));
}

}  // namespace
}  // namespace pv
