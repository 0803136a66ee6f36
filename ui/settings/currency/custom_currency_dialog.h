// The dialog that adds a currency of the user's own code. The code field
// takes only letters, upper-cased, at most five; code and name are checked
// under their fields before the save, and the data layer's own refusal
// (a code another device took meanwhile) shows under the fields. UI thread
// only.
#pragma once

#include <QDialog>
#include <QValidator>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

class StateContainer;

// customCodeText on every edit; a code of two letters or more is acceptable.
class CustomCodeValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

class CustomCurrencyDialog final : public QDialog {
 public:
  explicit CustomCurrencyDialog(StateContainer& container, QWidget* parent = nullptr);
  ~CustomCurrencyDialog() override;

  [[nodiscard]] QLineEdit& codeField() const noexcept { return *code_; }
  [[nodiscard]] QLineEdit& nameField() const noexcept { return *name_; }
  void save();

 private:
  [[nodiscard]] bool check();
  void setBusy(bool busy);
  void showMessage(const QString& words);

  StateContainer& container_;
  QLineEdit* code_;
  QLabel* codeError_;
  QLineEdit* name_;
  QLabel* nameError_;
  QLineEdit* symbol_;
  QComboBox* places_;
  QLabel* message_;
  QPushButton* cancel_;
  QPushButton* add_;
};

}  // namespace pv
