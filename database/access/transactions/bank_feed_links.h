// How the bank-feed operations write and read `bank_feed_links`: which links
// are active, linking a feed account to a ledger account, and ending the
// links of a bank login. The writes take the stamp of the stamped write they
// run in (one stamp for all rows of a write) and use the caller's
// connection, so they run inside its transaction. Worker thread only;
// failures throw DatabaseError.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "database/tables/bank_feed_links_table.h"

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// The document's uid and, where it knows one, a second uid that links may
// have been derived from.
struct DocumentUids {
  QString primary;
  std::optional<QString> secondary;
};

// The uid of the link of one feed account: derived from "bankfeedlink", the
// document uid, the item and the account identifiers.
[[nodiscard]] QString bankFeedLinkUid(const QString& documentUid, const QString& plaidItemId,
                                      const QString& plaidAccountId);

// The rows whose deleted_at is NULL, by id.
[[nodiscard]] std::vector<BankFeedLink> activeBankFeedLinks(Connection& connection, const BankFeedLinksTable& table);

// Links the feed account to the ledger account `accountUid`. One row ends up
// live for it: a new row with the link's uid, or the best matching row
// (live rows first, then the one with the link's uid, then the oldest)
// repointed and revived; every other live match is ended with `stamp`.
// Returns the id of the live row.
qint64 linkBankFeedAccount(Connection& connection, const BankFeedLinksTable& table, const DocumentUids& documentUids,
                           const QString& plaidItemId, const QString& plaidAccountId, const QString& accountUid,
                           const QDateTime& stamp);

// Ends every live link of the item with `stamp`; returns how many, writing
// nothing when there are none.
qint64 endBankFeedItem(Connection& connection, const BankFeedLinksTable& table, const QString& plaidItemId,
                       const QDateTime& stamp);

// The same over the document, with stamped writes: the stamp of a link
// write is bound by the candidate uids and the rows found, that of an end by
// the rows ended. The link's uid comes from `salt`; each alternate salt gives
// a further uid under which the feed account may already be linked. A part
// holding NUL is refused (ArgumentError) before anything is written.
[[nodiscard]] std::vector<BankFeedLink> activeBankFeedLinks(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::vector<BankFeedLink>> activeBankFeedLinks(AppDatabase& db);
qint64 setBankFeedLink(AppDatabase& db, TransactionContext& tx, const QString& accountUid,
                       const QStringList& alternateSalts, const QString& plaidAccountId, const QString& plaidItemId,
                       const QString& salt);
QFuture<qint64> setBankFeedLink(AppDatabase& db, QString accountUid, QStringList alternateSalts,
                                QString plaidAccountId, QString plaidItemId, QString salt);
qint64 endBankFeedLinksForItem(AppDatabase& db, TransactionContext& tx, const QString& plaidItemId);
QFuture<qint64> endBankFeedLinksForItem(AppDatabase& db, QString plaidItemId);

}  // namespace pv
