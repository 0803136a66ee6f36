// Step 13 of the mapping: legacy transactions to planned transactions with
// their split lines, or to investment transactions, or to the stash.
#include "core/enums.h"
#include "import/legacy/internal/legacy_mapping_steps.h"
#include "import/legacy/legacy_document.h"
#include "import/legacy/legacy_mapping.h"

namespace pv::legacy_mapping {

using namespace Qt::Literals::StringLiterals;

namespace {

void mapInvestmentTransaction(const LegacyTransaction& t, Mapping& m) {
  const QString id = idText(t.id);
  const std::optional<LegacyInvestmentTransaction>& data = t.investmentTransaction;
  if (!data || !m.known.accounts.resolves(t.accountId)) {
    m.warn(u"Investment transaction %1 has an unresolved account or missing investment data — stashed"_s.arg(id));
    m.stash(u"investmentTransactionsSkipped"_s);
    return;
  }
  if (!m.known.investments.resolves(data->investmentId)) {
    m.warn(u"Investment transaction %1 references unknown InvestmentID %2 — stashed"_s.arg(id, idText(data->investmentId)));
    m.stash(u"investmentTransactionsSkipped"_s);
    return;
  }
  if (!hasCode<InvestmentTransactionType>(data->type)) {
    m.warn(u"Investment transaction %1 has unknown type %2 — stashed"_s.arg(id).arg(data->type));
    m.stash(u"investmentTransactionsSkipped"_s);
    return;
  }
  m.plan.investmentTransactions.push_back({*data->investmentId, *t.accountId, t.date, static_cast<int>(data->type),
                                           data->count, data->price, data->commission, data->dividend});
}

void mapTransaction(const LegacyTransaction& t, Mapping& m) {
  const QString id = idText(t.id);
  if (!m.known.accounts.resolves(t.accountId)) {
    m.warn(u"Transaction %1 has unresolved AccountID %2 — skipped"_s.arg(id, idText(t.accountId)));
    m.stash(u"transactionsSkipped"_s);
    return;
  }
  PlanTransaction p;
  p.legacyId = t.id.value_or(-1);
  p.accountLegacyId = *t.accountId;
  p.date = t.date;
  p.type = code(TransactionType::withdrawal);
  if (hasCode<TransactionType>(t.type)) {
    p.type = static_cast<int>(t.type);
  } else {
    m.warn(u"Transaction %1 has unknown Type %2 — treated as withdrawal"_s.arg(id).arg(t.type));
  }
  p.state = code(TransactionState::uncleared);
  if (hasCode<TransactionState>(t.status)) {
    p.state = static_cast<int>(t.status);
  } else {
    m.warn(u"Transaction %1 has unknown Status %2 — treated as uncleared"_s.arg(id).arg(t.status));
  }
  if (p.type == code(TransactionType::transfer)) {
    if (!m.known.accounts.resolves(t.transferAccountId)) {
      m.warn(u"Transfer %1 references unresolved TransferAccountID %2 — skipped"_s.arg(id, idText(t.transferAccountId)));
      m.stash(u"transactionsSkipped"_s);
      return;
    }
    if (*t.transferAccountId == *t.accountId) {
      m.warn(u"Transfer %1 is self-referential (same source & destination) — dropped"_s.arg(id));
      m.stash(u"transactionsSkipped"_s);
      return;
    }
    p.transferAccountLegacyId = t.transferAccountId;
    p.transferAmount = t.transferAmount.value_or(t.amount).abs();
    if (t.transferStatus) {
      p.transferState =
          hasCode<TransactionState>(*t.transferStatus) ? static_cast<int>(*t.transferStatus) : code(TransactionState::uncleared);
    }
  }
  if (t.payeeId) {
    if (m.known.payees.has(*t.payeeId)) {
      p.payeeLegacyId = t.payeeId;
    } else {
      m.warn(u"Transaction %1 references unknown PayeeID %2 — left blank"_s.arg(id).arg(*t.payeeId));
    }
  }
  if (!t.splits.empty()) {
    const std::vector<Decimal> amounts = legacySplitLineAmounts(t.amount, t.splits);
    Decimal sum;
    p.splits.reserve(t.splits.size());
    for (std::size_t i = 0; i < t.splits.size(); ++i) {
      const LegacySplit& line = t.splits[i];
      PlanSplit split;
      if (line.categoryId) {
        if (m.known.categories.has(*line.categoryId)) {
          split.categoryLegacyId = line.categoryId;
        } else {
          m.warn(u"Split in transaction %1 references unknown CategoryID %2 — left blank"_s.arg(id).arg(*line.categoryId));
        }
      }
      if (line.transferAccountId) {
        if (m.known.accounts.has(*line.transferAccountId)) {
          split.transferAccountLegacyId = line.transferAccountId;
        } else {
          m.warn(u"Split in transaction %1 references unknown TransferAccountID %2 — left blank"_s.arg(id).arg(
              *line.transferAccountId));
        }
      }
      split.amount = amounts[i];
      split.comment = line.comment;
      sum += amounts[i];
      p.splits.push_back(std::move(split));
    }
    if (sum != t.amount.abs()) {
      m.warn(u"Transaction %1 split lines total %2 but the amount is %3 — imported anyway"_s.arg(
          id, plainDecimalText(sum), plainDecimalText(t.amount.abs())));
    }
  } else if (t.categoryId) {
    if (m.known.categories.has(*t.categoryId)) {
      p.categoryLegacyId = t.categoryId;
    } else {
      m.warn(u"Transaction %1 references unknown CategoryID %2 — left blank"_s.arg(id).arg(*t.categoryId));
    }
  }
  p.amount = t.amount.abs();
  p.number = t.number;
  p.transferNumber = t.transferNumber;
  p.comment = t.comment;
  for (const qint64 tag : t.tagIds) {
    if (m.known.tags.has(tag)) p.tagLegacyIds.push_back(tag);
  }
  p.uid = t.uid;
  m.plan.transactions.push_back(std::move(p));
}

}  // namespace

void mapTransactions(const LegacyDocument& document, Mapping& mapping) {
  for (const LegacyTransaction* t : byId(document.transactions)) {
    if (t->extType == 1) {
      mapInvestmentTransaction(*t, mapping);
    } else {
      mapTransaction(*t, mapping);
    }
  }
}

}  // namespace pv::legacy_mapping
