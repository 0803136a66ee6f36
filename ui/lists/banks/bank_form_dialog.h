// The dialog that adds a bank or edits one: name (required, at most 200
// characters), country, phone, website, address, bank number, SWIFT code,
// transfer code and comment. Save writes and closes once the write is done;
// a failed write keeps the dialog open with its words under the fields.
// UI thread only; the write's future is watched.
#pragma once

#include <QDialog>

#include <optional>

#include "ledger/editing/bank_editor.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pv {

class StateContainer;

class BankFormDialog final : public QDialog {
 public:
  // `bank`: the row to edit, none to add one. `state` outlives the dialog.
  BankFormDialog(StateContainer& state, std::optional<Bank> bank, QWidget* parent = nullptr);

  [[nodiscard]] bool saving() const noexcept { return saving_; }
  // As pressing Save (or Add); ignored while saving.
  void save();

 private:
  void setSaving(bool saving);

  StateContainer& state_;
  BankEditor editor_;
  bool saving_ = false;
  QLineEdit* name_;
  QLineEdit* country_;
  QLineEdit* phone_;
  QLineEdit* website_;
  QPlainTextEdit* address_;
  QLineEdit* bankNumber_;
  QLineEdit* swift_;
  QLineEdit* transferCode_;
  QPlainTextEdit* comment_;
  QLabel* nameError_;
  QLabel* saveError_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace pv
