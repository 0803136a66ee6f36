// The dialog that adds or replaces a rate typed by hand for one day, in
// either direction between a currency and the base. The rate is checked
// before anything is written; a refused or failed save keeps the dialog open
// with what was typed and says why under the field. UI thread only.
#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

class StateContainer;

class RateDialog final : public QDialog {
 public:
  // `row`: the stored rate being edited, none for a new one.
  RateDialog(StateContainer& container, Currency currency, Currency base, std::optional<ExchangeRate> row,
             QWidget* parent = nullptr);
  ~RateDialog() override;

  [[nodiscard]] QDate day() const noexcept { return date_; }
  // True when the typed number is base units per unit of the currency.
  [[nodiscard]] bool towardBase() const noexcept { return towardBase_; }
  [[nodiscard]] QLineEdit& rateField() const noexcept { return *rate_; }
  [[nodiscard]] QLabel& errorLabel() const noexcept { return *error_; }
  void setDay(QDate day);
  // Sets the direction, inverting a readable typed rate.
  void flip(bool towardBase);
  void save();

 private:
  void pickDate();
  void showDirection();
  void setBusy(bool busy);

  StateContainer& container_;
  Currency currency_;
  Currency base_;
  std::optional<ExchangeRate> row_;
  QDate date_;
  bool towardBase_ = true;
  QPushButton* dateButton_;
  QPushButton* toBase_;
  QPushButton* fromBase_;
  QLabel* prefix_;
  QLabel* suffix_;
  QLineEdit* rate_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace pv
