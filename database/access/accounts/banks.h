// Banks, the reference records accounts point to through bank_id: adding,
// editing, deleting (refused while a live account uses the bank), the
// clean-up of unused banks with its undo, the get-or-create of the account
// form's bank choice, and the watch stream of live banks. Every write is
// stamped. Each operation has a form over the caller's transaction and one
// that opens its own and returns a future.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/error.h"
#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Bank;

// The bank form's fields. Name, country, address, phone and website are
// stored as passed; the comment and the three codes trimmed, none when blank.
struct BankFields {
  QString name{};
  QString country{};
  QString address{};
  QString phone{};
  QString website{};
  QString comment{};
  QString bankNumber{};
  QString swiftCode{};
  QString transferCode{};
};

// deleteBank refused: live accounts use the bank. Their ids in id order,
// their names sorted by their lower-case form.
class BankInUseException : public Error {
 public:
  BankInUseException(std::vector<qint64> accountIds, QStringList accountNames);
  [[nodiscard]] const std::vector<qint64>& accountIds() const noexcept { return accountIds_; }
  [[nodiscard]] const QStringList& accountNames() const noexcept { return accountNames_; }

 private:
  std::vector<qint64> accountIds_;
  QStringList accountNames_;
};

// The text trimmed, or none when nothing remains.
[[nodiscard]] std::optional<QString> nullIfBlank(const QString& text);

// The new bank's id; no catalogue id.
qint64 addBank(AppDatabase& db, TransactionContext& tx, const BankFields& fields);
[[nodiscard]] QFuture<qint64> addBank(AppDatabase& db, BankFields fields);
// The same columns by the same rules, the catalogue id kept; false, with
// nothing written, when no row has the id.
bool updateBank(AppDatabase& db, TransactionContext& tx, qint64 bankId, const BankFields& fields);
QFuture<bool> updateBank(AppDatabase& db, qint64 bankId, BankFields fields);
// Soft-deletes the bank after clearing bank_id on the deleted accounts that
// still name it; BankInUseException, with nothing written, while a live
// account uses it. False when no bank row has the id.
bool deleteBank(AppDatabase& db, TransactionContext& tx, qint64 bankId);
QFuture<bool> deleteBank(AppDatabase& db, qint64 bankId);

// The live bank of the catalogue id (when not empty), else the first live
// bank by id whose trimmed name is the trimmed name exactly, else ignoring
// case, else a new bank of the trimmed name, catalogue id and country. The
// future form joins a call already running for the same catalogue id or
// lower-cased name.
qint64 getOrCreateBank(AppDatabase& db, TransactionContext& tx, const std::optional<QString>& catalogId,
                       const QString& country, const QString& name);
[[nodiscard]] QFuture<qint64> getOrCreateBank(AppDatabase& db, std::optional<QString> catalogId, QString country,
                                              QString name);

// Live banks, by id, that no account row names, live or deleted.
[[nodiscard]] std::vector<qint64> unusedBankIds(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::vector<qint64>> unusedBankIds(AppDatabase& db);
// Soft-deletes unusedBankIds() and gives them, for an undo by restoreBanks.
std::vector<qint64> deleteUnusedBanks(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::vector<qint64>> deleteUnusedBanks(AppDatabase& db);
// The soft-deleted banks among the ids live again; live ones are left alone.
void restoreBanks(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& bankIds);
QFuture<void> restoreBanks(AppDatabase& db, std::vector<qint64> bankIds);

// Live banks by name.
[[nodiscard]] Watch<std::vector<Bank>> watchBanks(AppDatabase& db);

}  // namespace pv
