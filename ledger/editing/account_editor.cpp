#include "ledger/editing/account_editor.h"

#include <QFuture>

#include <exception>
#include <utility>

#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "core/world_currencies.h"
#include "database/access/accounts/account_groups.h"
#include "database/access/accounts/banks.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/database.h"
#include "database/schema/web_address.h"
#include "database/edit_write.h"
#include "schedule/internal/form_amount_words.h"

namespace pv {

namespace {

// Thrown inside the save's transaction to roll back what it made (a bank,
// a currency) when the account cannot be written after all.
struct SaveRefused {
  QString words;
};

QString refusalText(MissingAccountReference missing) {
  switch (missing) {
    case MissingAccountReference::kBank:
      return QStringLiteral("The chosen bank was deleted. Choose another or none.");
    case MissingAccountReference::kCurrency:
      return QStringLiteral("Choose a currency.");
    case MissingAccountReference::kGroup:
    case MissingAccountReference::kNone:
      break;
  }
  return QStringLiteral("Choose an account group.");
}

std::optional<Decimal> storedOr(const std::optional<Account>& stored, Decimal Account::*amount) {
  return stored.has_value() ? std::optional<Decimal>((*stored).*amount) : std::nullopt;
}

}  // namespace

AccountEditor::AccountEditor(std::optional<Account> stored, std::optional<QString> defaultCode, NumberMarks marks,
                             std::shared_ptr<const AppLocalizations> words)
    : stored_(std::move(stored)), defaultCode_(std::move(defaultCode)), marks_(std::move(marks)),
      words_(std::move(words)) {
  auto amountText = [&](Decimal Account::*amount) {
    return stored_.has_value() ? amountEntryText((*stored_).*amount, marks_) : QStringLiteral("0");
  };
  fields_.balance = amountText(&Account::initialBalance);
  fields_.limit = amountText(&Account::balanceLimit);
  fields_.apr = amountText(&Account::apr);
  if (!stored_.has_value()) return;
  fields_.name = stored_->name;
  fields_.number = stored_->number;
  fields_.comment = stored_->comment;
  fields_.loginUrl = stored_->loginUrl.value_or(QString());
  fields_.closed = stored_->isClosed;
  fields_.groupId = stored_->groupId;
  fields_.type = fromCodeOrNull<AccountType>(stored_->accountType.has_value()
                                                 ? std::optional<int>(static_cast<int>(*stored_->accountType))
                                                 : std::nullopt);
}

QFuture<std::optional<QString>> AccountEditor::newAccountCurrency(AppDatabase& db) {
  return db.transaction<std::optional<QString>>([&db](TransactionContext& tx) -> std::optional<QString> {
    try {
      if (const std::optional<Currency> base = baseCurrencyRow(db, tx)) return base->code;
    } catch (...) {
      // An unreadable base currency leaves the form to its own default.
    }
    return std::nullopt;
  });
}

QFuture<qint64> AccountEditor::ensureGroup(AppDatabase& db) { return ensureDefaultAccountGroup(db); }

QFuture<bool> AccountEditor::undoRename(AppDatabase& db, AccountRenameFormulas rename) {
  return undoAccountRename(db, std::move(rename));
}

void AccountEditor::openCurrency() {
  std::optional<QString> code;
  if (stored_.has_value() && stored_->currencyId.has_value()) {
    for (const Currency& currency : currencies_) {
      if (currency.id == *stored_->currencyId) code = currency.code;
    }
  }
  const bool hasDefault = defaultCode_.has_value() && !defaultCode_->isEmpty();
  fields_.currencyCode = code.has_value() ? code : hasDefault ? defaultCode_ : QStringLiteral("USD");
  codeAtOpen_ = *fields_.currencyCode;
}

bool AccountEditor::openGroup(const std::vector<qint64>& groupIds) {
  if (fields_.groupId.has_value()) return true;
  if (groupIds.empty()) return false;
  fields_.groupId = groupIds.front();
  return true;
}

int AccountEditor::currencyDigits() const {
  const QString code = fields_.currencyCode.value_or(QStringLiteral("USD"));
  const Currency* lowest = nullptr;
  for (const Currency& currency : currencies_) {
    if (currency.code == code && (lowest == nullptr || currency.id < lowest->id)) lowest = &currency;
  }
  return lowest != nullptr ? static_cast<int>(lowest->decimalPlaces) : minorUnitDigitsOf(code);
}

QString AccountEditor::currencyLabel(const QString& code) const {
  if (const WorldCurrency* world = worldCurrencyByCode(code); world != nullptr && world->code == code) {
    return world->label();
  }
  for (const Currency& currency : currencies_) {
    if (currency.code == code && !currency.name.trimmed().isEmpty()) {
      return code + QStringLiteral(" \u2014 ") + currency.name;
    }
  }
  return code;
}

std::optional<Decimal> AccountEditor::amountOf(const QString& text, int places) const {
  return parseAmount(text.trimmed(), marks_, AmountParseOptions{places, true, nullptr});
}

std::optional<int> AccountEditor::placesUnlessStored(const QString& text, const std::optional<Decimal>& stored,
                                                     int places) const {
  if (!stored.has_value()) return places;
  const std::optional<Decimal> read = amountOf(text, places);
  return read.has_value() && *read == *stored ? std::nullopt : std::optional<int>(places);
}

// The stored amount stands when the text reads as exactly it.
std::optional<Decimal> AccountEditor::settled(const QString& text, int places, const std::optional<Decimal>& stored,
                                              bool blankIsZero) const {
  if (text.trimmed().isEmpty()) return blankIsZero ? std::optional<Decimal>(Decimal()) : std::nullopt;
  if (!placesUnlessStored(text, stored, places).has_value()) return stored;
  return amountOf(text, places);
}

AccountChecks AccountEditor::validate() const {
  AccountChecks checks;
  if (const std::optional<QString> words =
          Validate::text(fields_.name, QStringLiteral("name"), QStringLiteral("Account name"))
              .messageFor(QStringLiteral("name"))) {
    checks.fieldErrors[AccountField::name] = *words;
  }
  // The shared amount rule: formulas, the field's places unless the text is
  // the stored value, and the two-readings check at the field's places.
  auto checkAmount = [&](AccountField field, const QString& text, const QString& label, int places,
                         const std::optional<Decimal>& stored) {
    AmountRule rule;
    rule.required = false;
    rule.expression = true;
    rule.ambiguityDecimalPlaces = places;
    rule.maxDecimalPlaces = placesUnlessStored(text, stored, places);
    rule.label = label;
    if (const std::optional<QString> words = amountCheckWords(Validate::amount(text, marks_, rule), *words_)) {
      checks.fieldErrors[field] = *words;
    }
  };
  const int digits = currencyDigits();
  checkAmount(AccountField::balance, fields_.balance, QStringLiteral("Opening balance"), digits,
              storedOr(stored_, &Account::initialBalance));
  checkAmount(AccountField::limit, fields_.limit, QStringLiteral("Balance limit"), digits,
              storedOr(stored_, &Account::balanceLimit));
  checkAmount(AccountField::apr, fields_.apr, QStringLiteral("APR"), kAprPlaces, storedOr(stored_, &Account::apr));
  const QString login = fields_.loginUrl.trimmed();
  if (!login.isEmpty() && !openableWebAddress(login).has_value()) {
    checks.fieldErrors[AccountField::loginUrl] = QStringLiteral("Enter a valid http(s) URL.");
  }
  // A bank that is not yet one of the document's is made on save.
  if (fields_.bank.has_value() && !fields_.bank->bankId.has_value()) {
    checks.formError = Validate::text(fields_.bank->name, QStringLiteral("bank"), QStringLiteral("Bank name"),
                                      TextRule{.required = false})
                           .messageFor(QStringLiteral("bank"));
  }
  return checks;
}

QFuture<AccountSaveResult> AccountEditor::save(AppDatabase& database, bool currencyConfirmed) const {
  if (AccountChecks checks = validate(); !checks.ok()) {
    return QtFuture::makeReadyFuture<AccountSaveResult>(AccountFieldsRefused{std::move(checks)});
  }
  const int digits = currencyDigits();
  const std::optional<Decimal> balance =
      settled(fields_.balance, digits, storedOr(stored_, &Account::initialBalance), false);
  const std::optional<Decimal> limit = settled(fields_.limit, digits, storedOr(stored_, &Account::balanceLimit), true);
  const std::optional<Decimal> apr = settled(fields_.apr, kAprPlaces, storedOr(stored_, &Account::apr), true);
  auto refuse = [](const QString& words) { return QtFuture::makeReadyFuture<AccountSaveResult>(AccountSaveRefused{words}); };
  if (!balance.has_value() || !limit.has_value() || !apr.has_value()) {
    return refuse(QStringLiteral("Balance, limit, and APR must be valid numbers."));
  }
  NewAccount draft;
  draft.name = fields_.name.trimmed();
  if (draft.name.isEmpty()) return refuse(QStringLiteral("Account name is required."));
  draft.initialBalance = *balance;
  draft.groupId = fields_.groupId;
  draft.number = fields_.number.trimmed();
  draft.isClosed = fields_.closed;
  draft.comment = fields_.comment.trimmed();
  draft.balanceLimit = *limit;
  draft.apr = *apr;
  const QString login = fields_.loginUrl.trimmed();
  draft.loginUrl = login.isEmpty() ? std::nullopt : std::optional<QString>(login);
  draft.accountType = fields_.type;
  draft.bankId = stored_.has_value() ? stored_->bankId : std::nullopt;
  draft.currencyId = stored_.has_value() ? stored_->currencyId : std::nullopt;
  const std::optional<qint64> accountId = stored_.has_value() ? std::optional<qint64>(stored_->id) : std::nullopt;
  const QString code = fields_.currencyCode.value_or(QString());
  const bool currencyChanged = !stored_.has_value() || code != codeAtOpen_;
  // The question's labels come from the currencies the form has read.
  const QString newLabel = currencyLabel(code);
  const QString oldLabel = currencyLabel(codeAtOpen_);
  AppDatabase* const db = &database;
  return writeOrRefuse<AccountSaveResult>(
      database,
      [db, words = words_, draft, accountId, code, currencyChanged, currencyConfirmed, newLabel, oldLabel,
       pick = fields_.bank](TransactionContext& tx) -> AccountSaveResult {
        NewAccount account = draft;
        if (!accountId.has_value() && accountNameExists(*db, tx, account.name)) {
          return AccountSaveRefused{words->accountsFormNameExists(account.name)};
        }
        // A group deleted while the form was open counts as none.
        if (!account.groupId.has_value() ||
            missingAccountReference(tx, account.groupId, std::nullopt, std::nullopt) != MissingAccountReference::kNone) {
          return AccountSaveRefused{refusalText(MissingAccountReference::kGroup)};
        }
        if (code.isEmpty()) return AccountSaveRefused{refusalText(MissingAccountReference::kCurrency)};
        if (accountId.has_value() && currencyChanged && !currencyConfirmed) {
          qint64 finer = 0;
          try {
            finer = countAmountsFinerThan(*db, tx, *accountId, minorUnitDigitsOf(code));
          } catch (...) {
            // The question is still asked, without the count.
            finer = 0;
          }
          return AccountCurrencyQuestion{
              words->accountsCurrencyChangeBody(account.name, newLabel, oldLabel, static_cast<int>(finer), code)};
        }
        if (pick.has_value()) {
          account.bankId = pick->bankId.has_value()
                               ? *pick->bankId
                               : getOrCreateBank(*db, tx,
                                                 pick->catalogId.isEmpty() ? std::nullopt
                                                                           : std::optional<QString>(pick->catalogId),
                                                 pick->country, pick->name.trimmed());
        }
        if (currencyChanged) account.currencyId = findOrCreateCurrency(*db, tx, code);
        const MissingAccountReference missing =
            missingAccountReference(tx, account.groupId, account.bankId, account.currencyId);
        if (missing != MissingAccountReference::kNone) throw SaveRefused{refusalText(missing)};
        if (!accountId.has_value()) return AccountSaved{addAccount(*db, tx, account), std::nullopt};
        const AccountEdit change{account.name,     account.initialBalance, account.groupId,   account.currencyId,
                                 account.bankId,   account.number,         account.isClosed,  account.comment,
                                 *account.balanceLimit, *account.apr,      account.loginUrl,  account.accountType};
        return AccountSaved{*accountId, updateAccount(*db, tx, *accountId, change).rename};
      },
      [words = words_](const std::exception_ptr& failure) -> AccountSaveResult {
        try {
          std::rethrow_exception(failure);
        } catch (const SaveRefused& refused) {
          return AccountSaveRefused{refused.words};
        } catch (...) {
          return AccountSaveRefused{words->accountsSaveFailed(errorText(std::current_exception()))};
        }
      });
}

}  // namespace pv
