// The Reports tab of the mileage page: for a chosen period, the reportable
// trips totalled by classification in three cards, the business trips
// valued with the rates of a chosen jurisdiction, and the tax pack of the
// period's business trips saved as a CSV file. Nothing is stored; the tab
// follows the trips, rates and vehicles as they change. UI thread only.
#pragma once

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

#include "core/period.h"
#include "mileage/model/mileage_values.h"
#include "ui/foundation/lists/list_export.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace pv {
class StateContainer;
}

namespace pv::mileage {

class MileageReportsTab final : public QWidget {
 public:
  explicit MileageReportsTab(StateContainer& state, QWidget* parent = nullptr);

  // Where the tax pack asks for its path; the platform's save dialog unless
  // replaced.
  void setSavePanel(SavePanel panel) { panel_ = std::move(panel); }
  // As pressing "Tax pack (CSV)".
  void exportTaxPack();

 private:
  struct Card {
    QWidget* frame;
    QLabel* count;
    QLabel* deduction;
    QLabel* unmatched;
  };

  void scheduleRefresh();
  void refresh();

  StateContainer& state_;
  PeriodType period_ = PeriodType::currentMonth;
  std::optional<QString> jurisdiction_;
  std::vector<Trip> inPeriod_;
  std::vector<MileageRate> rates_;
  QHash<QString, QString> vehicleNames_;
  SavePanel panel_;
  bool refreshPending_ = false;
  QStackedWidget* stack_;
  QLabel* error_;
  QComboBox* periodChoice_;
  QWidget* rateRow_;
  QComboBox* rateFor_;
  QPushButton* taxPack_;
  QLabel* noRates_;
  Card cards_[3];
};

}  // namespace pv::mileage
