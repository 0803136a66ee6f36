#include "documents/encryption/stale_sidecars.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "documents/encryption/settled_value.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAreArray;

// A sidecar head of `version`, padded like a real one.
QByteArray sidecarOf(char version) { return QByteArray("PVKEYS") + version + QByteArray(201, '\0'); }

void putFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

std::vector<QString> containerPathsOf(const std::vector<StalePvKeysContainer>& found) {
  std::vector<QString> paths;
  for (const StalePvKeysContainer& stale : found) paths.push_back(stale.path);
  return paths;
}

class StaleSidecars : public ::testing::Test {
 protected:
  QString at(const char* relative) const { return root_.filePath(QString::fromLatin1(relative)); }
  std::vector<QString> scan(const std::vector<QString>& recents) const {
    return containerPathsOf(findStalePvKeysContainers(at("Pennyvane"), recents));
  }

  QTemporaryDir dir_;
  QDir root_{dir_.path()};
};

TEST_F(StaleSidecars, ListsOtherVersionsBesideKnownDocumentsAndTheirBackups) {
  struct File {
    const char* path;
    QByteArray bytes;
  };
  const File files[] = {
      {"Pennyvane/pennyvane.db.pvkeys", sidecarOf(1)},
      {"Pennyvane/Backups/a_bk_1.pvdb.pvkeys", sidecarOf(1)},
      {"Pennyvane/Backups/b_bk_2.pvdb.pvkeys", sidecarOf(2)},
      {"Pennyvane/Backups/c_bk_3.pvdb", QByteArray("plain")},
      {"Pennyvane/Backups/notes.txt.pvkeys", sidecarOf(1)},
      {"Pennyvane/Backups/deeper/d.pvdb.pvkeys", sidecarOf(1)},
      {"Pennyvane/ExternalBackups/0123456789abcdef/e.pvdb.pvkeys", sidecarOf(3)},
      {"Pennyvane/ExternalBackups/loose.pvdb.pvkeys", sidecarOf(1)},
      {"Pennyvane/ExternalBackups/0123456789abcdef/deeper/f.pvdb.pvkeys", sidecarOf(1)},
      {"docs/Budget.pvdb.pvkeys", sidecarOf(2)},
      // Left by an interrupted re-wrap.
      {"docs/Budget.pvdb.pvkeys.bak", sidecarOf(1)},
      {"docs/Backups/Budget_bk_4.pvdb.pvkeys", sidecarOf(1)},
      {"docs/Short.pvdb.pvkeys", QByteArray("PVKEYS")},
      {"docs/Other.pvdb.pvkeys", QByteArray("NOTKEY\x01")},
      {"docs/Old.pvdb.pvkeys", sidecarOf(1)},
  };
  // The folders named in the listings hold documents; only their names count.
  for (const char* document : {"Pennyvane/Backups/a_bk_1.pvdb", "Pennyvane/Backups/b_bk_2.pvdb",
                               "Pennyvane/Backups/notes.txt", "Pennyvane/Backups/deeper/d.pvdb",
                               "Pennyvane/ExternalBackups/0123456789abcdef/e.pvdb", "Pennyvane/ExternalBackups/loose.pvdb",
                               "Pennyvane/ExternalBackups/0123456789abcdef/deeper/f.pvdb",
                               "docs/Backups/Budget_bk_4.pvdb"}) {
    putFile(at(document), QByteArray("plain"));
  }
  for (const File& f : files) putFile(at(f.path), f.bytes);

  const std::vector<QString> found = scan({at("docs/Budget.pvdb"), at("docs/Short.pvdb"), at("docs/Other.pvdb"),
                                           at("Pennyvane/pennyvane.db"), at("gone/Missing.pvdb"), at("docs/Old.pvdb")});
  EXPECT_THAT(found, ElementsAreArray({
                         at("Pennyvane/pennyvane.db.pvkeys"),
                         at("Pennyvane/Backups/a_bk_1.pvdb.pvkeys"),
                         at("Pennyvane/ExternalBackups/0123456789abcdef/e.pvdb.pvkeys"),
                         at("docs/Budget.pvdb.pvkeys.bak"),
                         at("docs/Backups/Budget_bk_4.pvdb.pvkeys"),
                         at("docs/Old.pvdb.pvkeys"),
                     }));
}

TEST_F(StaleSidecars, PassesOverWhatIsMissingOrUnreadable) {
  // No support folder, a recent document in a folder that is gone, and a
  // sidecar that is a folder.
  QDir().mkpath(at("docs/Locked.pvdb.pvkeys"));
  putFile(at("docs/Backups/Locked_bk_1.pvdb.pvkeys"), sidecarOf(0));
  putFile(at("docs/Backups/Locked_bk_1.pvdb"), QByteArray("plain"));
  EXPECT_THAT(scan({at("gone/Missing.pvdb"), at("docs/Locked.pvdb"), QString()}),
              ElementsAreArray({at("docs/Backups/Locked_bk_1.pvdb.pvkeys")}));
  EXPECT_THAT(scan({}), ::testing::IsEmpty());
}

class StaleSidecarsState : public testsupport::ManagerFixture {};

TEST_F(StaleSidecarsState, TheListCoversTheRecentDocumentsAndIsMadeAgainOnRefresh) {
  const QString path = file("Budget.pvdb");
  makeDocument(path);
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(path)), nullptr);
  putFile(path + QStringLiteral(".pvkeys"), sidecarOf(1));
  using Found = std::vector<StalePvKeysContainer>;
  QFuture<Found> first = settledValueOf(*container_, stalePvKeysContainersProvider);
  ASSERT_EQ(wait(first), nullptr);
  EXPECT_EQ(first.result(), (Found{{QDir::cleanPath(path) + QStringLiteral(".pvkeys")}}));

  putFile(defaultPath() + QStringLiteral(".pvkeys"), sidecarOf(1));
  QFuture<Found> unchanged = settledValueOf(*container_, stalePvKeysContainersProvider);
  ASSERT_EQ(wait(unchanged), nullptr);
  EXPECT_EQ(unchanged.result().size(), 1U);
  refreshStalePvKeysContainers(*container_);
  QFuture<Found> again = settledValueOf(*container_, stalePvKeysContainersProvider);
  ASSERT_EQ(wait(again), nullptr);
  EXPECT_EQ(again.result(), (Found{{QDir::cleanPath(defaultPath()) + QStringLiteral(".pvkeys")},
                                   {QDir::cleanPath(path) + QStringLiteral(".pvkeys")}}));
}

}  // namespace
}  // namespace pv
