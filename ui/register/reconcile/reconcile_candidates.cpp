#include "ui/register/reconcile/reconcile_candidates.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/text/app_localizations.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

// Tiles kept built beyond each edge of the viewport.
constexpr int kMarginRows = 4;

QString payeeText(const RegisterRow& row) {
  return row.payee.isEmpty() ? QStringLiteral("(no payee)") : row.payee;
}

QString subtitleText(const RegisterRow& row, const CandidateLook& look) {
  const QString day = look.dates.shortDate(row.date);
  if (!row.isTransfer || look.catalogue == nullptr) return day;
  return look.catalogue->registerReconcileTransferSubtitle(day);
}

}  // namespace

ReconcileCandidateModel::ReconcileCandidateModel(QObject* parent) : QAbstractListModel(parent) {}

void ReconcileCandidateModel::setCandidates(std::vector<RegisterRow> candidates) {
  const bool sameIds = std::equal(candidates.begin(), candidates.end(), candidates_.begin(), candidates_.end(),
                                  [](const RegisterRow& a, const RegisterRow& b) { return a.id == b.id; });
  if (!sameIds) {
    beginResetModel();
    candidates_ = std::move(candidates);
    endResetModel();
    return;
  }
  candidates_ = std::move(candidates);
  if (!candidates_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

void ReconcileCandidateModel::setTicked(TickedIds ticked) {
  if (ticked == ticked_) return;
  ticked_ = std::move(ticked);
  if (!candidates_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {kTickedRole});
}

int ReconcileCandidateModel::rowOf(qint64 id) const {
  const auto found = std::find_if(candidates_.begin(), candidates_.end(),
                                  [id](const RegisterRow& row) { return row.id == id; });
  return found == candidates_.end() ? -1 : static_cast<int>(found - candidates_.begin());
}

int ReconcileCandidateModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(candidates_.size());
}

QVariant ReconcileCandidateModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const RegisterRow& row = candidates_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case kIdRole: return row.id;
    // The tile draws the line: the view paints no text under it.
    case Qt::AccessibleTextRole: return payeeText(row);
    case kTickedRole: return ticked_.contains(row.id);
    case Qt::SizeHintRole: return QSize(0, kRowHeight);
    default: return {};
  }
}

CandidateTile::CandidateTile(const RegisterRow& row, const CandidateLook& look,
                             std::function<void(qint64, bool)> toggled, QWidget* parent)
    : QWidget(parent), id_(row.id) {
  setObjectName(QStringLiteral("reconcile-row-%1").arg(row.id));
  setAutoFillBackground(true);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(8, 2, 12, 2);
  line->setSpacing(8);
  tick_ = new QCheckBox(this);
  tick_->setObjectName(QStringLiteral("reconcile-tick"));
  line->addWidget(tick_);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("reconcile-row-title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setMinimumWidth(0);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(QStringLiteral("reconcile-row-subtitle"));
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setForegroundRole(QPalette::PlaceholderText);
  subtitle_->setFont([font = subtitle_->font()]() mutable {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
  }());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  line->addLayout(texts, 1);
  amount_ = new QLabel(this);
  amount_->setObjectName(QStringLiteral("reconcile-row-amount"));
  amount_->setTextFormat(Qt::PlainText);
  amount_->setFont([font = amount_->font()]() mutable {
    font.setWeight(QFont::DemiBold);
    return font;
  }());
  line->addWidget(amount_);
  setLine(row, look);
  QObject::connect(tick_, &QCheckBox::clicked, this,
                   [this, onToggle = std::move(toggled)](bool on) { onToggle(id_, on); });
}

void CandidateTile::setTicked(bool on) {
  if (tick_->isChecked() == on) return;
  const QSignalBlocker quiet(tick_);
  tick_->setChecked(on);
}

void CandidateTile::setLine(const RegisterRow& row, const CandidateLook& look) {
  payee_ = payeeText(row);
  title_->setToolTip(plainAutoText(payee_));
  cutTitle();
  subtitle_->setText(subtitleText(row, look));
  const Decimal net = row.net();
  amount_->setText(look.money.format(net));
  // On the item view's viewport a label paints in the view's text colour
  // unless it is told to use its own.
  const QColor colour = net.isNegative() ? look.colours.negative : look.colours.positive;
  if (colour.isValid()) {
    QPalette coloured = amount_->palette();
    coloured.setColor(QPalette::WindowText, colour);
    amount_->setPalette(coloured);
    amount_->setForegroundRole(QPalette::WindowText);
  } else {
    amount_->setPalette(QPalette());
    amount_->setForegroundRole(QPalette::NoRole);
  }
  tick_->setAccessibleName(payee_);
}

void CandidateTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cutTitle();
}

