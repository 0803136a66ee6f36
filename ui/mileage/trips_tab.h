// The Trips tab: every live trip, newest start first, each row drawn as a
// TripRow with its vehicle's label in a list view over a model (the hovered
// or current row open as a real TripRow); a progress indicator until the
// first list, the failure's words, or the empty state. Rows write through the repository and
// the list follows the trips stream; a failed row write shows a failure bar.
// UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "mileage/model/mileage_values.h"
#include "ui/mileage/trip_row.h"

class QDialog;
class QLabel;
class QStackedWidget;

namespace pv {
class StateContainer;
}

namespace pv::mileage {

class TripListModel;
class TripListView;

class TripsTab final : public QWidget {
 public:
  explicit TripsTab(StateContainer& state, QWidget* parent = nullptr);

  // Opens the trip form for `trip`, none to add one; one form at a time.
  void openForm(const std::optional<Trip>& trip);
  // Opens the post dialog for the trip; one dialog at a time.
  void openPost(const Trip& trip);
  [[nodiscard]] TripListView& list() const noexcept { return *list_; }

 private:
  [[nodiscard]] TripRowActions rowActions();
  void scheduleRefresh();
  void refresh();
  void confirmDelete(const Trip& trip);
  void failed(const QString& words);

  StateContainer& state_;
  QStackedWidget* stack_;
  QLabel* error_;
  TripListModel* model_;
  TripListView* list_;
  QPointer<QDialog> form_;
  bool refreshPending_ = false;
};

}  // namespace pv::mileage
