// What the three calculator dialogs share: the frame with its column (the
// inputs' grid, the figures' grid and the schedule table), the form over
// the stored inputs with the finite flag as its save condition, and the
// money texts in the base currency's style. Each edit, date pick and style
// change recomputes and redraws. UI thread only.
#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/date_format.h"
#include "core/money.h"
#include "database/values/accounts/account_money_style.h"
#include "ui/calculators/frame/calc_dialog_frame.h"
#include "ui/calculators/table/calc_table.h"

namespace pv {

class CalcDateField;
class CalcForm;
class CalcGrid;
class CalcInputField;
class CalcResult;
class StateContainer;

// calcFixed2 of the value read exactly and formatted in `style`; empty
// while the style is pending or when the value is no finite number.
[[nodiscard]] QString calcMoneyText(double value, const MoneyStyle& style);
// An integer input as an engine's count: held to the range of an int.
[[nodiscard]] int calcCount(std::int64_t value);

class CalcDialogBase : public CalcDialogFrame {
 public:
  ~CalcDialogBase() override;

  [[nodiscard]] CalcForm& form() const noexcept { return *form_; }
  [[nodiscard]] bool figuresFinite() const noexcept { return finite_; }
  [[nodiscard]] CalcTable& table() const noexcept { return *table_; }

 protected:
  // `name`: the calculator's entry in the store; `stored`: that entry.
  CalcDialogBase(StateContainer& container, const QString& title, const QString& name,
                 nlohmann::ordered_json stored, QWidget* parent);

  // Declares the inputs and builds the fields: run once by the subclass's
  // constructor, which then calls finishBuilding().
  void finishBuilding();
  // Recomputes the figures; sets the finite flag, the figures' texts and
  // the table's columns and rows.
  virtual void recompute() = 0;

  [[nodiscard]] CalcInputField* addInput(const QString& objectName, const QString& label, const QString& key);
  [[nodiscard]] CalcDateField* addDate(const QString& objectName, const QString& label, const QDate& date,
                                       std::function<void()> onTap);
  [[nodiscard]] CalcResult* addResult(const QString& objectName, const QString& label);
  // The day the user picks from 1900 to 2200, starting at `initial`.
  [[nodiscard]] std::optional<QDate> pickDay(const QDate& initial);
  [[nodiscard]] QDate today() const;
  void showTable(std::vector<CalcColumn> columns, int rowCount);
  void setFinite(bool finite) { finite_ = finite; }

  [[nodiscard]] QString money(double value) const { return finite_ ? calcMoneyText(value, style_) : QString(); }
  [[nodiscard]] const LoftdeskDateFormat& dates() const noexcept { return dates_; }
  [[nodiscard]] const MoneyStyle& style() const noexcept { return style_; }

  StateContainer& container_;

 private:
  void redraw();

  std::unique_ptr<CalcForm> form_;
  bool finite_ = true;
  MoneyStyle style_;
  LoftdeskDateFormat dates_;
  CalcGrid* inputs_;
  CalcGrid* results_;
  CalcTable* table_;
};

}  // namespace pv
