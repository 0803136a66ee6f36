#include "ui/mileage/trip_list_model.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>
#include <utility>

#include "mileage/model/mileage_format.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

QString titleOf(const TripListEntry& entry, const NumberMarks& marks, const LoftdeskDateFormat& format) {
  QString title = format.shortDate(entry.trip.startTime.toLocalTime().date()) + u" — "_s +
                  formatMiles(entry.trip.distanceMeters, marks);
  if (entry.vehicleLabel) title += u" — "_s + *entry.vehicleLabel;
  return title;
}

}  // namespace

void TripListModel::setEntries(std::vector<TripListEntry> entries, const NumberMarks& marks,
                               const LoftdeskDateFormat& format) {
  const bool sameLook = marks == marks_ && format == format_;
  if (sameLook && entries == entries_) return;
  const bool sameRows = entries.size() == entries_.size() &&
                        std::equal(entries.begin(), entries.end(), entries_.begin(),
                                   [](const TripListEntry& a, const TripListEntry& b) { return a.trip.uid == b.trip.uid; });
  marks_ = marks;
  format_ = format;
  if (!sameRows) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
    return;
  }
  // The same trips in the same order: only the rows that changed redraw.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (sameLook && entries[i] == entries_[i]) continue;
    entries_[i] = std::move(entries[i]);
    const QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed);
  }
}

int TripListModel::rowOf(const QString& uid) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].trip.uid == uid) return static_cast<int>(i);
  }
  return -1;
}

int TripListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant TripListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return titleOf(entryAt(index.row()), marks_, format_);
  return {};
}

TripRowDelegate::TripRowDelegate(const TripListModel& model, TripRowActions actions, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), actions_(std::move(actions)) {}

void TripRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TripListEntry& entry = model_.entryAt(index.row());
  // Drawn by a row of its own, never shown: the same look as the open row.
  TripRow stamp(entry.trip, entry.vehicleLabel, model_.marks(), model_.format(), {});
  stamp.setAttribute(Qt::WA_DontShowOnScreen);
  stamp.setLayoutDirection(option.direction);
  stamp.resize(option.rect.size());
  painter->save();
  painter->translate(option.rect.topLeft());
  stamp.render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  painter->restore();
  if (index.row() > 0) {
    // A thin line between neighbours, none before the first row.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    painter->restore();
  }
}

QSize TripRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Trip& trip = model_.entryAt(index.row()).trip;
  // The height depends only on which optional lines the row has: measured
  // once per kind on a row built for it.
  const bool odometer = odometerLabel(trip.odometerEnd, model_.marks(), trip.odometerStart).has_value();
  const int shape = (odometer ? 1 : 0) + (trip.autoDetected ? 2 : 0);
  auto found = heights_.find(shape);
  if (found == heights_.end()) {
    TripRow sample(trip, std::nullopt, model_.marks(), model_.format(), {});
    sample.setFont(option.font);
    found = heights_.emplace(shape, sample.sizeHint().height()).first;
  }
  // The view gives each row its whole width; one more pixel for the divider.
  return {1, found->second + 1};
}

QWidget* TripRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  const TripListEntry& entry = model_.entryAt(index.row());
  return new TripRow(entry.trip, entry.vehicleLabel, model_.marks(), model_.format(), actions_, parent);
}

void TripRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  // Below the divider line.
  editor->setGeometry(option.rect.adjusted(0, index.row() > 0 ? 1 : 0, 0, 0));
}

TripListView::TripListView(TripListModel& model, TripRowActions actions, QWidget* parent)
    : QListView(parent), model_(model) {
  setModel(&model_);
  setItemDelegate(new TripRowDelegate(model_, std::move(actions), this));
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setUniformItemSizes(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The model's reset drops the editor: open the same trip's row again.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    opened_ = QPersistentModelIndex();
    QMetaObject::invokeMethod(this, [this] { reopen(); }, Qt::QueuedConnection);
  });
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
    // The open row shows its trip as built: build it again.
    if (!opened_.isValid() || opened_.row() < first.row() || opened_.row() > last.row()) return;
    const QModelIndex index = opened_;
    closePersistentEditor(index);
    opened_ = QPersistentModelIndex();
    openAt(index);
  });
}

void TripListView::openAt(const QModelIndex& index) {
  if (!index.isValid() || index == opened_) return;
  if (opened_.isValid()) closePersistentEditor(opened_);
  opened_ = index;
  openedUid_ = model_.entryAt(index.row()).trip.uid;
  openPersistentEditor(index);
}

TripRow* TripListView::openRow(const QString& uid) {
  const int row = model_.rowOf(uid);
  if (row < 0) return nullptr;
  const QModelIndex index = model_.index(row);
  scrollTo(index);
  setCurrentIndex(index);
  openAt(index);
  return openedRow();
}

TripRow* TripListView::openedRow() const {
  return opened_.isValid() ? dynamic_cast<TripRow*>(indexWidget(opened_)) : nullptr;
}

void TripListView::reopen() {
  if (opened_.isValid() || !openedUid_) return;
  const int row = model_.rowOf(*openedUid_);
  if (row >= 0) openAt(model_.index(row));
}

void TripListView::mouseMoveEvent(QMouseEvent* event) {
  QListView::mouseMoveEvent(event);
  openAt(indexAt(event->position().toPoint()));
}

void TripListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  openAt(current);
}

}  // namespace pv::mileage
