#include "ui/calculators/frame/calc_grid.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/calculators/frame/calc_keys_formatter.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {
namespace {

constexpr int kAcross = 16;
constexpr int kBetweenRows = 12;

QLabel* smallLabel(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

int calcGridColumns(int width) {
  if (width < 600) return 1;
  if (width < 860) return 2;
  return 3;
}

int calcGridChildWidth(int width) {
  const int columns = calcGridColumns(width);
  return std::max(0, (width - (columns - 1) * kAcross) / columns);
}

CalcGridLayout::CalcGridLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

CalcGridLayout::~CalcGridLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void CalcGridLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* CalcGridLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* CalcGridLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

void CalcGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

QSize CalcGridLayout::sizeHint() const { return QSize(600, heightForWidth(600)); }

QSize CalcGridLayout::minimumSize() const { return QSize(0, heightForWidth(200)); }

int CalcGridLayout::arrange(const QRect& rect, bool apply) const {
  const int columns = calcGridColumns(rect.width());
  const int childWidth = calcGridChildWidth(rect.width());
  int y = rect.y();
  int rowHeight = 0;
  int column = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    if (column == columns) {
      y += rowHeight + kBetweenRows;
      rowHeight = 0;
      column = 0;
    }
    const int height = item->hasHeightForWidth() ? item->heightForWidth(childWidth) : item->sizeHint().height();
    if (apply) item->setGeometry(QRect(rect.x() + column * (childWidth + kAcross), y, childWidth, height));
    rowHeight = std::max(rowHeight, height);
    ++column;
  }
  return y + rowHeight - rect.y();
}

CalcGrid::CalcGrid(QWidget* parent) : QWidget(parent) {
  new CalcGridLayout(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void CalcGrid::add(QWidget* child) {
  child->setParent(this);
  layout()->addWidget(child);
}

CalcInputField::CalcInputField(const QString& label, const QString& text,
                               std::function<void(const QString&)> onChange, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QLabel* caption = smallLabel(label, this);
  caption->setBuddy(edit_);
  column->addWidget(caption);
  column->addWidget(edit_);
  edit_->setAccessibleName(label);
  edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers);
  edit_->setText(text);
  edit_->setValidator(new CalcKeysFormatter(edit_));
  connect(edit_, &QLineEdit::textEdited, this, [onChange = std::move(onChange)](const QString& now) {
    if (onChange) onChange(now);
  });
}

CalcDateField::CalcDateField(const QString& label, const QString& date, std::function<void()> onTap,
                             QWidget* parent)
    : QWidget(parent), button_(new QPushButton(date, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(smallLabel(label, this));
  column->addWidget(button_);
  button_->setAccessibleName(label);
  button_->setIcon(symbolIcon(Symbol::dateRange, palette().color(QPalette::ButtonText), 18));
  button_->setIconSize(QSize(18, 18));
  button_->setLayoutDirection(Qt::RightToLeft);  // the symbol at the end, the text beside it
  button_->setAutoDefault(false);
  button_->setStyleSheet(QStringLiteral("text-align: left;"));
  connect(button_, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

void CalcDateField::setDateText(const QString& date) { button_->setText(date); }

CalcResult::CalcResult(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), value_(plainLabel(value, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(smallLabel(label, this));
  column->addWidget(value_);
  QFont medium = value_->font();
  medium.setPointSizeF(medium.pointSizeF() * 1.25);
  medium.setWeight(QFont::Medium);
  value_->setFont(medium);
  fullPointSize_ = medium.pointSizeF();
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  value_->setMinimumWidth(1);
  value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CalcResult::setValue(const QString& value) {
  value_->setText(value);
  fit();
}

QString CalcResult::value() const { return value_->text(); }

void CalcResult::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void CalcResult::fit() {
  QFont font = value_->font();
  font.setPointSizeF(fullPointSize_);
  const int needed = QFontMetrics(font).horizontalAdvance(value_->text());
  const int room = std::max(1, width());
  if (needed > room && needed > 0) {
    font.setPointSizeF(std::max(4.0, fullPointSize_ * room / needed));
  }
  value_->setFont(font);
}

}  // namespace pv
