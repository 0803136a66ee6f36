// Applies the repair action of one document-doctor finding inside the
// doctor's transaction: deletes the rows it lists or clears one reference on
// them, with edit stamps so that the repair synchronises. The finding's code
// alone decides which table and columns are written. Worker thread only.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace pv {

class AppDatabase;
class TransactionContext;

// Remove these rows outright.
struct DeleteRows {
  std::set<qint64> ids;
};

// Set a reference to NULL on these rows. `column` is the audit's name for it
// ("categoryId", "payeeId", "transferAccountId"), used only in messages.
struct NullifyColumn {
  std::set<qint64> ids;
  QString column;
};

using RepairAction = std::variant<DeleteRows, NullifyColumn>;

// In the order the doctor groups findings.
enum class FindingSeverity {
  corrupt,       // a row points at a row that is gone, or holds an unknown value
  inconsistent,  // valid but contradictory or suspicious
  hygiene,       // leftovers, or a correction the user should know of
};

// The offer to use a schedule's formula; defined with the formula offers.
struct FormulaOffer;

// One finding of the doctor's audit. The code names the finding kind
// everywhere (repairs are wired by it); the message is the English sentence
// shown.
struct AuditFinding {
  QString code;  // "orphan.splits"
  FindingSeverity severity = FindingSeverity::corrupt;
  QString message{};
  std::optional<RepairAction> repair{};
  std::shared_ptr<const FormulaOffer> formulaOffer{};
};

// Does nothing for a finding without a repair action. Throws StateError,
// before any write, for a code that has no repair of the action's kind;
// statement failures throw DatabaseError. Either way the doctor's
// transaction rolls back the whole pass.
void applyDoctorRepair(AppDatabase& db, TransactionContext& tx, const AuditFinding& finding);

}  // namespace pv
