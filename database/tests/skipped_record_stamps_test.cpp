#include "database/stamps/skipped_record_stamps.h"

#include <gtest/gtest.h>

#include "stamped_document.h"

namespace pv {
namespace {

using testing::StampedDocument;

class SkippedRecordStamps : public StampedDocument {
 protected:
  std::optional<qint64> stampOf(const char* uid) {
    return skippedRecordStampMillis(*db, QString::fromLatin1(uid)).result();
  }
  // Leaves out the document uid that a new document is created with.
  qint64 settingsCount() {
    return integer(QStringLiteral("SELECT count(*) FROM settings WHERE key != 'document.uid'")).value_or(-1);
  }
};

TEST_F(SkippedRecordStamps, ARememberedStampOnlyGrows) {
  EXPECT_EQ(stampOf("a"), std::nullopt);
  rememberSkippedRecordStamps(*db, {{QStringLiteral("a"), 2000}}).waitForFinished();
  rememberSkippedRecordStamps(*db, {{QStringLiteral("a"), 1500}, {QStringLiteral("b"), 7}}).waitForFinished();
  EXPECT_EQ(stampOf("a"), 2000);
  EXPECT_EQ(stampOf("b"), 7);
  rememberSkippedRecordStamps(*db, {{QStringLiteral("a"), 2500}}).waitForFinished();
  EXPECT_EQ(stampOf("a"), 2500);
  EXPECT_EQ(
      integer(QStringLiteral("SELECT count(*) FROM settings WHERE key = 'sync.skippedStamp.a' AND value = '2500'")),
      1);
}

TEST_F(SkippedRecordStamps, TheNewestLooksOnlyAtSkippedStampKeys) {
  EXPECT_EQ(newestSkippedRecordStampMillis(*db).result(), std::nullopt);
  // Neighbours of the key range around "sync.skippedStamp.".
  for (const char* key : {"sync.skippedStamp", "sync.skippedStamp/", "sync.skippedStampX", "sync.cursor.trips"}) {
    exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, '99999')"), {QString::fromLatin1(key)});
  }
  EXPECT_EQ(newestSkippedRecordStampMillis(*db).result(), std::nullopt);
  rememberSkippedRecordStamps(*db, {{QStringLiteral("x"), 300}, {QStringLiteral("y"), 4000}, {QStringLiteral("z"), 50}})
      .waitForFinished();
  EXPECT_EQ(newestSkippedRecordStampMillis(*db).result(), 4000);
}

TEST_F(SkippedRecordStamps, AStoredValueThatIsNotANumberCountsAsNone) {
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.skippedStamp.a', 'later')"));
  EXPECT_EQ(stampOf("a"), std::nullopt);
}

TEST_F(SkippedRecordStamps, LongListsAreWrittenAndForgottenInChunks) {
  std::map<QString, qint64> many;
  QStringList uids;
  for (int i = 0; i < 1001; ++i) {
    const QString uid = QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'));
    many[uid] = 1000 + i;
    uids.push_back(uid);
  }
  rememberSkippedRecordStamps(*db, many).waitForFinished();
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('keep.me', '1')"));
  EXPECT_EQ(settingsCount(), 1002);
  EXPECT_EQ(stampOf("r1000"), 2000);

  QStringList forget = uids;
  forget.removeLast();
  forgetSkippedRecordStamps(*db, forget).waitForFinished();
  EXPECT_EQ(settingsCount(), 2);
  EXPECT_EQ(stampOf("r0000"), std::nullopt);
  EXPECT_EQ(stampOf("r1000"), 2000);

  clearSkippedRecordStamps(*db).waitForFinished();
  EXPECT_EQ(settingsCount(), 1);
  EXPECT_EQ(newestSkippedRecordStampMillis(*db).result(), std::nullopt);
}

// They are the sync engine's bookkeeping, not edits: watch streams of the
// settings must not hear of them.
TEST_F(SkippedRecordStamps, WritesTellNoWatcher) {
  rememberSkippedRecordStamps(*db, {{QStringLiteral("a"), 2000}}).waitForFinished();
  forgetSkippedRecordStamps(*db, {QStringLiteral("a")}).waitForFinished();
  rememberSkippedRecordStamps(*db, {{QStringLiteral("b"), 2000}}).waitForFinished();
  clearSkippedRecordStamps(*db).waitForFinished();
  EXPECT_TRUE(takeTold().empty());
  db->setSetting(QStringLiteral("ordinary"), QStringLiteral("1")).waitForFinished();
  EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{{QStringLiteral("settings")}}));
}

}  // namespace
}  // namespace pv
