#include "ui/calculators/table/calc_table.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pv {
namespace {

constexpr int kCellInset = 10;
constexpr int kColumnExtra = 22;

QFont headerFontOf(const QFont& body) {
  QFont header = body;
  header.setWeight(QFont::DemiBold);
  return header;
}

// Cells on one line, at the right, 10 px in from each side.
class InsetDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem inset(option);
    inset.rect.adjust(kCellInset, 0, -kCellInset, 0);
    inset.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, inset, index);
  }
};

}  // namespace

class CalcTable::Model final : public QAbstractTableModel {
 public:
  explicit Model(CalcTable& table) : QAbstractTableModel(&table), table_(table) {}
  void reset() {
    beginResetModel();
    endResetModel();
  }
  [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(0, table_.rowCount_);
  }
  [[nodiscard]] int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(table_.columns_.size());
  }
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return table_.cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount({})) return {};
    if (role == Qt::DisplayRole) return table_.columns_[static_cast<std::size_t>(section)].header;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole) return headerFontOf(table_.font());
    return {};
  }
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

 private:
  CalcTable& table_;
};

int calcTableHeight(int rowCount, bool compact, double textScale) {
  const double row = 20.3 * textScale + 14;
  const double height = (std::max(rowCount, 0) + 1) * row + 2;
  const double capped = std::min(height, compact ? 360.0 : 420.0);
  return static_cast<int>(std::lround(std::max(capped, 200.0)));
}

std::vector<QString> calcColumnSamples(const CalcColumn& column, int rowCount) {
  if (rowCount <= 0 || !column.cell) return {};
  QString longest;
  for (int row = 0; row < rowCount; ++row) {
    QString text = column.cell(row);
    if (row == 0 || text.size() > longest.size()) longest = std::move(text);
  }
  std::vector<QString> samples{longest};
  for (const QString& edge : {column.cell(0), column.cell(rowCount - 1)}) {
    if (std::find(samples.begin(), samples.end(), edge) == samples.end()) samples.push_back(edge);
  }
  return samples;
}

std::vector<int> calcColumnWidths(const std::vector<CalcColumn>& columns, int rowCount, const QFont& header,
                                  const QFont& body) {
  const QFontMetrics headerMetrics(header);
  const QFontMetrics bodyMetrics(body);
  std::vector<int> widths;
  widths.reserve(columns.size());
  for (const CalcColumn& column : columns) {
    int widest = headerMetrics.horizontalAdvance(column.header);
    for (const QString& sample : calcColumnSamples(column, rowCount)) {
      widest = std::max(widest, bodyMetrics.horizontalAdvance(sample));
    }
    widths.push_back(widest + kColumnExtra);
  }
  return widths;
}

CalcTable::CalcTable(std::vector<CalcColumn> columns, int rowCount, int height, QWidget* parent)
    : QFrame(parent),
      columns_(std::move(columns)),
      rowCount_(rowCount),
      model_(new Model(*this)),
      frozenView_(new QTableView(this)),
      main_(new QTableView(this)) {
  setObjectName(QStringLiteral("calc-table"));
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(1);
  setForegroundRole(QPalette::Mid);
  frozenView_->setObjectName(QStringLiteral("calc-table-frozen"));
  main_->setObjectName(QStringLiteral("calc-table-main"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(0);
  row->addWidget(frozenView_);
  row->addWidget(main_, 1);
  for (QTableView* view : {frozenView_, main_}) {
    view->setModel(model_);
    view->setItemDelegate(new InsetDelegate(view));
    view->setFrameShape(QFrame::NoFrame);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideNone);
    // The cells' texts can be selected and copied, as every text of the frame.
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::ClickFocus);
    view->installEventFilter(this);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* top = view->horizontalHeader();
    top->setSectionResizeMode(QHeaderView::Fixed);
    top->setMinimumSectionSize(1);
    top->setHighlightSections(false);
    top->setSectionsClickable(false);
    top->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The header's 1 px divider and its cells' insets.
    top->setStyleSheet(QStringLiteral("QHeaderView::section { border: none; border-bottom: 1px solid palette(mid); "
                                      "padding: 0px %1px; background: palette(base); }")
                           .arg(kCellInset));
  }
  frozenView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozenView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  main_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(frozenView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int) { follow(*frozenView_, *main_); });
  connect(main_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { follow(*main_, *frozenView_); });
  setFixedHeight(height);
  measure();
  arrange();
}

