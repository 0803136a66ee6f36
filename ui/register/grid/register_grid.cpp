#include "ui/register/grid/register_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "database/access/register/register_rows.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/register/grid/register_cell_delegate.h"
#include "ui/register/grid/register_grid_style.h"
#include "ui/register/grid/register_long_press.h"

namespace pv {

namespace {

QString rgba(QColor colour, double opacity) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(static_cast<double>(colour.alphaF()) * opacity, 0, 'f', 3);
}

// The register's own scrollbars: 10 pixels thick with rounded ends, 2 pixels
// off the track's sides; the vertical one starts below the column headers.
QString scrollbarSheet(const RegisterGridStyle& style) {
  const QString thumb = rgba(style.cellTextColour, 0.45);
  const QString track = rgba(style.outerBorder, 0.22);
  return QStringLiteral("QScrollBar#register-vertical-scrollbar { width: 14px; margin: %3px 2px 2px 2px; "
                        "background: transparent; border: none; }"
                        "QScrollBar#register-horizontal-scrollbar { height: 14px; margin: 2px 2px 2px 2px; "
                        "background: transparent; border: none; }"
                        "QScrollBar#register-vertical-scrollbar::groove, "
                        "QScrollBar#register-horizontal-scrollbar::groove { background: %2; border: none; "
                        "border-radius: 5px; }"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: %2; border-radius: 5px; }"
                        "QScrollBar::handle { background: %1; border-radius: 5px; min-height: 24px; "
                        "min-width: 24px; }"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }")
      .arg(thumb, track)
      .arg(RegisterGridStyle::kRowPitch + 2);
}

QString moneyStyleText(const std::optional<MoneyStyle>& style) {
  if (!style) return QStringLiteral("MoneyStyle.pending");
  const QString sample = QStringLiteral("1") + style->marks.group + QStringLiteral("234") + style->marks.decimal +
                         QStringLiteral("5");
  return QStringLiteral("MoneyStyle(%1, %2, %3)").arg(style->symbol, QString::number(style->decimalPlaces), sample);
}

// Holds the grid's change notice back while a batch runs, then sends one.
class Batch {
 public:
  Batch(bool& flag, std::function<void()> done) : flag_(flag), done_(std::move(done)) { flag_ = true; }
  ~Batch() {
    flag_ = false;
    done_();
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  bool& flag_;
  std::function<void()> done_;
};

}  // namespace

RegisterGrid::RegisterGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("registerGrid"));
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("registerGridTable"));
  model_ = new RegisterGridModel(this);
  delegate_ = new RegisterCellDelegate(*model_, *view_, this);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setWordWrap(false);
  view_->setCornerButtonEnabled(false);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The grid line is the row's one-pixel border: rows lie 46 pixels apart.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setMinimumSectionSize(RegisterGridStyle::kRowPitch);
  view_->verticalHeader()->setDefaultSectionSize(RegisterGridStyle::kRowPitch);
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setHighlightSections(false);
  // Columns move and resize only in the live grid; a new grid starts from the table.
  view_->horizontalHeader()->setSectionsMovable(true);
  view_->horizontalHeader()->setFixedHeight(RegisterGridStyle::kRowPitch);
  view_->verticalScrollBar()->setObjectName(QStringLiteral("register-vertical-scrollbar"));
  view_->horizontalScrollBar()->setObjectName(QStringLiteral("register-horizontal-scrollbar"));
  for (const RegisterColumn& column : registerColumns()) {
    hidden_[static_cast<std::size_t>(columnIndex(column.field))] = column.hiddenByDefault;
  }
  applyColumns();

  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now,
                                                                                     const QModelIndex& before) {
    // The current row has its own colour: repaint the rows it left and entered.
    if (before.isValid()) view_->viewport()->update(view_->visualRect(before).adjusted(-view_->width(), 0,
                                                                                       view_->width(), 0));
    if (now.isValid()) view_->viewport()->update(view_->visualRect(now).adjusted(-view_->width(), 0,
                                                                                 view_->width(), 0));
    changed();
  });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { changed(); });
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && events_.rowDoubleTapped) events_.rowDoubleTapped(model_->rowAt(index.row()).id);
  });
  connect(view_, &QTableView::customContextMenuRequested, this, [this](const QPoint& position) {
    const QModelIndex index = view_->indexAt(position);
    if (index.isValid() && events_.rowSecondaryTapped) {
      events_.rowSecondaryTapped(model_->rowAt(index.row()).id, view_->viewport()->mapToGlobal(position));
    }
  });
  longPress_ = new RegisterLongPress(*view_->viewport(), [this](QPoint at) {
    const int row = view_->rowAt(at.y());
    if (row >= 0 && row < model_->rowCount() && events_.rowLongPressed) {
      events_.rowLongPressed(model_->rowAt(row).id, view_->viewport()->mapToGlobal(at));
    }
  }, this);
  longPress_->setBlocked([this] { return editing_; });
  view_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::optional<RegisterField> field = fieldAt(view_->horizontalHeader()->logicalIndexAt(at));
    if (field && !registerColumn(*field).fixedSize && events_.headerMenuRequested) {
      events_.headerMenuRequested(*field, view_->horizontalHeader()->mapToGlobal(at));
    }
  });
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const std::optional<RegisterField> field = fieldAt(section);
    if (field && registerColumn(*field).sortable && events_.headerSortRequested) events_.headerSortRequested(*field);
  });
}

