// The stamped bank-feed link writes over a document.
#include <gtest/gtest.h>

#include "core/error.h"
#include "database/access/transactions/bank_feed_links.h"
#include "stamped_document.h"

namespace pv {
namespace {

class BankFeedLinkWrites : public testing::StampedDocument {
 protected:
  qint64 link(const QString& ledger, QStringList alternates = {}) {
    return setBankFeedLink(*db, ledger, std::move(alternates), QStringLiteral("acct"), QStringLiteral("item"),
                           QStringLiteral("doc"))
        .result();
  }
  QString links() {
    return text(QStringLiteral("SELECT group_concat(id || ':' || account_uid || ':' || ifnull(deleted_at, 'live')) "
                               "FROM (SELECT * FROM bank_feed_links ORDER BY id)"))
        .value_or(QString());
  }
  const QString linkUid = bankFeedLinkUid(QStringLiteral("doc"), QStringLiteral("item"), QStringLiteral("acct"));
};

TEST_F(BankFeedLinkWrites, LinkingAgainRepointsTheOneRow) {
  const qint64 id = link(QStringLiteral("l1"));
  EXPECT_EQ(text(QStringLiteral("SELECT uid FROM bank_feed_links WHERE id = ?"), {id}), linkUid);
  EXPECT_EQ(link(QStringLiteral("l2")), id);
  EXPECT_EQ(links(), QStringLiteral("%1:l2:live").arg(id));
  EXPECT_EQ(activeBankFeedLinks(*db).result().size(), 1U);
}

TEST_F(BankFeedLinkWrites, TheRowWithTheLinksUidStaysAndAnAlternateOneEnds) {
  const QString alternateUid = bankFeedLinkUid(QStringLiteral("old"), QStringLiteral("item"), QStringLiteral("acct"));
  exec(QStringLiteral("INSERT INTO bank_feed_links (id, plaid_item_id, plaid_account_id, account_uid, uid, "
                      "updated_at) VALUES (1, 'x', 'y', 'l0', ?, 1), (2, 'item', 'acct', 'l0', ?, 1)"),
       {alternateUid, linkUid});
  EXPECT_EQ(link(QStringLiteral("l1"), {QStringLiteral("old")}), 2);
  EXPECT_EQ(links(), QStringLiteral("1:l0:1000,2:l1:live"));
}

TEST_F(BankFeedLinkWrites, AnEndedLinkIsBroughtBackAndEndingCountsLiveLinks) {
  const qint64 id = link(QStringLiteral("l1"));
  EXPECT_EQ(endBankFeedLinksForItem(*db, QStringLiteral("none")).result(), 0);
  EXPECT_EQ(endBankFeedLinksForItem(*db, QStringLiteral("item")).result(), 1);
  EXPECT_EQ(endBankFeedLinksForItem(*db, QStringLiteral("item")).result(), 0);
  EXPECT_EQ(link(QStringLiteral("l2")), id);
  EXPECT_EQ(links(), QStringLiteral("%1:l2:live").arg(id));
}

TEST_F(BankFeedLinkWrites, APartWithNulIsRefusedBeforeAnyWrite) {
  EXPECT_THROW(setBankFeedLink(*db, QStringLiteral("l1"), {}, QStringLiteral("acct"), QStringLiteral("it") + QChar(0),
                               QStringLiteral("doc"))
                   .waitForFinished(),
               ArgumentError);
  EXPECT_EQ(links(), QString());
}

}  // namespace
}  // namespace pv
