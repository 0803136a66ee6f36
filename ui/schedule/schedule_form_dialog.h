// The modal form in which a scheduled transaction is added or edited: a new
// one (optionally from a register transaction's prefill or on a proposed
// start day) or an existing row. Its fields follow the state graph's lists
// as they arrive; the fields, their rules and the save are a
// ScheduleEditor's. Callers see the result in the watch streams, not from
// the dialog. UI thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "schedule/editing/schedule_editor.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pv {

class LeadDaysOffNotice;
class NameAutocompleteField;
class ReminderWontFireNotice;
class ScrollableReveal;
class StateContainer;
class UnderstoodAmountLine;

class ScheduleFormDialog final : public QDialog {
 public:
  static constexpr int kWidth = 400;

  // `state` outlives the dialog.
  ScheduleFormDialog(StateContainer& state, ScheduleFormConfig config, QWidget* parent = nullptr);
  ~ScheduleFormDialog() override;

  [[nodiscard]] bool isEdit() const noexcept { return editor_.isEdit(); }
  // The form as the fields hold it now.
  [[nodiscard]] ScheduleFormState form() const;
  [[nodiscard]] bool formulaHint() const noexcept { return formulaHint_; }

  // Not while a save runs.
  void reject() override;

 private:
  void buildForm(QVBoxLayout* column);
  void buildPayeeField();
  void buildCategoryField();
  void redraw();
  void fillAccounts();
  void fillTransferAccounts();
  void showMoneyStyles();
  void showLeadDaysNotice();
  void chooseType(TransactionType type);
  void chooseTransferAccount(std::optional<qint64> id);
  void applyPayeeDefault(const QString& name);
  void noteLetters();
  void rebuildFunctions();
  void openDatePicker();
  void runSave();
  void showSaving();
  void showError();
  [[nodiscard]] QString payeeTextNow() const;
  [[nodiscard]] QString categoryTextNow() const;
  [[nodiscard]] int placesOf(std::optional<qint64> accountId) const;
  [[nodiscard]] QString prefixOf(std::optional<qint64> accountId) const;
  [[nodiscard]] QString entryText(const Decimal& value) const;
  void collect();

  StateContainer& container_;
  ScheduleEditor editor_;
  ScheduleFormState& form_;  // the editor's fields
  QString initialPayeeText_;
  QString initialCategoryText_;
  std::optional<QString> rememberedPayeeText_;
  std::optional<QString> rememberedCategoryText_;
  bool formulaHint_ = false;
  bool watchingFunctions_ = false;

  std::vector<Account> accounts_;
  std::vector<Payee> payees_;
  std::vector<Category> categories_;
  std::map<qint64, MoneyStyle> styles_;

  QLabel* title_ = nullptr;
  ScrollableReveal* scroll_ = nullptr;
  QLabel* error_ = nullptr;
  QComboBox* account_ = nullptr;
  QButtonGroup* types_ = nullptr;
  QLabel* amountPrefix_ = nullptr;
  QLineEdit* amount_ = nullptr;
  QLabel* amountHint_ = nullptr;
  QVBoxLayout* amountColumn_ = nullptr;
  UnderstoodAmountLine* amountUnderstood_ = nullptr;
  QWidget* transferBox_ = nullptr;
  QComboBox* transferAccount_ = nullptr;
  QLabel* transferPrefix_ = nullptr;
  QLineEdit* transferAmount_ = nullptr;
  QVBoxLayout* transferColumn_ = nullptr;
  UnderstoodAmountLine* transferUnderstood_ = nullptr;
  QWidget* payeeSlot_ = nullptr;
  NameAutocompleteField* payeeField_ = nullptr;
  QWidget* categorySlot_ = nullptr;
  NameAutocompleteField* categoryField_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QComboBox* frequency_ = nullptr;
  QLabel* startDate_ = nullptr;
  QWidget* countBox_ = nullptr;
  QButtonGroup* countMode_ = nullptr;
  QWidget* countField_ = nullptr;
  QLineEdit* count_ = nullptr;
  QLineEdit* leadDays_ = nullptr;
  LeadDaysOffNotice* leadDaysOff_ = nullptr;
  ReminderWontFireNotice* wontFire_ = nullptr;
  QCheckBox* automatic_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* savingCircle_ = nullptr;
};

}  // namespace pv
