#include "ui/reports/view/report_grid_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

ReportGridModel::ReportGridModel(ReportGrid grid, QColor subtotalBackground, QObject* parent)
    : ReportGridModel(std::make_shared<const ReportGrid>(std::move(grid)), subtotalBackground, parent) {}

ReportGridModel::ReportGridModel(std::shared_ptr<const ReportGrid> grid, QColor subtotalBackground, QObject* parent)
    : QAbstractTableModel(parent), grid_(std::move(grid)), subtotalBackground_(subtotalBackground) {}

ReportGridModel::~ReportGridModel() {
  // Freeing a long list's texts would hold the UI thread up; what the grid
  // is shared with is the UI thread's alone, so a last holder stays last.
  constexpr std::size_t kFreedAside = 1000;
  if (grid_.use_count() == 1 && grid_->rows.size() > kFreedAside) {
    QThreadPool::globalInstance()->start([grid = std::move(grid_)]() mutable { grid.reset(); });
  }
}

int ReportGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(grid_->rows.size()) + (grid_->totals.has_value() ? 1 : 0);
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(grid_->headers.size());
}

const QStringList* ReportGridModel::rowAt(int row) const {
  if (row < 0) return nullptr;
  if (row < static_cast<int>(grid_->rows.size())) return &grid_->rows[static_cast<std::size_t>(row)];
  if (row == static_cast<int>(grid_->rows.size()) && grid_->totals.has_value()) return &*grid_->totals;
  return nullptr;
}

bool ReportGridModel::numeric(int column) const {
  return column >= 0 && column < static_cast<int>(grid_->numeric.size()) &&
         grid_->numeric[static_cast<std::size_t>(column)];
}

bool ReportGridModel::bold(int row) const { return !tappable(row) && rowAt(row) != nullptr; }

