// A schedule's split lines and tags as its `children` text stores them: by
// the uids of the categories, accounts and tags they name, so that the text
// means the same on every device. Encoding maps ids to uids; reading maps
// them back and says why the lines cannot be posted as they are.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/values/transactions/split_draft.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct ScheduledTransaction;

enum class ScheduleLinesIssue { malformed, missingReference, doNotTotal, formula, transferSchedule };

// "ScheduleLinesIssue." and the value's name.
[[nodiscard]] QString toString(ScheduleLinesIssue issue);

struct ScheduleLinesRead {
  std::vector<SplitDraft> lines{};  // stored order
  std::vector<qint64> tagIds{};     // distinct, in the stored order
  QStringList formulaTexts{};       // every non-empty "f" and "g", line by line
  std::optional<ScheduleLinesIssue> issue{};

  friend bool operator==(const ScheduleLinesRead&, const ScheduleLinesRead&) = default;
};

// The `children` text of the lines and tags; none when both are empty. Tags
// are written in the order of their ids. A category, account or tag without
// a uid (or without a row) fails with a StateError naming it; soft-deleted
// rows can be named.
[[nodiscard]] std::optional<QString> encodeScheduleLines(AppDatabase& db, TransactionContext& tx,
                                                         std::span<const SplitDraft> lines,
                                                         std::span<const qint64> tagIds = {});

// Never fails on the stored text: what does not read is `malformed`. With
// `amount`, lines that do not add up to its absolute value are `doNotTotal`.
[[nodiscard]] ScheduleLinesRead readScheduleLinesOf(AppDatabase& db, TransactionContext& tx,
                                                    const std::optional<QString>& children,
                                                    const std::optional<Decimal>& amount = std::nullopt,
                                                    std::optional<TransactionType> type = std::nullopt);
[[nodiscard]] ScheduleLinesRead readScheduleLines(AppDatabase& db, TransactionContext& tx,
                                                  const ScheduledTransaction& schedule);

}  // namespace pv
