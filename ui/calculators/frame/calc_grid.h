// The calculators' responsive grid and its children: the input fields, the
// date fields and the result figures. UI thread only.
#pragma once

#include <QLayout>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

// One column below 600 px, two below 860 px, three from there.
[[nodiscard]] int calcGridColumns(int width);
// The width of every child: the width less the 16 px gaps, shared.
[[nodiscard]] int calcGridChildWidth(int width);

// Children flow left to right and wrap, 16 px apart across, 12 px between
// rows; each row as tall as its tallest child.
class CalcGridLayout final : public QLayout {
 public:
  explicit CalcGridLayout(QWidget* parent = nullptr);
  ~CalcGridLayout() override;

  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSize() const override;

 private:
  int arrange(const QRect& rect, bool apply) const;
  std::vector<QLayoutItem*> items_;
};

class CalcGrid final : public QWidget {
 public:
  explicit CalcGrid(QWidget* parent = nullptr);
  void add(QWidget* child);
};

// A labelled one-line field, its text at the end, filtered by the key
// filter; `onChange` gets the whole text after every change the user makes.
class CalcInputField final : public QWidget {
 public:
  CalcInputField(const QString& label, const QString& text, std::function<void(const QString&)> onChange,
                 QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit& edit() const noexcept { return *edit_; }

 private:
  QLineEdit* edit_;
};

// A labelled box showing a date with a calendar symbol; a click anywhere on
// it calls `onTap`.
class CalcDateField final : public QWidget {
 public:
  CalcDateField(const QString& label, const QString& date, std::function<void()> onTap, QWidget* parent = nullptr);
  void setDateText(const QString& date);
  [[nodiscard]] QPushButton& button() const noexcept { return *button_; }

 private:
  QPushButton* button_;
};

// A figure: the label small and muted above the value, the value shrunk to
// fit on one line.
class CalcResult final : public QWidget {
 public:
  CalcResult(const QString& label, const QString& value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  [[nodiscard]] QString value() const;
  [[nodiscard]] QLabel& valueLabel() const noexcept { return *value_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  QLabel* value_;
  double fullPointSize_ = 0;
};

}  // namespace pv
