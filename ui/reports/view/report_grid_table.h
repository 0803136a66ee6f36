// A report's grid on screen: a table model of the ReportGrid and the table
// that shows it, or "No data for this period." when the grid has no body
// rows. Cells show exactly the grid's texts. UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

#include "reports/grid/report_grid.h"

class QLabel;
class QTableView;

namespace pv {

struct ColorScheme;

// The body rows in grid order, then the total row when there is one.
// Numeric columns align right (headers too); subtotal rows and the total row
// are bold, subtotal rows on `subtotalBackground`. Nothing is selectable or
// editable.
class ReportGridModel final : public QAbstractTableModel {
 public:
  explicit ReportGridModel(ReportGrid grid, QColor subtotalBackground = {}, QObject* parent = nullptr);
  // Shares the grid; it stays unchanged while the model lives.
  ReportGridModel(std::shared_ptr<const ReportGrid> grid, QColor subtotalBackground, QObject* parent = nullptr);
  // A long grid this model holds the last of is freed on a pool thread.
  ~ReportGridModel() override;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

  // A body row that is no subtotal line: the rows a tap may open.
  [[nodiscard]] bool tappable(int row) const;
  [[nodiscard]] const ReportGrid& grid() const noexcept { return *grid_; }

 private:
  [[nodiscard]] const QStringList* rowAt(int row) const;
  [[nodiscard]] bool numeric(int column) const;
  [[nodiscard]] bool bold(int row) const;

  std::shared_ptr<const ReportGrid> grid_;
  QColor subtotalBackground_;
};

// The theme's highest surface container at half opacity.
[[nodiscard]] QColor subtotalRowBackground(const ColorScheme& scheme);

// objectName "report-grid-table"; the table "report-table" with its own
// horizontal scroll bar "report-table-horizontal-scrollbar", always shown,
// or the label "report-table-empty". The table is as tall as its rows: the
// view around it scrolls vertically.
class ReportGridTable final : public QWidget {
 public:
  using RowTap = std::function<void(int bodyRow)>;

  ReportGridTable(ReportGrid grid, RowTap onRowTap, bool showEmpty, QColor subtotalBackground,
                  QWidget* parent = nullptr);
  // Shares the grid, which stays unchanged while the table lives.
  ReportGridTable(std::shared_ptr<const ReportGrid> grid, RowTap onRowTap, bool showEmpty, QColor subtotalBackground,
                  QWidget* parent = nullptr);

  ~ReportGridTable() override;

  [[nodiscard]] QTableView* table() const noexcept { return table_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitRows();
  void fitColumns();
  void fitHeight();

  RowTap onRowTap_;
  bool fitPending_ = false;
  QTableView* table_ = nullptr;
  ReportGridModel* model_ = nullptr;
  class Advances;
  struct FontAdvances;
  std::unique_ptr<FontAdvances> advances_;  // the cells' texts', kept per font
};

}  // namespace pv
