// Step 14 of the mapping: legacy bills to planned scheduled transactions,
// with their amounts read from plain-number formulas and their other
// formulas carried in canonical form.
#include "core/canonical_formula.h"
#include "core/enums.h"
#include "core/legacy_amounts.h"
#include "core/schedule.h"
#include "import/legacy/internal/legacy_mapping_steps.h"
#include "import/legacy/legacy_document.h"
#include "import/legacy/legacy_mapping.h"

namespace pv::legacy_mapping {

using namespace Qt::Literals::StringLiterals;

namespace {

// The bill's formulas as step 7 leaves them: none when dropped or needed by
// neither amount.
struct BillFormulas {
  std::optional<QString> amount;
  std::optional<QString> transfer;
};

BillFormulas billFormulas(const LegacyBill& b, bool amountHasFormula, bool transferHasFormula,
                          const Decimal& effective, const std::optional<Decimal>& transferValue) {
  if (!amountHasFormula && !transferHasFormula) return {};
  BillFormulas f;
  if (amountHasFormula) f.amount = canonicalFormulaOfBrackelText(b.expression);
  if (transferHasFormula) f.transfer = canonicalFormulaOfBrackelText(b.transferExpression);
  if ((amountHasFormula && !f.amount) || (transferHasFormula && !f.transfer)) return {};
  if (!amountHasFormula) f.amount = plainDecimalText(effective.abs());
  if (!transferHasFormula) {
    const bool ownTransferAmount = transferValue && !transferValue->isZero();
    if (ownTransferAmount) f.transfer = plainDecimalText(transferValue->abs());
  }
  return f;
}

// A line's formula: the trimmed text unless blank or a plain number.
QString lineFormula(const QString& expression) {
  const QString trimmed = expression.trimmed();
  return trimmed.isEmpty() || plainNumberExpression(trimmed) ? QString() : trimmed;
}

std::vector<PlanSplit> splitLines(const LegacyBill& b, const QString& label, const Decimal& effective, Mapping& m) {
  std::vector<Decimal> legacyAmounts;
  legacyAmounts.reserve(b.splits.size());
  for (const LegacySplit& line : b.splits) {
    std::optional<Decimal> plain;
    if (line.amount.isZero() && !line.expression.isEmpty()) plain = plainNumberExpression(line.expression);
    legacyAmounts.push_back(plain.value_or(line.amount));
  }
  const std::vector<Decimal> amounts = legacySplitLineAmounts(effective, legacyAmounts);
  Decimal sum;
  bool anyFormula = false;
  std::vector<PlanSplit> splits;
  splits.reserve(b.splits.size());
  for (std::size_t i = 0; i < b.splits.size(); ++i) {
    const LegacySplit& line = b.splits[i];
    std::optional<qint64> category;
    if (line.categoryId) {
      if (m.known.categories.has(*line.categoryId)) {
        category = line.categoryId;
      } else {
        m.warn(label + u": a split line references unknown CategoryID "_s + QString::number(*line.categoryId) +
               u" — left blank"_s);
      }
    }
    std::optional<qint64> account;
    if (line.transferAccountId) {
      if (m.known.accounts.has(*line.transferAccountId)) {
        account = line.transferAccountId;
      } else {
        m.warn(label + u": a split line references unknown TransferAccountID "_s +
               QString::number(*line.transferAccountId) + u" — left blank"_s);
      }
    }
    const QString amountFormula = lineFormula(line.expression);
    const QString transferFormula = lineFormula(line.transferExpression);
    anyFormula = anyFormula || !amountFormula.isEmpty() || !transferFormula.isEmpty();
    sum += amounts[i];
    splits.push_back({.categoryLegacyId = category,
                      .transferAccountLegacyId = account,
                      .amount = amounts[i],
                      .comment = line.comment,
                      .amountFormula = amountFormula,
                      .transferAmountFormula = transferFormula});
  }
  if (anyFormula || sum != effective.abs()) {
    m.warn(label + u": In Brackel this bill has split lines that Loftdesk keeps but cannot post as they are ("_s +
           (anyFormula ? u"a line has a formula"_s : u"the lines do not add up to the amount"_s) +
           u"). It stays due, and nothing is posted for it."_s);
  }
  return splits;
}

void mapBill(const LegacyBill& b, Mapping& m) {
  const QString label = scheduleLabel(b);
  if (!m.known.accounts.resolves(b.accountId)) {
    m.warn(label + u" has unresolved AccountID "_s + idText(b.accountId) + u" — stashed"_s);
    m.stash(u"bills"_s);
    return;
  }
  int type = code(TransactionType::withdrawal);
  if (hasCode<TransactionType>(b.transactionType)) {
    type = static_cast<int>(b.transactionType);
  } else {
    m.warn(label + u" has unknown Type "_s + QString::number(b.transactionType) + u" — treated as withdrawal"_s);
  }
  int frequency = code(FrequencyType::oneMonth);
  if (hasCode<FrequencyType>(b.frequency)) {
    frequency = static_cast<int>(b.frequency);
  } else {
    m.warn(label + u" has unknown Frequency "_s + QString::number(b.frequency) + u" — treated as monthly"_s);
  }

  // The own amount: a legacy 0 beside a formula is the formula's plain
  // number, or a formula.
  Decimal effective = b.amount;
  QString legacyExpression;
  bool amountHasFormula = false;
  const std::optional<Decimal> plainAmount = plainNumberExpression(b.expression);
  if (b.amount.isZero() && !b.expression.isEmpty()) {
    legacyExpression = b.expression;
    if (plainAmount) {
      effective = *plainAmount;
    } else {
      amountHasFormula = true;
    }
  }

  const bool transfer = type == code(TransactionType::transfer);
  std::optional<Decimal> transferValue;
  std::optional<Decimal> transferAmount;
  bool transferHasFormula = false;
  if (transfer) {
    if (!m.known.accounts.resolves(b.transferAccountId)) {
      m.warn(label + u" references unresolved TransferAccountID "_s + idText(b.transferAccountId) + u" — stashed"_s);
      m.stash(u"bills"_s);
      return;
    }
    if (*b.transferAccountId == *b.accountId) {
      m.warn(label + u" is self-referential (same source & destination) — stashed"_s);
      m.stash(u"bills"_s);
      return;
    }
    transferValue = b.transferAmount;
    if (!((b.transferAmount && !b.transferAmount->isZero()) || b.transferExpression.isEmpty())) {
      const std::optional<Decimal> plainTransfer = plainNumberExpression(b.transferExpression);
      if (plainTransfer) transferValue = plainTransfer;
      transferHasFormula = !plainTransfer;
    }
    transferAmount = transferValue ? transferValue->abs() : effective.abs();
  }

  const BillFormulas formulas = billFormulas(b, amountHasFormula, transferHasFormula, effective, transferValue);
  const bool carriesFormulas = formulas.amount.has_value();
  if (!carriesFormulas && b.amount.isZero() && !b.expression.isEmpty() && !plainAmount) {
    m.warn(label + u": in Brackel the amount is worked out from a formula, which Loftdesk does not calculate yet. "_s
                   u"It is imported as 0.00 and is not posted automatically."_s);
  }
  if (carriesFormulas && b.splits.empty()) {
    m.warn(label + u": in Brackel the amount is worked out from a formula. Loftdesk keeps the formula and works it "_s
                   u"out for each due date."_s);
  }
  std::vector<PlanSplit> splits;
  if (!b.splits.empty()) splits = splitLines(b, label, effective, m);
  if (carriesFormulas) transferAmount = transfer ? std::optional<Decimal>(Decimal()) : std::nullopt;

  const bool category = b.splits.empty() && m.known.categories.resolves(b.categoryId);
  m.plan.bills.push_back(
      {.accountLegacyId = *b.accountId,
       .payeeLegacyId = m.known.payees.resolves(b.payeeId) ? b.payeeId : std::nullopt,
       .categoryLegacyId = category ? b.categoryId : std::nullopt,
       .amount = carriesFormulas ? Decimal() : effective.abs(),
       .type = type,
       .frequency = frequency,
       .nextDate = b.nextDate,
       .automatic = b.automatic,
       .comment = b.comment,
       .leadDays = b.leadDays,
       .transferAccountLegacyId = transfer ? b.transferAccountId : std::nullopt,
       .transferAmount = transferAmount,
       .paymentsLeft = b.numberOfPayments >= 1 ? std::optional<qint64>(b.numberOfPayments) : std::nullopt,
       .legacyExpression = legacyExpression,
       .amountFormula = formulas.amount,
       .transferAmountFormula = formulas.transfer,
       .splits = std::move(splits),
       .tagLegacyIds = b.tagIds});
}

}  // namespace

void mapBills(const LegacyDocument& document, Mapping& mapping) {
  for (const LegacyBill& bill : document.bills) mapBill(bill, mapping);
}

}  // namespace pv::legacy_mapping
