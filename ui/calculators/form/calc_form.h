// The inputs of one open calculator: declared once with their defaults,
// read from its stored entry, changed only by edits, and written back to
// the store at most once per 600 ms of typing (and at once when the form
// is disposed with a save pending). UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/money.h"

namespace pv {

class CalculatorsStore;
class Clock;
class Timer;

inline constexpr int kCalcSaveDelayMs = 600;

class CalcForm {
 public:
  // `stored`: this calculator's entry as read when it opened (an object, or
  // anything else for none). `clock` runs the save timer.
  CalcForm(NumberMarks marks, QString name, std::function<void()> onChange, nlohmann::ordered_json stored,
           std::shared_ptr<CalculatorsStore> store, std::shared_ptr<Clock> clock);
  ~CalcForm();
  CalcForm(const CalcForm&) = delete;
  CalcForm& operator=(const CalcForm&) = delete;

  // A number input: its finite stored number, else `fallback`, kept at
  // `places` decimals.
  void number(const QString& key, double fallback, int places = 2);
  // An integer input: its stored whole number not above `max`, else
  // `fallback`. There is no lower limit.
  void integer(const QString& key, std::int64_t fallback, std::int64_t max = 1200);

  [[nodiscard]] double n(const QString& key) const;
  [[nodiscard]] std::int64_t i(const QString& key) const;
  // The text an input's field starts with.
  [[nodiscard]] QString text(const QString& key) const;

  // The field's whole text after a change. Text that does not read, or an
  // integer above its maximum, leaves the value as it was.
  void edit(const QString& key, const QString& text);
  // (Re)starts the save timer.
  void scheduleSave();
  [[nodiscard]] bool savePending() const;

  // The number inputs, then the integer inputs, in declared order, then
  // the members of `extra`.
  [[nodiscard]] nlohmann::ordered_json snapshot(const nlohmann::ordered_json& extra) const;

  // Further members of the stored entry; none by default.
  void setExtraValues(std::function<nlohmann::ordered_json()> extra);
  // Whether the inputs may be stored now; always by default.
  void setSaveCondition(std::function<bool()> condition);

  // Starts a pending save at once (not awaited; the save condition still
  // decides), then ends the form. Idempotent; the destructor calls it.
  void dispose();

  // The value written with 6 decimals, read exactly, then written at
  // `places` decimals with the marks' decimal mark, ungrouped.
  [[nodiscard]] static QString valueText(int places, double value, const NumberMarks& marks);

 private:
  struct NumberInput {
    QString key;
    double value = 0;
    int places = 2;
    QString text;
  };
  struct IntegerInput {
    QString key;
    std::int64_t value = 0;
    std::int64_t max = 1200;
  };
  void write();
  [[nodiscard]] const nlohmann::ordered_json* storedValue(const QString& key) const;
  [[nodiscard]] NumberInput* findNumber(const QString& key);
  [[nodiscard]] IntegerInput* findInteger(const QString& key);
  [[nodiscard]] const NumberInput* findNumber(const QString& key) const;
  [[nodiscard]] const IntegerInput* findInteger(const QString& key) const;

  NumberMarks marks_;
  std::shared_ptr<CalculatorsStore> store_;
  QString name_;
  std::function<void()> onChange_;
  nlohmann::ordered_json stored_;
  std::vector<NumberInput> numbers_;
  std::vector<IntegerInput> integers_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<Timer> pending_;
  bool disposed_ = false;
  std::function<nlohmann::ordered_json()> extra_;
  std::function<bool()> mayStore_;
};

}  // namespace pv
