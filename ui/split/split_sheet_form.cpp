#include "ui/split/split_sheet_form.h"

#include <algorithm>

#include "core/amount_parsing.h"
#include "core/uid.h"
#include "core/world_currencies.h"
#include "split/engine/expense_allocator.h"
#include "split/model/split_errors.h"

namespace pv {

namespace {

std::optional<QString> ambiguityIn(const QString& text, const NumberMarks& marks, int places) {
  if (const std::optional<AmountAmbiguity> ambiguity = amountAmbiguity(text, marks, places)) return ambiguity->message();
  return std::nullopt;
}

QStringList sortedByCode(QStringList keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

std::variant<SplitExpense, QString> buildSplitExpense(const SplitSheetDraft& draft, const SplitNumberMarks& marks,
                                                      const std::optional<QString>& uid, SplitMoment now) {
  const int digits = minorUnitDigitsOf(draft.currency);
  std::vector<const QString*> checked{&draft.total, &draft.tax, &draft.tip};
  const auto perPerson = [&draft](const QString& member) {
    const QString* text = draft.perPerson.find(member);
    return text != nullptr ? *text : QString();
  };
  QStringList perPersonTexts;
  if (draft.method == SplitMethod::exact || draft.method == SplitMethod::percentage) {
    for (const QString& member : draft.selected) perPersonTexts.append(perPerson(member));
  }
  if (draft.method == SplitMethod::exact) {
    for (const QString& text : perPersonTexts) checked.push_back(&text);
  }
  if (draft.method == SplitMethod::items) {
    for (const SplitSheetItemDraft& item : draft.items) checked.push_back(&item.amount);
  }
  for (const QString* text : checked) {
    if (std::optional<QString> message = ambiguityIn(*text, marks.marks, digits)) return *message;
  }
  if (draft.method == SplitMethod::percentage) {
    for (const QString& text : perPersonTexts) {
      if (std::optional<QString> message = ambiguityIn(text, marks.marks, 4)) return *message;
    }
  }

  const std::optional<Decimal> total = marks.amount(draft.total);
  if (!total || total->signum() <= 0) return QStringLiteral("Enter the total amount");
  if (draft.selected.isEmpty()) return QStringLiteral("Pick at least one person");

  SplitExpense expense;
  for (const auto& [text, kind] : {std::pair{&draft.tax, AdjustmentKind::tax}, std::pair{&draft.tip, AdjustmentKind::tip}}) {
    const std::optional<Decimal> amount = marks.amount(*text);
    if (amount && amount->signum() > 0) {
      expense.adjustments.push_back({kind, *amount, AdjustmentAllocation::proportional, {}});
    }
  }
  expense.participantIds = sortedByCode(draft.selected);
  expense.uid = uid.value_or(newUid());
  expense.currency = draft.currency;
  expense.total = *total;
  expense.payments = {{draft.payerId, *total}};
  expense.method = draft.method;
  for (const QString& member : expense.participantIds) {
    switch (draft.method) {
      case SplitMethod::weights: {
        const int* weight = draft.weights.find(member);
        expense.weights.set(member, Decimal(weight != nullptr ? *weight : 1));
        break;
      }
      case SplitMethod::percentage:
        expense.percentages.set(member, marks.amount(perPerson(member)).value_or(Decimal()));
        break;
      case SplitMethod::exact:
        expense.exactShares.set(member, marks.amount(perPerson(member)).value_or(Decimal()));
        break;
      default:
        break;
    }
  }
  if (draft.method == SplitMethod::items) {
    for (const SplitSheetItemDraft& item : draft.items) {
      QStringList assignees;
      for (const QString& member : item.assignees) {
        if (expense.participantIds.contains(member)) assignees.append(member);
      }
      const QString description = item.description.trimmed();
      expense.items.push_back({.uid = item.uid,
                               .amount = marks.amount(item.amount).value_or(Decimal()),
                               .description = description.isEmpty() ? std::nullopt : std::optional(description),
                               .assignedMemberIds = sortedByCode(assignees)});
    }
  }
  const QString description = draft.description.trimmed();
  if (!description.isEmpty()) expense.description = description;
  expense.occurredAt = draft.editing ? draft.editing->occurredAt : std::optional(now);
  if (draft.editing) expense.sourceReceiptUid = draft.editing->sourceReceiptUid;
  expense.minorUnitDigits = kSplitSheetMinorUnitDigits;
  try {
    (void)ExpenseAllocator().allocate(expense);
  } catch (const SplitArgumentError& refused) {
    return refused.message();
  }
  return expense;
}

std::optional<QString> whySplitSheetCannotKeep(const SplitExpense& expense) {
  QStringList held;
  int taxes = 0;
  int tips = 0;
  bool otherWays = false;
  bool feesOrDiscounts = false;
  for (const Adjustment& adjustment : expense.adjustments) {
    if (adjustment.kind == AdjustmentKind::fee || adjustment.kind == AdjustmentKind::discount) {
      feesOrDiscounts = true;
      continue;
    }
    ++(adjustment.kind == AdjustmentKind::tax ? taxes : tips);
    if (adjustment.allocation != AdjustmentAllocation::proportional || !adjustment.specificMemberIds.isEmpty()) {
      otherWays = true;
    }
  }
  if (feesOrDiscounts) held.append(QStringLiteral("fees or discounts"));
  if (otherWays || taxes > 1 || tips > 1) held.append(QStringLiteral("tax or tip divided its own way"));
  if (expense.payments.size() > 1) held.append(QStringLiteral("several payments"));
  if (expense.method == SplitMethod::weights &&
      std::any_of(expense.weights.begin(), expense.weights.end(), [](const auto& entry) { return !entry.second.isInteger(); })) {
    held.append(QStringLiteral("fractional weights"));
  }
  if (held.isEmpty()) return std::nullopt;
  QString list = held.front();
  for (qsizetype i = 1; i < held.size(); ++i) {
    list += (i + 1 == held.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + held[i];
  }
  return QStringLiteral("Read only: this split has %1, which this editor cannot keep.").arg(list);
}

}  // namespace pv
