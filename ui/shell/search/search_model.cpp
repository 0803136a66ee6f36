#include "ui/shell/search/search_model.h"

#include <QStringList>

#include <algorithm>
#include <memory>

#include "core/amount_parsing.h"
#include "database/access/register/register_query.h"
#include "database/access/register/register_rows.h"

namespace pv {
namespace {

bool containsFolded(const QString& text, const QString& folded) { return text.toLower().contains(folded); }

template <class Map>
QString nameIn(const Map& names, const std::optional<qint64>& id) {
  if (!id) return {};
  const auto found = names.find(*id);
  return found == names.end() ? QString() : found->second;
}

// The rows of one line, to test it against a query.
bool passes(const RegisterRow& row, const RegisterQuery& query, const NumberMarks& marks) {
  return applyRegisterQuery(std::make_shared<const std::vector<RegisterRow>>(1, row), query, marks).count == 1;
}

IdNames idNamesOf(const std::map<qint64, QString>& names) { return IdNames(names.begin(), names.end()); }

}  // namespace

TransactionSearch searchTransactions(const std::map<qint64, QString>& categoryNames,
                                     const LoftdeskDateFormat& dateFormat, int limit, const NumberMarks& marks,
                                     const std::map<qint64, QString>& payeeNames, const QString& query,
                                     const std::set<qint64>& scope,
                                     const std::map<qint64, std::set<qint64>>& splitCategoryIds,
                                     RowsView<LedgerTransaction> transactions) {
  TransactionSearch found;
  // Names folded once, not per transaction.
  const auto folded = [](const std::map<qint64, QString>& names) {
    std::map<qint64, QString> lower;
    for (const auto& [id, name] : names) lower.emplace(id, name.toLower());
    return lower;
  };
  const std::map<qint64, QString> categories = folded(categoryNames);
  const std::map<qint64, QString> payees = folded(payeeNames);
  const auto named = [&query](const std::map<qint64, QString>& names, const std::optional<qint64>& id) {
    return nameIn(names, id).contains(query);
  };
  const std::optional<Decimal> amount = parseAmountQuery(query, marks);
  const std::optional<Decimal> wanted = amount ? std::optional<Decimal>(amount->abs()) : std::nullopt;
  const bool yearFirst = dateFormat.order() == DateOrder::yearFirst;
  for (const LedgerTransaction& transaction : transactions) {
    const bool inScope = scope.contains(transaction.accountId) ||
                         (transaction.transferAccountId && scope.contains(*transaction.transferAccountId));
    if (!inScope) continue;
    bool matches = named(payees, transaction.payeeId) || named(categories, transaction.categoryId) ||
                   containsFolded(transaction.comment, query) || containsFolded(transaction.number, query);
    if (!matches) {
      const auto splits = splitCategoryIds.find(transaction.id);
      if (splits != splitCategoryIds.end())
        matches = std::any_of(splits->second.begin(), splits->second.end(), [&](qint64 id) {
          return named(categories, std::optional<qint64>(id));
        });
    }
    if (!matches)
      matches = LoftdeskDateFormat::iso(transaction.date).contains(query) ||
                (!yearFirst && dateFormat.shortDate(transaction.date).contains(query));
    if (!matches) matches = wanted && transaction.amount.abs() == *wanted;
    if (!matches) continue;
    ++found.total;
    if (static_cast<int>(found.hits.size()) < limit) found.hits.push_back({transaction});
  }
  return found;
}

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

std::optional<QString> formatInAccountStyle(const SearchLedger& ledger, qint64 accountId, const Decimal& amount,
                                            const NumberMarks& marks) {
  if (!ledger.currencies || !ledger.allAccountsLoaded) return std::nullopt;
  std::optional<qint64> currencyId;
  for (const Account& account : ledger.allAccounts)
    if (account.id == accountId) currencyId = account.currencyId;
  if (currencyId)
    for (const Currency& currency : *ledger.currencies)
      if (currency.id == *currencyId)
        return formatAmount(amount, static_cast<int>(currency.decimalPlaces), marks, currency.symbol);
  return formatAmount(amount, 2, marks);
}

LedgerNames ledgerNamesOf(const SearchLedger& ledger) {
  LedgerNames names;
  for (const Account& account : ledger.allAccounts) names.accounts[account.id] = account.name;
  for (const Payee& payee : ledger.payees) names.payees[payee.id] = payee.name;
  for (const Category& category : ledger.categories) names.categories[category.id] = category.name;
  if (ledger.splits)
    for (const LedgerSplit& split : *ledger.splits) {
      std::set<qint64>& ids = names.splitCategoryIds[split.transactionId];
      if (split.categoryId) ids.insert(*split.categoryId);
      names.splitLines[split.transactionId].push_back(split);
    }
  if (ledger.transactionTags)
    for (const LedgerTagLink& link : *ledger.transactionTags) names.tagIds[link.transactionId].push_back(link.tagId);
  if (ledger.tags)
    for (const Tag& tag : *ledger.tags) names.tagNames[tag.id] = tag.name;
  return names;
}

SearchResults buildSearchResults(const QString& query, const SearchLedger& ledger, const SearchContext& context) {
  SearchResults results;
  const QString q = query.trimmed().toLower();
  std::vector<SearchResult> collected;
  if (q.isEmpty()) {
    const int count = std::min<int>(5, static_cast<int>(context.destinations.size()));
    for (int index = 0; index < count; ++index) {
      const DestinationId id = context.destinations[static_cast<std::size_t>(index)];
      const QString label = destinationLabel(id);
      results.shown.push_back({SearchResultKind::section, destinationName(id), label,
                               QStringLiteral("Go to ") + label, index, std::nullopt, std::nullopt});
    }
    results.total = count;
    return results;
  }
  const auto sectionOf = [&](DestinationId id) { return requiredDestinationIndex(context.destinations, id); };
  const auto add = [&](SearchResultKind kind, const char* icon, const QString& title, const char* subtitle,
                       DestinationId section) {
    collected.push_back({kind, QString::fromLatin1(icon), title, QString::fromLatin1(subtitle), sectionOf(section),
                         std::nullopt, std::nullopt});
  };
  for (const Account& account : ledger.scopedAccounts)
    if (containsFolded(account.name, q))
      add(SearchResultKind::account, "wallet", account.name, "Account", DestinationId::accounts);
  for (const Payee& payee : ledger.payees)
    if (payee.isActive && containsFolded(payee.name, q))
      add(SearchResultKind::payee, "store", payee.name, "Payee", DestinationId::payees);
  for (const Category& category : ledger.categories)
    if (containsFolded(category.name, q))
      add(SearchResultKind::category, "category", category.name, "Category", DestinationId::categories);
  for (const Investment& holding : ledger.investments)
    if (containsFolded(holding.symbol, q) || containsFolded(holding.name, q))
      add(SearchResultKind::holding, "chart", holding.symbol + QStringLiteral(" — ") + holding.name, "Holding",
          DestinationId::portfolio);
  for (const ReportKind kind : reportKinds())
    if (containsFolded(title(kind), q)) {
      add(SearchResultKind::report, "barChart", title(kind), "Report", DestinationId::reports);
      collected.back().reportKind = kind;
    }
  const int others = static_cast<int>(collected.size());
  int transactionTotal = 0;
  const bool loaded = ledger.transactions && ledger.splits && ledger.allAccountsLoaded && ledger.tags &&
                      ledger.transactionTags;
  if (!loaded) {
    results.loading = true;
  } else {
    const LedgerNames names = ledgerNamesOf(ledger);
    std::set<qint64> scope;
    for (const Account& account : ledger.scopedAccounts) scope.insert(account.id);
    const int limit = std::max(0, kShownResults - others);
    const TransactionSearch found = searchTransactions(names.categories, context.dateFormat, limit, context.marks,
                                                       names.payees, q, scope, names.splitCategoryIds,
                                                       *ledger.transactions);
    transactionTotal = found.total;
    const int registerSection = sectionOf(DestinationId::register_);
    for (const TransactionSearchHit& hit : found.hits) {
      const LedgerTransaction& row = hit.transaction;
      QString title = nameIn(names.payees, row.payeeId);
      if (title.isEmpty()) title = row.comment;
      if (title.isEmpty()) title = QStringLiteral("Transaction");
      QString category;
      if (names.splitCategoryIds.contains(row.id))
        category = QStringLiteral("Split");
      else if (row.transferAccountId)
        category = QStringLiteral("Transfer");
      else
        category = nameIn(names.categories, row.categoryId);
      if (category.isEmpty()) category = QStringLiteral("Uncategorized");
      const std::optional<QString> amount = formatInAccountStyle(ledger, row.accountId, row.amount, context.marks);
      const QString subtitle = QStringList{amount.value_or(QString()), category, context.dateFormat.shortDate(row.date)}
                                   .join(QStringLiteral(" · "));
      collected.push_back(
          {SearchResultKind::transaction, QStringLiteral("receipt"), title, subtitle, registerSection, std::nullopt, row});
    }
  }
  const std::size_t shown = std::min<std::size_t>(collected.size(), kShownResults);
  results.shown.assign(collected.begin(), collected.begin() + static_cast<std::ptrdiff_t>(shown));
  results.total = others + transactionTotal;
  return results;
}

QString searchNote(const QString& query, const SearchResults& results) {
  QStringList notes;
  const bool typed = !query.trimmed().isEmpty();
  if (results.shown.empty() && typed && !results.loading)
    notes << QStringLiteral("No results for \"%1\"").arg(query);
  if (results.loading && typed) notes << QStringLiteral("Loading transactions…");
  const int more = results.total - static_cast<int>(results.shown.size());
  if (more > 0)
    notes << (more == 1 ? QStringLiteral("+1 more result — keep typing to narrow it down")
                        : QStringLiteral("+%1 more results — keep typing to narrow it down").arg(more));
  return notes.join(QLatin1Char('\n'));
}

}  // namespace pv
