#include "ledger/register/register_landing_plan.h"

#include <memory>

#include "database/access/register/register_rows.h"

namespace pv {
namespace {

// The rows of one line, to test it against a query.
bool passes(const RegisterRow& row, const RegisterQuery& query, const NumberMarks& marks) {
  return applyRegisterQuery(std::make_shared<const std::vector<RegisterRow>>(1, row), query, marks).count == 1;
}

IdNames idNamesOf(const std::map<qint64, QString>& names) { return IdNames(names.begin(), names.end()); }

}  // namespace

qint64 landingAccountId(const LedgerTransaction& transaction, const std::set<qint64>& scope) {
  if (scope.contains(transaction.accountId) || !transaction.transferAccountId) return transaction.accountId;
  return *transaction.transferAccountId;
}

RegisterLandingPlan planRegisterLanding(const RegisterQuery& current, bool hideReconciled, const QString& searchText,
                                        const RegisterRow& row, const NumberMarks& marks) {
  RegisterQuery kept;
  const auto keeps = [&](const RegisterQuery& alone) { return passes(row, alone, marks); };
  if (current.dateRange.has_value() && keeps(RegisterQuery{.dateRange = current.dateRange})) {
    kept.dateRange = current.dateRange;
  }
  if (!current.categoryIds.empty() && keeps(RegisterQuery{.categoryIds = current.categoryIds})) {
    kept.categoryIds = current.categoryIds;
  }
  if (!current.payeeIds.empty() && keeps(RegisterQuery{.payeeIds = current.payeeIds})) {
    kept.payeeIds = current.payeeIds;
  }
  if (!current.tagIds.empty() && keeps(RegisterQuery{.tagIds = current.tagIds})) kept.tagIds = current.tagIds;
  if (current.amount.has_value() && current.amount->hasBound() && keeps(RegisterQuery{.amount = current.amount})) {
    kept.amount = current.amount;
  }
  if (!current.states.empty() && keeps(RegisterQuery{.states = current.states})) kept.states = current.states;
  if (current.type != TypeFilter::any && keeps(RegisterQuery{.type = current.type})) kept.type = current.type;
  if (current.unreconciledOnly && keeps(RegisterQuery{.unreconciledOnly = true})) kept.unreconciledOnly = true;
  RegisterLandingPlan plan;
  plan.turnOffHideReconciled = hideReconciled && row.state == TransactionState::reconciled;
  RegisterQuery withText = kept;
  withText.text = searchText;
  if (passes(row, withText, marks)) {
    plan.query = withText;
    return plan;
  }
  kept.dateRange = DateRange(row.date, row.date);
  plan.query = kept;
  return plan;
}

RegisterRow registerRowOf(const LedgerTransaction& transaction, qint64 accountId, const LedgerNames& names,
                          const std::function<QString(const Decimal&)>& formatAmount) {
  RegisterInputs inputs;
  inputs.payeeNames = idNamesOf(names.payees);
  inputs.categoryNames = idNamesOf(names.categories);
  inputs.accountNames = idNamesOf(names.accounts);
  if (const auto lines = names.splitLines.find(transaction.id); lines != names.splitLines.end()) {
    inputs.splitTooltips.emplace(transaction.id, splitTooltipText(lines->second, inputs.accountNames,
                                                                  inputs.categoryNames, formatAmount));
  }
  if (const auto ids = names.splitCategoryIds.find(transaction.id); ids != names.splitCategoryIds.end()) {
    inputs.splitCategoryIds.emplace(transaction.id, std::vector<qint64>(ids->second.begin(), ids->second.end()));
  }
  if (const auto tags = names.tagIds.find(transaction.id); tags != names.tagIds.end()) {
    inputs.tagsByTransaction.emplace(transaction.id, tags->second);
    for (const qint64 tagId : tags->second) {
      if (const auto name = names.tagNames.find(tagId); name != names.tagNames.end()) {
        inputs.tagNameById.emplace(tagId, name->second);
      }
    }
  }
  return buildRegister(Decimal(), {transaction.widened()}, accountId, inputs).rows->front();
}

}  // namespace pv
