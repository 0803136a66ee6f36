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

// The line's reference when it resolves; else none, with the warning for a
// present one.
std::optional<qint64> lineReference(Mapping& m, const KnownIds& known, const std::optional<qint64>& id,
                                    const QString& transactionId, const char* kind) {
  if (!id || known.has(*id)) return id;
  m.warn(u"Split in transaction %1 references unknown %2 %3 — left blank"_s.arg(transactionId, QLatin1StringView(kind))
             .arg(*id));
  return std::nullopt;
}

std::vector<PlanSplit> splitLines(const LegacyTransaction& t, const QString& id, Mapping& m) {
  const std::vector<Decimal> amounts = legacySplitLineAmounts(t.amount, t.splits);
  std::vector<PlanSplit> splits;
  splits.reserve(t.splits.size());
  Decimal sum;
  for (std::size_t i = 0; i < t.splits.size(); ++i) {
    const LegacySplit& line = t.splits[i];
    const std::optional<qint64> category = lineReference(m, m.known.categories, line.categoryId, id, "CategoryID");
    const std::optional<qint64> account =
        lineReference(m, m.known.accounts, line.transferAccountId, id, "TransferAccountID");
    splits.push_back({.categoryLegacyId = category,
                      .transferAccountLegacyId = account,
                      .amount = amounts[i],
                      .comment = line.comment,
                      .amountFormula = {},
                      .transferAmountFormula = {}});
    sum += amounts[i];
  }
  if (sum != t.amount.abs()) {
    m.warn(u"Transaction %1 split lines total %2 but the amount is %3 — imported anyway"_s.arg(
        id, plainDecimalText(sum), plainDecimalText(t.amount.abs())));
  }
  return splits;
}

void mapTransaction(const LegacyTransaction& t, Mapping& m) {
  const QString id = idText(t.id);
  if (!m.known.accounts.resolves(t.accountId)) {
    m.warn(u"Transaction %1 has unresolved AccountID %2 — skipped"_s.arg(id, idText(t.accountId)));
    m.stash(u"transactionsSkipped"_s);
    return;
  }
  int type = code(TransactionType::withdrawal);
  if (hasCode<TransactionType>(t.type)) {
    type = static_cast<int>(t.type);
  } else {
    m.warn(u"Transaction %1 has unknown Type %2 — treated as withdrawal"_s.arg(id).arg(t.type));
  }
  int state = code(TransactionState::uncleared);
  if (hasCode<TransactionState>(t.status)) {
    state = static_cast<int>(t.status);
  } else {
    m.warn(u"Transaction %1 has unknown Status %2 — treated as uncleared"_s.arg(id).arg(t.status));
  }
  std::optional<qint64> transferAccount;
  std::optional<Decimal> transferAmount;
  std::optional<int> transferState;
  if (type == code(TransactionType::transfer)) {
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
    transferAccount = t.transferAccountId;
    transferAmount = t.transferAmount.value_or(t.amount).abs();
    if (t.transferStatus) {
      transferState = hasCode<TransactionState>(*t.transferStatus) ? static_cast<int>(*t.transferStatus)
                                                                   : code(TransactionState::uncleared);
    }
  }
  std::optional<qint64> payee;
  if (t.payeeId) {
    if (m.known.payees.has(*t.payeeId)) {
      payee = t.payeeId;
    } else {
      m.warn(u"Transaction %1 references unknown PayeeID %2 — left blank"_s.arg(id).arg(*t.payeeId));
    }
  }
  std::vector<PlanSplit> splits;
  std::optional<qint64> category;
  if (!t.splits.empty()) {
    splits = splitLines(t, id, m);
  } else if (t.categoryId) {
    if (m.known.categories.has(*t.categoryId)) {
      category = t.categoryId;
    } else {
      m.warn(u"Transaction %1 references unknown CategoryID %2 — left blank"_s.arg(id).arg(*t.categoryId));
    }
  }
  std::vector<qint64> tags;
  for (const qint64 tag : t.tagIds) {
    if (m.known.tags.has(tag)) tags.push_back(tag);
  }
  m.plan.transactions.push_back({.legacyId = t.id.value_or(-1),
                                 .accountLegacyId = *t.accountId,
                                 .date = t.date,
                                 .type = type,
                                 .state = state,
                                 .payeeLegacyId = payee,
                                 .categoryLegacyId = category,
                                 .amount = t.amount.abs(),
                                 .number = t.number,
                                 .transferNumber = t.transferNumber,
                                 .comment = t.comment,
                                 .transferAccountLegacyId = transferAccount,
                                 .transferAmount = transferAmount,
                                 .transferState = transferState,
                                 .splits = std::move(splits),
                                 .tagLegacyIds = std::move(tags),
                                 .uid = t.uid});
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