// One line, cut with an ellipsis at the width the title has now.
void CandidateTile::cutTitle() {
  title_->setText(title_->fontMetrics().elidedText(payee_, Qt::ElideRight, std::max(title_->width(), 1)));
}

ReconcileCandidateList::ReconcileCandidateList(ReconcileCandidateModel& model,
                                               std::function<void(qint64, bool)> toggled, QWidget* parent)
    : QListView(parent), model_(model), toggled_(std::move(toggled)) {
  setObjectName(QStringLiteral("reconcile-candidates"));
  setModel(&model_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A reset drops every index widget with the rows.
  QObject::connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    built_.clear();
    placeTilesSoon();
  });
  QObject::connect(&model_, &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex& first, const QModelIndex& last) { rowsChanged(first, last); });
}

void ReconcileCandidateList::setLook(CandidateLook look) {
  look_ = std::move(look);
  if (!model_.candidates().empty()) rowsChanged(model_.index(0), model_.index(model_.rowCount() - 1));
}

void ReconcileCandidateList::reveal(qint64 id) {
  const int row = model_.rowOf(id);
  if (row < 0) return;
  executeDelayedItemsLayout();
  scrollTo(model_.index(row), QAbstractItemView::EnsureVisible);
  placeTiles();
}

CandidateTile* ReconcileCandidateList::tileOf(qint64 id) const {
  const int row = model_.rowOf(id);
  return row < 0 ? nullptr : static_cast<CandidateTile*>(indexWidget(model_.index(row)));
}

void ReconcileCandidateList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  placeTilesSoon();
}

void ReconcileCandidateList::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  placeTilesSoon();
}

void ReconcileCandidateList::placeTilesSoon() {
  if (std::exchange(placePending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        placePending_ = false;
        placeTiles();
      },
      Qt::QueuedConnection);
}

void ReconcileCandidateList::placeTiles() {
  const int count = model_.rowCount();
  if (count == 0) {
    built_.clear();
    return;
  }
  executeDelayedItemsLayout();
  const QModelIndex top = indexAt(QPoint(1, 0));
  const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
  const int first = std::max(0, (top.isValid() ? top.row() : 0) - kMarginRows);
  const int last = std::min(count - 1, (bottom.isValid() ? bottom.row() : count - 1) + kMarginRows);
  for (auto it = built_.begin(); it != built_.end();) {
    if (*it < first || *it > last || *it >= count) {
      setIndexWidget(model_.index(*it), nullptr);
      it = built_.erase(it);
    } else {
      ++it;
    }
  }
  for (int row = first; row <= last; ++row) {
    if (built_.contains(row)) continue;
    const RegisterRow& line = model_.candidates()[static_cast<std::size_t>(row)];
    auto* tile = new CandidateTile(line, look_, toggled_);
    tile->setTicked(model_.ticked().contains(line.id));
    setIndexWidget(model_.index(row), tile);
    built_.insert(row);
  }
}

void ReconcileCandidateList::rowsChanged(const QModelIndex& first, const QModelIndex& last) {
  for (const int row : built_) {
    if (row < first.row() || row > last.row() || row >= model_.rowCount()) continue;
    auto* tile = static_cast<CandidateTile*>(indexWidget(model_.index(row)));
    if (tile == nullptr) continue;
    const RegisterRow& line = model_.candidates()[static_cast<std::size_t>(row)];
    tile->setLine(line, look_);
    tile->setTicked(model_.ticked().contains(line.id));
  }
}

}  // namespace pv