RegisterGrid::~RegisterGrid() = default;

void RegisterGrid::setTheme(const AppTheme& theme) {
  const RegisterGridStyle style = registerGridStyle(theme);
  delegate_->setGridStyle(style);
  QFont header = view_->horizontalHeader()->font();
  header.setPixelSize(RegisterGridStyle::kTextPixelSize);
  header.setWeight(static_cast<QFont::Weight>(RegisterGridStyle::kHeaderWeight));
  view_->horizontalHeader()->setFont(header);
  view_->setStyleSheet(QStringLiteral("QTableView#registerGridTable { background: %1; gridline-color: %2; "
                                      "border: 1px solid %3; }"
                                      "QTableView#registerGridTable QHeaderView::section { background: %1; "
                                      "color: %4; border: none; border-right: 1px solid %2; "
                                      "border-bottom: 1px solid %2; padding: 0 8px; }")
                           .arg(style.background.name(), style.cellBorder.name(), style.outerBorder.name(),
                                style.headerTextColour.name()) +
                       scrollbarSheet(style));
  view_->viewport()->update();
}

void RegisterGrid::changed() {
  if (!batching_ && events_.gridChanged) events_.gridChanged();
}

void RegisterGrid::applyColumns() {
  QHeaderView& header = *view_->horizontalHeader();
  const bool fit = last_ && last_->fitColumns;
  for (const RegisterColumn& column : registerColumns()) {
    const int index = columnIndex(column.field);
    view_->setColumnHidden(index, hidden_[static_cast<std::size_t>(index)]);
    const auto remembered = widths_.find(column.field);
    if (!fit && remembered != widths_.end()) {
      header.resizeSection(index, remembered->second);
    } else if (column.width > 0) {
      header.resizeSection(index, column.width);
    }
    header.setSectionResizeMode(index, column.fixedSize ? QHeaderView::Fixed : QHeaderView::Interactive);
  }
  if (fit) fitColumns();
}

void RegisterGrid::setColumnLayout(const std::array<bool, kRegisterColumnCount>& hidden,
                                   std::map<RegisterField, int> widths) {
  hidden_ = hidden;
  widths_ = std::move(widths);
}

void RegisterGrid::setColumnHidden(RegisterField field, bool hidden) {
  const int index = columnIndex(field);
  hidden_[static_cast<std::size_t>(index)] = hidden;
  if (view_->isColumnHidden(index) == hidden) return;
  view_->setColumnHidden(index, hidden);
  if (last_ && last_->fitColumns) fitColumns();
}

void RegisterGrid::autoFitColumn(RegisterField field) { view_->resizeColumnToContents(columnIndex(field)); }

bool RegisterGrid::columnHidden(RegisterField field) const { return view_->isColumnHidden(columnIndex(field)); }

std::map<RegisterField, int> RegisterGrid::fittingWidths() const {
  std::map<RegisterField, int> widths;
  for (const RegisterColumn& column : registerColumns()) {
    if (column.fitMinWidth > 0) widths[column.field] = view_->columnWidth(columnIndex(column.field));
  }
  return widths;
}

