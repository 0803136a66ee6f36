// The import plan: the validated records a legacy document becomes, every
// reference between them a legacy id, with the import's counts and warnings.
// Immutable values (every member const, built whole by aggregate
// initialisation) made by mapLegacyDocument; nothing in them is shared with
// the document but text and decimals. Safe to read on any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

#include "core/decimal.h"

namespace pv {

// Counts by key in the order the keys were first set. Few keys: a look-up
// walks the list.
class CountMap {
 public:
  using Entry = std::pair<QString, qint64>;

  void add(const QString& key, qint64 n = 1);
  void set(const QString& key, qint64 n);
  void remove(const QString& key);
  // 0 when the key is absent.
  [[nodiscard]] qint64 value(const QString& key) const;
  [[nodiscard]] bool contains(const QString& key) const;
  [[nodiscard]] bool isEmpty() const { return entries_.empty(); }
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] auto begin() const { return entries_.begin(); }
  [[nodiscard]] auto end() const { return entries_.end(); }
  friend bool operator==(const CountMap&, const CountMap&) = default;

 private:
  std::vector<Entry> entries_;
};

class ImportReport {
 public:
  ImportReport() = default;
  ImportReport(CountMap imported, CountMap stashed, QStringList warnings)
      : imported_(std::move(imported)), stashed_(std::move(stashed)), warnings_(std::move(warnings)) {}

  [[nodiscard]] const CountMap& importedCounts() const { return imported_; }
  [[nodiscard]] const CountMap& stashedCounts() const { return stashed_; }
  [[nodiscard]] const QStringList& warnings() const { return warnings_; }

  [[nodiscard]] bool hasWarnings() const { return !warnings_.isEmpty(); }
  [[nodiscard]] qint64 totalStashed() const;
  [[nodiscard]] qint64 transactions() const { return imported_.value(QStringLiteral("transactions")); }
  [[nodiscard]] qint64 accounts() const { return imported_.value(QStringLiteral("accounts")); }

 private:
  CountMap imported_;
  CountMap stashed_;
  QStringList warnings_;
};

struct PlanCurrency {
  const qint64 legacyId = 0;
  const QString code;
  const QString name;  // the code when the legacy name is empty
  const QString symbol;
  const std::optional<QString> uid;
};

struct PlanAccountGroup {
  const qint64 legacyId = 0;
  const QString name;
  const int sortOrder = 0;  // position among the planned groups
  const std::optional<QString> uid;
};

struct PlanBank {
  const qint64 legacyId = 0;
  const QString name;
  const std::optional<QString> uid;
  const QString address;
  const QString phone;
  const QString website;
  const QString bankNumber;
  const QString comment;
  const QString swiftCode;
  const QString transferCode;
};

struct PlanAccount {
  const qint64 legacyId = 0;
  const QString name;
  const QString number;
  const std::optional<qint64> currencyLegacyId;
  const std::optional<qint64> groupLegacyId;
  const std::optional<qint64> bankLegacyId;
  const bool closed = false;
  const bool hideReconciled = false;
  const Decimal initialBalance;  // sign as read
  const Decimal limit;
  const Decimal apr;
  const QString comment;
  const int sortOrder = 0;  // position among the planned accounts
  const std::optional<QString> uid;
};

struct PlanPayee {
  const qint64 legacyId = 0;
  const QString name;
  const QString comment;  // with fax, pager and address comment added
  const bool isActive = false;
  const std::optional<qint64> defaultCategoryLegacyId;
  const std::optional<QString> uid;
  const QString street;
  const QString city;
  const QString state;
  const QString zip;
  const QString country;
  const QString homePhone;
  const QString workPhone;
  const QString mobilePhone;
  const QString email;
  const QString website;
};

struct PlanCategory {
  const qint64 legacyId = 0;
  const QString name;  // the full legacy name, levels separated by ":"
  const Decimal budgetLimit;
  const std::optional<qint64> budgetPeriod;
  const std::optional<QString> uid;
  const QString comment;
  const QString code;
  const Decimal vat;  // 0: no rate
};

struct PlanTag {
  const qint64 legacyId = 0;
  const QString name;
  const qint64 color = 0;  // alpha, red, green, blue from the top byte down; odd legacy values as read
  const std::optional<QString> uid;
};

struct PlanExchangeRate {
  const qint64 fromCurrencyLegacyId = 0;
  const qint64 toCurrencyLegacyId = 0;
  const Decimal rate;
  const QDate date;
  const std::optional<QString> uid;
};

