#include "database/access/document_protection_flag.h"

#include <gtest/gtest.h>

#include "core/uid.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::StampedDocument;

class DocumentProtectionFlag : public StampedDocument {
 protected:
  bool set(const char* device) { return setDocumentProtected(*db, QString::fromLatin1(device)).result(); }
  std::optional<qint64> column(const char* name, const QString& uid) {
    return integer(QStringLiteral("SELECT %1 FROM document_protections WHERE uid = ?").arg(QLatin1String(name)),
                   {uid});
  }
};

TEST_F(DocumentProtectionFlag, FirstCallInsertsTheDerivedRecordAndASecondWritesNothing) {
  const QString uid = derivedUid(QStringLiteral("docprotection"), {QStringLiteral("device-a")});
  EXPECT_EQ(documentProtectionUid(QStringLiteral("device-a")), uid);

  EXPECT_TRUE(set("device-a"));
  const std::vector<DocumentProtection> live = liveDocumentProtections(*db).result();
  ASSERT_EQ(live.size(), 1U);
  EXPECT_EQ(live[0].deviceId, QStringLiteral("device-a"));
  EXPECT_EQ(live[0].uid, uid);
  EXPECT_TRUE(live[0].isProtected);
  EXPECT_EQ(live[0].deletedAt, std::nullopt);
  EXPECT_EQ(column("updated_at", uid), 1000);
  EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{{QStringLiteral("document_protections")}}));

  clock.advance(std::chrono::seconds(60));
  EXPECT_FALSE(set("device-a"));
  EXPECT_EQ(column("updated_at", uid), 1000);
  EXPECT_TRUE(takeTold().empty());
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM document_protections")), 1);
}

TEST_F(DocumentProtectionFlag, RevivesARowThatIsDeletedOrNotProtected) {
  struct Case {
    const char* device;
    int isProtected;
    std::optional<qint64> deletedAt;
    qint64 expectedStamp;
  };
  const Case cases[] = {
      {"deleted-elsewhere", 1, 1200, 1201},  // later than both of its stamps
      {"switched-off", 0, std::nullopt, 1101},
      {"both", 0, 900, 1101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const QString device = QString::fromLatin1(c.device);
    const QString uid = documentProtectionUid(device);
    exec(QStringLiteral("INSERT INTO document_protections (device_id, protected, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, 1100, ?)"),
         {device, qint64{c.isProtected}, uid, nullable(c.deletedAt)});
    const std::optional<qint64> id = column("id", uid);

    EXPECT_TRUE(set(c.device));
    EXPECT_EQ(column("id", uid), id);
    EXPECT_EQ(column("protected", uid), 1);
    EXPECT_EQ(column("deleted_at", uid), std::nullopt);
    EXPECT_EQ(column("updated_at", uid), c.expectedStamp);
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM document_protections WHERE device_id = ?"), {device}), 1);
  }
}

TEST_F(DocumentProtectionFlag, LiveProtectionsLeaveOutDeletedAndUnprotectedRows) {
  exec(QStringLiteral("INSERT INTO document_protections (device_id, protected, uid, updated_at, deleted_at) VALUES "
                      "('a', 1, 'ua', 1, NULL), ('b', 1, 'ub', 1, 5), ('c', 0, 'uc', 1, NULL), "
                      "('d', 1, 'ud', 1, NULL)"));
  std::vector<QString> devices;
  for (const DocumentProtection& row : liveDocumentProtections(*db).result()) devices.push_back(row.deviceId);
  EXPECT_EQ(devices, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("d")}));
}

}  // namespace
}  // namespace pv