// The columns with a fitting minimum share the width the others leave, in
// proportion to their default widths and never below their minimums; what
// does not fit scrolls sideways.
void RegisterGrid::fitColumns() {
  QHeaderView& header = *view_->horizontalHeader();
  int available = view_->viewport()->width();
  std::vector<const RegisterColumn*> flexible;
  for (const RegisterColumn& column : registerColumns()) {
    const int index = columnIndex(column.field);
    if (view_->isColumnHidden(index)) continue;
    if (column.fitMinWidth > 0) {
      flexible.push_back(&column);
    } else {
      available -= header.sectionSize(index);
    }
  }
  std::vector<bool> atMinimum(flexible.size(), false);
  for (bool settled = false; !settled;) {
    settled = true;
    int share = available;
    int weight = 0;
    for (std::size_t i = 0; i < flexible.size(); ++i) {
      if (atMinimum[i]) {
        share -= flexible[i]->fitMinWidth;
      } else {
        weight += flexible[i]->width;
      }
    }
    for (std::size_t i = 0; i < flexible.size(); ++i) {
      if (atMinimum[i] || weight == 0) continue;
      if (share * flexible[i]->width / weight < flexible[i]->fitMinWidth) {
        atMinimum[i] = true;
        settled = false;
      }
    }
    if (!settled) continue;
    int left = share;
    int lastFree = -1;
    for (std::size_t i = 0; i < flexible.size(); ++i) {
      if (!atMinimum[i]) lastFree = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < flexible.size(); ++i) {
      const int index = columnIndex(flexible[i]->field);
      if (atMinimum[i]) {
        header.resizeSection(index, flexible[i]->fitMinWidth);
      } else {
        // The last free column takes what rounding left over.
        const int width =
            static_cast<int>(i) == lastFree ? left : std::max(0, share) * flexible[i]->width / std::max(1, weight);
        header.resizeSection(index, std::max(width, flexible[i]->fitMinWidth));
        left -= width;
      }
    }
  }
}

void RegisterGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mounted_ && last_ && last_->fitColumns) {
    layout()->activate();
    fitColumns();
  }
}

void RegisterGrid::setSortIndicator(std::optional<RegisterField> field, bool ascending) {
  sortField_ = field;
  sortAscending_ = field ? ascending : true;
  QHeaderView& header = *view_->horizontalHeader();
  header.setSectionsClickable(desktop_);
  header.setSortIndicatorShown(desktop_ && field.has_value());
  if (desktop_ && field) {
    header.setSortIndicator(columnIndex(*field), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  } else {
    header.setSortIndicator(-1, Qt::AscendingOrder);
  }
}

void RegisterGrid::showRows(RegisterLines rows, const RegisterGridIdentity& identity) {
  const bool same = mounted_ && last_ && *last_ == identity;
  if (same) {
    if (rows == given_) return;
    if (!sync(rows)) {
      ++generation_;
      rebuild(rows, identity);
    }
  } else {
    rebuild(rows, identity);
  }
  last_ = identity;
  given_ = std::move(rows);
  mounted_ = true;
}

void RegisterGrid::unmount() {
  {
    Batch batch(batching_, [this] { changed(); });
    model_->reset({}, std::nullopt, LoftdeskDateFormat());
  }
  given_ = {};
  mounted_ = false;
  aside_.reset();
}

void RegisterGrid::putAside() {
  if (!mounted_) return;
  const Place place{currentRowId(), view_->verticalScrollBar()->value(), listUntouched()};
  unmount();
  aside_ = place;
}

void RegisterGrid::rebuild(const RegisterLines& rows, const RegisterGridIdentity& identity) {
  const std::optional<Place> aside = std::exchange(aside_, std::nullopt);
  const std::optional<qint64> restore = aside ? aside->rowId : currentRowId();
  const bool firstLoad = !last_ || last_->accountId != identity.accountId;
  const bool untouched = aside ? aside->untouched : mounted_ && listUntouched();
  const int offset = aside ? aside->offset : view_->verticalScrollBar()->value();
  bool restored = false;
  last_ = identity;  // the columns are laid out for the new identity
  {
    Batch batch(batching_, [this] { changed(); });
    model_->reset(rows, identity.moneyStyle, identity.dateFormat);
    applyColumns();
    restored = restoreSelection(restore);
    if (restored) {
      view_->setFocus();
      if (!firstLoad) showRowAfterFrame(*restore);
    }
  }
  last_ = identity;
  given_ = rows;
  mounted_ = true;
  if (events_.gridLoaded) events_.gridLoaded();
  positionNewList(firstLoad, restored, restore.has_value(), untouched, offset);
}

void RegisterGrid::positionNewList(bool firstLoad, bool restored, bool hadId, bool untouched, int offset) {
  if (firstLoad) {
    userSorted_ = false;
    ownScrollPosition_.reset();
  }
  if (!desktop_ || restored) return;
  if (firstLoad || untouched) {
    afterFrame([this] { scrollToSortEnd(); });
  } else if (!hadId && offset > 0) {
    afterFrame([this, offset] {
      view_->doItemsLayout();
      QScrollBar& bar = *view_->verticalScrollBar();
      bar.setValue(std::clamp(offset, 0, bar.maximum()));
    });
  }
}

void RegisterGrid::scrollToSortEnd() {
  if (!mounted_) return;
  // The view lays out a new model's rows on a timer of its own: now.
  view_->doItemsLayout();
  QScrollBar& bar = *view_->verticalScrollBar();
  const bool byDate = !sortField_ || *sortField_ == RegisterField::date;
  const int pitch = RegisterGridStyle::kRowPitch;
  int bills = 0;
  int firstOther = -1;
  int lastOther = -1;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (isBillRowId(model_->rowAt(row).id)) {
      ++bills;
    } else {
      if (firstOther < 0) firstOther = row;
      lastOther = row;
    }
  }
  int target = 0;
  if (bills > 0) {
    const int height = view_->viewport()->height();
    if (firstOther < 0) {
      target = byDate && !sortAscending_ ? bar.maximum() : 0;
    } else {
      const int visible = static_cast<int>(std::floor(height / static_cast<double>(pitch) + 0.001));
      const int shown = std::max(0, std::min({bills, 5, visible - 1}));
      if (!sortAscending_) {
        target = byDate ? (firstOther - shown) * pitch : firstOther * pitch;
      } else if (byDate) {
        target = (lastOther + shown + 1) * pitch - height;
      }
    }
  } else if (byDate && sortAscending_) {
    target = bar.maximum();
  }
  bar.setValue(std::clamp(target, 0, bar.maximum()));
  ownScrollPosition_ = bar.value();
}

