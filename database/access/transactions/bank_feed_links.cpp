#include "database/access/transactions/bank_feed_links.h"

#include <QStringList>

#include <algorithm>

#include "core/uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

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

namespace {

// Rows, live or not, under one of the candidate uids or of the item and
// feed account, by id.
std::vector<BankFeedLink> matchingLinks(Connection& connection, const BankFeedLinksTable& table,
                                        const QStringList& candidateUids, const QString& plaidItemId,
                                        const QString& plaidAccountId) {
  QString sql = QStringLiteral("SELECT * FROM bank_feed_links WHERE (plaid_item_id = ? AND plaid_account_id = ?)");
  std::vector<SqlValue> arguments{plaidItemId, plaidAccountId};
  if (!candidateUids.isEmpty()) {
    sql += QStringLiteral(" OR uid IN (") + internal::placeholders(static_cast<std::size_t>(candidateUids.size())) +
           QLatin1Char(')');
    for (const QString& uid : candidateUids) arguments.emplace_back(uid);
  }
  Statement select = connection.prepare(sql + QStringLiteral(" ORDER BY id"));
  select.bindAll(arguments);
  std::vector<BankFeedLink> matches;
  while (select.step()) matches.push_back(table.map(select.row()));
  return matches;
}

qint64 writeLink(Connection& connection, const BankFeedLinksTable& table, std::vector<BankFeedLink> matches,
                 const QString& linkUid, const QString& plaidItemId, const QString& plaidAccountId,
                 const QString& accountUid, const QDateTime& stamp) {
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

}  // namespace

qint64 linkBankFeedAccount(Connection& connection, const BankFeedLinksTable& table, const DocumentUids& documentUids,
                           const QString& plaidItemId, const QString& plaidAccountId, const QString& accountUid,
                           const QDateTime& stamp) {
  const QString linkUid = bankFeedLinkUid(documentUids.primary, plaidItemId, plaidAccountId);
  QStringList candidates{linkUid};
  if (documentUids.secondary) candidates.append(bankFeedLinkUid(*documentUids.secondary, plaidItemId, plaidAccountId));
  return writeLink(connection, table, matchingLinks(connection, table, candidates, plaidItemId, plaidAccountId),
                   linkUid, plaidItemId, plaidAccountId, accountUid, stamp);
}

qint64 endBankFeedItem(Connection& connection, const BankFeedLinksTable& table, const QString& plaidItemId,
                       const QDateTime& stamp) {
  // Through the table, so the watches of the links hear the end.
  return table.update(connection, {.updatedAt = stamp, .deletedAt = stamp}, u"plaid_item_id = ? AND deleted_at IS NULL",
                      {plaidItemId});
}

}  // namespace pv

namespace pv {

std::vector<BankFeedLink> activeBankFeedLinks(AppDatabase& db, TransactionContext& tx) {
  return activeBankFeedLinks(tx.connection(), db.bankFeedLinks());
}

QFuture<std::vector<BankFeedLink>> activeBankFeedLinks(AppDatabase& db) {
  return db.run<std::vector<BankFeedLink>>(
      [&db](Connection& connection) { return activeBankFeedLinks(connection, db.bankFeedLinks()); });
}

qint64 setBankFeedLink(AppDatabase& db, TransactionContext& tx, const QString& accountUid,
                       const QStringList& alternateSalts, const QString& plaidAccountId, const QString& plaidItemId,
                       const QString& salt) {
  // Every uid is derived before anything is read, so a refused part writes
  // nothing.
  const QString linkUid = bankFeedLinkUid(salt, plaidItemId, plaidAccountId);
  QStringList candidates{linkUid};
  for (const QString& alternate : alternateSalts) {
    candidates.append(bankFeedLinkUid(alternate, plaidItemId, plaidAccountId));
  }
  return tx.transaction([&](TransactionContext& inner) {
    const BankFeedLinksTable& table = db.bankFeedLinks();
    std::vector<BankFeedLink> matches =
        matchingLinks(inner.connection(), table, candidates, plaidItemId, plaidAccountId);
    StampedRows rows;
    rows.uids = candidates;
    for (const BankFeedLink& match : matches) {
      if (match.uid.has_value()) rows.uids.append(*match.uid);
    }
    return db.writeStamped(
        inner, table,
        [&](const QDateTime& stamp) {
          return writeLink(inner.connection(), table, std::move(matches), linkUid, plaidItemId, plaidAccountId,
                           accountUid, stamp);
        },
        rows);
  });
}

QFuture<qint64> setBankFeedLink(AppDatabase& db, QString accountUid, QStringList alternateSalts,
                                QString plaidAccountId, QString plaidItemId, QString salt) {
  return db.transaction<qint64>([&db, accountUid = std::move(accountUid), alternateSalts = std::move(alternateSalts),
                                 plaidAccountId = std::move(plaidAccountId), plaidItemId = std::move(plaidItemId),
                                 salt = std::move(salt)](TransactionContext& tx) {
    return setBankFeedLink(db, tx, accountUid, alternateSalts, plaidAccountId, plaidItemId, salt);
  });
}

qint64 endBankFeedLinksForItem(AppDatabase& db, TransactionContext& tx, const QString& plaidItemId) {
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    StampedRows rows;
    {
      Statement select =
          inner.connection().prepare("SELECT id, uid FROM bank_feed_links WHERE plaid_item_id = ? AND deleted_at IS NULL");
      select.bind(1, plaidItemId);
      while (select.step()) {
        rows.ids.push_back(select.row().integer(0));
        if (!select.row().isNull(1)) rows.uids.append(select.row().text(1));
      }
    }
    if (rows.ids.empty()) return 0;
    return db.writeStamped(
        inner, db.bankFeedLinks(),
        [&](const QDateTime& stamp) { return endBankFeedItem(inner.connection(), db.bankFeedLinks(), plaidItemId, stamp); },
        rows);
  });
}

QFuture<qint64> endBankFeedLinksForItem(AppDatabase& db, QString plaidItemId) {
  return db.transaction<qint64>([&db, plaidItemId = std::move(plaidItemId)](TransactionContext& tx) {
    return endBankFeedLinksForItem(db, tx, plaidItemId);
  });
}

}  // namespace pv