struct PlanInvestmentPrice {
  const QDate date;
  const Decimal price;
  const Decimal change;
  const Decimal open;
  const Decimal volume;
  const Decimal pe;
  const Decimal eps;
  const Decimal divYield;
  const Decimal week52Low;
  const Decimal week52High;
};

struct PlanInvestment {
  const qint64 legacyId = 0;
  const QString name;
  const QString symbol;
  const int type = 0;  // InvestmentType code
  const std::optional<qint64> currencyLegacyId;
  const QString comment;
  const QString quoteProvider;  // a provider id, or the legacy source as read
  const bool divideBy100 = false;
  const bool autoDownload = false;
  const std::optional<QString> uid;
  const std::vector<PlanInvestmentPrice> prices;
};

struct PlanInvestmentTransaction {
  const qint64 investmentLegacyId = 0;
  const qint64 accountLegacyId = 0;
  const QDate date;
  const int type = 0;  // InvestmentTransactionType code
  const Decimal count;
  const Decimal price;
  const Decimal commission;
  const Decimal dividend;
};

struct PlanBudgetLimitEntry {
  const qint64 categoryLegacyId = 0;
  const QDate month;
  const Decimal limit;
};

struct PlanSplit {
  const std::optional<qint64> categoryLegacyId;
  const std::optional<qint64> transferAccountLegacyId;
  const Decimal amount;  // positive in the direction of its transaction or bill
  const QString comment;
  const QString amountFormula;  // bills only; empty when none
  const QString transferAmountFormula;
};

struct PlanTransaction {
  const qint64 legacyId = -1;  // -1: the legacy transaction has none
  const qint64 accountLegacyId = 0;
  const QDate date;
  const int type = 2;   // TransactionType code
  const int state = 0;  // TransactionState code
  const std::optional<qint64> payeeLegacyId;
  const std::optional<qint64> categoryLegacyId;  // none beside split lines
  const Decimal amount;                          // never negative: the direction is in type
  const QString number;
  const QString transferNumber;
  const QString comment;
  const std::optional<qint64> transferAccountLegacyId;  // transfers only
  const std::optional<Decimal> transferAmount;
  const std::optional<int> transferState;
  const std::vector<PlanSplit> splits;
  const std::vector<qint64> tagLegacyIds;  // planned tags only
  const std::optional<QString> uid;
};

struct PlanBill {
  const qint64 accountLegacyId = 0;
  const std::optional<qint64> payeeLegacyId;
  const std::optional<qint64> categoryLegacyId;  // none beside split lines
  const Decimal amount;                          // absolute; 0 beside an amount formula
  const int type = 2;                            // TransactionType code
  const int frequency = 0;                       // FrequencyType code
  const QDate nextDate;
  const bool automatic = false;
  const QString comment;
  const qint64 leadDays = 0;
  const std::optional<qint64> transferAccountLegacyId;  // transfers only
  const std::optional<Decimal> transferAmount;
  const std::optional<qint64> paymentsLeft;  // at least 1; none: no limit
  const QString legacyExpression;            // the legacy formula beside a legacy amount of 0
  const std::optional<QString> amountFormula;  // canonical form
  const std::optional<QString> transferAmountFormula;
  const std::vector<PlanSplit> splits;
  const std::vector<qint64> tagLegacyIds;  // as read, not checked
};

struct ImportPlan {
  const std::vector<PlanCurrency> currencies;
  const std::vector<PlanAccountGroup> accountGroups;
  const std::vector<PlanBank> banks;
  const std::vector<PlanAccount> accounts;
  const std::vector<PlanPayee> payees;
  const std::vector<PlanCategory> categories;
  const std::vector<PlanTransaction> transactions;
  const std::vector<PlanBill> bills;
  const std::vector<PlanTag> tags;
  const std::vector<PlanExchangeRate> exchangeRates;
  const std::vector<PlanInvestment> investments;
  const std::vector<PlanInvestmentTransaction> investmentTransactions;
  const std::vector<PlanBudgetLimitEntry> budgetLimits;
  const std::optional<qint64> baseCurrencyLegacyId;
  const std::optional<int> fiscalYearMonth;  // set together with the day
  const std::optional<int> fiscalYearDay;
  const ImportReport report;
  const QString stashPayload;
};

}  // namespace pv
