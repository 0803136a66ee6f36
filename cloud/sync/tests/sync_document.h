// An encrypted document on a temporary file for the sync engine's
// worker-side code: a fake clock, the main portfolio and one account, raw
// statements and single-value reads, and the calls that release the four
// natural-key tables for a document uid key.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/natural_key_rewrite.h"
#include "database/schema/natural_key_tables.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"

namespace pv::testsupport {

inline constexpr const char* kTestDocumentUid = "0123456789abcdef0123456789abcdef";

class SyncDocument : public ::testing::Test {
 protected:
  SyncDocument() {
    ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, updated_at, initial_balance) VALUES (1, 'Cash', 'a1', 1, '0')");
  }
  ~SyncDocument() override { db->close().waitForFinished(); }

  void exec(const QString& sql, std::vector<SqlValue> arguments = {}) {
    db->run<void>([sql, arguments](Connection& c) {
        Statement statement = c.prepare(sql);
        statement.bindAll(arguments);
        statement.run();
      }).waitForFinished();
  }

  // The single value of a query; none for NULL or no row.
  std::optional<qint64> integer(const QString& sql, std::vector<SqlValue> arguments = {}) {
    return db->run<std::optional<qint64>>([sql, arguments](Connection& c) -> std::optional<qint64> {
        Statement statement = c.prepare(sql);
        statement.bindAll(arguments);
        if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
        return statement.row().integer(0);
      }).result();
  }

  std::optional<QString> setting(const QString& key) { return db->getSetting(key).result(); }

  // The queued entry of a uid as (stamp, deleted); none when not queued.
  std::optional<std::pair<qint64, bool>> queued(const QString& uid) {
    const std::optional<qint64> stamp = integer("SELECT updated_at FROM pending_changes WHERE record_uid = ?", {uid});
    if (!stamp) return std::nullopt;
    return std::pair{*stamp, integer("SELECT deleted_at FROM pending_changes WHERE record_uid = ?", {uid}) == 1};
  }
  qint64 queueLength() { return integer("SELECT COUNT(*) FROM pending_changes").value_or(0); }

  // A confirmed uid key for the synchronised document, and every natural-key
  // table marked as rewritten under it.
  void releaseNaturalKeyTables() {
    const QString documentUid = QString::fromLatin1(kTestDocumentUid);
    db->datesCorrection().record(DatesCorrectionResult::corrected, std::nullopt);
    db->setSetting(QString(settingKeys::kSyncDocumentUid), documentUid).waitForFinished();
    DocumentUidKeyStore(*db).saveDocumentUidKey(true, documentUid, DocumentUidKeyBytes(QByteArray(32, '\x01')))
        .waitForFinished();
    const std::optional<DocumentUidKeyState> state = DocumentUidKeyStore(*db).readDocumentUidKeyState().result();
    ASSERT_TRUE(state.has_value());
    for (const NaturalKeyTable& table : kNaturalKeyTables) {
      db->setSetting(settingKeys::naturalKeyTableMarker(QString::fromLatin1(table.name)), naturalKeyMarker(*state))
          .waitForFinished();
    }
  }

  FakeClock clock{QDateTime::fromSecsSinceEpoch(1'711'880'130, Qt::UTC)};  // 2024-03-31 10:15:30 UTC
  QTemporaryDir folder;
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> db = AppDatabase::forEncryptedFile(
      QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")), QByteArray(32, '\x5a'),
      DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
};

}  // namespace pv::testsupport
