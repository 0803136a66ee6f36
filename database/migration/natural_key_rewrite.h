// Natural-key uids of the four tables whose rows are unique by a natural key
// (investment_prices, budget_limit_history, exchange_rates,
// reconciliations): the uid a new row gets at insert, the rewrite of every
// existing row's uid under the document uid key, and whether a table may be
// pushed yet. Markers record under which key ("<document uid>:<Base64 of the
// key>") each table was last rewritten; like the key they are secrets.
// Nothing here acts before a clean dates correction of this open.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <optional>

#include "core/decimal.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct DocumentUidKeyState;

// "<document uid>:<standard Base64 of the key, with padding>". Secret.
[[nodiscard]] QString naturalKeyMarker(const DocumentUidKeyState& state);

struct NaturalKeyRewriteResult {
  // The marker the rewrite worked under (secret); none when it did nothing.
  std::optional<QString> marker;
  // Rows given a new uid; live rows skipped for a parent without an opaque
  // uid; live rows whose uid another row holds.
  qint64 rewritten = 0;
  qint64 missingParents = 0;
  qint64 collisions = 0;
};

// The operations on one database. The future forms run on its worker; the
// context forms join the caller's transaction (worker thread only).
class NaturalKeyRewrite {
 public:
  // `database` must outlive this object and its futures; the futures hold a
  // copy of this object.
  explicit NaturalKeyRewrite(AppDatabase& database) noexcept : database_(database) {}

  // Gives every row of the four tables its natural-key uid under the key
  // stored for `documentUid`, in one transaction: rows without an edit stamp
  // get 1, uids change by plain statements (no stamp, no change notice),
  // tables rewritten cleanly get their marker, and a table already pushed
  // under another key queues the old uid's deletion and the new uid. A row
  // whose parent is missing or has no opaque uid keeps its uid and holds
  // back the markers; so does a live row whose uid another row holds. Any
  // other failure rolls the whole rewrite back and reaches the future.
  [[nodiscard]] QFuture<NaturalKeyRewriteResult> rewriteNaturalKeyUids(QString documentUid);
  // True when a key is stored for `documentUid` (confirmed or not) and the
  // last clean rewrite was not under it.
  [[nodiscard]] QFuture<bool> naturalKeyRewriteDue(QString documentUid);
  // True only after a clean dates correction, with a confirmed key for the
  // current synchronised document under which `table` was last rewritten.
  [[nodiscard]] QFuture<bool> naturalKeyTableReleased(QString table);

  // The natural-key uid of a new row, or none when none can be made now (no
  // clean dates correction yet, no key for the current document, no such
  // parent, or a parent without an opaque uid); the row then gets it at the
  // next rewrite.
  [[nodiscard]] QFuture<std::optional<QString>> priceUidForInsert(qint64 investmentId, QDate day);
  [[nodiscard]] QFuture<std::optional<QString>> budgetMonthUidForInsert(qint64 categoryId, QDate month);
  [[nodiscard]] QFuture<std::optional<QString>> reconciliationUidForInsert(qint64 accountId, QDate day,
                                                                           Decimal endingBalance);
  [[nodiscard]] QFuture<std::optional<QString>> rateUidForInsert(qint64 fromCurrencyId, qint64 toCurrencyId, QDate day);

  [[nodiscard]] NaturalKeyRewriteResult rewriteNaturalKeyUids(TransactionContext& tx, const QString& documentUid) const;
  [[nodiscard]] bool naturalKeyRewriteDue(TransactionContext& tx, const QString& documentUid) const;
  [[nodiscard]] bool naturalKeyTableReleased(TransactionContext& tx, const QString& table) const;
  [[nodiscard]] std::optional<QString> priceUidForInsert(TransactionContext& tx, qint64 investmentId, QDate day) const;
  [[nodiscard]] std::optional<QString> budgetMonthUidForInsert(TransactionContext& tx, qint64 categoryId,
                                                               QDate month) const;
  [[nodiscard]] std::optional<QString> reconciliationUidForInsert(TransactionContext& tx, qint64 accountId, QDate day,
                                                                  const Decimal& endingBalance) const;
  [[nodiscard]] std::optional<QString> rateUidForInsert(TransactionContext& tx, qint64 fromCurrencyId,
                                                        qint64 toCurrencyId, QDate day) const;

 private:
  AppDatabase& database_;
};

}  // namespace pv
