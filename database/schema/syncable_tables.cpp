#include "database/schema/syncable_tables.h"

#include <algorithm>

namespace pv {
namespace {

constexpr SyncableTable kSyncableTables[] = {
    {"Account", "accounts"},
    {"Category", "categories"},
    {"Payee", "payees"},
    {"CategoryLearningRule", "category_learning_rules"},
    {"Tag", "tags"},
    {"Transaction", "transactions"},
    {"TransactionAttachment", "transaction_attachments"},
    {"ScheduledTransaction", "scheduled_transactions"},
    {"Investment", "investments"},
    {"InvestmentTransaction", "investment_transactions"},
    {"SplitRecord", "split_records"},
    {"Vehicle", "vehicles"},
    {"ClassificationRule", "classification_rules"},
    {"Trip", "trips"},
    {"BalanceCheckpoint", "balance_checkpoints"},
    {"Goal", "goals"},
    {"Portfolio", "portfolios"},
    {"AccountGroup", "account_groups"},
    {"Bank", "banks"},
    {"MileageRate", "mileage_rates"},
    {"BankFeedLink", "bank_feed_links"},
    {"DocumentProtection", "document_protections"},
    {"BudgetLimitHistory", "budget_limit_history"},
    {"Reconciliation", "reconciliations"},
    {"InvestmentPrice", "investment_prices"},
    {"ExchangeRate", "exchange_rates"},
};

}  // namespace

std::span<const SyncableTable> syncableRecordTypeToTable() noexcept { return kSyncableTables; }

std::optional<std::string_view> syncableTableOfRecordType(std::string_view recordType) noexcept {
  const auto* found = std::ranges::find(kSyncableTables, recordType, &SyncableTable::recordType);
  if (found == std::end(kSyncableTables)) return std::nullopt;
  return found->table;
}

std::optional<std::string_view> syncableTableToRecordType(std::string_view table) noexcept {
  const auto* found = std::ranges::find(kSyncableTables, table, &SyncableTable::table);
  if (found == std::end(kSyncableTables)) return std::nullopt;
  return found->recordType;
}

bool isSyncableTable(std::string_view table) noexcept { return syncableTableToRecordType(table).has_value(); }

}  // namespace pv
