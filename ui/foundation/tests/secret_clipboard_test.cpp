#include <gtest/gtest.h>

#include <QVariantMap>

#include "app/platform/host_channels.h"
#include "app/platform/method_channel.h"
#include "core/tests/test_application.h"
#include "ui/foundation/platform/secret_clipboard.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// A stand-in host end that records the calls and answers as told.
class SecretClipboardClient : public ::testing::Test {
 protected:
  SecretClipboardClient() {
    std::tie(host, application) = MethodChannel::makePair(QString::fromLatin1(kSecretClipboardChannel));
    host->setMethodCallHandler([this](const QString& method, const QVariant& arguments) {
      calls << method + QLatin1Char(' ') + arguments.toMap().value(QStringLiteral("text")).toString() +
                   arguments.toMap().value(QStringLiteral("changeCount")).toString();
      return replyNow(answer);
    });
  }
  template <class T>
  static bool finishes(const QFuture<T>& future) {
    return spinUntil([&] { return future.isFinished(); });
  }

  std::unique_ptr<MethodChannel> host;
  std::unique_ptr<MethodChannel> application;
  QStringList calls;
  MethodReply answer = QVariant(7);
};

TEST_F(SecretClipboardClient, CopyGivesTheHostsCountAndClearSendsIt) {
  MacSecretClipboard secrets(application.get());
  QFuture<int> copied = secrets.copy(QStringLiteral("JBSWY3DPEHPK3PXP"));
  ASSERT_TRUE(finishes(copied));
  EXPECT_EQ(copied.result(), 7);
  answer = QVariant(false);
  QFuture<void> cleared = secrets.clearIfUnchanged(7);
  ASSERT_TRUE(finishes(cleared));
  EXPECT_NO_THROW(cleared.waitForFinished());
  EXPECT_EQ(calls, (QStringList{QStringLiteral("copy JBSWY3DPEHPK3PXP"), QStringLiteral("clearIfUnchanged 7")}));
}

TEST_F(SecretClipboardClient, ACopyWithoutACountFailsAndAClearNeverDoes) {
  const std::pair<const char*, MethodReply> replies[] = {
      {"a text", QVariant(QStringLiteral("7"))},
      {"no value", QVariant()},
      {"an error", MethodError{QString::fromLatin1(kBadArgsCode), std::nullopt, {}}},
      {"not implemented", MethodNotImplemented{}},
  };
  MacSecretClipboard secrets(application.get());
  for (const auto& [what, reply] : replies) {
    SCOPED_TRACE(what);
    answer = reply;
    QFuture<int> copied = secrets.copy(QStringLiteral("KEY"));
    ASSERT_TRUE(finishes(copied));
    EXPECT_THROW(copied.waitForFinished(), SecretClipboardException);
    QFuture<void> cleared = secrets.clearIfUnchanged(1);
    ASSERT_TRUE(finishes(cleared));
    EXPECT_NO_THROW(cleared.waitForFinished());
  }

  MacSecretClipboard none(nullptr);
  EXPECT_THROW(none.copy(QStringLiteral("KEY")).waitForFinished(), SecretClipboardException);
  EXPECT_NO_THROW(none.clearIfUnchanged(1).waitForFinished());
}

}  // namespace
}  // namespace pv
