// What the global search finds: the matching transactions, the register
// row filter a landing plans against, and the result list of a query.
// Pure: the dialog feeds these the watched lists.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/navigation/destination_ids.h"
#include "app/preferences/date_format_preference.h"
#include "core/decimal.h"
#include "core/enums.h"
#include "core/money.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/register/register_query.h"
#include "database/values/shared_rows.h"
#include "reports/criteria/report_kind.h"

namespace pv {

struct TransactionSearchHit {
  LedgerTransaction transaction;
};

struct TransactionSearch {
  std::vector<TransactionSearchHit> hits;  // at most the limit
  int total = 0;                           // every match
};

// `query` is lower-cased and trimmed. Live transactions of `scope` (their
// own or their transfer account) in list order, matched on text, date or
// amount.
[[nodiscard]] TransactionSearch searchTransactions(const std::map<qint64, QString>& categoryNames,
                                                   const LoftdeskDateFormat& dateFormat, int limit,
                                                   const NumberMarks& marks,
                                                   const std::map<qint64, QString>& payeeNames,
                                                   const QString& query, const std::set<qint64>& scope,
                                                   const std::map<qint64, std::set<qint64>>& splitCategoryIds,
                                                   RowsView<LedgerTransaction> transactions);

// Its own account when in scope, else its transfer account.
[[nodiscard]] qint64 landingAccountId(const LedgerTransaction& transaction, const std::set<qint64>& scope);

struct RegisterLandingPlan {
  RegisterQuery query;
  bool turnOffHideReconciled = false;
  friend bool operator==(const RegisterLandingPlan&, const RegisterLandingPlan&) = default;
};

// Keeps each filter of `current` the row passes on its own, adds the search
// text when the row passes it too, else narrows to the row's day.
[[nodiscard]] RegisterLandingPlan planRegisterLanding(const RegisterQuery& current, bool hideReconciled,
                                                      const QString& searchText, const RegisterRow& row,
                                                      const NumberMarks& marks = {});

// The names a register row is built from.
struct LedgerNames {
  std::map<qint64, QString> accounts;
  std::map<qint64, QString> payees;
  std::map<qint64, QString> categories;
  std::map<qint64, std::set<qint64>> splitCategoryIds;
  std::map<qint64, std::vector<LedgerSplit>> splitLines;  // by transaction, in list order
  std::map<qint64, std::vector<qint64>> tagIds;                // in link order
  std::map<qint64, QString> tagNames;
};

// The line of `transaction` in the register of `accountId` (its own or, for
// a transfer, its transfer account), as the register builds it;
// `formatAmount` writes the split summary's amounts. Its balance is only its
// own net.
[[nodiscard]] RegisterRow registerRowOf(const LedgerTransaction& transaction, qint64 accountId,
                                        const LedgerNames& names,
                                        const std::function<QString(const Decimal&)>& formatAmount);

enum class SearchResultKind { section, account, payee, category, holding, report, transaction };

struct SearchResult {
  SearchResultKind kind = SearchResultKind::section;
  QString icon;  // a name: "wallet", "store", "category", "chart", "barChart", "receipt" or the section's
  QString title;
  QString subtitle;
  int section = -1;
  std::optional<ReportKind> reportKind;   // for a report
  std::optional<LedgerTransaction> transaction;  // for a transaction
};

struct SearchResults {
  std::vector<SearchResult> shown;  // at most 10
  int total = 0;
  bool loading = false;
};

// The watched lists; transactions, splits, tags and their links are none
// while loading.
struct SearchLedger {
  std::vector<Account> allAccounts;
  bool allAccountsLoaded = false;
  std::vector<Account> scopedAccounts;
  std::vector<Payee> payees;
  std::vector<Category> categories;
  std::vector<Investment> investments;
  std::optional<SharedRows<LedgerTransaction>> transactions;
  std::optional<std::vector<LedgerSplit>> splits;
  std::optional<std::vector<Tag>> tags;
  std::optional<std::vector<LedgerTagLink>> transactionTags;
  std::optional<std::vector<Currency>> currencies;  // for the amounts' money styles
  friend bool operator==(const SearchLedger&, const SearchLedger&) = default;
};

struct SearchContext {
  std::vector<DestinationId> destinations;
  LoftdeskDateFormat dateFormat;
  NumberMarks marks;
};

inline constexpr int kShownResults = 10;

// `query` as typed.
[[nodiscard]] SearchResults buildSearchResults(const QString& query, const SearchLedger& ledger,
                                               const SearchContext& context);

// The amount in the money style of its account's currency, else "$" with
// two places; none while the accounts or currencies load.
[[nodiscard]] std::optional<QString> formatInAccountStyle(const SearchLedger& ledger, qint64 accountId,
                                                          const Decimal& amount, const NumberMarks& marks);

// The names of `ledger` as register rows read them.
[[nodiscard]] LedgerNames ledgerNamesOf(const SearchLedger& ledger);

// The note below the list, empty for none.
[[nodiscard]] QString searchNote(const QString& query, const SearchResults& results);

}  // namespace pv
