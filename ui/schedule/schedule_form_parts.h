// The small pieces the schedule form is built of: captions, named line
// fields, helper lines under a field, a row of segmented buttons, and the
// circle the save button shows while a save runs. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <initializer_list>
#include <tuple>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;

namespace pv {

[[nodiscard]] QLabel* formCaption(const QString& text, QWidget* parent);

// An empty field named `name`, spoken as `label`.
[[nodiscard]] QLineEdit* formField(const QString& name, const QString& label, QWidget* parent);

// A wrapped line in smaller, placeholder-coloured type.
[[nodiscard]] QLabel* formHelperLine(const QString& name, const QString& text, QWidget* parent);

// Checkable buttons side by side in `row`, one of them on: (id, text,
// object name) each.
[[nodiscard]] QButtonGroup* formSegments(QWidget* parent, QHBoxLayout* row,
                                         std::initializer_list<std::tuple<int, const char*, const char*>> segments);

// Turns while shown.
class SavingCircle final : public QWidget {
 public:
  explicit SavingCircle(QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace pv
