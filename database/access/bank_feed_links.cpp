#include "database/access/bank_feed_links.h"

#include <QStringList>

#include <algorithm>
#include <array>

#include "core/uid.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"

namespace pv {

QString bankFeedLinkUid(const QString& documentUid, const QString& plaidItemId, const QString& plaidAccountId) {
  return derivedUid(QStringLiteral("bankfeedlink"), {documentUid, plaidItemId, plaidAccountId});
}

std::vector<BankFeedLink> activeBankFeedLinks(Connection& connection, const BankFeedLinksTable& table) {
  Statement statement = connection.prepare("SELECT * FROM bank_feed_links WHERE deleted_at IS NULL ORDER BY id");
  std::vector<BankFeedLink> links;
  while (statement.step()) links.push_back(table.map(statement.row()));
  return links;
}

qint64 linkBankFeedAccount(Connection& connection, const BankFeedLinksTable& table, const DocumentUids& documentUids,
                           const QString& plaidItemId, const QString& plaidAccountId, const QString& accountUid,
                           const QDateTime& stamp) {
  const QString linkUid = bankFeedLinkUid(documentUids.primary, plaidItemId, plaidAccountId);
  const QString otherUid =
      documentUids.secondary ? bankFeedLinkUid(*documentUids.secondary, plaidItemId, plaidAccountId) : linkUid;

  std::vector<BankFeedLink> matches;
  {
    Statement select = connection.prepare(
        "SELECT * FROM bank_feed_links WHERE uid IN (?, ?) OR (plaid_item_id = ? AND plaid_account_id = ?) "
        "ORDER BY id");
    select.bindAll(std::array<SqlValue, 4>{linkUid, otherUid, plaidItemId, plaidAccountId});
    while (select.step()) matches.push_back(table.map(select.row()));
  }
  if (matches.empty()) {
    return table.insert(connection, BankFeedLinksCompanion::insert(plaidItemId, plaidAccountId, accountUid,
                                                                   {.uid = linkUid, .updatedAt = stamp}));
  }
  // Live rows first, then the row carrying the link's uid; ids keep the rest
  // in a fixed order.
  std::ranges::stable_sort(matches, [&linkUid](const BankFeedLink& a, const BankFeedLink& b) {
    const auto rank = [&linkUid](const BankFeedLink& link) {
      return std::pair{link.deletedAt.has_value(), link.uid != linkUid};
    };
    return rank(a) < rank(b);
  });
  const BankFeedLink& keep = matches.front();
  table.update(connection, {.accountUid = accountUid, .updatedAt = stamp, .deletedAt = std::nullopt},
               u"id = ?", {keep.id});
  for (auto other = matches.begin() + 1; other != matches.end(); ++other) {
    if (other->deletedAt) continue;
    table.update(connection, {.updatedAt = stamp, .deletedAt = stamp}, u"id = ?", {other->id});
  }
  return keep.id;
}

qint64 endBankFeedItem(Connection& connection, const QString& plaidItemId, const QDateTime& stamp) {
  Statement statement = connection.prepare(
      "UPDATE bank_feed_links SET updated_at = ?, deleted_at = ? WHERE plaid_item_id = ? AND deleted_at IS NULL");
  const qint64 seconds = storedSecondsOfMoment(stamp);
  statement.bindAll(std::array<SqlValue, 3>{seconds, seconds, plaidItemId});
  statement.run();
  return connection.changes();
}

}  // namespace pv
