#include "ui/register/search/filters_draft.h"

#include <utility>

#include "core/amount_parsing.h"
#include "core/money.h"
#include "ui/register/search/filter_words.h"

namespace pv {

namespace {

std::optional<Decimal> boundOf(const QString& text, const NumberMarks& marks) {
  AmountParseOptions options;
  options.expression = true;
  const std::optional<Decimal> value = parseAmount(text, marks, options);
  if (!value.has_value()) return std::nullopt;
  return value->isNegative() ? -*value : *value;
}

}  // namespace

FiltersDraft FiltersDraft::of(const RegisterQuery& query, const NumberMarks& marks, QDate today,
                              const FiscalYearStart& fiscalStart) {
  FiltersDraft draft;
  draft.type = query.type;
  draft.states = query.states;
  draft.unreconciledOnly = query.unreconciledOnly;
  draft.categoryIds = query.categoryIds;
  draft.payeeIds = query.payeeIds;
  draft.tagIds = query.tagIds;
  if (query.amount.has_value()) {
    if (query.amount->min.has_value()) draft.minText = amountEntryText(*query.amount->min, marks);
    if (query.amount->max.has_value()) draft.maxText = amountEntryText(*query.amount->max, marks);
  }
  draft.period = matchFilterPeriod(query.dateRange, today, fiscalStart);
  return draft;
}

RegisterQuery appliedQuery(const RegisterQuery& opened, const FiltersDraft& draft, const NumberMarks& marks,
                           QDate today, const FiscalYearStart& fiscalStart) {
  std::optional<Decimal> min = boundOf(draft.minText, marks);
  std::optional<Decimal> max = boundOf(draft.maxText, marks);
  if (min.has_value() && max.has_value() && *max < *min) std::swap(min, max);
  std::optional<AmountRange> amount;
  if (min.has_value() || max.has_value()) amount = AmountRange{min, max};
  std::optional<DateRange> range;
  if (draft.period.has_value()) range = resolveFilterPeriod(*draft.period, today, fiscalStart);
  RegisterQueryEdit edit;
  edit.type = draft.type;
  edit.states = draft.states;
  edit.unreconciledOnly = draft.unreconciledOnly;
  edit.categoryIds = draft.categoryIds;
  edit.payeeIds = draft.payeeIds;
  edit.tagIds = draft.tagIds;
  edit.amount = amount;
  edit.clearAmount = !amount.has_value();
  edit.dateRange = range;
  edit.clearDateRange = !range.has_value();
  return opened.copyWith(edit);
}

}  // namespace pv
