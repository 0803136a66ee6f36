// The dialog that adds a trip by hand or edits one: vehicle, start and end,
// distance in miles, purpose, note, odometer readings (the other filled in
// from the distance) and classification. A detected drive keeps its recorded
// times and distance. The checks run when Add or Save is pressed; the dialog
// writes, waits and closes itself, and a failed write is said under the form
// with both actions back on. UI thread only.
#pragma once

#include <QDateTime>
#include <QDialog>

#include <optional>
#include <vector>

#include "mileage/model/mileage_values.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pv {
class InlineFailure;
class StateContainer;
}  // namespace pv

namespace pv::mileage {

class TripFormDialog final : public QDialog {
 public:
  // `trip`: the trip to edit, none to add one. `state` outlives the dialog.
  TripFormDialog(StateContainer& state, std::optional<Trip> trip, QWidget* parent = nullptr);

  [[nodiscard]] bool saving() const noexcept { return saving_; }
  [[nodiscard]] const QDateTime& start() const noexcept { return start_; }
  [[nodiscard]] const QDateTime& end() const noexcept { return end_; }
  [[nodiscard]] const std::optional<QString>& vehicleUid() const noexcept { return vehicleUid_; }
  // As pressing the filled action; ignored while saving.
  void save();

 private:
  void showVehicles(const std::vector<Vehicle>& vehicles);
  void pickDateTime(bool start);
  void showTimes();
  void setSaving(bool saving);
  void failed(const QString& message);

  StateContainer& state_;
  std::optional<Trip> trip_;
  bool canEditDateTime_;
  QDateTime start_;
  QDateTime end_;
  std::optional<QString> vehicleUid_;
  bool vehicleTouched_ = false;
  bool saving_ = false;
  QString initialDistance_;
  QComboBox* vehicle_;
  QPushButton* startButton_;
  QPushButton* endButton_;
  QLabel* dateError_;
  QLineEdit* distance_;
  QLabel* distanceError_;
  QLineEdit* purpose_;
  QPlainTextEdit* note_;
  QLineEdit* odoStart_;
  QLineEdit* odoEnd_;
  QButtonGroup* classification_;
  InlineFailure* saveError_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

// The time of day picked in the toolkit's time picker, opened at `initial`;
// none when cancelled or when `context` went meanwhile.
[[nodiscard]] std::optional<QTime> showTripTimePicker(QWidget* context, const QTime& initial);

}  // namespace pv::mileage
