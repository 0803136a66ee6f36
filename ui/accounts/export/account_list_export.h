// The accounts list flattened into rows, and those rows written as
// tab-separated text, CSV, QIF, XML and JSON, or laid out as the printed
// grid. Pure functions of their arguments: the same rows always give the
// same text. Callable from any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/money.h"
#include "ledger/accounts/accounts_ledger.h"
#include "reports/grid/report_grid.h"

namespace pv {

// One account of the list.
struct AccountListRow {
  QString name{};
  QString number{};  // empty when numbers are left out
  bool closed = false;
  QString group{};  // empty without a group or when it is not found
  Decimal balance{};
  QString currency{};          // "USD" without a currency, empty when its id is not found
  std::optional<int> places{};  // none without a currency or when it is not found
  std::optional<QString> section{};  // none for the ungrouped list
  Decimal value{};                   // as it counts in the totals
  QString sectionKey{};
  std::optional<QString> sectionCurrency{};  // both none when the section is mixed
  std::optional<int> sectionPlaces{};
  bool sectionMixed = false;
  std::optional<Decimal> available{};  // none when the balance limit is zero
  friend bool operator==(const AccountListRow&, const AccountListRow&) = default;
};

// How the grand total is shown.
struct AccountListTotals {
  QString currency{};
  int places = 2;
  bool mixed = false;  // no one currency holds the grand total
  friend bool operator==(const AccountListTotals&, const AccountListTotals&) = default;
};

struct AccountListData {
  std::vector<AccountListRow> rows{};
  std::optional<AccountListTotals> totals{};  // none without accounts
};

// A section's subtotal currency code and places.
using SectionCurrencyOf = std::function<std::pair<QString, int>(const AccountSection&)>;

// The rows, section after section, every account of each (hidden ones too)
// in the section's order. Numbers are kept only when `includeNumbers`.
[[nodiscard]] std::vector<AccountListRow> accountListRowsFromSections(
    const std::vector<AccountSection>& sections, const std::map<qint64, QString>& currencyCodes,
    const std::map<qint64, int>& currencyPlaces, const std::map<qint64, QString>& groupNames, bool includeNumbers,
    const std::map<qint64, Decimal>& balances, const SectionCurrencyOf& sectionCurrency,
    const std::map<qint64, Decimal>& values);

// Every account of `ledger` under `grouping`, whatever the page filters,
// in the user's own order; section names in English. No rows and no totals
// without a ledger.
[[nodiscard]] AccountListData accountListData(const AccountsLedger* ledger, AccountGroupBy grouping,
                                              bool includeNumbers);

// "Account", "Number", "Status", "Balance", ["Available Balance"],
// "Currency"; one row per account, a subtotal row per named section and the
// "Grand Total" row. Amounts are grouped with `marks` when given, plain
// otherwise.
[[nodiscard]] ReportGrid accountListGrid(const std::vector<AccountListRow>& rows,
                                         const std::optional<AccountListTotals>& totals,
                                         const std::optional<NumberMarks>& marks, bool includeAvailable);

// The grid with `marks`, cells joined by tabs. A CR, LF or tab inside a
// cell is written as a blank, so that every account keeps one line.
[[nodiscard]] QString accountListToTxt(const std::vector<AccountListRow>& rows, bool includeAvailable,
                                       const NumberMarks& marks, const std::optional<AccountListTotals>& totals);
// The grid with plain amounts; every cell quoted, as it stands.
[[nodiscard]] QString accountListToCsv(const std::vector<AccountListRow>& rows, bool includeAvailable,
                                       const std::optional<AccountListTotals>& totals);
// One "!Account" record of type Bank per row; a CR or LF in a name is
// written as a blank.
[[nodiscard]] QString accountListToQif(const std::vector<AccountListRow>& rows);
// The list as XML written line by line; characters XML 1.0 does not allow
// are left out of the text.
[[nodiscard]] QString accountListToXml(const std::vector<AccountListRow>& rows,
                                       const std::optional<AccountListTotals>& totals);
// The list as JSON indented by two, amounts as exact texts.
[[nodiscard]] QString accountListToJson(const std::vector<AccountListRow>& rows,
                                        const std::optional<AccountListTotals>& totals);

}  // namespace pv
