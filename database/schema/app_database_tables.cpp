#include "database/schema/app_database_tables.h"

#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/bank_feed_links_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/category_learning_rules_table.h"
#include "database/tables/classification_rules_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/document_protections_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/goals_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/mileage_rates_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/pending_changes_table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/reconciliations_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/segments_table.h"
#include "database/tables/settings_table.h"
#include "database/tables/split_records_table.h"
#include "database/tables/sync_pending_apply_table.h"
#include "database/tables/sync_pending_relink_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/tables/trips_table.h"
#include "database/tables/vehicles_table.h"

namespace pv {
namespace {

template <class T>
const T& built(std::unique_ptr<T>& slot, const TableDatabase& database) {
  if (!slot) slot = std::make_unique<T>(database);
  return *slot;
}

}  // namespace

AppDatabaseTables::AppDatabaseTables(const TableDatabase& database) : database_(&database) {}

AppDatabaseTables::~AppDatabaseTables() = default;

const PortfoliosTable& AppDatabaseTables::portfolios() const { return built(portfolios_, *database_); }
const CurrenciesTable& AppDatabaseTables::currencies() const { return built(currencies_, *database_); }
const ExchangeRatesTable& AppDatabaseTables::exchangeRates() const { return built(exchangeRates_, *database_); }
const BanksTable& AppDatabaseTables::banks() const { return built(banks_, *database_); }
const AccountGroupsTable& AppDatabaseTables::accountGroups() const { return built(accountGroups_, *database_); }
const AccountsTable& AppDatabaseTables::accounts() const { return built(accounts_, *database_); }
const CategoriesTable& AppDatabaseTables::categories() const { return built(categories_, *database_); }
const PayeesTable& AppDatabaseTables::payees() const { return built(payees_, *database_); }
const TransactionsTable& AppDatabaseTables::transactions() const { return built(transactions_, *database_); }
const TransactionSplitsTable& AppDatabaseTables::transactionSplits() const {
  return built(transactionSplits_, *database_);
}
const TransactionAttachmentsTable& AppDatabaseTables::transactionAttachments() const {
  return built(transactionAttachments_, *database_);
}
const TagsTable& AppDatabaseTables::tags() const { return built(tags_, *database_); }
const TransactionTagsTable& AppDatabaseTables::transactionTags() const { return built(transactionTags_, *database_); }
const ReconciliationsTable& AppDatabaseTables::reconciliations() const { return built(reconciliations_, *database_); }
const ScheduledTransactionsTable& AppDatabaseTables::scheduledTransactions() const {
  return built(scheduledTransactions_, *database_);
}
const InvestmentsTable& AppDatabaseTables::investments() const { return built(investments_, *database_); }
const InvestmentPricesTable& AppDatabaseTables::investmentPrices() const {
  return built(investmentPrices_, *database_);
}
const InvestmentTransactionsTable& AppDatabaseTables::investmentTransactions() const {
  return built(investmentTransactions_, *database_);
}
const SettingsTable& AppDatabaseTables::settings() const { return built(settings_, *database_); }

const CategoryLearningRulesTable& AppDatabaseTables::categoryLearningRules() const {
  return built(categoryLearningRules_, *database_);
}
const SplitRecordsTable& AppDatabaseTables::splitRecords() const { return built(splitRecords_, *database_); }
const VehiclesTable& AppDatabaseTables::vehicles() const { return built(vehicles_, *database_); }
const MileageRatesTable& AppDatabaseTables::mileageRates() const { return built(mileageRates_, *database_); }
const TripsTable& AppDatabaseTables::trips() const { return built(trips_, *database_); }
const ClassificationRulesTable& AppDatabaseTables::classificationRules() const {
  return built(classificationRules_, *database_);
}
const SegmentsTable& AppDatabaseTables::segments() const { return built(segments_, *database_); }
const PendingChangesTable& AppDatabaseTables::pendingChanges() const { return built(pendingChanges_, *database_); }
const BalanceCheckpointsTable& AppDatabaseTables::balanceCheckpoints() const {
  return built(balanceCheckpoints_, *database_);
}
const BudgetLimitHistoryTable& AppDatabaseTables::budgetLimitHistory() const {
  return built(budgetLimitHistory_, *database_);
}
const GoalsTable& AppDatabaseTables::goals() const { return built(goals_, *database_); }
const BankFeedLinksTable& AppDatabaseTables::bankFeedLinks() const { return built(bankFeedLinks_, *database_); }
const DocumentProtectionsTable& AppDatabaseTables::documentProtections() const {
  return built(documentProtections_, *database_);
}
const SyncPendingApplyTable& AppDatabaseTables::syncPendingApply() const {
  return built(syncPendingApply_, *database_);
}
const SyncPendingRelinkTable& AppDatabaseTables::syncPendingRelink() const {
  return built(syncPendingRelink_, *database_);
}

std::vector<const TableBase*> AppDatabaseTables::allSchemaEntities() const {
  return {
      &portfolios(),
      &currencies(),
      &exchangeRates(),
      &banks(),
      &accountGroups(),
      &accounts(),
      &categories(),
      &payees(),
      &transactions(),
      &transactionSplits(),
      &transactionAttachments(),
      &tags(),
      &transactionTags(),
      &reconciliations(),
      &scheduledTransactions(),
      &investments(),
      &investmentPrices(),
      &investmentTransactions(),
      &settings(),
      &categoryLearningRules(),
      &splitRecords(),
      &vehicles(),
      &mileageRates(),
      &trips(),
      &classificationRules(),
      &segments(),
      &pendingChanges(),
      &balanceCheckpoints(),
      &budgetLimitHistory(),
      &goals(),
      &bankFeedLinks(),
      &documentProtections(),
      &syncPendingApply(),
      &syncPendingRelink(),
  };
}

std::vector<const TableBase*> AppDatabaseTables::allTables() const { return allSchemaEntities(); }

}  // namespace pv
