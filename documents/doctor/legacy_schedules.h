// Compares the schedules of a document filled from a Brackel file with the
// bills of the export it keeps ("legacy_import_payload_v1"), as today's
// import mapping plans them: schedules imported with another type or
// frequency, without their transfer or payments left, without their split
// lines and tags, or with 0.00 where the bill's amount came from a formula,
// and the formulas that can now be kept. Pure functions; safe on any thread.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"

namespace pv {

struct Account;
struct ScheduledTransaction;
struct Transaction;

// One planned account of the import plan.
struct LegacyPlanAccount {
  qint64 legacyId = 0;
  QString name{};
};

// One planned bill of the import plan.
struct LegacyPlanBill {
  qint64 accountId = 0;  // legacy account id
  qint64 typeCode = 0;
  qint64 frequencyCode = 0;
  QDate nextDate{};
  QString comment{};
  std::optional<qint64> transferAccountId{};  // transfers only
  std::optional<qint64> remainingPayments{};  // none below 1
  QString expressionText{};                   // kept only beside a legacy amount of 0
  std::optional<QString> amountFormula{};     // canonical form
  std::optional<QString> transferFormula{};
  Decimal amount{};
  int splitLineCount = 0;
  int tagCount = 0;
};

struct LegacyPlan {
  std::vector<LegacyPlanAccount> accounts{};
  std::vector<LegacyPlanBill> bills{};
};

// The legacy import's reading of a kept export and its mapping into an
// import plan; none when the text is not a readable export. May throw.
using LegacyPlanReader = std::function<std::optional<LegacyPlan>(const QString& payload)>;

// One legacy bill as today's mapping plans it.
struct OriginalSchedule {
  QString accountName{};
  QDate nextDate{};
  Decimal amount{};  // the amount formula read as a number (0 when it is none) beside a formula
  QString comment{};  // trimmed
  qint64 typeCode = 0;
  qint64 frequencyCode = 0;
  std::optional<QString> transferAccountName{};
  std::optional<qint64> remainingPayments{};
  QString expressionText{};
  std::optional<QString> amountFormula{};
  std::optional<QString> transferFormula{};
  int splitLineCount = 0;
  int tagCount = 0;
  friend bool operator==(const OriginalSchedule&, const OriginalSchedule&) = default;
};

struct MisimportedSchedule {
  qint64 scheduleId = 0;
  qint64 typeCode = 0;  // now
  qint64 frequencyCode = 0;
  qint64 legacyTypeCode = 0;
  qint64 legacyFrequencyCode = 0;
  std::vector<qint64> postedTransactionIds{};  // in date order
  bool transferMissing = false;
  std::optional<qint64> missingPayments{};       // the bill's payments left when the schedule has none
  std::optional<QString> transferAccountName{};  // the bill's, when the transfer is missing
  bool postedCountIsLowerBound = false;
  friend bool operator==(const MisimportedSchedule&, const MisimportedSchedule&) = default;
};

struct SplitBillSchedule {
  qint64 scheduleId = 0;
  int splitLineCount = 0;
  int tagCount = 0;
  friend bool operator==(const SplitBillSchedule&, const SplitBillSchedule&) = default;
};

struct ZeroAmountSchedule {
  qint64 scheduleId = 0;
  QString formulaText{};  // the bill's formula; empty when there is none to tell
  std::vector<qint64> zeroPaymentIds{};
  friend bool operator==(const ZeroAmountSchedule&, const ZeroAmountSchedule&) = default;
};

// The formula a schedule's bill used, offered to the schedule.
struct FormulaOffer {
  qint64 scheduleId = 0;
  QString shownFormula{};
  QString amountFormula{};  // canonical form, written as the amount formula
  std::optional<QString> transferFormula{};
  std::vector<qint64> zeroPaymentIds{};  // posted with an amount of exactly 0
  friend bool operator==(const FormulaOffer&, const FormulaOffer&) = default;
};

// The legacy bills of a kept export in plan order; empty when the text does
// not start with "{" (after white space), the reader is missing or the
// export cannot be read. The reader's own failures propagate.
[[nodiscard]] std::vector<OriginalSchedule> originalSchedulesOf(const QString& payload,
                                                                const LegacyPlanReader& readPlan);

// Matching keys: "Checking|2024-3-5|Rent", and with the amount by the import
// rule between the day and the comment.
[[nodiscard]] QString legacyBillKey(const OriginalSchedule& bill);
[[nodiscard]] QString legacyBillLongKey(const OriginalSchedule& bill, const Decimal& amount);

[[nodiscard]] std::vector<MisimportedSchedule> findMisimportedSchedules(
    const std::vector<Account>& accounts, const std::vector<OriginalSchedule>& bills,
    const std::vector<ScheduledTransaction>& schedules, const std::vector<Transaction>& transactions);

[[nodiscard]] std::vector<SplitBillSchedule> findSplitBillSchedules(const std::vector<Account>& accounts,
                                                                    const std::vector<OriginalSchedule>& bills,
                                                                    const std::vector<ScheduledTransaction>& schedules);

[[nodiscard]] std::vector<ZeroAmountSchedule> findZeroAmountSchedules(
    const std::vector<Account>& accounts, const std::set<qint64>& offeredScheduleIds,
    const std::vector<OriginalSchedule>& bills, const std::vector<ScheduledTransaction>& schedules,
    const std::vector<Transaction>& transactions);

[[nodiscard]] std::vector<FormulaOffer> findFormulaOffers(const std::vector<Account>& accounts,
                                                          const std::vector<OriginalSchedule>& bills,
                                                          const std::vector<ScheduledTransaction>& schedules,
                                                          const std::vector<Transaction>& transactions);

}  // namespace pv
