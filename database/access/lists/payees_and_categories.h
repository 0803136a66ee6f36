// Payees and categories: get-or-create by name, the single-row edits of the
// payee and category pages, and the watch streams the register and the
// lists are drawn from. Each edit is one stamped write of the row with the
// given id, live or soft-deleted; an unknown id changes nothing. Each
// operation has a form over the caller's transaction and one that opens its
// own and returns a future. "Live" is deleted_at empty; a row without a
// portfolio belongs to every portfolio.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "core/budget_period.h"
#include "core/decimal.h"
#include "database/engine/watch.h"
#include "database/values/lists/payees_and_categories.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Category;
struct Payee;

// Names are trimmed and then compared exactly, case included. A live active
// payee of the name, else the live inactive one with the lowest id made
// active again, else a new payee shared by all portfolios. The future forms
// join a call already running for the same name.
qint64 getOrCreatePayee(AppDatabase& db, TransactionContext& tx, const QString& name);
[[nodiscard]] QFuture<qint64> getOrCreatePayee(AppDatabase& db, const QString& name);
// A live category of the name, else a new one shared by all portfolios.
qint64 getOrCreateCategory(AppDatabase& db, TransactionContext& tx, const QString& name);
[[nodiscard]] QFuture<qint64> getOrCreateCategory(AppDatabase& db, const QString& name);

void setPayeeActive(AppDatabase& db, TransactionContext& tx, qint64 payeeId, bool active);
QFuture<void> setPayeeActive(AppDatabase& db, qint64 payeeId, bool active);
// deleted_at only: updated_at stays, and every reference to the row too.
void deletePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId);
QFuture<void> deletePayee(AppDatabase& db, qint64 payeeId);
void setPayeeDefaultCategory(AppDatabase& db, TransactionContext& tx, qint64 payeeId,
                             std::optional<qint64> categoryId);
QFuture<void> setPayeeDefaultCategory(AppDatabase& db, qint64 payeeId, std::optional<qint64> categoryId);
void setPayeePortfolio(AppDatabase& db, TransactionContext& tx, qint64 payeeId, std::optional<qint64> portfolioId);
QFuture<void> setPayeePortfolio(AppDatabase& db, qint64 payeeId, std::optional<qint64> portfolioId);
// Trimmed; a blank name is written as the empty text.
void renamePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId, const QString& name);
QFuture<void> renamePayee(AppDatabase& db, qint64 payeeId, QString name);
// Each detail trimmed, none when blank; the notes go to `comment`, empty
// when blank.
void updatePayeeDetails(AppDatabase& db, TransactionContext& tx, qint64 payeeId, const PayeeDetails& details);
QFuture<void> updatePayeeDetails(AppDatabase& db, qint64 payeeId, PayeeDetails details);

void deleteCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId);
QFuture<void> deleteCategory(AppDatabase& db, qint64 categoryId);
// Trimmed; none when blank.
void setCategoryCode(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const QString& code);
QFuture<void> setCategoryCode(AppDatabase& db, qint64 categoryId, QString code);
void setCategoryNotes(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const QString& notes);
QFuture<void> setCategoryNotes(AppDatabase& db, qint64 categoryId, QString notes);
void setCategoryBudget(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const Decimal& limit,
                       BudgetPeriod period);
QFuture<void> setCategoryBudget(AppDatabase& db, qint64 categoryId, Decimal limit, BudgetPeriod period);
void renameCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const QString& name);
QFuture<void> renameCategory(AppDatabase& db, qint64 categoryId, QString name);
void setCategoryPortfolio(AppDatabase& db, TransactionContext& tx, qint64 categoryId,
                          std::optional<qint64> portfolioId);
QFuture<void> setCategoryPortfolio(AppDatabase& db, qint64 categoryId, std::optional<qint64> portfolioId);

// Lists ordered by the stored name's bytes (capitals before small letters).
[[nodiscard]] Watch<std::vector<Payee>> watchPayees(AppDatabase& db);
// Live active payees of the portfolio or of none.
[[nodiscard]] Watch<std::vector<Payee>> watchPayeesInPortfolio(AppDatabase& db, qint64 portfolioId);
// The same, inactive ones included.
[[nodiscard]] Watch<std::vector<Payee>> watchAllPayeesInPortfolio(AppDatabase& db, qint64 portfolioId);
// Payees of live transactions.
[[nodiscard]] Watch<std::set<qint64>> watchPayeeIdsInUse(AppDatabase& db);
[[nodiscard]] Watch<std::vector<Category>> watchCategories(AppDatabase& db);
[[nodiscard]] Watch<std::vector<Category>> watchCategoriesInPortfolio(AppDatabase& db, qint64 portfolioId);

}  // namespace pv
