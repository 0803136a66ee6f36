// A layout that places its items left to right and wraps onto further lines
// when the width runs out; hidden items take no space.
#pragma once

#include <QLayout>

#include <vector>

namespace pv {

class FlowLayout final : public QLayout {
 public:
  FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }
  [[nodiscard]] QSize minimumSize() const override;
  // Each line centred in the width rather than starting at the left.
  void setCentred(bool centred) { centred_ = centred; }

 private:
  // The height used; places the items when `apply`.
  int arrange(const QRect& rect, bool apply) const;

  std::vector<QLayoutItem*> items_;
  int horizontal_;
  int vertical_;
  bool centred_ = false;
};

}  // namespace pv
