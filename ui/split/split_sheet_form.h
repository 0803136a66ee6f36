// What the split sheet makes of its fields: the expense they describe, or the
// one-line reason why they describe none yet; and whether an expense made
// elsewhere holds more than the sheet can show and so keep. Pure; the texts
// are the fields' own.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

#include "split/model/insertion_ordered_map.h"
#include "split/model/split_expense.h"
#include "split/state/split_number_marks.h"

namespace pv {

// The minor-unit digits of every expense the sheet builds, whatever its
// currency: other devices read the same records and divide with 2. A yen
// expense is so divided in hundredths, and a dinar share of three digits is
// refused; the currency's own digits serve only the checks and the echo of
// the typed amounts.
inline constexpr int kSplitSheetMinorUnitDigits = 2;

struct SplitSheetItemDraft {
  QString uid;
  QString description;
  QString amount;
  QStringList assignees;  // empty: everyone
};

struct SplitSheetDraft {
  QString currency;
  QString description;
  QString total;
  QString tax;
  QString tip;
  QStringList selected;  // in the order they were chosen
  QString payerId;
  SplitMethod method = SplitMethod::equal;
  InsertionOrderedMap<int> weights;       // a member without one weighs 1
  InsertionOrderedMap<QString> perPerson;  // percentages or exact shares as typed
  std::vector<SplitSheetItemDraft> items;
  std::optional<SplitExpense> editing;
};

// The expense, allocated without refusal, or the reason there is none: an
// amount that reads two ways, "Enter the total amount", "Pick at least one
// person" or the allocator's refusal. A fresh uid when `uid` is none.
[[nodiscard]] std::variant<SplitExpense, QString> buildSplitExpense(const SplitSheetDraft& draft,
                                                                    const SplitNumberMarks& marks,
                                                                    const std::optional<QString>& uid,
                                                                    SplitMoment now);

// Why the sheet would lose part of `expense` on saving it (fees or
// discounts, tax or tip divided another way or given twice, several
// payments, fractional weights); none when it keeps everything.
[[nodiscard]] std::optional<QString> whySplitSheetCannotKeep(const SplitExpense& expense);

}  // namespace pv
