// The screen of the Mileage section: the title, a strip of five tabs (Trips,
// Vehicles, Rates, Rules, Reports) over their views, and a floating add
// button labelled for the selected tab, which opens that tab's add form; the
// Reports tab has none. A new page opens on Trips. UI thread only.
#pragma once

#include <QWidget>

#include <optional>

class QPushButton;
class QStackedWidget;
class QTabBar;

namespace pv {
class StateContainer;
}

namespace pv::mileage {

class MileageReportsTab;
class RatesTab;
class RulesTab;
class TripsTab;
class VehiclesTab;

// "Add trip", "Add vehicle", "Add rate", "Add rule"; none for Reports.
[[nodiscard]] std::optional<QString> mileageAddLabel(int tab);

class MileagePage final : public QWidget {
 public:
  explicit MileagePage(StateContainer& state, QWidget* parent = nullptr);

  [[nodiscard]] QTabBar& tabs() const noexcept { return *tabs_; }
  [[nodiscard]] QPushButton& addButton() const noexcept { return *add_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showAddButton();
  void placeAddButton();

  StateContainer& state_;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  TripsTab* trips_;
  VehiclesTab* vehicles_;
  RatesTab* rates_;
  RulesTab* rules_;
  MileageReportsTab* reports_;
  QPushButton* add_;
};

}  // namespace pv::mileage