bool ReportGridModel::tappable(int row) const {
  return row >= 0 && row < static_cast<int>(grid_->rows.size()) && !grid_->subtotalRows.contains(row);
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const QStringList* cells = rowAt(index.row());
  if (cells == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      // A row shorter than the headers leaves its last cells empty.
      return index.column() < cells->size() ? cells->at(index.column()) : QString();
    case Qt::ToolTipRole:
      return index.column() < cells->size() ? plainAutoText(cells->at(index.column())) : QString();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(numeric(index.column()) ? Qt::AlignRight | Qt::AlignVCenter
                                                                        : Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::FontRole:
      if (bold(index.row())) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    case Qt::BackgroundRole:
      if (grid_->subtotalRows.contains(index.row()) && subtotalBackground_.isValid()) return subtotalBackground_;
      return {};
    default:
      return {};
  }
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= grid_->headers.size()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return grid_->headers.at(section);
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(numeric(section) ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QColor subtotalRowBackground(const ColorScheme& scheme) {
  // The scheme's one container tone is its highest; the surface stands in
  // for a scheme without one.
  QColor colour = scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : scheme.surface;
  colour.setAlphaF(0.5F);
  return colour;
}

namespace {

// Characters that the shaper only places one after the other: figures,
// ASCII punctuation, spaces and currency signs, which form no ligatures.
// A text made of them alone is as wide as its characters' advances plus
// the kerning of each adjacent pair.
bool placedOneByOne(char16_t c) {
  if (c >= 0x20 && c < 0x7F) return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
  return c == 0xA0 || (c >= 0xA2 && c <= 0xA5) || c == 0x2009 || c == 0x202F || c == 0x2212 ||
         (c >= 0x20A0 && c <= 0x20CF);
}

}  // namespace

// The cells' text advances in one form (plain or bold) of one font: those
// of amounts and dates worked out from their characters and the pairs'
// kerning, each measured once; any other text measured whole, once.
class ReportGridTable::Advances {
 public:
  explicit Advances(const QFont& font) : metrics_(font) {}

  qreal of(const QString& text) {
    const QStringView view(text);
    if (std::all_of(view.begin(), view.end(), [](QChar c) { return placedOneByOne(c.unicode()); })) {
      qreal total = 0;
      for (qsizetype i = 0; i < view.size(); ++i) {
        total += single(view[i].unicode());
        if (i > 0) total += kerning(view[i - 1].unicode(), view[i].unicode());
      }
      return total;
    }
    auto found = whole_.constFind(text);
    if (found == whole_.cend()) found = whole_.insert(text, metrics_.horizontalAdvance(text));
    return *found;
  }

 private:
  qreal single(char16_t c) {
    if (c < kAscii) {
      qreal& known = asciiSingles_[c];
      if (std::isnan(known)) known = metrics_.horizontalAdvance(QString(QChar(c)));
      return known;
    }
    auto found = singles_.constFind(c);
    if (found == singles_.cend()) found = singles_.insert(c, metrics_.horizontalAdvance(QString(QChar(c))));
    return *found;
  }

  qreal kerning(char16_t a, char16_t b) {
    if (a < kAscii && b < kAscii) {
      qreal& known = asciiPairs_[std::size_t{a} * kAscii + b];
      if (std::isnan(known)) known = measuredKerning(a, b);
      return known;
    }
    const quint32 key = (quint32(a) << 16) | b;
    auto found = pairs_.constFind(key);
    if (found == pairs_.cend()) found = pairs_.insert(key, measuredKerning(a, b));
    return *found;
  }

  qreal measuredKerning(char16_t a, char16_t b) {
    const QChar pair[] = {QChar(a), QChar(b)};
    return metrics_.horizontalAdvance(QString(pair, 2)) - single(a) - single(b);
  }

  // Amounts and dates are mostly ASCII: flat tables, unknown while NaN.
  static constexpr char16_t kAscii = 128;
  QFontMetricsF metrics_;
  std::vector<qreal> asciiSingles_ = std::vector<qreal>(kAscii, std::numeric_limits<qreal>::quiet_NaN());
  std::vector<qreal> asciiPairs_ = std::vector<qreal>(kAscii * kAscii, std::numeric_limits<qreal>::quiet_NaN());
  QHash<char16_t, qreal> singles_;
  QHash<quint32, qreal> pairs_;
  QHash<QString, qreal> whole_;
};

struct ReportGridTable::FontAdvances {
  QFont font;
  std::array<std::unique_ptr<Advances>, 2> byForm;  // plain, bold
};

ReportGridTable::~ReportGridTable() = default;

ReportGridTable::ReportGridTable(ReportGrid grid, RowTap onRowTap, bool showEmpty, QColor subtotalBackground,
                                 QWidget* parent)
    : ReportGridTable(std::make_shared<const ReportGrid>(std::move(grid)), std::move(onRowTap), showEmpty,
                      subtotalBackground, parent) {}

ReportGridTable::ReportGridTable(std::shared_ptr<const ReportGrid> grid, RowTap onRowTap, bool showEmpty,
                                 QColor subtotalBackground, QWidget* parent)
    : QWidget(parent), onRowTap_(std::move(onRowTap)) {
  setObjectName(QStringLiteral("report-grid-table"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (grid->rows.empty() && !showEmpty) {
    auto* empty = new QLabel(QStringLiteral("No data for this period."), this);
    empty->setObjectName(QStringLiteral("report-table-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setContentsMargins(0, 24, 0, 24);
    column->addWidget(empty);
    return;
  }
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("report-table"));
  model_ = new ReportGridModel(std::move(grid), subtotalBackground, table_);
  table_->setModel(model_);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setSortingEnabled(false);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionsClickable(false);
  // Sized by fitColumns, as resizing to contents would size them.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setStretchLastSection(false);
  // Cells never wrap, so every row has one line's height: one measured
  // height for all rows instead of sizing each of a long list's rows.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setMinimumSectionSize(1);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->horizontalScrollBar()->setObjectName(QStringLiteral("report-table-horizontal-scrollbar"));
  table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  QObject::connect(table_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (onRowTap_ && model_->tappable(index.row())) onRowTap_(index.row());
  });
  column->addWidget(table_);
  // Fitted once shown: the style sets the fonts and margins on the way.
  fitPending_ = true;
}

void ReportGridTable::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitPending_) fitRows();
}

void ReportGridTable::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
    // While hidden, the next show fits.
    if (isVisible()) {
      fitRows();
    } else {
      fitPending_ = true;
    }
  }
}

void ReportGridTable::fitRows() {
  if (table_ == nullptr) return;
  fitPending_ = false;
  fitColumns();
  // A sample of body rows and the last (total) row: bold rows share the
  // plain rows' line height.
  // QTableView hides the measure that its base class offers.
  const QAbstractItemView& view = *table_;
  const int rows = model_->rowCount();
  int height = 0;
  for (int row = 0; row < std::min(rows, 64); ++row) height = std::max(height, view.sizeHintForRow(row));
  if (rows > 64) height = std::max(height, view.sizeHintForRow(rows - 1));
  if (height > 0) table_->verticalHeader()->setDefaultSectionSize(height);
  fitHeight();
}

void ReportGridTable::fitColumns() {
  // Each column as wide as its widest cell among the first rows, those the
  // header measures when it resizes to contents, and as its own header.
  // The delegate lays out every text it measures; here the texts' advances
  // in the plain and the bold font pick each column's widest cells, and
  // only those are measured as the view measures them. The advances are
  // kept while the font stays: a style change measures only those cells.
  constexpr int kMeasuredRows = 1000;  // the header's resize precision
  if (advances_ == nullptr || advances_->font != table_->font()) {
    QFont boldFont = table_->font();
    boldFont.setBold(true);
    advances_ = std::make_unique<FontAdvances>();
    advances_->font = table_->font();
    advances_->byForm = {std::make_unique<Advances>(table_->font()), std::make_unique<Advances>(boldFont)};
  }
  const ReportGrid& grid = model_->grid();
  const int rows = std::min(model_->rowCount(), kMeasuredRows);
  QHeaderView& header = *table_->horizontalHeader();
  for (int column = 0; column < model_->columnCount(); ++column) {
    std::array<int, 2> widest{-1, -1};  // plain, bold
    std::array<qreal, 2> widestAdvance{-1, -1};
    for (int row = 0; row < rows; ++row) {
      const QStringList& cells =
          row < static_cast<int>(grid.rows.size()) ? grid.rows[static_cast<std::size_t>(row)] : *grid.totals;
      const std::size_t bold = model_->tappable(row) ? 0 : 1;
      const qreal advance = column < cells.size() ? advances_->byForm[bold]->of(cells.at(column)) : 0;
      if (advance > widestAdvance[bold]) {
        widestAdvance[bold] = advance;
        widest[bold] = row;
      }
    }
    int width = header.sectionSizeHint(column);
    for (const int row : widest) {
      if (row >= 0) width = std::max(width, table_->sizeHintForIndex(model_->index(row, column)).width());
    }
    header.resizeSection(column, std::clamp(width, header.minimumSectionSize(), header.maximumSectionSize()));
  }
}

void ReportGridTable::fitHeight() {
  // Every row shown: the page scrolls, never the table itself.
  // The header keeps the rows' total height: no walk over the rows, which
  // every row's resize would repeat.
  const int height = table_->horizontalHeader()->sizeHint().height() +
                     table_->horizontalScrollBar()->sizeHint().height() + 2 * table_->frameWidth() +
                     table_->verticalHeader()->length();
  table_->setFixedHeight(height);
}

}  // namespace pv
