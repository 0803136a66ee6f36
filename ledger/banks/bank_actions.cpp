#include "ledger/banks/bank_actions.h"

#include <QStringList>

#include <exception>
#include <utility>
#include <vector>

#include "app/text/app_localizations.h"
#include "database/access/accounts/banks.h"
#include "database/database.h"

namespace pv {
namespace {

// The future fails with it: the page keeps quiet about these.
[[noreturn]] ListResult rethrown(const std::exception_ptr& failure) { std::rethrow_exception(failure); }

}  // namespace

BankActions::BankActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words)
    : db_(db), words_(std::move(words)) {}

QFuture<ListResult> BankActions::remove(qint64 bankId) const {
  AppDatabase* const db = &db_;
  return listWrite(
      db_,
      [db, bankId](TransactionContext& tx) -> ListResult {
        (void)deleteBank(*db, tx, bankId);  // the list follows through its stream
        return ListDone{};
      },
      [words = words_](const std::exception_ptr& failure) -> ListResult {
        try {
          std::rethrow_exception(failure);
        } catch (const BankInUseException& refusal) {
          const QStringList& names = refusal.accountNames();
          return ListRefused{names.size() > 1
                                 ? words->banksInUseRefusalMore(names.front(), static_cast<int>(names.size()) - 1)
                                 : words->banksInUseRefusal(names.value(0))};
        }
      });
}

QFuture<ListResult> BankActions::deleteUnused(bool confirmed) const {
  AppDatabase* const db = &db_;
  const std::shared_ptr<const AppLocalizations> words = words_;
  UnusedRows rows{
      .find = [db](TransactionContext& tx) { return unusedBankIds(*db, tx); },
      .remove = [db](TransactionContext& tx) { return deleteUnusedBanks(*db, tx); },
      .restore = [](AppDatabase& on, std::vector<qint64> ids) { return restoreBanks(on, std::move(ids)); },
      .question = [words](int count) { return words->banksDeleteUnusedQuestion(count); },
      .deleted = [words](int count) { return words->banksDeleteUnusedResult(count); }};
  return deleteUnusedRows(db_, std::move(rows), confirmed, &rethrown);
}

}  // namespace pv
