// The filters icon button of the report's filter bar, with a badge that
// shows how many filters are on. UI thread.
#pragma once

#include <QToolButton>

#include <functional>

class QLabel;

namespace pv {

class ReportFiltersButton final : public QToolButton {
 public:
  // Object name "report-filters-button"; the badge "report-filters-badge".
  ReportFiltersButton(int count, std::function<void()> action, QWidget* parent = nullptr);

  // The badge shows the count from 1 on and hides at 0.
  void setCount(int count);
  [[nodiscard]] QLabel& badge() const noexcept { return *badge_; }

 private:
  QLabel* badge_;
};

}  // namespace pv
