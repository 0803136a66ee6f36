#include "cloud/sync/pull_staging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

#include "core/crypto/sodium_library.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

const std::string kMarker = "a comment only this test writes";

// Page i: two records (one a deletion), a remembered and a forgotten stamp,
// and, on main-pass pages, the cursor after it.
StagedPage pageOf(int i) {
  StagedPage page;
  page.window = i < 2;
  page.opened = i != 3;
  page.uidKeyRecord = i == 4;
  const QString uid = QStringLiteral("t%1").arg(i);
  OrderedJson row = OrderedJson::object();
  row["zeta"] = 1;  // members keep their order
  row["amount"] = "12.50";
  row["negative"] = -7;
  row["large"] = 18'446'744'073'709'551'615ULL;
  row["fraction"] = 0.1;
  row["comment"] = kMarker + " \u00e9\u4e2d";
  row["$refs"] = {{"account_id", "a1"}};
  page.decoded.push_back(StagedRecord{QStringLiteral("Transaction"), uid, 200'000 + i, false, row});
  page.decoded.push_back(StagedRecord{QStringLiteral("Payee"), uid + u'p', 300'000, true, OrderedJson::object()});
  page.remember.emplace(uid + u'r', 400'000 + i);
  page.forget.push_back(uid + u'f');
  if (!page.window) page.cursorAfter.emplace(uid, 1'709'251'200'000'000 + i);
  return page;
}

void expectSame(const StagedPage& got, const StagedPage& want) {
  EXPECT_EQ(got.window, want.window);
  EXPECT_EQ(got.opened, want.opened);
  EXPECT_EQ(got.uidKeyRecord, want.uidKeyRecord);
  ASSERT_EQ(got.decoded.size(), want.decoded.size());
  for (std::size_t i = 0; i < got.decoded.size(); ++i) {
    const StagedRecord& a = got.decoded[i];
    const StagedRecord& b = want.decoded[i];
    EXPECT_EQ(a.recordType, b.recordType);
    EXPECT_EQ(a.recordUid, b.recordUid);
    EXPECT_EQ(a.stampMillis, b.stampMillis);
    EXPECT_EQ(a.deleted, b.deleted);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.row.dump(), b.row.dump());  // the same members in the same order, of the same kinds
  }
  EXPECT_EQ(got.remember, want.remember);
  EXPECT_EQ(got.forget, want.forget);
  EXPECT_EQ(got.cursorAfter, want.cursorAfter);
}

// The files this process holds open that have no name any more, by
// descriptor path.
std::set<QString> unnamedTemporaryFiles() {
  std::set<QString> found;
#if defined(__linux__)
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = fd.symLinkTarget();
    if (!target.startsWith(QStringLiteral("/memfd:")) && target.endsWith(QStringLiteral(" (deleted)")))
      found.insert(fd.filePath());
  }
#endif
  return found;
}

TEST(PullStagingTest, PagesComeBackInOrderFromMemoryOrFromTheFile) {
  struct Case {
    const char* name;
    std::size_t heldBytes;
    bool spills;
  };
  const std::shared_ptr<const Sodium> sodium = loadSodium();
  for (const Case c : {Case{"in memory", PullStaging::kHeldBytes, false}, Case{"past the bound", 1500, true}}) {
    SCOPED_TRACE(c.name);
    const std::uint64_t writtenBefore = pullStagingBytesWritten();
    PullStaging staging(sodium, c.heldBytes);
    for (int i = 0; i < 6; ++i) staging.append(pageOf(i));
    EXPECT_EQ(staging.pages(), 6U);
    EXPECT_EQ(staging.spilled(), c.spills);
    EXPECT_EQ(staging.heldBytes() == 0, c.spills);
    EXPECT_EQ(pullStagingBytesWritten() > writtenBefore, c.spills);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const std::optional<StagedPage> page = staging.takeNext();
      ASSERT_TRUE(page.has_value());
      expectSame(*page, pageOf(i));
    }
    EXPECT_FALSE(staging.takeNext().has_value());
    EXPECT_EQ(staging.heldBytes(), 0U);
    EXPECT_THROW(staging.append(pageOf(0)), StateError);
  }
}

#if defined(__linux__)
// The opened rows never reach the disk in the clear, and the file has no
// name in the temporary folder while it is in use and goes with the object.
TEST(PullStagingTest, TheStagingFileIsSealedAndUnnamed) {
  const std::set<QString> before = unnamedTemporaryFiles();
  QByteArray bytes;
  {
    PullStaging staging(loadSodium(), 0);
    for (int i = 0; i < 3; ++i) staging.append(pageOf(i));
    ASSERT_TRUE(staging.spilled());
    std::set<QString> opened = unnamedTemporaryFiles();
    for (const QString& fd : before) opened.erase(fd);
    ASSERT_EQ(opened.size(), 1U);
    expectSame(*staging.takeNext(), pageOf(0));  // written through by now
    QFile file(*opened.begin());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bytes = file.readAll();
  }
  EXPECT_GT(bytes.size(), 3 * static_cast<qsizetype>(kMarker.size()));
  EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(kMarker)));
  EXPECT_FALSE(bytes.contains("Transaction"));
  EXPECT_EQ(unnamedTemporaryFiles(), before);
}
#endif

}  // namespace
}  // namespace pv
