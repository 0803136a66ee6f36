#include "import/legacy/legacy_records.h"

#include <nlohmann/json.hpp>

#include "import/legacy/internal/legacy_values.h"

namespace pv {

using legacy::field;

LegacyCurrency LegacyCurrency::fromJson(const OrderedJson& map) {
  return {legacy::uid(field(map, "UID")), legacy::intN(field(map, "ID")), legacy::str(field(map, "Name")),
          legacy::str(field(map, "Symbol"))};
}

LegacyAccount LegacyAccount::fromJson(const OrderedJson& map) {
  LegacyAccount a;
  a.uid = legacy::uid(field(map, "UID"));
  a.id = legacy::intN(field(map, "ID"));
  a.name = legacy::str(field(map, "Name"));
  a.number = legacy::str(field(map, "Number"));
  a.currencyId = legacy::refId(field(map, "CurrencyID"));
  a.bankId = legacy::refId(field(map, "BankID"));
  a.groupId = legacy::refId(field(map, "GroupID"));
  a.closed = legacy::flag(field(map, "Closed"));
  a.initialBalance = legacy::money(field(map, "InitialBalance"));
  a.limit = legacy::money(field(map, "Limit"));
  a.apr = legacy::money(field(map, "Apr"));
  a.comment = legacy::str(field(map, "Comment"));
  a.hideReconciled = legacy::flag(field(map, "HideReconciled"));
  return a;
}

LegacyAddress LegacyAddress::fromJson(const OrderedJson& map) {
  const auto text = [&](const char* key) { return legacy::str(field(map, key)); };
  return {text("Street"),      text("City"),      text("State"), text("Zip"),   text("Country"),
          text("HomePhone"),   text("WorkPhone"), text("MobilePhone"), text("Fax"), text("Pager"),
          text("Email"),       text("WebSite"),   text("Comment")};
}

LegacyPayee LegacyPayee::fromJson(const OrderedJson& map) {
  LegacyPayee p;
  p.uid = legacy::uid(field(map, "UID"));
  p.id = legacy::intN(field(map, "ID"));
  p.name = legacy::str(field(map, "Name"));
  p.comment = legacy::str(field(map, "Comment"));
  p.state = legacy::intOr(field(map, "State"), 0);
  p.address = LegacyAddress::fromJson(field(map, "Address"));
  return p;
}

LegacyCategory LegacyCategory::fromJson(const OrderedJson& map) {
  LegacyCategory c;
  c.uid = legacy::uid(field(map, "UID"));
  c.id = legacy::intN(field(map, "ID"));
  c.name = legacy::str(field(map, "Name"));
  c.fullName = legacy::str(field(map, "FullName"));
  c.comment = legacy::str(field(map, "Comment"));
  c.budgetLimit = legacy::money(field(map, "BudgetLimit"));
  c.budgetPeriod = legacy::intN(field(map, "BudgetPeriod"));
  c.code = legacy::str(field(map, "Code"));
  c.vat = legacy::str(field(map, "VAT"));
  return c;
}

LegacySplit LegacySplit::fromJson(const OrderedJson& map) {
  LegacySplit s;
  s.categoryId = legacy::refId(field(map, "CategoryID"));
  s.amount = legacy::money(field(map, "Amount"));
  s.comment = legacy::str(field(map, "Comment"));
  s.transferAccountId = legacy::refId(field(map, "TransferAccountID"));
  s.transferAmount = legacy::moneyN(field(map, "TransferAmount"));
  s.transferStatus = legacy::intN(field(map, "TransferStatus"));
  s.expression = legacy::str(field(map, "Expression"));
  s.transferExpression = legacy::str(field(map, "TransferExpression"));
  return s;
}

LegacyInvestmentTransaction LegacyInvestmentTransaction::fromJson(const OrderedJson& map) {
  LegacyInvestmentTransaction t;
  t.type = legacy::intOr(field(map, "Type"), 1);
  t.investmentId = legacy::refId(field(map, "InvestmentID"));
  t.count = legacy::money(field(map, "Count"));
  t.price = legacy::money(field(map, "Price"));
  t.commission = legacy::money(field(map, "Commission"));
  t.dividend = legacy::money(field(map, "Dividend"));
  return t;
}

LegacyTransaction LegacyTransaction::fromJson(const OrderedJson& map) {
  LegacyTransaction t;
  t.uid = legacy::uid(field(map, "UID"));
  t.id = legacy::intN(field(map, "ID"));
  t.accountId = legacy::intN(field(map, "AccountID"));
  t.date = legacy::date(field(map, "Date"));
  t.type = legacy::intOr(field(map, "Type"), 2);
  t.payeeId = legacy::refId(field(map, "PayeeID"));
  t.categoryId = legacy::refId(field(map, "CategoryID"));
  t.amount = legacy::money(field(map, "Amount"));
  t.comment = legacy::str(field(map, "Comment"));
  t.status = legacy::intOr(field(map, "Status"), 0);
  t.number = legacy::str(field(map, "Number"));
  t.transferNumber = legacy::str(field(map, "TransferNumber"));
  t.transferAccountId = legacy::refId(field(map, "TransferAccountID"));
  t.transferAmount = legacy::moneyN(field(map, "TransferAmount"));
  t.transferStatus = legacy::intN(field(map, "TransferStatus"));
  t.extType = legacy::intOr(field(map, "ExtType"), 0);
  if (const OrderedJson& investment = field(map, "InvestmentTransaction"); investment.is_object()) {
    t.investmentTransaction = LegacyInvestmentTransaction::fromJson(investment);
  }
  t.tagIds = legacy::tagIds(field(map, "Tags"));
  t.splits = legacy::recordsOf<LegacySplit>(field(map, "Splits"));
  return t;
}

LegacyExchangeRate LegacyExchangeRate::fromJson(const OrderedJson& map) {
  return {legacy::uid(field(map, "UID")), legacy::refId(field(map, "SourceCurrencyID")),
          legacy::refId(field(map, "TargetCurrencyID")), legacy::money(field(map, "Rate")),
          legacy::dateN(field(map, "Date"))};
}

LegacyBank LegacyBank::fromJson(const OrderedJson& map) {
  const auto text = [&](const char* key) { return legacy::str(field(map, key)); };
  return {legacy::uid(field(map, "UID")), legacy::intN(field(map, "ID")), text("Name"),
          text("Address"), text("Phone"), text("WebAddress"), text("BankNumber"), text("SwiftCode"),
          text("TransferCode"), text("Comment")};
}

LegacyTag LegacyTag::fromJson(const OrderedJson& map) {
  return {legacy::uid(field(map, "UID")), legacy::intN(field(map, "ID")), legacy::str(field(map, "Name")),
          legacy::intOr(field(map, "Color"), kDefaultColor)};
}

LegacyBill LegacyBill::fromJson(const OrderedJson& map) {
  // The newer key wins unless it is absent or null.
  const auto either = [&](const char* key, const char* older) -> const OrderedJson& {
    const OrderedJson& value = field(map, key);
    return value.is_null() ? field(map, older) : value;
  };
  LegacyBill b;
  b.id = legacy::intN(field(map, "ID"));
  b.name = legacy::str(field(map, "Name"));
  b.accountId = legacy::refId(field(map, "AccountID"));
  b.payeeId = legacy::refId(field(map, "PayeeID"));
  b.categoryId = legacy::refId(field(map, "CategoryID"));
  b.amount = legacy::money(field(map, "Amount"));
  b.transactionType = legacy::intOr(either("TransactionType", "Type"), 2);
  b.frequency = legacy::intOr(either("Frequency", "Period"), 4);
  b.nextDate = legacy::date(field(map, "NextDate"));
  b.automatic = legacy::flag(field(map, "Automatic"));
  b.comment = legacy::str(field(map, "Comment"));
  b.leadDays = legacy::intOr(field(map, "LeadDays"), 0);
  b.transferAccountId = legacy::refId(field(map, "TransferAccountID"));
  b.transferAmount = legacy::moneyN(field(map, "TransferAmount"));
  b.expression = legacy::str(field(map, "Expression")).trimmed();
  b.transferExpression = legacy::str(field(map, "TransferExpression")).trimmed();
  b.splits = legacy::recordsOf<LegacySplit>(field(map, "Splits"));
  b.tagIds = legacy::tagIds(field(map, "Tags"));
  b.numberOfPayments = legacy::intOr(field(map, "NumberOfPayments"), 0);
  return b;
}

LegacyInvestmentPrice LegacyInvestmentPrice::fromJson(const OrderedJson& map) {
  const auto amount = [&](const char* key) { return legacy::money(field(map, key)); };
  return {legacy::date(field(map, "Date")), amount("Price"), amount("Change"), amount("Open"),
          amount("Volume"), amount("PE"), amount("EPS"), amount("DivYield"), amount("52WeekLow"),
          amount("52WeekHigh")};
}

LegacyInvestment LegacyInvestment::fromJson(const OrderedJson& map) {
  LegacyInvestment i;
  i.uid = legacy::uid(field(map, "UID"));
  i.id = legacy::intN(field(map, "ID"));
  i.name = legacy::str(field(map, "Name"));
  i.symbol = legacy::str(field(map, "Symbol"));
  i.type = legacy::intOr(field(map, "Type"), 0);
  i.currencyId = legacy::refId(field(map, "CurrencyID"));
  i.comment = legacy::str(field(map, "Comment"));
  i.extractor = legacy::str(field(map, "Extractor"));
  i.divideBy100 = legacy::flag(field(map, "DivideBy100"));
  i.autoDownloadEnabled = legacy::flag(field(map, "AutoDownloadEnabled"));
  i.prices = legacy::recordsOf<LegacyInvestmentPrice>(field(map, "Prices"));
  return i;
}

}  // namespace pv
