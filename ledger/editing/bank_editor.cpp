#include "ledger/editing/bank_editor.h"

#include <exception>
#include <utility>

#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/accounts/banks.h"
#include "database/database.h"
#include "database/edit_write.h"

namespace pv {

BankEditor::BankEditor(std::optional<Bank> stored) : stored_(std::move(stored)) {
  if (!stored_.has_value()) return;
  fields_ = BankFormFields{.name = stored_->name,
                           .country = stored_->country,
                           .phone = stored_->phone,
                           .website = stored_->website,
                           .address = stored_->address,
                           .bankNumber = stored_->bankNumber.value_or(QString()),
                           .swiftCode = stored_->swiftCode.value_or(QString()),
                           .transferCode = stored_->transferCode.value_or(QString()),
                           .comment = stored_->comment.value_or(QString())};
}

std::optional<QString> BankEditor::validate() const {
  return Validate::text(fields_.name, QStringLiteral("name"), QStringLiteral("Bank name"))
      .messageFor(QStringLiteral("name"));
}

QFuture<BankSaveResult> BankEditor::save(AppDatabase& database) const {
  if (std::optional<QString> words = validate()) {
    return QtFuture::makeReadyFuture<BankSaveResult>(BankSaveRefused{std::move(*words)});
  }
  // The comment and the codes are trimmed by the data access.
  BankFields row{.name = fields_.name.trimmed(),
                 .country = fields_.country.trimmed(),
                 .address = fields_.address.trimmed(),
                 .phone = fields_.phone.trimmed(),
                 .website = fields_.website.trimmed(),
                 .comment = fields_.comment,
                 .bankNumber = fields_.bankNumber,
                 .swiftCode = fields_.swiftCode,
                 .transferCode = fields_.transferCode};
  AppDatabase* const db = &database;
  const std::optional<qint64> bankId = stored_.has_value() ? std::optional<qint64>(stored_->id) : std::nullopt;
  return writeOrRefuse<BankSaveResult>(
      database,
      [db, bankId, row = std::move(row)](TransactionContext& tx) -> BankSaveResult {
        if (!bankId.has_value()) return BankSaved{addBank(*db, tx, row)};
        updateBank(*db, tx, *bankId, row);
        return BankSaved{*bankId};
      },
      [](const std::exception_ptr& failure) -> BankSaveResult {
        return BankSaveRefused{classifyFault(failure).message()};
      });
}

}  // namespace pv
