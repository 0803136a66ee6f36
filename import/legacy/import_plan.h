// The import plan: the validated records a legacy document becomes, every
// reference between them a legacy id, with the import's counts and warnings.
// Immutable values built by mapLegacyDocument; nothing in them is shared
// with the document but text and decimals. Safe to read on any thread.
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
  qint64 legacyId = 0;
  QString code;
  QString name;  // the code when the legacy name is empty
  QString symbol;
  std::optional<QString> uid;
};

struct PlanAccountGroup {
  qint64 legacyId = 0;
  QString name;
  int sortOrder = 0;  // position among the planned groups
  std::optional<QString> uid;
};

struct PlanBank {
  qint64 legacyId = 0;
  QString name;
  std::optional<QString> uid;
  QString address;
  QString phone;
  QString website;
  QString bankNumber;
  QString comment;
  QString swiftCode;
  QString transferCode;
};

struct PlanAccount {
  qint64 legacyId = 0;
  QString name;
  QString number;
  std::optional<qint64> currencyLegacyId;
  std::optional<qint64> groupLegacyId;
  std::optional<qint64> bankLegacyId;
  bool closed = false;
  bool hideReconciled = false;
  Decimal initialBalance;  // sign as read
  Decimal limit;
  Decimal apr;
  QString comment;
  int sortOrder = 0;  // position among the planned accounts
  std::optional<QString> uid;
};

struct PlanPayee {
  qint64 legacyId = 0;
  QString name;
  QString comment;  // with fax, pager and address comment added
  bool isActive = false;
  std::optional<qint64> defaultCategoryLegacyId;
  std::optional<QString> uid;
  QString street;
  QString city;
  QString state;
  QString zip;
  QString country;
  QString homePhone;
  QString workPhone;
  QString mobilePhone;
  QString email;
  QString website;
};

struct PlanCategory {
  qint64 legacyId = 0;
  QString name;  // the full legacy name, levels separated by ":"
  Decimal budgetLimit;
  std::optional<qint64> budgetPeriod;
  std::optional<QString> uid;
  QString comment;
  QString code;
  Decimal vat;  // 0: no rate
};

struct PlanTag {
  qint64 legacyId = 0;
  QString name;
  qint64 color = 0;  // alpha, red, green, blue from the top byte down; odd legacy values as read
  std::optional<QString> uid;
};

struct PlanExchangeRate {
  qint64 fromCurrencyLegacyId = 0;
  qint64 toCurrencyLegacyId = 0;
  Decimal rate;
  QDate date;
  std::optional<QString> uid;
};

struct PlanInvestmentPrice {
  QDate date;
  Decimal price;
  Decimal change;
  Decimal open;
  Decimal volume;
  Decimal pe;
  Decimal eps;
  Decimal divYield;
  Decimal week52Low;
  Decimal week52High;
};

struct PlanInvestment {
  qint64 legacyId = 0;
  QString name;
  QString symbol;
  int type = 0;  // InvestmentType code
  std::optional<qint64> currencyLegacyId;
  QString comment;
  QString quoteProvider;  // a provider id, or the legacy source as read
  bool divideBy100 = false;
  bool autoDownload = false;
  std::optional<QString> uid;
  std::vector<PlanInvestmentPrice> prices;
};

struct PlanInvestmentTransaction {
  qint64 investmentLegacyId = 0;
  qint64 accountLegacyId = 0;
  QDate date;
  int type = 0;  // InvestmentTransactionType code
  Decimal count;
  Decimal price;
  Decimal commission;
  Decimal dividend;
};

struct PlanBudgetLimitEntry {
  qint64 categoryLegacyId = 0;
  QDate month;
  Decimal limit;
};

struct PlanSplit {
  std::optional<qint64> categoryLegacyId;
  std::optional<qint64> transferAccountLegacyId;
  Decimal amount;  // positive in the direction of its transaction or bill
  QString comment;
  QString amountFormula;  // bills only; empty when none
  QString transferAmountFormula;
};

struct PlanTransaction {
  qint64 legacyId = -1;  // -1: the legacy transaction has none
  qint64 accountLegacyId = 0;
  QDate date;
  int type = 2;   // TransactionType code
  int state = 0;  // TransactionState code
  std::optional<qint64> payeeLegacyId;
  std::optional<qint64> categoryLegacyId;  // none beside split lines
  Decimal amount;                          // never negative: the direction is in type
  QString number;
  QString transferNumber;
  QString comment;
  std::optional<qint64> transferAccountLegacyId;  // transfers only
  std::optional<Decimal> transferAmount;
  std::optional<int> transferState;
  std::vector<PlanSplit> splits;
  std::vector<qint64> tagLegacyIds;  // planned tags only
  std::optional<QString> uid;
};

struct PlanBill {
  qint64 accountLegacyId = 0;
  std::optional<qint64> payeeLegacyId;
  std::optional<qint64> categoryLegacyId;  // none beside split lines
  Decimal amount;                          // absolute; 0 beside an amount formula
  int type = 2;                            // TransactionType code
  int frequency = 0;                       // FrequencyType code
  QDate nextDate;
  bool automatic = false;
  QString comment;
  qint64 leadDays = 0;
  std::optional<qint64> transferAccountLegacyId;  // transfers only
  std::optional<Decimal> transferAmount;
  std::optional<qint64> paymentsLeft;  // at least 1; none: no limit
  QString legacyExpression;            // the legacy formula beside a legacy amount of 0
  std::optional<QString> amountFormula;  // canonical form
  std::optional<QString> transferAmountFormula;
  std::vector<PlanSplit> splits;
  std::vector<qint64> tagLegacyIds;  // as read, not checked
};

struct ImportPlan {
  std::vector<PlanCurrency> currencies;
  std::vector<PlanAccountGroup> accountGroups;
  std::vector<PlanBank> banks;
  std::vector<PlanAccount> accounts;
  std::vector<PlanPayee> payees;
  std::vector<PlanCategory> categories;
  std::vector<PlanTransaction> transactions;
  std::vector<PlanBill> bills;
  std::vector<PlanTag> tags;
  std::vector<PlanExchangeRate> exchangeRates;
  std::vector<PlanInvestment> investments;
  std::vector<PlanInvestmentTransaction> investmentTransactions;
  std::vector<PlanBudgetLimitEntry> budgetLimits;
  std::optional<qint64> baseCurrencyLegacyId;
  std::optional<int> fiscalYearMonth;  // set together with the day
  std::optional<int> fiscalYearDay;
  ImportReport report;
  QString stashPayload;
};

}  // namespace pv
