#include "ui/shell/search/search_model.h"

#include <QStringList>

#include <algorithm>

#include "core/amount_parsing.h"
#include "database/schema/ledger_codes.h"

namespace pv {
namespace {

bool containsFolded(const QString& text, const QString& folded) { return text.toLower().contains(folded); }

bool intersects(const std::set<qint64>& a, const std::set<qint64>& b) {
  return std::any_of(a.begin(), a.end(), [&b](qint64 id) { return b.contains(id); });
}

template <class Map>
QString nameIn(const Map& names, const std::optional<qint64>& id) {
  if (!id) return {};
  const auto found = names.find(*id);
  return found == names.end() ? QString() : found->second;
}

bool textMatches(const RegisterRow& row, const QString& text, const NumberMarks& marks) {
  const QString folded = text.trimmed().toLower();
  if (folded.isEmpty()) return true;
  if (containsFolded(row.payee, folded) || containsFolded(row.category, folded) ||
      containsFolded(row.comment, folded) || containsFolded(row.number, folded))
    return true;
  const std::optional<Decimal> amount = parseAmountQuery(folded, marks);
  return amount && amount->abs() == row.amount.abs();
}

}  // namespace

bool rowPassesQuery(const RegisterRow& row, const RegisterQuery& query, const NumberMarks& marks) {
  if (!textMatches(row, query.text, marks)) return false;
  if (query.from && row.date < *query.from) return false;
  if (query.to && row.date > *query.to) return false;
  if (!query.categoryIds.empty() && !intersects(row.categoryIds, query.categoryIds)) return false;
  if (!query.payeeIds.empty() && !(row.payeeId && query.payeeIds.contains(*row.payeeId))) return false;
  if (!query.tagIds.empty() && !intersects(row.tagIds, query.tagIds)) return false;
  if (query.minAmount && row.amount.abs() < *query.minAmount) return false;
  if (query.maxAmount && row.amount.abs() > *query.maxAmount) return false;
  if (!query.states.empty() && !query.states.contains(row.state)) return false;
  if (query.type && row.type != *query.type) return false;
  if (query.unreconciledOnly && row.state == TransactionState::reconciled) return false;
  return true;
}

std::vector<RegisterRow> applyRegisterQuery(const std::vector<RegisterRow>& rows, const RegisterQuery& query,
                                            const NumberMarks& marks) {
  std::vector<RegisterRow> kept;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept),
               [&](const RegisterRow& row) { return rowPassesQuery(row, query, marks); });
  return kept;
}