bool RegisterGrid::listUntouched() const {
  if (!ownScrollPosition_ || userSorted_ || currentRowId().has_value()) return false;
  if (view_->selectionModel()->hasSelection()) return false;
  return std::abs(view_->verticalScrollBar()->value() - *ownScrollPosition_) < 1;
}

int RegisterGrid::rowAt(int viewportY) const { return view_->rowAt(viewportY); }

bool RegisterGrid::sync(const RegisterLines& rows) {
  const std::optional<qint64> keep = currentRowId();
  const std::optional<int> keptAt = keep ? model_->rowOfId(*keep) : std::nullopt;
  Batch batch(batching_, [this] { changed(); });
  const std::optional<RegisterSyncReport> report = model_->syncTo(rows);
  if (!report) return false;
  const bool kept = restoreSelection(keep);
  if (!kept && keep) {
    const bool hidden = hideReconciled_ && keptAt &&
                        std::find(report->removed.begin(), report->removed.end(), *keep) != report->removed.end();
    if (hidden && model_->rowCount() > 0) {
      selectAt(std::min(*keptAt, model_->rowCount() - 1));
    } else {
      // The view moves the current cell off a removed row by itself; the
      // register puts no other line in its place.
      view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
  if (report->added.size() == 1 && report->removed.empty()) {
    if (!isBillRowId(report->added.front())) showRowAfterFrame(report->added.front());
  } else if (report->reordered && keep && kept) {
    showRowAfterFrame(*keep);
  }
  return true;
}

QString RegisterGrid::gridKey() const {
  if (!mounted_ || !last_) return {};
  return QStringList{QStringLiteral("register"),
                     QString::number(last_->accountId),
                     moneyStyleText(last_->moneyStyle),
                     toString(last_->dateFormat.order()),
                     QString::number(generation_),
                     last_->fitColumns ? QStringLiteral("fit") : QStringLiteral("fixed"),
                     QString::number(last_->columnResetGeneration),
                     last_->localeName}
      .join(QLatin1Char('-'));
}

std::optional<qint64> RegisterGrid::currentRowId() const {
  const QModelIndex current = view_->currentIndex();
  if (!current.isValid() || current.row() >= model_->rowCount()) return std::nullopt;
  return model_->rowAt(current.row()).id;
}

std::vector<qint64> RegisterGrid::selectedRowIds() const {
  QModelIndexList rows = view_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<qint64> ids;
  ids.reserve(static_cast<std::size_t>(rows.size()));
  for (const QModelIndex& index : rows) ids.push_back(model_->rowAt(index.row()).id);
  return ids;
}

RegisterSelectionFigures RegisterGrid::selectionFigures() const {
  RegisterSelectionFigures figures;
  figures.currentId = currentRowId();
  std::vector<std::pair<int, int>> spans;
  for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
    if (range.isValid()) spans.emplace_back(range.top(), range.bottom());
  }
  if (spans.empty()) return figures;
  if (const QModelIndex current = view_->currentIndex(); current.isValid()) spans.emplace_back(current.row(), current.row());
  std::sort(spans.begin(), spans.end());
  int first = spans.front().first;
  int last = spans.front().second;
  const auto add = [&] {
    figures.count += last - first + 1;
    figures.sum = figures.sum + model_->netOfRows(first, last);
  };
  for (const auto& [top, bottom] : spans) {
    if (top > last + 1) {
      add();
      first = top;
      last = bottom;
    } else {
      last = std::max(last, bottom);
    }
  }
  add();
  return figures;
}

bool RegisterGrid::selectRowAlone(qint64 id) {
  const std::optional<int> row = model_->rowOfId(id);
  if (!row) return false;
  selectAt(*row);
  showRowAfterFrame(id);
  return true;
}

bool RegisterGrid::selectRowsAlone(const std::vector<qint64>& ids) {
  std::vector<int> rows;
  rows.reserve(ids.size());
  for (const qint64 id : ids) {
    const std::optional<int> row = model_->rowOfId(id);
    if (!row) return false;
    rows.push_back(*row);
  }
  if (rows.empty()) return false;
  Batch batch(batching_, [this] { changed(); });
  selectAt(rows.front());
  QItemSelection selection;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    selection.select(model_->index(rows[i], 0), model_->index(rows[i], kRegisterColumnCount - 1));
  }
  view_->selectionModel()->select(selection, QItemSelectionModel::Toggle);
  showRowAfterFrame(ids.front());
  return true;
}

