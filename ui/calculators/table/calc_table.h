// The calculators' schedule table: measured columns that share out any room
// left, or, when they do not fit, a frozen first column beside the others
// scrolling sideways, both lists kept level as either scrolls. Two views
// over one model; rows are drawn as they scroll into view. Object names:
// "calc-table", its views "calc-table-main" and "calc-table-frozen". UI
// thread only.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

class QAbstractTableModel;
class QFont;
class QTableView;

namespace pv {

struct CalcColumn {
  QString header;
  std::function<QString(int row)> cell;
};

// The fixed height of a table of `rowCount` rows: rows of 20.3 px scaled
// plus 14, one more for the header and 2 for the border, between 200 and
// 360 (compact) or 420.
[[nodiscard]] int calcTableHeight(int rowCount, bool compact, double textScale = 1.0);

// The texts a column is measured by: its longest cell (the first of equal
// lengths), the first and the last row's, without repeats; none for no rows.
[[nodiscard]] std::vector<QString> calcColumnSamples(const CalcColumn& column, int rowCount);

// Each column's width: the wider of its header in `header` and its samples
// in `body`, plus 22.
[[nodiscard]] std::vector<int> calcColumnWidths(const std::vector<CalcColumn>& columns, int rowCount,
                                                const QFont& header, const QFont& body);

class CalcTable final : public QFrame {
 public:
  CalcTable(std::vector<CalcColumn> columns, int rowCount, int height, QWidget* parent = nullptr);
  ~CalcTable() override;

  // New columns, rows and height, as after a recompute.
  void setContent(std::vector<CalcColumn> columns, int rowCount, int height);

  [[nodiscard]] bool isFrozen() const noexcept { return frozen_; }
  [[nodiscard]] int rowCount() const noexcept { return rowCount_; }
  [[nodiscard]] int rowHeight() const noexcept { return rowHeight_; }
  [[nodiscard]] QString cellText(int row, int column) const;
  // The list of every column, or of all but the first while frozen.
  [[nodiscard]] QTableView& mainView() const noexcept { return *main_; }
  // The first column's own list; hidden unless frozen.
  [[nodiscard]] QTableView& frozenView() const noexcept { return *frozenView_; }
  [[nodiscard]] const std::vector<int>& columnWidths() const noexcept { return widths_; }
  // The selected cells of a view, tabs between cells and lines between rows.
  [[nodiscard]] QString selectedText(const QTableView& view) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Model;
  void measure();
  void arrange();
  void follow(QTableView& mover, QTableView& other);

  std::vector<CalcColumn> columns_;
  int rowCount_ = 0;
  Model* model_;
  QTableView* frozenView_;
  QTableView* main_;
  std::vector<int> widths_;
  int rowHeight_ = 0;
  bool frozen_ = false;
  bool following_ = false;
};

}  // namespace pv
