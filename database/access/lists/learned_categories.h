// The categories learned from imported transactions: one rule per payee and
// one per normalised description (lower case, runs of other characters than
// a-z and 0-9 as one blank, trimmed: the callers' form, compared exactly).
// Learning the same category again counts a hit; another category starts
// over at one. Learning finds soft-deleted rules too and leaves them
// deleted; look-ups see live rules only.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace pv {

class AppDatabase;
class TransactionContext;

// Nothing for an empty description.
void learnCategoryForDescription(AppDatabase& db, TransactionContext& tx, const QString& description,
                                 qint64 categoryId);
QFuture<void> learnCategoryForDescription(AppDatabase& db, QString description, qint64 categoryId);
void learnCategoryForPayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId, qint64 categoryId);
QFuture<void> learnCategoryForPayee(AppDatabase& db, qint64 payeeId, qint64 categoryId);

// None for an empty description.
[[nodiscard]] std::optional<qint64> lookupLearnedCategoryForDescription(AppDatabase& db, TransactionContext& tx,
                                                                        const QString& description);
[[nodiscard]] QFuture<std::optional<qint64>> lookupLearnedCategoryForDescription(AppDatabase& db,
                                                                                 QString description);
[[nodiscard]] std::optional<qint64> lookupLearnedCategoryForPayee(AppDatabase& db, TransactionContext& tx,
                                                                  qint64 payeeId);
[[nodiscard]] QFuture<std::optional<qint64>> lookupLearnedCategoryForPayee(AppDatabase& db, qint64 payeeId);

}  // namespace pv
