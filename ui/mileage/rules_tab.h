// The Rules tab and the classification rule form. The tab lists the live
// rules by label in character-code order, each with a bin that deletes it
// after a question; a click opens the form. A failed delete shows a failure
// bar. The form adds or edits a rule's label, kind, classification, one
// point (a place) or two (a route or commute), radius and active flag; its
// numbers are read and written with "." whatever the number marks. UI
// thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "mileage/model/mileage_values.h"
#include "ui/mileage/mileage_form_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace pv {
class StateContainer;
}

namespace pv::mileage {

class MileageListFrame;

class ClassificationRuleFormDialog final : public MileageFormDialog {
 public:
  // `rule`: the rule to edit, none to add one. `state` outlives the dialog.
  ClassificationRuleFormDialog(StateContainer& state, std::optional<ClassificationRule> rule,
                               QWidget* parent = nullptr);

 protected:
  [[nodiscard]] FormErrors check() override;
  [[nodiscard]] std::optional<QFuture<void>> write() override;

 private:
  [[nodiscard]] RuleFormInput input() const;
  void showKind();

  std::optional<ClassificationRule> rule_;
  QLineEdit* label_;
  QComboBox* kind_;
  QComboBox* classification_;
  QLabel* pointAHeading_;
  QLineEdit* pointALat_;
  QLineEdit* pointALng_;
  QWidget* pointB_;
  QLineEdit* pointBLat_;
  QLineEdit* pointBLng_;
  QLineEdit* radius_;
  QCheckBox* active_;
};

class RulesTab final : public QWidget {
 public:
  explicit RulesTab(StateContainer& state, QWidget* parent = nullptr);

  // Opens the form for `rule`, none to add one; one form at a time.
  void openForm(const std::optional<ClassificationRule>& rule);

 private:
  void refresh();
  void confirmDelete(const ClassificationRule& rule);

  StateContainer& state_;
  MileageListFrame* frame_;
  QPointer<QDialog> form_;
};

}  // namespace pv::mileage
