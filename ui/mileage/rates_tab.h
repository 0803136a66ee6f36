// The Rates tab and the rate form. The tab lists the live rates, latest
// effective day first (what the resolver picks from); a click opens the
// form, and there is no delete. The form adds or edits a rate's
// jurisdiction, year, category, amount per unit, unit and the day it
// applies from. UI thread only.
#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "mileage/model/mileage_values.h"
#include "ui/mileage/mileage_form_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pv {
class StateContainer;
}

namespace pv::mileage {

class MileageListFrame;

class RateFormDialog final : public MileageFormDialog {
 public:
  // `rate`: the rate to edit, none to add one. `state` outlives the dialog.
  RateFormDialog(StateContainer& state, std::optional<MileageRate> rate, QWidget* parent = nullptr);

  [[nodiscard]] const QDate& effectiveFrom() const noexcept { return effectiveFrom_; }

 protected:
  [[nodiscard]] FormErrors check() override;
  [[nodiscard]] std::optional<QFuture<void>> write() override;

 private:
  [[nodiscard]] RateFormInput input() const;
  void pickEffectiveFrom();
  void showEffectiveFrom();

  std::optional<MileageRate> rate_;
  QDate effectiveFrom_;
  QLineEdit* jurisdiction_;
  QLineEdit* year_;
  QLineEdit* category_;
  QLineEdit* amount_;
  QComboBox* unit_;
  QPushButton* effective_;
};

class RatesTab final : public QWidget {
 public:
  explicit RatesTab(StateContainer& state, QWidget* parent = nullptr);

  // Opens the form for `rate`, none to add one; one form at a time.
  void openForm(const std::optional<MileageRate>& rate);

 private:
  void refresh();

  StateContainer& state_;
  MileageListFrame* frame_;
  QPointer<QDialog> form_;
};

}  // namespace pv::mileage
