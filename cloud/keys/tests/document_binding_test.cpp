#include "cloud/keys/stores/document_binding.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;

class DocumentBindingTest : public testsupport::KeychainFixture {
 protected:
  std::unique_ptr<AppDatabase> open(const char* name) {
    return AppDatabase::forFile(QDir(folder.path()).filePath(QString::fromLatin1(name)),
                                DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  DocumentBinding binding{kv};
  DocumentLocationStore locations{kv};
  QTemporaryDir folder;
  FakeClock clock{QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  const QString u = QStringLiteral("u1");
  const QString d = QStringLiteral("doc1");
};

TEST_F(DocumentBindingTest, OnlyTheFileBoundLastForThisUserMatches) {
  std::unique_ptr<AppDatabase> first = open("first.pvdb");
  std::unique_ptr<AppDatabase> second = open("second.pvdb");
  EXPECT_FALSE(await(binding.matches(*first, u, d))) << "never bound";

  await(binding.mint(sodium, *first, u, d));
  const std::optional<QString> nonce = await(first->getSetting(QStringLiteral("sync.bindingNonce.doc1")));
  ASSERT_TRUE(nonce.has_value());
  EXPECT_EQ(QByteArray::fromBase64(nonce->toLatin1()).size(), 16);
  EXPECT_EQ(stored(QStringLiteral("pv_sync.binding_nonce.u1.doc1")), nonce);
  EXPECT_TRUE(await(binding.matches(*first, u, d)));

  struct Case {
    const char* name;
    AppDatabase* file;
    QString user;
    QString document;
  } refused[] = {
      {"another user", first.get(), QStringLiteral("u2"), d},
      {"another document", first.get(), u, QStringLiteral("doc2")},
      {"a file never bound", second.get(), u, d},
  };
  const auto before = snapshot();
  for (const Case& each : refused) {
    SCOPED_TRACE(each.name);
    EXPECT_FALSE(await(binding.matches(*each.file, each.user, each.document)));
    EXPECT_EQ(snapshot(), before) << "a refused match writes nothing";
  }

  await(binding.mint(sodium, *second, u, d));
  EXPECT_TRUE(await(binding.matches(*second, u, d)));
  EXPECT_FALSE(await(binding.matches(*first, u, d))) << "the second mint replaced the device side";

  // A copy of the bound file's nonce in another file matches only while it is
  // the device's; clearing the file side ends the match and leaves the device's.
  await(binding.clearFileSide(*second, d));
  EXPECT_FALSE(await(binding.matches(*second, u, d)));
  EXPECT_TRUE(stored(QStringLiteral("pv_sync.binding_nonce.u1.doc1")).has_value());
  EXPECT_EQ(DocumentBindingMismatch(d).what(),
            std::string("DocumentBindingMismatch: this device holds no binding for synced document doc1"));
}

TEST_F(DocumentBindingTest, LocationsAreRecordedPerDocumentAndReadStrictly) {
  EXPECT_TRUE(await(locations.readAll(u)).empty());
  await(locations.recordLocation(u, d, 100, DocumentLocationOrigin::created, QStringLiteral("/a.pvdb")));
  await(locations.recordLocation(u, QStringLiteral("doc2"), 200, DocumentLocationOrigin::joined,
                                 QStringLiteral("/b.pvdb")));
  await(locations.recordLocation(u, d, 300, DocumentLocationOrigin::joined, QStringLiteral("/c.pvdb")));
  const auto all = await(locations.readAll(u));
  EXPECT_EQ(all, (std::map<QString, DocumentLocation>{
                     {d, {QStringLiteral("/c.pvdb"), DocumentLocationOrigin::joined, 300}},
                     {QStringLiteral("doc2"), {QStringLiteral("/b.pvdb"), DocumentLocationOrigin::joined, 200}}}));
  EXPECT_TRUE(await(locations.readAll(QStringLiteral("u2"))).empty());

  const QString item = QStringLiteral("pv_sync.document_locations.u1");
  struct Case {
    const char* name;
    QString text;
    std::optional<DocumentLocation> reads;  // none: the read fails
  } cases[] = {
      {"an unknown origin reads as created", QStringLiteral(R"({"d":{"path":"/p","origin":"moved","lastSeenAtMillis":5}})"),
       DocumentLocation{QStringLiteral("/p"), DocumentLocationOrigin::created, 5}},
      {"no origin reads as created", QStringLiteral(R"({"d":{"path":"/p","lastSeenAtMillis":5}})"),
       DocumentLocation{QStringLiteral("/p"), DocumentLocationOrigin::created, 5}},
      {"not an object", QStringLiteral("[1]"), std::nullopt},
      {"not JSON", QStringLiteral("{\"d\":"), std::nullopt},
      {"an entry that is not an object", QStringLiteral(R"({"d":"/p"})"), std::nullopt},
      {"no path", QStringLiteral(R"({"d":{"lastSeenAtMillis":5}})"), std::nullopt},
      {"a path that is a number", QStringLiteral(R"({"d":{"path":1,"lastSeenAtMillis":5}})"), std::nullopt},
      {"a fractional time", QStringLiteral(R"({"d":{"path":"/p","lastSeenAtMillis":5.5}})"), std::nullopt},
      {"a time as text", QStringLiteral(R"({"d":{"path":"/p","lastSeenAtMillis":"5"}})"), std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    put(item, each.text);
    if (each.reads) {
      EXPECT_EQ(await(locations.readAll(u)), (std::map<QString, DocumentLocation>{{QStringLiteral("d"), *each.reads}}));
    } else {
      EXPECT_FALSE(failureText(locations.readAll(u)).empty());
      const auto before = snapshot();
      EXPECT_FALSE(failureText(locations.recordLocation(u, d, 1, DocumentLocationOrigin::created, QStringLiteral("/x")))
                       .empty());
      EXPECT_EQ(snapshot(), before) << "a store that does not read is not overwritten";
    }
  }
}

}  // namespace
}  // namespace pv
