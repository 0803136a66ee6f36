#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/foundation/platform/secret_clipboard.h"

namespace pv {
namespace {

TEST(SecretClipboardUse, CopiesWithTheHintAndClearsOnlyItsOwnCopy) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  MacSecretClipboard secrets(clipboard);

  const int copied = secrets.copy(QStringLiteral("JBSWY3DPEHPK3PXP")).result();
  EXPECT_EQ(clipboard->text(), QStringLiteral("JBSWY3DPEHPK3PXP"));
  EXPECT_EQ(clipboard->mimeData()->data(QString::fromLatin1(kPasswordManagerHintType)), QByteArrayLiteral("secret"));
  secrets.clearIfUnchanged(copied).waitForFinished();
  EXPECT_TRUE(clipboard->text().isEmpty()) << "nothing replaced it";

  const int again = secrets.copy(QStringLiteral("KEY2")).result();
  EXPECT_GT(again, copied);
  clipboard->setText(QStringLiteral("the user's own text"));
  secrets.clearIfUnchanged(again).waitForFinished();
  EXPECT_EQ(clipboard->text(), QStringLiteral("the user's own text"));
}

}  // namespace
}  // namespace pv
