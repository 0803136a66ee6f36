// One computed report on the reports page: the header with the title, the
// fallback mark, the add-favourite star and the CSV, HTML, TXT and Print
// buttons; the chart when the report has one; the grid table. A newer
// report of the same view replaces the header and the table and moves the
// chart on screen to its figures. UI thread only.
#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>

#include "reports/builder/report_data.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/lists/list_export.h"

class QLabel;
class QGridLayout;
class QVBoxLayout;
class QWidget;

namespace pv {

class FlowLayout;
class ReportChartBlock;
class ReportGridTable;

struct ReportViewInputs {
  std::shared_ptr<const ReportData> data;  // never null; unchanged while shown
  std::function<void(const QString& firstCell)> drillDown;
  std::function<void(const ReportGrid& grid, const QString& title)> print;
  std::function<void()> addFavorite;
  bool showEmpty = false;
  SavePanel savePanel{};  // none: the platform's save dialog over the view
};

// objectName "report-view". The header "report-view-header" holds the
// title "report-view-title", the mark "report-view-fallback" when codes
// were converted one to one, and the buttons "report-add-favorite",
// "report-export-csv", "report-export-html", "report-export-txt" and
// "report-print": in one row from 560 pixels of header width, else under
// the title flowing over as many lines as needed.
class ReportView final : public QScrollArea {
 public:
  static constexpr int kOneRowFrom = 560;

  ReportView(ReportViewInputs inputs, const AppTheme& theme, QWidget* parent = nullptr);

  // Shows another report in place; a save panel not given stays.
  void setInputs(ReportViewInputs inputs);

  [[nodiscard]] const ReportData& data() const noexcept { return *inputs_.data; }
  // The header's layout in force.
  [[nodiscard]] bool headerInOneRow() const noexcept { return oneRow_; }

  // Saves `text` where the save panel says, then "Saved to …" on the
  // window's message bar, nothing after a cancel, or the failure bar
  // "Export failed: …".
  void exportText(const QString& text, const QString& suggestedName, const QString& extension);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildHeader(QWidget* parent);
  void arrangeHeader(int width);
  ReportGridTable* buildTable(QWidget* parent);

  ReportViewInputs inputs_;
  FinanceColors colours_;
  QColor subtotalBackground_;
  QVBoxLayout* column_ = nullptr;
  ReportChartBlock* chart_ = nullptr;
  ReportGridTable* table_ = nullptr;
  QWidget* header_ = nullptr;
  QGridLayout* headerGrid_ = nullptr;
  QWidget* titlePart_ = nullptr;
  QWidget* buttons_ = nullptr;
  bool oneRow_ = false;
  bool arranged_ = false;
};

}  // namespace pv
