#include "import/legacy/legacy_doctor_plan.h"

#include "documents/doctor/legacy_schedules.h"
#include "import/legacy/import_plan.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_mapping.h"

namespace pv {

LegacyPlan doctorLegacyPlan(const ImportPlan& plan) {
  LegacyPlan out;
  out.accounts.reserve(plan.accounts.size());
  for (const PlanAccount& account : plan.accounts) out.accounts.push_back({account.legacyId, account.name});
  out.bills.reserve(plan.bills.size());
  for (const PlanBill& bill : plan.bills) {
    LegacyPlanBill b;
    b.accountId = bill.accountLegacyId;
    b.typeCode = bill.type;
    b.frequencyCode = bill.frequency;
    b.nextDate = bill.nextDate;
    b.comment = bill.comment;
    b.transferAccountId = bill.transferAccountLegacyId;
    b.remainingPayments = bill.paymentsLeft;
    b.expressionText = bill.legacyExpression;
    b.amountFormula = bill.amountFormula;
    b.transferFormula = bill.transferAmountFormula;
    b.amount = bill.amount;
    b.splitLineCount = static_cast<int>(bill.splits.size());
    b.tagCount = static_cast<int>(bill.tagLegacyIds.size());
    out.bills.push_back(std::move(b));
  }
  return out;
}

std::optional<LegacyPlan> legacyPlanOfKeptExport(const QString& payload) {
  const std::optional<LegacyDocument> document = readKeptExport(payload);
  if (!document) return std::nullopt;
  return doctorLegacyPlan(mapLegacyDocument(*document));
}

}  // namespace pv
