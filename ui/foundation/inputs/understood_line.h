// The small line under a field that echoes how its text is understood
// ("= 1,234.50"). 20 pixels high whether or not it shows text, so a form
// does not jump. UI thread only.
#pragma once

#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace pv {

class AmountFunctionResolver;
class StateContainer;
struct NumberMarks;

class UnderstoodLine : public QLabel {
 public:
  using Understand = std::function<std::optional<QString>(const QString&)>;

  // Follows `field`'s text from now on.
  UnderstoodLine(QLineEdit& field, Understand understand, QWidget* parent = nullptr);

  // The echo shown now; empty when there is none.
  [[nodiscard]] const QString& echo() const noexcept { return echo_; }
  // Works the echo out again, for a change that is not of the text.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void draw();

  QLineEdit& field_;
  Understand understand_;
  QString echo_;
};

struct UnderstoodAmountParts {
  std::optional<int> digits = std::nullopt;  // the currency's places; none: the value's own
  bool refusesAmbiguity = true;              // nothing for a text that reads two ways
  bool expression = false;                   // the field takes calculations
  bool absolute = false;                     // echo without the sign
  AmountFunctionResolver* functions = nullptr;
};

// The echo of an amount field in the number marks in force, following them
// when they change. `state` outlives the line.
class UnderstoodAmountLine final : public UnderstoodLine {
 public:
  UnderstoodAmountLine(QLineEdit& field, StateContainer& state, UnderstoodAmountParts parts,
                       QWidget* parent = nullptr);
  ~UnderstoodAmountLine() override;
};

}  // namespace pv
