// The one dialog that creates an account or changes one: every stored field,
// its group (with the manage-groups dialog), bank and currency, bound to an
// AccountEditor whose checks and save it shows, with the question before the
// currency changes and the rename notice with its undo. Shown with open();
// checks it is still open after every wait. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "database/tables/accounts_table.h"
#include "ledger/editing/account_editor.h"
#include "ui/foundation/inputs/name_fields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pv {

class CurrencyPickerField;
class GrowingTextField;
class SuggestionField;

class AccountFormDialog final : public QDialog {
 public:
  // `container` outlives the dialog.
  AccountFormDialog(StateContainer& container, std::optional<Account> account, std::optional<QString> defaultCode,
                    QWidget* parent = nullptr);
  ~AccountFormDialog() override;

  [[nodiscard]] std::optional<qint64> chosenGroup() const noexcept { return editor_.fields().groupId; }
  [[nodiscard]] const std::optional<QString>& chosenCurrency() const noexcept { return editor_.fields().currencyCode; }
  void chooseGroup(qint64 groupId);
  void chooseCurrency(const QString& code);

 private:
  void showGroups();
  void showCurrency();
  // The reading order of the fields, for Tab and "next".
  void orderFocus();
  void fitScroll();
  // The widgets' texts into the editor's fields.
  void takeFields();
  void save(bool currencyConfirmed = false);
  void showResult(const AccountSaveResult& result);
  void showChecks(const AccountChecks& checks);
  void saved(const AccountSaved& done);
  void setSaving(bool saving);
  void fail(const QString& words);
  QLabel* fieldError(QLineEdit* field);

  StateContainer& container_;
  AccountEditor editor_;
  QLineEdit* name_ = nullptr;
  QLineEdit* balance_ = nullptr;
  QLineEdit* number_ = nullptr;
  QLineEdit* limit_ = nullptr;
  QLineEdit* apr_ = nullptr;
  GrowingTextField* comment_ = nullptr;
  QLineEdit* loginUrl_ = nullptr;
  QComboBox* group_ = nullptr;
  QComboBox* type_ = nullptr;
  QCheckBox* closed_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QToolButton* manage_ = nullptr;
  QProgressBar* groupLoading_ = nullptr;
  QLabel* groupFailure_ = nullptr;
  QWidget* bankSlot_ = nullptr;
  SuggestionField* bank_ = nullptr;
  QProgressBar* currencyLoading_ = nullptr;
  QLabel* currencyFailure_ = nullptr;
  QVBoxLayout* currencySlot_ = nullptr;
  CurrencyPickerField* currency_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  std::vector<QLabel*> fieldErrors_;
  bool saving_ = false;
  bool groupDefaulted_ = false;
  bool currencyDefaulted_ = false;
  bool bankShown_ = false;
};

// Opens the form for a new account with the document's base currency as
// its default, once that is read, if `parent` still lives.
void showAddAccountDialog(StateContainer& container, QWidget* parent);
void showEditAccountDialog(StateContainer& container, QWidget* parent, const Account& account);

}  // namespace pv
