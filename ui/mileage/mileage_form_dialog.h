// What the vehicle, rate and rule forms share: the "Add …" or "Edit …"
// title, a scrolling form whose fields each carry their check's message
// under them, the failure line under the form, "Cancel" and the filled "Add"
// or "Save", both off while a write runs. The checks run when the filled
// action is pressed; a write that fails is said under the form in the
// fault's words with both actions back on, and a write that succeeds closes
// the dialog. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>

#include <map>
#include <optional>

#include "ui/mileage/mileage_form_values.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {
class InlineFailure;
class StateContainer;
}  // namespace pv

namespace pv::mileage {

class MileageFormDialog : public QDialog {
 public:
  [[nodiscard]] bool saving() const noexcept { return saving_; }
  // As pressing the filled action; ignored while saving.
  void save();

 protected:
  // `name`: object names "<name>-form-dialog", "<name>-<field>", ...;
  // `noun`: the title's "vehicle" of "Add vehicle".
  MileageFormDialog(StateContainer& state, const QString& name, const QString& noun, bool isEdit,
                    QWidget* parent = nullptr);

  // The checks' messages by field; empty when the form may be written.
  [[nodiscard]] virtual FormErrors check() = 0;
  // Starts the write of the checked form; none when there is no document.
  [[nodiscard]] virtual std::optional<QFuture<void>> write() = 0;

  // The form's column, for fields and headings.
  [[nodiscard]] QVBoxLayout& fields() const noexcept { return *fields_; }
  [[nodiscard]] QWidget* form() const noexcept { return form_; }
  // A caption, the input and the message line of `field`, stacked into
  // `into` (the form's column when none).
  void addField(const QString& field, const QString& caption, QWidget* input, QBoxLayout* into = nullptr);
  // A text input named "<name>-<field>", holding `text`.
  [[nodiscard]] QLineEdit* lineEdit(const QString& field, const QString& caption, const QString& text);
  // Done building: sizes the form; `focused` takes the focus when shown.
  void finish(QWidget* focused);
  void showEvent(QShowEvent* event) override;

  StateContainer& state_;

 private:
  void showErrors(const FormErrors& errors);
  void setSaving(bool saving);

  QString name_;
  QWidget* focused_ = nullptr;
  bool saving_ = false;
  QWidget* form_;
  QVBoxLayout* fields_;
  std::map<QString, QLabel*> errorLines_;
  InlineFailure* saveError_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace pv::mileage
