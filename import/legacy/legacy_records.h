// The legacy edition's records in their neutral form, whatever file they came
// from. Immutable values; each reads itself from one JSON-shaped object with
// the tolerant rules of internal/legacy_values.h: a missing or odd value
// takes its fallback, so reading never refuses a record. Only a number with
// no 64-bit whole part under a whole-number key throws LegacyFormatError.
// Legacy ids are the legacy edition's own record numbers; a reference is
// none when absent or 0, and is resolved later by the mapping.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "core/decimal.h"
#include "core/json_text.h"

namespace pv {

using LegacyId = std::optional<qint64>;

struct LegacyCurrency {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
  QString symbol;

  [[nodiscard]] static LegacyCurrency fromJson(const OrderedJson& map);
};

struct LegacyAccountGroup {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
};

struct LegacyAccount {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
  QString number;  // the account number
  LegacyId currencyId;
  LegacyId bankId;
  LegacyId groupId;
  bool closed = false;
  Decimal initialBalance;
  Decimal limit;  // balance limit
  Decimal apr;    // annual percentage rate
  QString comment;
  bool hideReconciled = false;

  [[nodiscard]] static LegacyAccount fromJson(const OrderedJson& map);
};

struct LegacyAddress {
  QString street;
  QString city;
  QString state;
  QString zip;
  QString country;
  QString homePhone;
  QString workPhone;
  QString mobilePhone;
  QString fax;
  QString pager;
  QString email;
  QString webSite;
  QString comment;

  // All thirteen texts empty for a value that is no object.
  [[nodiscard]] static LegacyAddress fromJson(const OrderedJson& map);
};

struct LegacyPayee {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
  QString comment;
  qint64 state = 0;  // the payee's state code
  LegacyAddress address;

  [[nodiscard]] static LegacyPayee fromJson(const OrderedJson& map);
};

struct LegacyCategory {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
  QString fullName;
  QString comment;
  Decimal budgetLimit;
  std::optional<qint64> budgetPeriod;  // the legacy budget period code
  QString code;
  QString vat;

  [[nodiscard]] static LegacyCategory fromJson(const OrderedJson& map);
};

struct LegacySplit {
  LegacyId categoryId;
  Decimal amount;
  QString comment;
  LegacyId transferAccountId;
  std::optional<Decimal> transferAmount;
  std::optional<qint64> transferStatus;
  QString expression;          // the line's amount formula, untrimmed
  QString transferExpression;  // untrimmed

  [[nodiscard]] static LegacySplit fromJson(const OrderedJson& map);
};

struct LegacyInvestmentTransaction {
  qint64 type = 1;  // the legacy investment transaction type code
  LegacyId investmentId;
  Decimal count;  // units
  Decimal price;
  Decimal commission;
  Decimal dividend;

  [[nodiscard]] static LegacyInvestmentTransaction fromJson(const OrderedJson& map);
};

struct LegacyTransaction {
  std::optional<QString> uid;
  LegacyId id;
  std::optional<qint64> accountId;  // 0 stays 0: it is no reference
  QDate date;
  qint64 type = 2;  // the legacy transaction type code
  LegacyId payeeId;
  LegacyId categoryId;
  Decimal amount;
  QString comment;
  qint64 status = 0;  // the legacy state code
  QString number;     // cheque or reference number
  QString transferNumber;
  LegacyId transferAccountId;
  std::optional<Decimal> transferAmount;
  std::optional<qint64> transferStatus;
  qint64 extType = 0;
  std::optional<LegacyInvestmentTransaction> investmentTransaction;
  std::vector<qint64> tagIds;  // in order, duplicates and 0 kept
  std::vector<LegacySplit> splits;

  [[nodiscard]] static LegacyTransaction fromJson(const OrderedJson& map);
};

struct LegacyExchangeRate {
  std::optional<QString> uid;
  LegacyId sourceCurrencyId;
  LegacyId targetCurrencyId;
  Decimal rate;
  std::optional<QDate> date;

  [[nodiscard]] static LegacyExchangeRate fromJson(const OrderedJson& map);
};

struct LegacyBank {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
  QString address;
  QString phone;
  QString webAddress;
  QString bankNumber;
  QString swiftCode;
  QString transferCode;
  QString comment;

  [[nodiscard]] static LegacyBank fromJson(const OrderedJson& map);
};

struct LegacyTag {
  // Opaque mid grey as alpha, red, green and blue bytes.
  static constexpr qint64 kDefaultColor = 0xFF888888;

  std::optional<QString> uid;
  LegacyId id;
  QString name;
  qint64 color = kDefaultColor;

  [[nodiscard]] static LegacyTag fromJson(const OrderedJson& map);
};

// A scheduled transaction of the legacy edition.
struct LegacyBill {
  LegacyId id;
  QString name;
  LegacyId accountId;
  LegacyId payeeId;
  LegacyId categoryId;
  Decimal amount;
  qint64 transactionType = 2;  // "TransactionType", else "Type"
  qint64 frequency = 4;        // "Frequency", else "Period": the legacy frequency code
  QDate nextDate;
  bool automatic = false;
  QString comment;
  qint64 leadDays = 0;  // reminder lead days
  LegacyId transferAccountId;
  std::optional<Decimal> transferAmount;
  QString expression;          // trimmed
  QString transferExpression;  // trimmed
  std::vector<LegacySplit> splits;
  std::vector<qint64> tagIds;
  qint64 numberOfPayments = 0;

  [[nodiscard]] static LegacyBill fromJson(const OrderedJson& map);
};

struct LegacyInvestmentPrice {
  QDate date;
  Decimal price;
  Decimal change;
  Decimal open;
  Decimal volume;
  Decimal pe;
  Decimal eps;
  Decimal divYield;
  Decimal low52Week;
  Decimal high52Week;

  [[nodiscard]] static LegacyInvestmentPrice fromJson(const OrderedJson& map);
};

struct LegacyInvestment {
  std::optional<QString> uid;
  LegacyId id;
  QString name;
  QString symbol;  // ticker
  qint64 type = 0;  // the legacy investment type code
  LegacyId currencyId;
  QString comment;
  QString extractor;  // the legacy edition's quote source
  bool divideBy100 = false;
  bool autoDownloadEnabled = false;
  std::vector<LegacyInvestmentPrice> prices;

  [[nodiscard]] static LegacyInvestment fromJson(const OrderedJson& map);
};

struct LegacyBudgetLimit {
  LegacyId categoryId;
  QDate month;  // a day in the budget month
  Decimal limit;
};

}  // namespace pv
