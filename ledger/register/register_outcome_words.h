// What the register says after a batch action: the words of the reasons
// rows were left out, and the report of an outcome (a failure notice, an
// undo entry's label, or nothing). Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "database/access/transactions/batch_transactions.h"

namespace pv {

class AppLocalizations;

// The words of one reason ("a transfer").
[[nodiscard]] QString leftReasonWords(BatchLeft reason);
// The distinct reasons' words in the order of BatchLeft, joined with the
// catalogue's "or" forms; at most four are named.
[[nodiscard]] QString leftReasons(const AppLocalizations& catalogue, std::span<const BatchLeft> reasons);

// A batch action's word family: the all form (n changed) and the some form
// (n changed, m left out, the reason words).
struct OutcomeWords {
  std::function<QString(int n)> all;
  std::function<QString(int n, int m, const QString& reasons)> some;
};
[[nodiscard]] OutcomeWords movedWords(const AppLocalizations& catalogue);
[[nodiscard]] OutcomeWords changedWords(const AppLocalizations& catalogue);
[[nodiscard]] OutcomeWords pastedWords(const AppLocalizations& catalogue);
[[nodiscard]] OutcomeWords trashedWords(const AppLocalizations& catalogue);

// What to tell the user about an outcome. At most one is set; the
// split-transfer notice is the caller's, for `foreignSplitTransfer`.
struct OutcomeReport {
  std::optional<QString> failure{};
  std::optional<QString> undoLabel{};
  std::optional<qint64> foreignSplitTransfer{};  // the row id
  friend bool operator==(const OutcomeReport&, const OutcomeReport&) = default;
};

[[nodiscard]] OutcomeReport reportOutcome(const BatchOutcome& outcome, std::span<const qint64> targets,
                                          const AppLocalizations& catalogue, const OutcomeWords& words,
                                          const std::optional<QString>& singleUndoLabel = std::nullopt);

}  // namespace pv
