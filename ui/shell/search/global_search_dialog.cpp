#include "ui/shell/search/global_search_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "core/clock.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

constexpr int kTopOffset = 80;
constexpr int kSideMargin = 24;
constexpr int kMaxWidth = 560;
constexpr int kMaxHeight = 420;
constexpr int kResultIconSize = 18;
constexpr int kTitleRole = Qt::UserRole + 1;
constexpr int kSubtitleRole = Qt::UserRole + 2;

// One result line: its icon in the primary colour, the title, and the
// subtitle smaller and muted below it.
class ResultLine final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, view);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect box = option.rect.adjusted(8, 4, -8, -4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF icon(box.left(), box.center().y() - kResultIconSize / 2.0, kResultIconSize, kResultIconSize);
    painter->setPen(QPen(selected ? option.palette.highlightedText().color() : option.palette.highlight().color(), 2));
    painter->drawRoundedRect(icon.adjusted(2, 2, -2, -2), 4, 4);
    const QString glyph = index.data(Qt::UserRole).toString().left(1).toUpper();
    QFont letter = option.font;
    letter.setPointSizeF(letter.pointSizeF() * 0.7);
    letter.setBold(true);
    painter->setFont(letter);
    painter->drawText(icon, Qt::AlignCenter, glyph);
    const QRect text = box.adjusted(kResultIconSize + 10, 0, 0, 0);
    const QFontMetrics titleMetrics(option.font);
    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                      titleMetrics.elidedText(index.data(kTitleRole).toString(), Qt::ElideRight, text.width()));
    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter->setFont(small);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.placeholderText().color());
    painter->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(small).elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight,
                                                     text.width()));
    painter->restore();
  }

  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), QFontMetrics(option.font).height() * 2 + 10};
  }
};

}  // namespace

GlobalSearchDialog::GlobalSearchDialog(std::shared_ptr<Clock> clock, SearchLedger ledger,
                                       SearchContext context,
                                       std::function<void(const SearchResult&, const QString&)> act,
                                       std::function<void(int)> choose, QWidget* parent)
    : QDialog(parent),
      clock_(std::move(clock)),
      ledger_(std::move(ledger)),
      context_(std::move(context)),
      act_(std::move(act)),
      choose_(std::move(choose)),
      field_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      note_(plainLabel(this)) {
  setObjectName(QStringLiteral("globalSearchDialog"));
  setWindowTitle(QStringLiteral("Search"));
  auto* layout = new QVBoxLayout(this);
  field_->setObjectName(QStringLiteral("globalSearchField"));
  field_->setFrame(false);
  field_->setPlaceholderText(QStringLiteral("Search accounts, payees, transactions, categories, holdings, reports…"));
  field_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
  layout->addWidget(field_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);
  list_->setObjectName(QStringLiteral("globalSearchResults"));
  list_->setItemDelegate(new ResultLine(list_));
  layout->addWidget(list_, 1);
  note_->setObjectName(QStringLiteral("globalSearchNote"));
  note_->setWordWrap(true);
  QFont small = note_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  note_->setFont(small);
  note_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(note_);
  connect(field_, &QLineEdit::textChanged, this, &GlobalSearchDialog::onQueryChanged);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    pick(list_->currentRow() >= 0 ? list_->currentRow() : 0);
  });
  field_->setFocus();
  refresh();
}

GlobalSearchDialog::~GlobalSearchDialog() = default;

void GlobalSearchDialog::onQueryChanged(const QString& text) {
  if (debounce_) debounce_->cancel();
  // The handle is a member: destroying the dialog cancels the timer.
  debounce_ = clock_->startTimer(std::chrono::milliseconds(kSearchDebounceMs), [this, text] {
    if (!isVisible()) return;
    query_ = text;
    refresh();
  });
}

void GlobalSearchDialog::setLedger(SearchLedger ledger) {
  ledger_ = std::move(ledger);
  refresh();
}

void GlobalSearchDialog::refresh() {
  results_ = buildSearchResults(query_, ledger_, context_);
  list_->clear();
  for (const SearchResult& result : results_.shown) {
    auto* item = new QListWidgetItem(result.title + QLatin1Char('\n') + result.subtitle, list_);
    item->setData(Qt::UserRole, result.icon);
    item->setData(kTitleRole, result.title);
    item->setData(kSubtitleRole, result.subtitle);
    item->setToolTip(plainAutoText(result.subtitle));
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
  const QString note = searchNote(query_, results_);
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

void GlobalSearchDialog::pick(int row) {
  if (row < 0 || row >= static_cast<int>(results_.shown.size())) return;
  const SearchResult chosen = results_.shown[static_cast<std::size_t>(row)];
  const QString query = query_;
  if (act_) act_(chosen, query);
  const std::function<void(int)> choose = choose_;
  accept();
  if (choose && chosen.section >= 0) choose(chosen.section);
}

void GlobalSearchDialog::placeOver(const QWidget* window) {
  if (!window) return;
  const QRect area = window->geometry();
  const int width = std::min(kMaxWidth, std::max(0, area.width() - 2 * kSideMargin));
  const int height = std::min(kMaxHeight, std::max(0, area.height() - kTopOffset));
  setFixedSize(width, height);
  setGeometry(area.left() + (area.width() - width) / 2, area.top() + kTopOffset, width, height);
}

void GlobalSearchDialog::done(int result) {
  if (debounce_) debounce_->cancel();
  debounce_.reset();
  QDialog::done(result);
}

}  // namespace pv
