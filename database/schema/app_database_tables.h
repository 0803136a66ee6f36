// The tables of a document, in declaration order: the order in which a new
// document creates them, so that a reference names only a table above it.
// Each table object is built on first use and kept for the life of this
// object; the document database derives from it and adds the schema version,
// the migration and the data access. Used on the one thread that owns the
// connection.
#pragma once

#include <memory>
#include <vector>

namespace pv {

class TableBase;
class TableDatabase;
class PortfoliosTable;
class CurrenciesTable;
class ExchangeRatesTable;
class BanksTable;
class AccountGroupsTable;
class AccountsTable;
class CategoriesTable;
class PayeesTable;
class TransactionsTable;
class TransactionSplitsTable;
class TransactionAttachmentsTable;
class TagsTable;
class TransactionTagsTable;
class ReconciliationsTable;
class ScheduledTransactionsTable;
class InvestmentsTable;
class InvestmentPricesTable;
class InvestmentTransactionsTable;
class SettingsTable;
class CategoryLearningRulesTable;
class SplitRecordsTable;
class VehiclesTable;
class MileageRatesTable;
class TripsTable;
class ClassificationRulesTable;
class SegmentsTable;
class PendingChangesTable;
class BalanceCheckpointsTable;
class BudgetLimitHistoryTable;
class GoalsTable;
class BankFeedLinksTable;
class DocumentProtectionsTable;
class SyncPendingApplyTable;
class SyncPendingRelinkTable;

class AppDatabaseTables {
 public:
  // Keeps a reference to the database, which must outlive this object.
  explicit AppDatabaseTables(const TableDatabase& database);
  virtual ~AppDatabaseTables();
  AppDatabaseTables(const AppDatabaseTables&) = delete;
  AppDatabaseTables& operator=(const AppDatabaseTables&) = delete;

  [[nodiscard]] const PortfoliosTable& portfolios() const;
  [[nodiscard]] const CurrenciesTable& currencies() const;
  [[nodiscard]] const ExchangeRatesTable& exchangeRates() const;
  [[nodiscard]] const BanksTable& banks() const;
  [[nodiscard]] const AccountGroupsTable& accountGroups() const;
  [[nodiscard]] const AccountsTable& accounts() const;
  [[nodiscard]] const CategoriesTable& categories() const;
  [[nodiscard]] const PayeesTable& payees() const;
  [[nodiscard]] const TransactionsTable& transactions() const;
  [[nodiscard]] const TransactionSplitsTable& transactionSplits() const;
  [[nodiscard]] const TransactionAttachmentsTable& transactionAttachments() const;
  [[nodiscard]] const TagsTable& tags() const;
  [[nodiscard]] const TransactionTagsTable& transactionTags() const;
  [[nodiscard]] const ReconciliationsTable& reconciliations() const;
  [[nodiscard]] const ScheduledTransactionsTable& scheduledTransactions() const;
  [[nodiscard]] const InvestmentsTable& investments() const;
  [[nodiscard]] const InvestmentPricesTable& investmentPrices() const;
  [[nodiscard]] const InvestmentTransactionsTable& investmentTransactions() const;
  [[nodiscard]] const SettingsTable& settings() const;
  [[nodiscard]] const CategoryLearningRulesTable& categoryLearningRules() const;
  [[nodiscard]] const SplitRecordsTable& splitRecords() const;
  [[nodiscard]] const VehiclesTable& vehicles() const;
  [[nodiscard]] const MileageRatesTable& mileageRates() const;
  [[nodiscard]] const TripsTable& trips() const;
  [[nodiscard]] const ClassificationRulesTable& classificationRules() const;
  [[nodiscard]] const SegmentsTable& segments() const;
  [[nodiscard]] const PendingChangesTable& pendingChanges() const;
  [[nodiscard]] const BalanceCheckpointsTable& balanceCheckpoints() const;
  [[nodiscard]] const BudgetLimitHistoryTable& budgetLimitHistory() const;
  [[nodiscard]] const GoalsTable& goals() const;
  [[nodiscard]] const BankFeedLinksTable& bankFeedLinks() const;
  [[nodiscard]] const DocumentProtectionsTable& documentProtections() const;
  [[nodiscard]] const SyncPendingApplyTable& syncPendingApply() const;
  [[nodiscard]] const SyncPendingRelinkTable& syncPendingRelink() const;

  // Every table object in declaration order, building those not built yet.
  [[nodiscard]] std::vector<const TableBase*> allSchemaEntities() const;
  // The schema entities that are tables: with this schema, all of them.
  [[nodiscard]] std::vector<const TableBase*> allTables() const;

 private:
  const TableDatabase* database_;
  mutable std::unique_ptr<PortfoliosTable> portfolios_;
  mutable std::unique_ptr<CurrenciesTable> currencies_;
  mutable std::unique_ptr<ExchangeRatesTable> exchangeRates_;
  mutable std::unique_ptr<BanksTable> banks_;
  mutable std::unique_ptr<AccountGroupsTable> accountGroups_;
  mutable std::unique_ptr<AccountsTable> accounts_;
  mutable std::unique_ptr<CategoriesTable> categories_;
  mutable std::unique_ptr<PayeesTable> payees_;
  mutable std::unique_ptr<TransactionsTable> transactions_;
  mutable std::unique_ptr<TransactionSplitsTable> transactionSplits_;
  mutable std::unique_ptr<TransactionAttachmentsTable> transactionAttachments_;
  mutable std::unique_ptr<TagsTable> tags_;
  mutable std::unique_ptr<TransactionTagsTable> transactionTags_;
  mutable std::unique_ptr<ReconciliationsTable> reconciliations_;
  mutable std::unique_ptr<ScheduledTransactionsTable> scheduledTransactions_;
  mutable std::unique_ptr<InvestmentsTable> investments_;
  mutable std::unique_ptr<InvestmentPricesTable> investmentPrices_;
  mutable std::unique_ptr<InvestmentTransactionsTable> investmentTransactions_;
  mutable std::unique_ptr<SettingsTable> settings_;
  mutable std::unique_ptr<CategoryLearningRulesTable> categoryLearningRules_;
  mutable std::unique_ptr<SplitRecordsTable> splitRecords_;
  mutable std::unique_ptr<VehiclesTable> vehicles_;
  mutable std::unique_ptr<MileageRatesTable> mileageRates_;
  mutable std::unique_ptr<TripsTable> trips_;
  mutable std::unique_ptr<ClassificationRulesTable> classificationRules_;
  mutable std::unique_ptr<SegmentsTable> segments_;
  mutable std::unique_ptr<PendingChangesTable> pendingChanges_;
  mutable std::unique_ptr<BalanceCheckpointsTable> balanceCheckpoints_;
  mutable std::unique_ptr<BudgetLimitHistoryTable> budgetLimitHistory_;
  mutable std::unique_ptr<GoalsTable> goals_;
  mutable std::unique_ptr<BankFeedLinksTable> bankFeedLinks_;
  mutable std::unique_ptr<DocumentProtectionsTable> documentProtections_;
  mutable std::unique_ptr<SyncPendingApplyTable> syncPendingApply_;
  mutable std::unique_ptr<SyncPendingRelinkTable> syncPendingRelink_;
};

}  // namespace pv
