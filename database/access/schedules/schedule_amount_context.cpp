#include "database/access/schedules/schedule_amount_context.h"

#include <memory>
#include <variant>

#include "core/amount_function.h"
#include "core/canonical_formula.h"
#include "database/access/formulas/amount_functions.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

bool givenText(const std::optional<QString>& text) { return text.has_value() && !text->isEmpty(); }

ScheduleWorkedOut failed(const AmountFormulaFault& fault) {
  return {.fromFormula = true, .fault = fault.fault, .faultDetail = fault.text};
}

// The formula for the account on the day, rounded to its currency's places.
AmountExpressionResult evaluateFor(AmountFunctionSource& source, const QString& formula, qint64 accountId, QDate day) {
  const std::shared_ptr<AmountFunctionResolver> functions = source.forSchedule(accountId, day);
  return evaluateCanonicalFormula(formula, source.decimalPlacesOf(accountId), functions.get());
}

}  // namespace

ScheduleAmountContext::ScheduleAmountContext(AmountFunctionSource& source) : source_(&source) {}

ScheduleWorkedOut ScheduleAmountContext::workedOut(const ScheduledTransaction& schedule, QDate day) {
  const Key key{schedule.id, day};
  if (const auto memoised = memo_.find(key); memoised != memo_.end()) return memoised->second;
  // Neither is memoised: the data may still arrive, and the outer request
  // of a cycle works out its own result.
  if (!source_->ready() || inFlight_.contains(key)) return ScheduleWorkedOut::notCalculable();
  inFlight_.insert(key);
  ScheduleWorkedOut result;
  try {
    result = compute(schedule, day);
  } catch (...) {
    inFlight_.erase(key);
    throw;
  }
  inFlight_.erase(key);
  memo_.emplace(key, result);
  return result;
}

ScheduleWorkedOut ScheduleAmountContext::compute(const ScheduledTransaction& schedule, QDate day) {
  std::optional<Decimal> amount = schedule.amount;
  if (givenText(schedule.amountExpression)) {
    const AmountExpressionResult value = evaluateFor(*source_, *schedule.amountExpression, schedule.accountId, day);
    if (const auto* fault = std::get_if<AmountFormulaFault>(&value)) return failed(*fault);
    amount = std::get<Decimal>(value).abs();
  }
  std::optional<Decimal> transferAmount = schedule.transferAmount;
  if (schedule.transferAccountId.has_value() && givenText(schedule.transferAmountExpression)) {
    // Within one currency the amount arrives as it leaves.
    if (source_->currencyCodeOf(schedule.accountId) == source_->currencyCodeOf(*schedule.transferAccountId)) {
      return {.amount = amount, .fromFormula = true};
    }
    const AmountExpressionResult value =
        evaluateFor(*source_, *schedule.transferAmountExpression, *schedule.transferAccountId, day);
    if (const auto* fault = std::get_if<AmountFormulaFault>(&value)) return failed(*fault);
    transferAmount = std::get<Decimal>(value).abs();
  }
  return {.amount = amount, .transferAmount = transferAmount, .fromFormula = true};
}

}  // namespace pv
