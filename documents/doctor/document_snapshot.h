// What one audit run of the doctor reads of the open document: whole tables,
// soft-deleted rows included (live exchange rates only), the plain files of
// the attachments folder, a few settings and the results of the schedule
// finders. Built by DoctorService and dropped with the run.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/amount_expression.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/access/schedules/schedule_hold_records.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "documents/doctor/legacy_schedules.h"
#include "documents/doctor/sync_records.h"

namespace pv {

// A live schedule whose split lines cannot be posted as they stand.
struct HeldLineSchedule {
  qint64 scheduleId = 0;
  ScheduleLinesIssue issue = ScheduleLinesIssue::malformed;
  QStringList lineFormulas{};  // the formula texts on its lines
  friend bool operator==(const HeldLineSchedule &, const HeldLineSchedule &) = default;
};

// A live schedule whose amount formula does not work out on its next date.
struct UnworkableFormula {
  qint64 scheduleId = 0;
  std::optional<AmountExpressionFault> fault{};
  std::optional<QString> detail{};  // the account name or date text at fault
  friend bool operator==(const UnworkableFormula &, const UnworkableFormula &) = default;
};

struct DocumentSnapshot {
  std::vector<Account> accounts{};
  std::vector<Transaction> transactions{};
  std::vector<TransactionSplit> splits{};
  std::vector<TransactionTag> transactionTags{};
  std::vector<Tag> tags{};
  std::vector<TransactionAttachment> attachments{};
  QStringList attachmentFileNames{};  // plain files directly in the folder
  std::vector<Category> categories{};
  std::vector<Payee> payees{};
  std::vector<ScheduledTransaction> schedules{};
  std::vector<Currency> currencies{};
  std::vector<Investment> investments{};
  std::vector<InvestmentTransaction> investmentTransactions{};
  std::vector<ExchangeRate> exchangeRates{};  // live rows only
  std::set<qint64> unseenCorrectedSplitIds{};
  std::set<qint64> unseenCorrectedSourceIds{};
  int datesNotTold = 0;
  int datesCorrected = 0;
  int datesNowKept = 0;
  ManualRateKeys manualRateKeys{};  // exchange rates typed by hand
  std::vector<MisimportedSchedule> misimported{};
  std::vector<ZeroAmountSchedule> zeroAmount{};
  std::vector<FormulaOffer> formulaOffers{};
  std::vector<UnworkableFormula> unworkableFormulas{};
  std::vector<SplitBillSchedule> splitBills{};
  std::vector<HeldLineSchedule> heldLines{};
  std::vector<OversizeSyncRecord> oversizeSyncRecords{};
  ScheduleHolds scheduleHolds{};  // the catch-up's records, by schedule uid
  std::optional<qint64> defaultCurrencyId{};
  std::optional<qint64> lastDowngrade{};
  bool importCopyKept = false;
};

}  // namespace pv
