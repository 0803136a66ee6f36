#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/tests/test_application.h"
#include "app/platform/launch_url.h"

namespace pv {
namespace {

using testsupport::spinUntil;

void writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions) {
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(content);
  out.close();
  ASSERT_TRUE(QFile::setPermissions(path, permissions));
}

constexpr QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kRunnable = kPlain | QFile::ExeOwner;

class Launching : public ::testing::Test {
 protected:
  void SetUp() override {
    // An opener that notes its arguments, one a line, and exits with the
    // code in the file "code" (0 when there is none).
    opener = dir.filePath(QStringLiteral("opener"));
    writeFile(opener,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/called\"; done\n"
              "[ -f \"$(dirname \"$0\")/code\" ] && exit \"$(cat \"$(dirname \"$0\")/code\")\"\nexit 0\n",
              kRunnable);
    writeFile(dir.filePath(QStringLiteral("statement.pdf")), "%PDF", kPlain);
    writeFile(dir.filePath(QStringLiteral("run.sh")), "#!/bin/sh\n", kRunnable);
    writeFile(dir.filePath(QStringLiteral("app.desktop")), "[Desktop Entry]\nExec=sh\n", kPlain);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("run.sh")), dir.filePath(QStringLiteral("link.pdf"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("app.desktop")), dir.filePath(QStringLiteral("entry"))));
  }

  QString called() const {
    QFile in(dir.filePath(QStringLiteral("called")));
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
  }

  bool reported(const QString& target, const QString& program) {
    QFuture<bool> done = launchUrlReportingFailure(target, program);
    EXPECT_TRUE(spinUntil([&] { return done.isFinished(); }));
    return done.result();
  }

  QTemporaryDir dir;
  QString opener;
};

TEST_F(Launching, HandsOnlySafeTargetsToTheOpener) {
  const struct {
    QString target;
    bool allowed;
  } cases[] = {
      {QStringLiteral("https://pennyvane.example/help?a=1"), true},
      {QStringLiteral("http://pennyvane.example"), true},
      {QStringLiteral("HTTPS://pennyvane.example"), true},
      {QStringLiteral("mailto:support@pennyvane.example"), true},
      {dir.filePath(QStringLiteral("statement.pdf")), true},
      {dir.path(), true},
      {QStringLiteral("-h"), false},
      {QStringLiteral("--help"), false},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("javascript:alert(1)"), false},
      {QStringLiteral("smb://host/share"), false},
      {QStringLiteral("https://"), false},
      {QStringLiteral("mailto:"), false},
      {QStringLiteral("statement.pdf"), false},
      {dir.filePath(QStringLiteral("missing.pdf")), false},
      {dir.filePath(QStringLiteral("run.sh")), false},
      {dir.filePath(QStringLiteral("app.desktop")), false},
      {dir.filePath(QStringLiteral("link.pdf")), false},
      {dir.filePath(QStringLiteral("entry")), false},
      {QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    EXPECT_EQ(mayLaunch(c.target), c.allowed);
  }
}

TEST_F(Launching, ReportsTheOpenersExitAndPassesTheTargetAsOneArgument) {
  const QString spaced = dir.filePath(QStringLiteral("a b; rm -rf x.pdf"));
  writeFile(spaced, "x", kPlain);
  EXPECT_TRUE(reported(spaced, opener));
  EXPECT_EQ(called(), spaced + u'\n');

  writeFile(dir.filePath(QStringLiteral("code")), "3", kPlain);
  EXPECT_FALSE(reported(QStringLiteral("https://pennyvane.example"), opener));
  EXPECT_FALSE(reported(QStringLiteral("https://pennyvane.example"), dir.filePath(QStringLiteral("no-such-opener"))));

  EXPECT_FALSE(reported(QStringLiteral("--help"), opener)) << "refused without running the opener";
  EXPECT_EQ(called(), spaced + QStringLiteral("\nhttps://pennyvane.example\n"));

  QFuture<void> quiet = launchUrl(QStringLiteral("https://pennyvane.example"), dir.filePath(QStringLiteral("none")));
  ASSERT_TRUE(spinUntil([&] { return quiet.isFinished(); }));
  EXPECT_NO_THROW(quiet.waitForFinished());
}

}  // namespace
}  // namespace pv
