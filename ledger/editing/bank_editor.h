// The bank form without its widgets: its nine fields as values, the name's
// check in the form's words, and the save that adds or changes the bank in
// one transaction and answers with one result. Lives on one thread (the
// form's); the save's future says where it finishes.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

#include "database/tables/banks_table.h"

namespace pv {

class AppDatabase;

// What the form's fields hold, as typed. (BankFields is the data access's
// form of the same row.)
struct BankFormFields {
  QString name{};
  QString country{};
  QString phone{};
  QString website{};
  QString address{};
  QString bankNumber{};
  QString swiftCode{};
  QString transferCode{};
  QString comment{};
};

struct BankSaved {
  qint64 id = 0;
};
// Nothing was written; the words say why.
struct BankSaveRefused {
  QString words;
};
using BankSaveResult = std::variant<BankSaved, BankSaveRefused>;

class BankEditor {
 public:
  // A new bank with blank fields when `stored` is none.
  explicit BankEditor(std::optional<Bank> stored);

  [[nodiscard]] const std::optional<Bank>& stored() const noexcept { return stored_; }
  [[nodiscard]] bool editing() const noexcept { return stored_.has_value(); }
  [[nodiscard]] BankFormFields& fields() noexcept { return fields_; }
  [[nodiscard]] const BankFormFields& fields() const noexcept { return fields_; }

  // The name's check (the only one) in the words the form shows; none when
  // it passes.
  [[nodiscard]] std::optional<QString> validate() const;
  // Checks, then adds the bank or changes the stored one in one transaction
  // of `db`: name, country, address, phone and website trimmed. Finishes at
  // once when the name is refused, else on the worker; fails only when the
  // document cannot be reached.
  [[nodiscard]] QFuture<BankSaveResult> save(AppDatabase& db) const;

 private:
  std::optional<Bank> stored_;
  BankFormFields fields_;
};

}  // namespace pv