CalcTable::~CalcTable() = default;

void CalcTable::setContent(std::vector<CalcColumn> columns, int rowCount, int height) {
  columns_ = std::move(columns);
  rowCount_ = rowCount;
  model_->reset();
  // Measured before the new height lays the table out again.
  measure();
  setFixedHeight(height);
  arrange();
}

QString CalcTable::cellText(int row, int column) const {
  if (row < 0 || row >= rowCount_ || column < 0 || column >= static_cast<int>(columns_.size())) return {};
  const CalcColumn& each = columns_[static_cast<std::size_t>(column)];
  return each.cell ? each.cell(row) : QString();
}

void CalcTable::measure() {
  const QFont body = font();
  widths_ = calcColumnWidths(columns_, rowCount_, headerFontOf(body), body);
  rowHeight_ = static_cast<int>(std::lround(QFontInfo(body).pixelSize() * 1.45 + 14));
  for (QTableView* view : {frozenView_, main_}) {
    view->verticalHeader()->setDefaultSectionSize(rowHeight_);
    view->horizontalHeader()->setFixedHeight(rowHeight_);
  }
}

void CalcTable::arrange() {
  const int count = static_cast<int>(std::min(columns_.size(), widths_.size()));
  const int total = std::accumulate(widths_.begin(), widths_.end(), 0);
  const int inner = std::max(0, width() - 2);
  const bool overflows = (rowCount_ + 1) * rowHeight_ > height() - 2;
  const int scrollBar = overflows ? main_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, main_) : 0;
  const int available = std::max(0, inner - scrollBar);
  frozen_ = count > 1 && total > available;
  std::vector<int> shown = widths_;
  if (!frozen_ && count > 0 && total < available) {
    const int surplus = (available - total) / count;
    for (int& w : shown) w += surplus;
  }
  for (int c = 0; c < count; ++c) {
    const int w = shown[static_cast<std::size_t>(c)];
    main_->horizontalHeader()->resizeSection(c, w);
    frozenView_->horizontalHeader()->resizeSection(c, w);
    main_->setColumnHidden(c, frozen_ && c == 0);
    frozenView_->setColumnHidden(c, c != 0);
  }
  frozenView_->setVisible(frozen_);
  if (frozen_) {
    frozenView_->setFixedWidth(shown.front());
    main_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    follow(*main_, *frozenView_);
  } else {
    main_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
}

void CalcTable::follow(QTableView& mover, QTableView& other) {
  // The jump below moves the other list, whose own signal would jump this
  // one back.
  if (following_ || !frozen_) return;
  QScrollBar* from = mover.verticalScrollBar();
  QScrollBar* to = other.verticalScrollBar();
  const int target = std::clamp(from->value(), to->minimum(), to->maximum());
  if (target == to->value()) return;
  following_ = true;
  to->setValue(target);
  following_ = false;
}

QString CalcTable::selectedText(const QTableView& view) const {
  QModelIndexList picked = view.selectionModel()->selectedIndexes();
  std::sort(picked.begin(), picked.end(), [](const QModelIndex& a, const QModelIndex& b) {
    return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
  });
  QString text;
  int row = -1;
  for (const QModelIndex& index : picked) {
    if (view.isColumnHidden(index.column())) continue;
    if (row != -1) text += index.row() != row ? QLatin1Char('\n') : QLatin1Char('\t');
    row = index.row();
    text += cellText(index.row(), index.column());
  }
  return text;
}

bool CalcTable::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    for (QTableView* view : {frozenView_, main_}) {
      if (watched == view) {
        QGuiApplication::clipboard()->setText(selectedText(*view));
        return true;
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

void CalcTable::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  arrange();
}

void CalcTable::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    measure();
    arrange();
  }
}

}  // namespace pv
