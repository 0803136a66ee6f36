// "Payee details": the postal address, three telephone numbers, e-mail,
// website and notes of one payee, written all at once on "Save". Nothing is
// checked; a failed write keeps the typed texts and says why under them.
// UI thread only; showPayeeDetailsDialog's future finishes on the
// application's thread.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include "database/tables/payees_table.h"
#include "database/values/lists/payees_and_categories.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pv {

class InlineFailure;
class StateContainer;

// The row's ten contact texts, absent ones empty, and its comment as notes.
[[nodiscard]] PayeeDetails payeeDetailsOf(const Payee& payee);

class PayeeDetailsDialog final : public QDialog {
 public:
  static constexpr double kBodyHeightShare = 0.7;

  // Writes to the open document of `container`, which must outlive the
  // dialog's save.
  PayeeDetailsDialog(StateContainer& container, Payee payee, QWidget* parent = nullptr);

  [[nodiscard]] bool saving() const noexcept { return saving_; }
  // The eleven texts as typed.
  [[nodiscard]] PayeeDetails typed() const;
  void save();
  void done(int result) override;

 private:
  void setSaving(bool saving);

  StateContainer& container_;
  Payee payee_;
  bool saving_ = false;
  bool closed_ = false;
  QPlainTextEdit* street_;
  QLineEdit* city_;
  QLineEdit* state_;
  QLineEdit* zip_;
  QLineEdit* country_;
  QLineEdit* homePhone_;
  QLineEdit* workPhone_;
  QLineEdit* mobilePhone_;
  QLineEdit* email_;
  QLineEdit* website_;
  QPlainTextEdit* notes_;
  InlineFailure* error_;
  QPushButton* cancel_;
  QPushButton* save_;
};

// Opens the dialog modally over `context`; the future finishes when it has
// closed.
QFuture<void> showPayeeDetailsDialog(QWidget* context, StateContainer& container, const Payee& payee);

}  // namespace pv
