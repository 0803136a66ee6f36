#include <gtest/gtest.h>

#include <future>

#include "core/tests/test_application.h"
#include "database/access/lists/tags.h"
#include "database/engine/database_error.h"
#include "database/tables/tags_table.h"
#include "ledger_rows.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::Recording;

class Tags : public testing::LedgerRows {
 protected:
  QStringList tagRows() { return rows("SELECT id, name, color, length(uid), updated_at FROM tags ORDER BY id"); }
};

TEST_F(Tags, AddUpdateAndGetOrCreate) {
  EXPECT_EQ(addTag(*db, QStringLiteral(" Trip ")).result(), 1);
  EXPECT_EQ(addTag(*db, QStringLiteral("Work"), 0xFF112233).result(), 2);
  EXPECT_EQ(tagRows(), (QStringList{"1|' Trip '|4287137928|32|1000", "2|'Work'|4279312947|32|1000"}))
      << "names as passed, the grey by default";
  updateTag(*db, 2, 5, QStringLiteral("Job")).waitForFinished();
  updateTag(*db, 99, 5, QStringLiteral("None")).waitForFinished();
  EXPECT_EQ(rows("SELECT id, name, color, updated_at FROM tags WHERE id = 2"), QStringList{"2|'Job'|5|1001"});

  tag(7, "Gone", 5);
  const struct {
    const char* name;
    std::optional<qint64> found;  // none: a new tag
  } cases[] = {
      {"  Job\t", 2},
      {"job", std::nullopt},  // letter case counts
      {"Gone", 7},            // soft-deleted rows are found
      {"Trip", std::nullopt}, // " Trip " is stored untrimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<qint64> before = integer("SELECT count(*) FROM tags");
    const qint64 id = getOrCreateTag(*db, QString::fromUtf8(c.name)).result();
    if (c.found.has_value()) {
      EXPECT_EQ(id, *c.found);
      EXPECT_EQ(integer("SELECT count(*) FROM tags"), before);
    } else {
      EXPECT_EQ(text(QStringLiteral("SELECT name || '|' || color FROM tags WHERE id = ?"), {id}),
                QString::fromUtf8(c.name).trimmed() + QStringLiteral("|4287137928"));
    }
  }
}

TEST_F(Tags, OverlappingGetOrCreateCallsGiveOneTag) {
  std::promise<void> go;
  const std::shared_future<void> released = go.get_future().share();
  const QFuture<void> hold = db->run<void>([released](Connection&) { released.wait(); });
  const QFuture<qint64> first = getOrCreateTag(*db, QStringLiteral("Trip"));
  const QFuture<qint64> second = getOrCreateTag(*db, QStringLiteral(" Trip"));
  EXPECT_TRUE(db->inFlightCalls().pending(QStringLiteral("tag:Trip")));
  go.set_value();
  EXPECT_EQ(first.result(), second.result());
  EXPECT_EQ(integer("SELECT count(*) FROM tags"), 1);
}

// Tag 1 on transactions 1 to 3 and in schedule 1's tags; tag 2 on
// transaction 4 and in schedule 1 too.
class TagDeletion : public Tags {
 protected:
  TagDeletion() {
    category(1, "Food");
    tag(1, "Trip");
    tag(2, "Work");
    for (qint64 id : {1, 2, 3, 4}) transaction(id, std::nullopt, std::nullopt);
    for (qint64 id : {1, 2, 3}) link(id, 1);
    link(2, 2);
    link(4, 2);
    schedule(1, std::nullopt, std::nullopt, scheduleChildren({uidOf("g", 1), uidOf("g", 2)}));
    schedule(2, std::nullopt, std::nullopt, scheduleChildren({uidOf("g", 2)}));
  }

  static QString scheduleChildren(const QStringList& tags) {
    return QStringLiteral(R"({"s":[{"a":"-5.00","k":"%1","c":"lunch"}],"t":[")").arg(uidOf("c", 1)) +
           tags.join(QStringLiteral(R"(",")")) + QStringLiteral(R"("]})");
  }
};

TEST_F(TagDeletion, RemovesTheTagEverywhereAndRestampsItsTransactions) {
  deleteTag(*db, 1).waitForFinished();
  EXPECT_EQ(rows("SELECT transaction_id, tag_id FROM transaction_tags ORDER BY 1, 2"),
            (QStringList{"2|2", "4|2"}));
  EXPECT_EQ(rows("SELECT id FROM tags"), QStringList{"2"});
  EXPECT_EQ(rows("SELECT id, updated_at FROM transactions ORDER BY id"),
            (QStringList{"1|1000", "2|1000", "3|1000", "4|1"}));
  EXPECT_EQ(text(QStringLiteral("SELECT children || '|' || updated_at FROM scheduled_transactions WHERE id = 1")),
            scheduleChildren({uidOf("g", 2)}) + QStringLiteral("|1000"))
      << "the other tag and the line stay as stored";
  EXPECT_EQ(rows("SELECT updated_at FROM scheduled_transactions WHERE id = 2"), QStringList{"1"});

  const QStringList before = snapshot();
  deleteTag(*db, 99).waitForFinished();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(TagDeletion, TheLastTagOfALinelessScheduleLeavesNoChildren) {
  exec("UPDATE scheduled_transactions SET children = ? WHERE id = 2",
       {QStringLiteral(R"({"t":["%1"]})").arg(uidOf("g", 2))});
  deleteTag(*db, 2).waitForFinished();
  EXPECT_EQ(rows("SELECT children FROM scheduled_transactions WHERE id = 2"), QStringList{"NULL"});
}

TEST_F(TagDeletion, AFailureAfterTheLinksWentLeavesEverythingAsItWas) {
  // The links, then the tag: the tag's own delete fails. Deleting the links
  // by themselves left transactions unstamped, and their tags never synced.
  failOn("DELETE", "tags");
  const QStringList before = snapshot();
  EXPECT_THROW(deleteTag(*db, 1).waitForFinished(), DatabaseError);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(TagDeletion, TheTagsStreamListsEveryTagByName) {
  testsupport::ensureApplication();
  tag(3, "Alpha", 5);
  Recording<std::vector<Tag>> seen;
  WatchSubscription subscription;
  testing::subscribeAndWait(watchTags(*db), seen, subscription);
  deleteTag(*db, 1).waitForFinished();
  testing::settleWatches(*db);
  EXPECT_EQ(testing::idsOf(seen.values), (std::vector<std::vector<qint64>>{{3, 1, 2}, {3, 2}}));
}

}  // namespace
}  // namespace pv
