#include "ui/calculators/form/calc_form.h"

#include <cmath>
#include <limits>

#include "core/calculators/calc_input.h"
#include "core/clock.h"
#include "core/decimal.h"
#include "ui/calculators/form/calculators_store.h"

namespace pv {
namespace {

// A whole number that an int64 holds exactly, from any JSON number.
std::optional<std::int64_t> wholeNumber(const nlohmann::ordered_json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 2^63 itself is past the range: the bounds are exact powers of two.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

CalcForm::CalcForm(NumberMarks marks, QString name, std::function<void()> onChange, nlohmann::ordered_json stored,
                   std::shared_ptr<CalculatorsStore> store, std::shared_ptr<Clock> clock)
    : marks_(std::move(marks)),
      store_(std::move(store)),
      name_(std::move(name)),
      onChange_(std::move(onChange)),
      stored_(stored.is_object() ? std::move(stored) : nlohmann::ordered_json::object()),
      clock_(std::move(clock)),
      extra_([] { return nlohmann::ordered_json::object(); }),
      mayStore_([] { return true; }) {}

CalcForm::~CalcForm() { dispose(); }

QString CalcForm::valueText(int places, double value, const NumberMarks& marks) {
  const QString fixed = QString::number(value, 'f', 6);
  const std::optional<Decimal> exact = Decimal::parse(QStringView(fixed));
  if (!exact) return fixed;
  return amountEntryText(*exact, marks, places);
}

const nlohmann::ordered_json* CalcForm::storedValue(const QString& key) const {
  const auto found = stored_.find(key.toStdString());
  return found == stored_.end() ? nullptr : &*found;
}

void CalcForm::number(const QString& key, double fallback, int places) {
  double value = fallback;
  if (const nlohmann::ordered_json* stored = storedValue(key); stored != nullptr && stored->is_number()) {
    const double read = stored->get<double>();
    if (std::isfinite(read)) value = read;
  }
  NumberInput input{key, value, places, valueText(places, value, marks_)};
  input.value = parseCalcNumber(input.text, marks_).value_or(value);
  numbers_.push_back(std::move(input));
}

void CalcForm::integer(const QString& key, std::int64_t fallback, std::int64_t max) {
  std::int64_t value = fallback;
  if (const nlohmann::ordered_json* stored = storedValue(key); stored != nullptr) {
    if (const std::optional<std::int64_t> whole = wholeNumber(*stored); whole && *whole <= max) value = *whole;
  }
  integers_.push_back({key, value, max});
}

CalcForm::NumberInput* CalcForm::findNumber(const QString& key) {
  for (NumberInput& input : numbers_) {
    if (input.key == key) return &input;
  }
  return nullptr;
}

CalcForm::IntegerInput* CalcForm::findInteger(const QString& key) {
  for (IntegerInput& input : integers_) {
    if (input.key == key) return &input;
  }
  return nullptr;
}

const CalcForm::NumberInput* CalcForm::findNumber(const QString& key) const {
  return const_cast<CalcForm*>(this)->findNumber(key);
}

const CalcForm::IntegerInput* CalcForm::findInteger(const QString& key) const {
  return const_cast<CalcForm*>(this)->findInteger(key);
}

double CalcForm::n(const QString& key) const {
  const NumberInput* input = findNumber(key);
  return input != nullptr ? input->value : 0.0;
}

std::int64_t CalcForm::i(const QString& key) const {
  const IntegerInput* input = findInteger(key);
  return input != nullptr ? input->value : 0;
}

QString CalcForm::text(const QString& key) const {
  if (const NumberInput* input = findNumber(key)) return input->text;
  if (const IntegerInput* input = findInteger(key)) return QString::number(input->value);
  return {};
}

void CalcForm::edit(const QString& key, const QString& text) {
  if (disposed_) return;
  if (IntegerInput* input = findInteger(key)) {
    const std::optional<std::int64_t> read = parseCalcInt(text);
    if (!read || *read > input->max) return;
    input->value = *read;
  } else if (NumberInput* number = findNumber(key)) {
    const std::optional<double> read = parseCalcNumber(text, marks_);
    if (!read) return;
    number->value = *read;
  } else {
    return;
  }
  if (onChange_) onChange_();
  scheduleSave();
}

void CalcForm::scheduleSave() {
  if (disposed_) return;
  pending_.reset();
  pending_ = clock_->startTimer(std::chrono::milliseconds(kCalcSaveDelayMs), [this] { write(); });
}

bool CalcForm::savePending() const { return pending_ != nullptr && pending_->isActive(); }

nlohmann::ordered_json CalcForm::snapshot(const nlohmann::ordered_json& extra) const {
  nlohmann::ordered_json entry = nlohmann::ordered_json::object();
  for (const NumberInput& input : numbers_) entry[input.key.toStdString()] = input.value;
  for (const IntegerInput& input : integers_) entry[input.key.toStdString()] = input.value;
  if (extra.is_object()) {
    for (const auto& [key, value] : extra.items()) entry[key] = value;
  }
  return entry;
}

void CalcForm::setExtraValues(std::function<nlohmann::ordered_json()> extra) { extra_ = std::move(extra); }

void CalcForm::setSaveCondition(std::function<bool()> condition) { mayStore_ = std::move(condition); }

void CalcForm::write() {
  pending_.reset();
  if (mayStore_ && !mayStore_()) return;
  if (!store_) return;
  (void)store_->saveEntry(name_, snapshot(extra_ ? extra_() : nlohmann::ordered_json::object()));
}

void CalcForm::dispose() {
  if (disposed_) return;
  const bool pending = savePending();
  pending_.reset();
  if (pending) write();
  disposed_ = true;
}

}  // namespace pv
