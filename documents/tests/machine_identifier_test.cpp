#include "documents/lock/machine_identifier.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/preferences/atomic_write.h"

namespace pv {
namespace {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeIdentifier(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

struct FileCase {
  const char* name;
  std::optional<QByteArray> stored;  // none: no file
  std::optional<QString> expected;   // none: a new identifier
};

TEST(MachineIdentifier, ReadsTheStoredOneOrMakesANewOne) {
  const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
  const FileCase cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"empty file", QByteArray(), std::nullopt},
      {"only white space", QByteArray(" \n\t "), std::nullopt},
      {"padded", QByteArray("  0123456789abcdef\n"), QStringLiteral("0123456789abcdef")},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir support;
    MachineIdentifier identifier(support.path(), std::make_shared<AtomicFileWriter>());
    if (c.stored.has_value()) writeIdentifier(identifier.filePath(), *c.stored);
    const std::optional<QString> got = identifier.get();
    ASSERT_TRUE(got.has_value());
    if (c.expected.has_value()) {
      EXPECT_EQ(*got, *c.expected);
      EXPECT_EQ(contentOf(identifier.filePath()), *c.stored);
    } else {
      EXPECT_TRUE(hex16.match(*got).hasMatch()) << got->toStdString();
      EXPECT_EQ(contentOf(identifier.filePath()), got->toUtf8());
    }
  }
}

TEST(MachineIdentifier, TheFirstAnswerHoldsForTheObject) {
  QTemporaryDir support;
  MachineIdentifier identifier(support.path(), std::make_shared<AtomicFileWriter>());
  writeIdentifier(identifier.filePath(), "aaaaaaaaaaaaaaaa");
  ASSERT_EQ(identifier.get(), std::optional<QString>(QStringLiteral("aaaaaaaaaaaaaaaa")));
  writeIdentifier(identifier.filePath(), "bbbbbbbbbbbbbbbb");
  EXPECT_EQ(identifier.get(), std::optional<QString>(QStringLiteral("aaaaaaaaaaaaaaaa")));
  ASSERT_TRUE(QFile::remove(identifier.filePath()));
  EXPECT_EQ(identifier.get(), std::optional<QString>(QStringLiteral("aaaaaaaaaaaaaaaa")));
  EXPECT_FALSE(QFile::exists(identifier.filePath()));
}

TEST(MachineIdentifier, NoneWhenANewOneCannotBeKept) {
  QTemporaryDir support;
  // A folder in the way of the working file makes the write fail.
  const QString blocked = QDir(support.path()).filePath(QStringLiteral("blocked"));
  ASSERT_TRUE(QDir().mkpath(QDir(blocked).filePath(QStringLiteral(".pv_machine_id.tmp"))));
  MachineIdentifier identifier(blocked, std::make_shared<AtomicFileWriter>());
  EXPECT_EQ(identifier.get(), std::nullopt);
  EXPECT_FALSE(QFile::exists(identifier.filePath()));
}

}  // namespace
}  // namespace pv