void RegisterGrid::selectAllRows() { view_->selectAll(); }

void RegisterGrid::selectAt(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  view_->selectionModel()->clearSelection();
  view_->selectionModel()->setCurrentIndex(model_->index(row, columnIndex(RegisterField::payee)),
                                           QItemSelectionModel::NoUpdate);
}

bool RegisterGrid::restoreSelection(std::optional<qint64> id) {
  if (!id) return false;
  const std::optional<int> row = model_->rowOfId(*id);
  if (!row) return false;
  // A line that is current already keeps its cell (an edit in place moved it there).
  if (const QModelIndex current = view_->currentIndex(); current.isValid() && current.row() == *row) return true;
  const QModelIndex payee = model_->index(*row, columnIndex(RegisterField::payee));
  view_->selectionModel()->setCurrentIndex(payee, QItemSelectionModel::NoUpdate);
  return true;
}

void RegisterGrid::afterFrame(std::function<void()> work) {
  QTimer::singleShot(0, [guard = QPointer<RegisterGrid>(this), work = std::move(work)] {
    const RegisterGrid* grid = guard.data();
    if (grid != nullptr && grid->isVisible()) work();
  });
}

void RegisterGrid::showRowAfterFrame(qint64 id) {
  afterFrame([this, id] {
    const std::optional<int> row = model_->rowOfId(id);
    if (!row) return;
    QScrollBar& bar = *view_->verticalScrollBar();
    const int top = *row * RegisterGridStyle::kRowPitch;
    const int offset = bar.value();
    const int height = view_->viewport()->height();
    if (top < offset) {
      bar.setValue(top);
    } else if (top + RegisterGridStyle::kRowPitch > offset + height) {
      bar.setValue(top + RegisterGridStyle::kRowPitch - height);
    }
  });
}

void RegisterGrid::setEditingCell(std::optional<RegisterEditingCell> cell) {
  editing_ = cell.has_value();
  model_->setEditingCell(cell);
}

void RegisterGrid::setClock(std::shared_ptr<Clock> clock) { longPress_->setClock(std::move(clock)); }

}  // namespace pv
