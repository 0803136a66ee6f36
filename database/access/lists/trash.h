// The trash of payees and categories: what nothing uses, the bulk soft
// delete of it, bulk and single restores, purges that clear or delete every
// reference before removing the row, and the watch streams of the deleted
// rows. None looks at portfolios. Each operation has a form over the
// caller's transaction and one that opens its own and returns a future; a
// failure part way leaves the document as it was.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>

#include <span>
#include <vector>

#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Category;
struct Payee;

// Live active payees that no transaction or schedule names, live or
// soft-deleted; ascending.
[[nodiscard]] std::vector<qint64> unusedPayeeIds(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::vector<qint64>> unusedPayeeIds(AppDatabase& db);
// Soft-deletes them, worked out again; the ids soft-deleted.
std::vector<qint64> deleteUnusedPayees(AppDatabase& db, TransactionContext& tx);
QFuture<std::vector<qint64>> deleteUnusedPayees(AppDatabase& db);

// Live categories that no transaction, split line, schedule, schedule child
// line, budget limit, live budget history row or payee default names, and
// that hold no used sub-category; ascending.
[[nodiscard]] std::vector<qint64> unusedCategoryIds(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::vector<qint64>> unusedCategoryIds(AppDatabase& db);
std::vector<qint64> deleteUnusedCategories(AppDatabase& db, TransactionContext& tx);
QFuture<std::vector<qint64>> deleteUnusedCategories(AppDatabase& db);

// Of the ids, the soft-deleted rows are live again with a new updated_at;
// live ids and ids of no row are passed over.
void restorePayees(AppDatabase& db, TransactionContext& tx, std::span<const qint64> payeeIds);
QFuture<void> restorePayees(AppDatabase& db, std::vector<qint64> payeeIds);
void restoreCategories(AppDatabase& db, TransactionContext& tx, std::span<const qint64> categoryIds);
QFuture<void> restoreCategories(AppDatabase& db, std::vector<qint64> categoryIds);

// The row live with a new updated_at, whatever it was.
void restorePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId);
QFuture<void> restorePayee(AppDatabase& db, qint64 payeeId);
void restoreCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId);
QFuture<void> restoreCategory(AppDatabase& db, qint64 categoryId);

// Removes the row for good: transactions and schedules lose it (stamped),
// its learning rules are deleted and queued as deletions. An id of no row
// changes nothing.
void purgePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId);
QFuture<void> purgePayee(AppDatabase& db, qint64 payeeId);
// The same for a category: also split lines (their parents re-stamped),
// schedule child lines, payee defaults, and its budget history rows, deleted
// and queued as deletions. Sub-categories stay.
void purgeCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId);
QFuture<void> purgeCategory(AppDatabase& db, qint64 categoryId);

// Soft-deleted rows, most recently deleted first.
[[nodiscard]] Watch<std::vector<Payee>> watchDeletedPayees(AppDatabase& db);
[[nodiscard]] Watch<std::vector<Category>> watchDeletedCategories(AppDatabase& db);

}  // namespace pv
