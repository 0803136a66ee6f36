// The payees page's writes without its widgets: adding, renaming, scoping
// and (de)activating a payee, its default category, its details, the delete and the
// clean-up of unused payees with their undo, the merge and its refusal's
// words, and the trash. Each user action is one transaction that answers
// with one result; a failure is refused in the words of its fault. The
// futures finish on the database worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "database/engine/watch.h"
#include "database/tables/payees_table.h"
#include "database/values/lists/payees_and_categories.h"
#include "ledger/lists/list_result.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
class MergeRefusedException;

// What a merge folds into its target: the payees selected on the page, or
// the one picked.
struct PayeeMerge {
  std::vector<qint64> sourceIds{};
  std::optional<QString> sourceName{};  // the picked one's; none for a selection
  qint64 targetId = 0;
  QString targetName{};
};

class PayeeActions {
 public:
  // `words` is read on the worker too.
  PayeeActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words);

  // The live active payee of the trimmed name, else the inactive one made
  // active, else a new one shared by every portfolio.
  [[nodiscard]] QFuture<ListResult> add(const QString& name) const;
  [[nodiscard]] QFuture<ListResult> rename(qint64 payeeId, const QString& name) const;
  // Pinned to the portfolio, or shared by every one when none.
  [[nodiscard]] QFuture<ListResult> setPortfolio(qint64 payeeId, std::optional<qint64> portfolioId) const;
  [[nodiscard]] QFuture<ListResult> setActive(qint64 payeeId, bool active) const;
  // Cleared for an empty name, else the live category of the name, made
  // when there is none.
  [[nodiscard]] QFuture<ListResult> setDefaultCategory(qint64 payeeId, const QString& categoryName) const;
  // The address, phones, links and notes, each trimmed; a blank one cleared.
  [[nodiscard]] QFuture<ListResult> setDetails(qint64 payeeId, PayeeDetails details) const;
  // To the trash, with an undo named by `name`.
  [[nodiscard]] QFuture<ListResult> remove(qint64 payeeId, const QString& name) const;
  // The live active payees that no transaction or schedule names.
  [[nodiscard]] QFuture<ListResult> deleteUnused(bool confirmed) const;

  // Folds the sources into the target with an undo; fails with
  // MergeRefusedException, nothing written, when the rules refuse it (words
  // by mergeRefusalWords), else with the fault.
  [[nodiscard]] QFuture<ListUndo> merge(PayeeMerge merge) const;
  [[nodiscard]] static QString mergeRefusalWords(const MergeRefusedException& refusal);

  // The trash: the deleted payees, most recently deleted first; a restore
  // and a purge, each failing with its fault.
  [[nodiscard]] Watch<std::vector<Payee>> deleted() const;
  [[nodiscard]] QFuture<void> restore(qint64 payeeId) const;
  [[nodiscard]] QFuture<void> purge(qint64 payeeId) const;

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
};

}  // namespace pv
