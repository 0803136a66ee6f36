#include "ui/lists/payees/expandable_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/foundation/design/literal_text.h"

namespace pv {

ElidedLine::ElidedLine(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
  setToolTip(plainAutoText(full_));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
  elide();
}

QSize ElidedLine::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLine::elide() {
  // Line breaks in a stored name would make a second line.
  QString oneLine = full_;
  oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const int room = width() > 0 ? width() : 10000;
  setText(fontMetrics().elidedText(oneLine, Qt::ElideRight, room));
}

ExpandableRow::ExpandableRow(const QString& title, const QString& subtitle, std::function<void(QVBoxLayout&)> fillLines,
                             QWidget* parent)
    : QWidget(parent), fillLines_(std::move(fillLines)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(8, 6, 8, 6);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  title_ = new ElidedLine(title, header_);
  title_->setObjectName(QStringLiteral("row-title"));
  subtitle_ = plainLabel(subtitle, header_);
  subtitle_->setObjectName(QStringLiteral("row-subtitle"));
  subtitle_->setForegroundRole(QPalette::PlaceholderText);
  QFont small = subtitle_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  subtitle_->setFont(small);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  toggle_ = new QToolButton(header_);
  toggle_->setObjectName(QStringLiteral("row-toggle"));
  toggle_->setAutoRaise(true);
  toggle_->setArrowType(Qt::DownArrow);
  toggle_->setAccessibleName(QStringLiteral("Show more"));
  row->addWidget(toggle_);
  column->addWidget(header_);
  connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void ExpandableRow::setLeading(QWidget* leading) {
  leading->setParent(header_);
  static_cast<QHBoxLayout*>(header_->layout())->insertWidget(0, leading);
}

void ExpandableRow::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  toggle_->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
  toggle_->setAccessibleName(expanded ? QStringLiteral("Show less") : QStringLiteral("Show more"));
  if (expanded && lines_ == nullptr) {
    lines_ = new QWidget(this);
    lines_->setObjectName(QStringLiteral("row-lines"));
    auto* column = new QVBoxLayout(lines_);
    column->setContentsMargins(24, 0, 8, 6);
    column->setSpacing(2);
    if (fillLines_) fillLines_(*column);
    layout()->addWidget(lines_);
  }
  if (lines_ != nullptr) lines_->setVisible(expanded);
}

void ExpandableRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && header_->geometry().contains(event->position().toPoint())) {
    setExpanded(!expanded_);
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

QLabel* denseLine(const QString& text, int maxLines, QWidget* parent) {
  auto* line = plainLabel(text, parent);
  line->setWordWrap(true);
  QFont small = line->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  line->setFont(small);
  line->setMaximumHeight(QFontMetrics(small).lineSpacing() * maxLines);
  return line;
}

}  // namespace pv
