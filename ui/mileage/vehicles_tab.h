// The Vehicles tab and the vehicle form. The tab lists the live vehicles in
// the stream's order with the default one starred (the trip form's rule of
// the default), a star to make another the default and a bin to delete one
// after a question; a click opens the form. A failed default change or
// delete shows a failure bar. The form adds or edits a vehicle's name,
// plate and starting odometer. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "mileage/model/mileage_values.h"
#include "ui/mileage/mileage_form_dialog.h"

class QLineEdit;

namespace pv {
class StateContainer;
}

namespace pv::mileage {

class MileageListFrame;

class VehicleFormDialog final : public MileageFormDialog {
 public:
  // `vehicle`: the vehicle to edit, none to add one. `state` outlives the dialog.
  VehicleFormDialog(StateContainer& state, std::optional<Vehicle> vehicle, QWidget* parent = nullptr);

 protected:
  [[nodiscard]] FormErrors check() override;
  [[nodiscard]] std::optional<QFuture<void>> write() override;

 private:
  [[nodiscard]] VehicleFormInput input() const;

  std::optional<Vehicle> vehicle_;
  QLineEdit* name_;
  QLineEdit* plate_;
  QLineEdit* odometer_;
};

class VehiclesTab final : public QWidget {
 public:
  explicit VehiclesTab(StateContainer& state, QWidget* parent = nullptr);

  // Opens the form for `vehicle`, none to add one; one form at a time.
  void openForm(const std::optional<Vehicle>& vehicle);

 private:
  void refresh();
  void makeDefault(const Vehicle& vehicle);
  void confirmDelete(const Vehicle& vehicle);

  StateContainer& state_;
  MileageListFrame* frame_;
  QPointer<QDialog> form_;
};

}  // namespace pv::mileage