TransactionSearch searchTransactions(const std::map<qint64, QString>& categoryNames,
                                     const LoftdeskDateFormat& dateFormat, int limit, const NumberMarks& marks,
                                     const std::map<qint64, QString>& payeeNames, const QString& query,
                                     const std::set<qint64>& scope,
                                     const std::map<qint64, std::set<qint64>>& splitCategoryIds,
                                     const std::vector<Transaction>& transactions) {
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
  for (const Transaction& transaction : transactions) {
    if (transaction.deletedAt) continue;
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

qint64 landingAccountId(const Transaction& transaction, const std::set<qint64>& scope) {
  if (scope.contains(transaction.accountId) || !transaction.transferAccountId) return transaction.accountId;
  return *transaction.transferAccountId;
}

RegisterLandingPlan planRegisterLanding(const RegisterQuery& current, bool hideReconciled, const QString& searchText,
                                        const RegisterRow& row, const NumberMarks& marks) {
  RegisterQuery kept;
  const auto keeps = [&](const RegisterQuery& alone) { return rowPassesQuery(row, alone, marks); };
  if (current.from || current.to) {
    RegisterQuery alone;
    alone.from = current.from;
    alone.to = current.to;
    if (keeps(alone)) {
      kept.from = current.from;
      kept.to = current.to;
    }
  }
  if (!current.categoryIds.empty()) {
    RegisterQuery alone;
    alone.categoryIds = current.categoryIds;
    if (keeps(alone)) kept.categoryIds = current.categoryIds;
  }
  if (!current.payeeIds.empty()) {
    RegisterQuery alone;
    alone.payeeIds = current.payeeIds;
    if (keeps(alone)) kept.payeeIds = current.payeeIds;
  }
  if (!current.tagIds.empty()) {
    RegisterQuery alone;
    alone.tagIds = current.tagIds;
    if (keeps(alone)) kept.tagIds = current.tagIds;
  }
  if (current.minAmount || current.maxAmount) {
    RegisterQuery alone;
    alone.minAmount = current.minAmount;
    alone.maxAmount = current.maxAmount;
    if (keeps(alone)) {
      kept.minAmount = current.minAmount;
      kept.maxAmount = current.maxAmount;
    }
  }
  if (!current.states.empty()) {
    RegisterQuery alone;
    alone.states = current.states;
    if (keeps(alone)) kept.states = current.states;
  }
  if (current.type) {
    RegisterQuery alone;
    alone.type = current.type;
    if (keeps(alone)) kept.type = current.type;
  }
  if (current.unreconciledOnly) {
    RegisterQuery alone;
    alone.unreconciledOnly = true;
    if (keeps(alone)) kept.unreconciledOnly = true;
  }
  RegisterLandingPlan plan;
  plan.turnOffHideReconciled = hideReconciled && row.state == TransactionState::reconciled;
  RegisterQuery withText = kept;
  withText.text = searchText;
  if (rowPassesQuery(row, withText, marks)) {
    plan.query = withText;
    return plan;
  }
  kept.from = row.date;
  kept.to = row.date;
  plan.query = kept;
  return plan;
}

RegisterRow registerRowOf(const Transaction& transaction, qint64 accountId, const LedgerNames& names) {
  RegisterRow row;
  row.id = transaction.id;
  row.date = transaction.date;
  row.type = transactionTypeOfCode(transaction.type);
  const bool otherSide = accountId != transaction.accountId;
  row.state = transactionStateOfCode(otherSide && transaction.transferState ? transaction.transferState
                                                                           : std::optional(transaction.state));
  row.payeeId = transaction.payeeId;
  row.payee = nameIn(names.payees, transaction.payeeId);
  if (transaction.categoryId) row.categoryIds.insert(*transaction.categoryId);
  const auto splits = names.splitCategoryIds.find(transaction.id);
  const bool split = splits != names.splitCategoryIds.end();
  if (split) row.categoryIds.insert(splits->second.begin(), splits->second.end());
  const auto tags = names.tagIds.find(transaction.id);
  if (tags != names.tagIds.end()) row.tagIds = tags->second;
  if (split)
    row.category = QStringLiteral("Split");
  else if (transaction.transferAccountId)
    row.category = QStringLiteral("[%1]").arg(
        nameIn(names.accounts, otherSide ? std::optional(transaction.accountId) : transaction.transferAccountId));
  else
    row.category = nameIn(names.categories, transaction.categoryId);
  row.comment = transaction.comment;
  row.number = otherSide && transaction.transferNumber ? *transaction.transferNumber : transaction.number;
  row.amount = otherSide ? (transaction.transferAmount ? *transaction.transferAmount : -transaction.amount)
                         : transaction.amount;
  return row;
}

const std::vector<QString>& reportKindTitles() {
  static const std::vector<QString> titles{
      QStringLiteral("Account"),          QStringLiteral("Cash flow"),
      QStringLiteral("Last 30 days"),     QStringLiteral("Transactions"),
      QStringLiteral("Category"),         QStringLiteral("Subcategory"),
      QStringLiteral("Category by month"), QStringLiteral("Subcategory by month"),
      QStringLiteral("Payee"),            QStringLiteral("Payee by month"),
      QStringLiteral("Budget by category"), QStringLiteral("Budget by subcategory"),
      QStringLiteral("Performance by investments"),
  };
  return titles;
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
    for (const TransactionSplit& split : *ledger.splits) {
      std::set<qint64>& ids = names.splitCategoryIds[split.transactionId];
      if (split.categoryId) ids.insert(*split.categoryId);
    }
  if (ledger.transactionTags)
    for (const TransactionTag& link : *ledger.transactionTags) names.tagIds[link.transactionId].insert(link.tagId);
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
                               QStringLiteral("Go to ") + label, index, -1, std::nullopt});
    }
    results.total = count;
    return results;
  }
  const auto sectionOf = [&](DestinationId id) { return requiredDestinationIndex(context.destinations, id); };
  const auto add = [&](SearchResultKind kind, const char* icon, const QString& title, const char* subtitle,
                       DestinationId section) {
    collected.push_back({kind, QString::fromLatin1(icon), title, QString::fromLatin1(subtitle), sectionOf(section), -1,
                         std::nullopt});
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
  const std::vector<QString>& reports = reportKindTitles();
  for (std::size_t kind = 0; kind < reports.size(); ++kind)
    if (containsFolded(reports[kind], q)) {
      add(SearchResultKind::report, "barChart", reports[kind], "Report", DestinationId::reports);
      collected.back().reportKind = static_cast<int>(kind);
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
      const Transaction& row = hit.transaction;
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
          {SearchResultKind::transaction, QStringLiteral("receipt"), title, subtitle, registerSection, -1, row});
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
