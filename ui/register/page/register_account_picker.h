// The account bar of the wide layout: "Account" with the drop-down of the
// accounts, and the hide-reconciled switch, as two groups that wrap onto a
// second line when the bar is short. Below 480 pixels the drop-down takes
// the bar's remaining width and cuts long names. UI thread only.
#pragma once

#include <QComboBox>
#include <QWidget>

class QCheckBox;

namespace pv {

// A drop-down whose shown text is cut with an ellipsis when it is narrower
// than the name.
class ElidingComboBox final : public QComboBox {
 public:
  explicit ElidingComboBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class RegisterAccountPicker final : public QWidget {
 public:
  // Below this width the drop-down fills its line.
  static constexpr int kNarrowBelow = 480;

  explicit RegisterAccountPicker(QWidget* parent = nullptr);

  [[nodiscard]] QComboBox& accounts() const noexcept { return *accounts_; }
  [[nodiscard]] QCheckBox& hideReconciled() const noexcept { return *hideReconciled_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* accountGroup_ = nullptr;
  ElidingComboBox* accounts_ = nullptr;
  QCheckBox* hideReconciled_ = nullptr;
};

}  // namespace pv
