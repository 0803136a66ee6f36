#include "database/values/register/register_query.h"

namespace pv {

bool RegisterQuery::isEmpty() const {
  return text.trimmed().isEmpty() && !dateRange.has_value() && categoryIds.empty() && payeeIds.empty() &&
         tagIds.empty() && !(amount.has_value() && amount->hasBound()) && states.empty() &&
         type == TypeFilter::any && !unreconciledOnly;
}

int RegisterQuery::activeFilterCount() const {
  return static_cast<int>(!categoryIds.empty()) + static_cast<int>(dateRange.has_value()) +
         static_cast<int>(!payeeIds.empty()) + static_cast<int>(!tagIds.empty()) +
         static_cast<int>(amount.has_value() && amount->hasBound()) + static_cast<int>(!states.empty()) +
         static_cast<int>(type != TypeFilter::any) + static_cast<int>(unreconciledOnly);
}

RegisterQuery RegisterQuery::copyWith(const RegisterQueryEdit& edit) const {
  RegisterQuery next = *this;
  if (edit.text.has_value()) next.text = *edit.text;
  if (edit.clearDateRange) {
    next.dateRange.reset();
  } else if (edit.dateRange.has_value()) {
    next.dateRange = edit.dateRange;
  }
  if (edit.categoryIds.has_value()) next.categoryIds = *edit.categoryIds;
  if (edit.payeeIds.has_value()) next.payeeIds = *edit.payeeIds;
  if (edit.tagIds.has_value()) next.tagIds = *edit.tagIds;
  if (edit.clearAmount) {
    next.amount.reset();
  } else if (edit.amount.has_value()) {
    next.amount = edit.amount;
  }
  if (edit.states.has_value()) next.states = *edit.states;
  if (edit.type.has_value()) next.type = *edit.type;
  if (edit.unreconciledOnly.has_value()) next.unreconciledOnly = *edit.unreconciledOnly;
  return next;
}

}  // namespace pv
