// The account form without its widgets: the fields as values, opened from
// the stored account or a new one's defaults, their checks in the form's
// words, and the save that writes in one transaction and answers with one
// result. Lives on one thread (the form's); the futures say where they
// finish.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/enums.h"
#include "core/money.h"
#include "database/access/accounts/accounts.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"

namespace pv {

class AppDatabase;
class AppLocalizations;

// The bank the form names: a document bank (with its id) or one to make
// from the catalogue or the typed name.
struct AccountBankChoice {
  std::optional<qint64> bankId{};
  QString catalogId{};  // empty when none
  QString name{};
  QString country{};    // empty when not known
};

// What the form's fields hold; amounts as typed.
struct AccountFields {
  QString name{};
  QString number{};
  QString balance{};
  QString limit{};
  QString apr{};
  QString comment{};
  QString loginUrl{};
  std::optional<AccountType> type{};
  bool closed = false;
  std::optional<qint64> groupId{};
  std::optional<QString> currencyCode{};
  std::optional<AccountBankChoice> bank{};  // none: the stored bank stays
};

// The field keys of AccountChecks::fieldErrors.
enum class AccountField { name, balance, limit, apr, loginUrl };

struct AccountChecks {
  std::map<AccountField, QString> fieldErrors{};
  std::optional<QString> formError{};  // the words of the form's own line
  [[nodiscard]] bool ok() const noexcept { return fieldErrors.empty() && !formError.has_value(); }
};

struct AccountSaved {
  qint64 id = 0;
  std::optional<AccountRenameFormulas> rename{};  // a rename the screen offers to undo
};
// The fields' own checks failed; nothing was read or written.
struct AccountFieldsRefused {
  AccountChecks checks;
};
// Nothing was written; `words` go on the form's line.
struct AccountSaveRefused {
  QString words;
};
// The currency changes: ask with `body`, and save again with the answer.
struct AccountCurrencyQuestion {
  QString body;
};
using AccountSaveResult = std::variant<AccountSaved, AccountFieldsRefused, AccountSaveRefused, AccountCurrencyQuestion>;

class AccountEditor {
 public:
  static constexpr int kAprPlaces = 4;

  // A new account when `stored` is none, opening with `defaultCode` as its
  // currency. `words` is read on the worker too.
  AccountEditor(std::optional<Account> stored, std::optional<QString> defaultCode, NumberMarks marks,
                std::shared_ptr<const AppLocalizations> words);

  // The document's base currency code, a new account's default; none when
  // there is none or it cannot be read. Finishes on the worker.
  [[nodiscard]] static QFuture<std::optional<QString>> newAccountCurrency(AppDatabase& db);
  // Makes the default group when the document has none; its id. Finishes on
  // the worker.
  [[nodiscard]] static QFuture<qint64> ensureGroup(AppDatabase& db);
  // Puts back the formulas a rename rewrote. Finishes on the worker.
  [[nodiscard]] static QFuture<bool> undoRename(AppDatabase& db, AccountRenameFormulas rename);

  [[nodiscard]] const std::optional<Account>& stored() const noexcept { return stored_; }
  [[nodiscard]] bool editing() const noexcept { return stored_.has_value(); }
  [[nodiscard]] AccountFields& fields() noexcept { return fields_; }
  [[nodiscard]] const AccountFields& fields() const noexcept { return fields_; }

  // The document's currencies as the form last read them; empty while they
  // load or when they failed.
  void setCurrencies(std::vector<Currency> currencies) { currencies_ = std::move(currencies); }
  // Once the currencies have come: the stored account's currency, else the
  // default, else USD; the code a save compares with.
  void openCurrency();
  // Once the groups have come: the first one when the form holds none.
  // False when there is none to take (ensureGroup() makes one).
  bool openGroup(const std::vector<qint64>& groupIds);

  // The places of the chosen currency (the document's lowest-id row of the
  // code, else the world table's).
  [[nodiscard]] int currencyDigits() const;
  // "CODE — Name" from the world table or the document's currencies.
  [[nodiscard]] QString currencyLabel(const QString& code) const;

  // The fields' own checks, in the words the form shows.
  [[nodiscard]] AccountChecks validate() const;
  // Checks, then (on the worker) the name of a new account, the group, the
  // currency and, unless `currencyConfirmed`, asks before a changed
  // currency; then writes the bank, the currency and the account in one
  // transaction of `db`, the open document's. Finishes at once when the
  // fields are refused, else on the worker; fails only when the document
  // cannot be reached.
  [[nodiscard]] QFuture<AccountSaveResult> save(AppDatabase& db, bool currencyConfirmed = false) const;

 private:
  [[nodiscard]] std::optional<Decimal> amountOf(const QString& text, int places) const;
  [[nodiscard]] std::optional<int> placesUnlessStored(const QString& text, const std::optional<Decimal>& stored,
                                                      int places) const;
  [[nodiscard]] std::optional<Decimal> settled(const QString& text, int places, const std::optional<Decimal>& stored,
                                               bool blankIsZero) const;

  std::optional<Account> stored_;
  std::optional<QString> defaultCode_;
  NumberMarks marks_;
  std::shared_ptr<const AppLocalizations> words_;
  AccountFields fields_;
  std::vector<Currency> currencies_;
  QString codeAtOpen_;
};

}  // namespace pv
