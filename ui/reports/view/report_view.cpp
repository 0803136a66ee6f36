#include "ui/reports/view/report_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/text/app_localizations.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/reports/view/report_chart_block.h"
#include "ui/reports/view/report_grid_table.h"

namespace pv {

namespace {

// One line, cut with an ellipsis when the width runs out; text() keeps the
// whole title.
class ElidedTitle final : public QLabel {
 public:
  ElidedTitle(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(plainAutoText(text));
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

QPushButton* outlinedButton(const char* name, const QString& label, Symbol symbol, const QColor& colour,
                            QWidget* parent) {
  auto* button = new QPushButton(symbolIcon(symbol, colour), label, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Off screen at once, deleted once control is back in the event loop: it
// may hold the control whose signal got us here.
void discard(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);  // hidden, so no window of its own
  widget->deleteLater();
}

}  // namespace

ReportView::ReportView(ReportViewInputs inputs, const AppTheme& theme, QWidget* parent)
    : QScrollArea(parent),
      inputs_(std::move(inputs)),
      colours_(theme.finance),
      subtotalBackground_(subtotalRowBackground(theme.scheme)) {
  setObjectName(QStringLiteral("report-view"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!inputs_.savePanel) inputs_.savePanel = platformSavePanel(this);

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("report-view-content"));
  column_ = new QVBoxLayout(content);
  column_->setSpacing(AppTheme::kSpacing * 2);
  column_->addWidget(buildHeader(content));
  if (inputs_.data->chart.has_value()) {
    chart_ = new ReportChartBlock(*inputs_.data->chart, colours_, content);
    column_->addWidget(chart_);
  }
  table_ = buildTable(content);
  column_->addWidget(table_);
  column_->addStretch(1);
  setWidget(content);
}

void ReportView::setInputs(ReportViewInputs inputs) {
  if (!inputs.savePanel) inputs.savePanel = std::move(inputs_.savePanel);
  inputs_ = std::move(inputs);
  QWidget* content = widget();
  QWidget* oldHeader = header_;
  oldHeader->removeEventFilter(this);
  arranged_ = false;
  delete column_->replaceWidget(oldHeader, buildHeader(content));
  discard(oldHeader);
  header_->show();

  const std::optional<ReportChart>& chart = inputs_.data->chart;
  if (chart_ != nullptr && !(chart.has_value() && chart_->setChart(*chart, colours_))) {
    column_->removeWidget(chart_);
    discard(chart_);
    chart_ = nullptr;
  }
  if (chart_ == nullptr && chart.has_value()) {
    chart_ = new ReportChartBlock(*chart, colours_, content);
    column_->insertWidget(1, chart_);
    chart_->show();
  }

  ReportGridTable* oldTable = table_;
  table_ = buildTable(content);
  delete column_->replaceWidget(oldTable, table_);
  discard(oldTable);
  table_->show();
}

ReportGridTable* ReportView::buildTable(QWidget* parent) {
  ReportGridTable::RowTap onRowTap;
  if (inputs_.data->drillDown && inputs_.drillDown) {
    onRowTap = [this](int row) {
      const QStringList& cells = inputs_.data->grid.rows.at(static_cast<std::size_t>(row));
      inputs_.drillDown(cells.isEmpty() ? QString() : cells.first());
    };
  }
  return new ReportGridTable(std::shared_ptr<const ReportGrid>(inputs_.data, &inputs_.data->grid), std::move(onRowTap),
                             inputs_.showEmpty, subtotalBackground_, parent);
}

QWidget* ReportView::buildHeader(QWidget* parent) {
  const ReportData& data = *inputs_.data;
  header_ = new QWidget(parent);
  header_->setObjectName(QStringLiteral("report-view-header"));
  header_->installEventFilter(this);
  headerGrid_ = new QGridLayout(header_);
  headerGrid_->setContentsMargins(0, 0, 0, 0);
  headerGrid_->setHorizontalSpacing(AppTheme::kSpacing);
  headerGrid_->setVerticalSpacing(AppTheme::kSpacing);

  titlePart_ = new QWidget(header_);
  auto* titleRow = new QHBoxLayout(titlePart_);
  titleRow->setContentsMargins(0, 0, 0, 0);
  auto* title = new ElidedTitle(data.title, titlePart_);
  title->setObjectName(QStringLiteral("report-view-title"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.6);
  title->setFont(large);
  titleRow->addWidget(title, 1);
  if (!data.fallbackCodes.isEmpty()) {
    auto* mark = new FxFallbackIndicator(data.fallbackCodes, {}, titlePart_);
    mark->setObjectName(QStringLiteral("report-view-fallback"));
    titleRow->addWidget(mark);
  }

  const QColor ink = header_->palette().color(QPalette::ButtonText);
  buttons_ = new QWidget(header_);
  buttons_->setObjectName(QStringLiteral("report-view-buttons"));
  auto* flow = new FlowLayout(AppTheme::kSpacing, AppTheme::kSpacing, buttons_);
  flow->setContentsMargins(0, 0, 0, 0);
  auto* star = new QToolButton(buttons_);
  star->setObjectName(QStringLiteral("report-add-favorite"));
  star->setIcon(symbolIcon(Symbol::starOutline, ink));
  star->setToolTip(QStringLiteral("Add to favorites..."));
  star->setAccessibleName(QStringLiteral("Add to favorites..."));
  QObject::connect(star, &QToolButton::clicked, this, [this] {
    if (inputs_.addFavorite) inputs_.addFavorite();
  });
  flow->addWidget(star);

  auto* csv = outlinedButton("report-export-csv", QStringLiteral("CSV"), Symbol::table, ink, buttons_);
  QObject::connect(csv, &QPushButton::clicked, this, [this] {
    const ReportData& d = *inputs_.data;
    exportText(gridToCsv(d.csvGrid()), d.title + QStringLiteral(".csv"), QStringLiteral("csv"));
  });
  auto* html = outlinedButton("report-export-html", QStringLiteral("HTML"), Symbol::globe, ink, buttons_);
  QObject::connect(html, &QPushButton::clicked, this, [this] {
    const ReportData& d = *inputs_.data;
    exportText(gridToHtml(d.grid, d.title), d.title + QStringLiteral(".html"), QStringLiteral("html"));
  });
  auto* txt = outlinedButton("report-export-txt", QStringLiteral("TXT"), Symbol::textLines, ink, buttons_);
  QObject::connect(txt, &QPushButton::clicked, this, [this] {
    const ReportData& d = *inputs_.data;
    exportText(gridToTxt(d.grid), d.title + QStringLiteral(".txt"), QStringLiteral("txt"));
  });
  auto* print = outlinedButton("report-print", QStringLiteral("Print"), Symbol::print, ink, buttons_);
  QObject::connect(print, &QPushButton::clicked, this, [this] {
    // What printing shows or reports is the print operation's business.
    if (inputs_.print) inputs_.print(inputs_.data->grid, inputs_.data->title);
  });
  for (QWidget* button : {static_cast<QWidget*>(csv), static_cast<QWidget*>(html), static_cast<QWidget*>(txt),
                          static_cast<QWidget*>(print)}) {
    flow->addWidget(button);
  }
  arrangeHeader(header_->width());
  return header_;
}

void ReportView::arrangeHeader(int width) {
  const bool oneRow = width >= kOneRowFrom;
  if (arranged_ && oneRow == oneRow_) return;
  arranged_ = true;
  oneRow_ = oneRow;
  headerGrid_->removeWidget(titlePart_);
  headerGrid_->removeWidget(buttons_);
  if (oneRow) {
    // The buttons keep one line; the title takes what is left.
    int needed = 0;
    for (QWidget* button : buttons_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      needed += button->sizeHint().width() + AppTheme::kSpacing;
    }
    buttons_->setMinimumWidth(std::max(0, needed - AppTheme::kSpacing));
    headerGrid_->addWidget(titlePart_, 0, 0);
    headerGrid_->addWidget(buttons_, 0, 1);
    headerGrid_->setColumnStretch(0, 1);
    headerGrid_->setColumnStretch(1, 0);
  } else {
    buttons_->setMinimumWidth(0);
    headerGrid_->addWidget(titlePart_, 0, 0);
    headerGrid_->addWidget(buttons_, 1, 0);
    headerGrid_->setColumnStretch(0, 1);
    headerGrid_->setColumnStretch(1, 0);
  }
}

bool ReportView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_ && event->type() == QEvent::Resize) arrangeHeader(header_->width());
  return QScrollArea::eventFilter(watched, event);
}

void ReportView::exportText(const QString& text, const QString& suggestedName, const QString& extension) {
  // The bar is found before the panel opens: the save may outlast the window.
  SnackBarHost* host = nearestSnackBarHost(this);
  QString failure;
  try {
    const std::optional<QString> path = saveTextFile(text, extension, suggestedName, inputs_.savePanel);
    if (path.has_value() && host != nullptr) host->show({.message = describeSaveResult(*path)});
    return;
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  if (host != nullptr) showFailureSnackBarOnce(*host, l10nOf(this)->accountsExportFailed(failure));
}

}  // namespace pv
