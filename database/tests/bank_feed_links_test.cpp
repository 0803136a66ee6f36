// Linking feed accounts to ledger accounts and ending a bank login's links.
#include "database/access/transactions/bank_feed_links.h"

#include <gtest/gtest.h>

#include <set>

#include "core/uid.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/testing/test_database.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::atSecond;

class BankFeedLinks : public ::testing::Test {
 protected:
  void SetUp() override { connection.execute(links.createStatement()); }

  std::vector<BankFeedLink> rows() {
    Statement select = connection.prepare("SELECT * FROM bank_feed_links ORDER BY id");
    std::vector<BankFeedLink> all;
    while (select.step()) all.push_back(links.map(select.row()));
    return all;
  }

  testing::ScopedLocalZone utc{"UTC"};
  testing::TestDatabase database;
  Connection connection = testing::memoryConnection();
  BankFeedLinksTable links{database};
  const DocumentUids document{QStringLiteral("doc"), std::nullopt};
};

TEST_F(BankFeedLinks, LinkUidIsDerivedFromTheDocumentAndFeedAccount) {
  EXPECT_EQ(bankFeedLinkUid("doc", "item", "acct"), derivedUid("bankfeedlink", {"doc", "item", "acct"}));
}

TEST_F(BankFeedLinks, LinkingTwiceLeavesOneLiveRowForTheLaterAccount) {
  const qint64 first = linkBankFeedAccount(connection, links, document, "item", "acct", "ledger-a", atSecond(100));
  const qint64 second = linkBankFeedAccount(connection, links, document, "item", "acct", "ledger-b", atSecond(200));
  EXPECT_EQ(first, second);
  EXPECT_EQ(rows(), (std::vector<BankFeedLink>{{first, "item", "acct", "ledger-b", bankFeedLinkUid("doc", "item", "acct"),
                                                 StoredMoment(200), {}}}));
}

TEST_F(BankFeedLinks, RelinkKeepsOneMatchAndEndsTheOtherLiveOnes) {
  // An ended row with the link's uid, a live row of an older document uid
  // and a live row with the same identifiers under a random uid.
  const QString linkUid = bankFeedLinkUid("doc", "item", "acct");
  const QString oldUid = bankFeedLinkUid("old", "item", "acct");
  links.insert(connection,
               BankFeedLinksCompanion::insert("item", "acct", "x", {.uid = linkUid, .deletedAt = atSecond(5)}));
  links.insert(connection, BankFeedLinksCompanion::insert("other", "other", "y", {.uid = oldUid}));
  links.insert(connection, BankFeedLinksCompanion::insert("item", "acct", "z", {.uid = QStringLiteral("random")}));
  links.insert(connection, BankFeedLinksCompanion::insert("item", "elsewhere", "w"));

  const DocumentUids both{QStringLiteral("doc"), QStringLiteral("old")};
  EXPECT_EQ(linkBankFeedAccount(connection, links, both, "item", "acct", "ledger", atSecond(300)), 2);
  const std::vector<BankFeedLink> all = rows();
  ASSERT_EQ(all.size(), 4U);
  // Live rows come first, so the old-uid row is kept; the ended one stays ended.
  EXPECT_EQ(all[0].deletedAt, StoredMoment(5));
  EXPECT_EQ(all[0].accountUid, "x");
  EXPECT_EQ(all[1].accountUid, "ledger");
  EXPECT_EQ(all[1].updatedAt, StoredMoment(300));
  EXPECT_FALSE(all[1].deletedAt.has_value());
  EXPECT_EQ(all[2].updatedAt, StoredMoment(300));
  EXPECT_EQ(all[2].deletedAt, StoredMoment(300));
  EXPECT_FALSE(all[3].deletedAt.has_value());
  EXPECT_EQ(activeBankFeedLinks(connection, links).size(), 2U);
}

TEST_F(BankFeedLinks, AmongEndedMatchesTheRowWithTheLinkUidIsRevived) {
  links.insert(connection, BankFeedLinksCompanion::insert("item", "acct", "x",
                                                          {.uid = QStringLiteral("random"), .deletedAt = atSecond(5)}));
  links.insert(connection, BankFeedLinksCompanion::insert(
                               "item", "acct", "y", {.uid = bankFeedLinkUid("doc", "item", "acct"), .deletedAt = atSecond(6)}));
  EXPECT_EQ(linkBankFeedAccount(connection, links, document, "item", "acct", "ledger", atSecond(300)), 2);
  const std::vector<BankFeedLink> all = rows();
  EXPECT_EQ(all[0].deletedAt, StoredMoment(5));
  EXPECT_FALSE(all[1].deletedAt.has_value());
  EXPECT_EQ(all[1].accountUid, "ledger");
}

TEST_F(BankFeedLinks, EndingAnItemEndsOnlyItsLiveLinks) {
  EXPECT_EQ(endBankFeedItem(connection, links, "item", atSecond(10)), 0);
  linkBankFeedAccount(connection, links, document, "item", "a1", "l1", atSecond(100));
  linkBankFeedAccount(connection, links, document, "item", "a2", "l2", atSecond(100));
  linkBankFeedAccount(connection, links, document, "kept", "a1", "l3", atSecond(100));
  (void)connection.takeWrittenTables();
  EXPECT_EQ(endBankFeedItem(connection, links, "item", atSecond(200)), 2);
  // The end is heard by the links' watches; ending nothing tells no one.
  EXPECT_EQ(connection.takeWrittenTables(), (std::set<QString>{QStringLiteral("bank_feed_links")}));
  EXPECT_EQ(endBankFeedItem(connection, links, "item", atSecond(300)), 0);
  EXPECT_TRUE(connection.takeWrittenTables().empty());
  const std::vector<BankFeedLink> active = activeBankFeedLinks(connection, links);
  ASSERT_EQ(active.size(), 1U);
  EXPECT_EQ(active[0].plaidItemId, "kept");
  EXPECT_EQ(rows()[0].deletedAt, StoredMoment(200));
  EXPECT_EQ(rows()[0].updatedAt, StoredMoment(200));
}

}  // namespace
}  // namespace pv
