#include "ui/home/page/home_card_parts.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/literal_text.h"
#include <algorithm>
#include <cmath>
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {
namespace {

constexpr int kRowLead = 122;   // the icon, its gap and the title's least room
constexpr int kRowGap = 16;     // between date and amount
constexpr int kRowIndent = 26;  // of the second line: the icon and its gap
constexpr int kRowIcon = 16;
constexpr int kMetricIcon = 20;
constexpr double kSmallestValue = 6;  // points

QColor muted(const QWidget& widget) { return widget.palette().color(QPalette::PlaceholderText); }

QLabel* textLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A name, cut with an ellipsis to the room it has.
QLabel* nameLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new ElidedLinesLabel(text, parent);
  label->setObjectName(name);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

void colour(QLabel& label, const QColor& colour) {
  // Inside a button a label takes the button's roles and would paint in its
  // text colour otherwise.
  label.setForegroundRole(QPalette::WindowText);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

}  // namespace

HomeRowShape homeRowShape(int dateWidth, int amountWidth, int available) {
  const int pair = dateWidth + kRowGap + amountWidth;
  if (kRowLead + pair <= available) return HomeRowShape::oneLine;
  return pair <= available - kRowIndent ? HomeRowShape::twoLines : HomeRowShape::stacked;
}

MetricCard::MetricCard(const QString& name, const MetricCardContent& content, std::function<void()> onTap,
                       QWidget* parent)
    : QPushButton(parent), compact_(content.compact) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setFlat(false);
  QString announced = content.label + QStringLiteral(": ") + content.value;
  if (content.note) announced += QStringLiteral(" (") + *content.note + QLatin1Char(')');
  setAccessibleName(announced);
  connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 12, 16, 12);
  column_->setSpacing(4);
  auto* top = new QHBoxLayout();
  auto* icon = new IconLabel(content.icon, kMetricIcon, this);
  icon->setObjectName(name + QStringLiteral("-icon"));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  colour(*icon, palette().color(QPalette::Highlight));
  top->addWidget(icon);
  top->addStretch(1);
  auto* fx = new FxFallbackIndicator(content.fallbackCodes, {}, this);
  fx->setObjectName(name + QStringLiteral("-fx"));
  fx->setAttribute(Qt::WA_TransparentForMouseEvents);
  top->addWidget(fx);
  column_->addLayout(top);

  value_ = textLabel(name + QStringLiteral("-value"), content.value, this);
  QFont headline = value_->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.8);
  headline.setBold(true);
  value_->setFont(headline);
  // The card's width decides, never the value's: fitValue shrinks it instead.
  value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  valuePointSize_ = headline.pointSizeF();
  if (content.valueColour) colour(*value_, *content.valueColour);
  column_->addWidget(value_);

  QLabel* label = textLabel(name + QStringLiteral("-label"), content.label, this);
  colour(*label, muted(*this));
  column_->addWidget(label);
  if (content.note) {
    QLabel* note = textLabel(name + QStringLiteral("-note"), *content.note, this);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    colour(*note, palette().color(QPalette::Mid));
    column_->addWidget(note);
  }
  for (QLabel* each : findChildren<QLabel*>()) each->setAccessibleName(QString());
}

QSize MetricCard::sizeHint() const { return column_->sizeHint(); }
QSize MetricCard::minimumSizeHint() const {
  return compact_ ? QSize(0, column_->minimumSize().height()) : column_->minimumSize();
}

void MetricCard::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  fitValue();
}

void MetricCard::fitValue() {
  // Scaled down until the whole value fits the card's width: a cut amount
  // would read as another one.
  const QMargins margins = column_->contentsMargins();
  const double room = width() - margins.left() - margins.right();
  QFont font = value_->font();
  font.setPointSizeF(valuePointSize_);
  const auto fits = [&font, &room, this] {
    return std::ceil(QFontMetricsF(font, value_).horizontalAdvance(value_->text())) <= room;
  };
  while (font.pointSizeF() > kSmallestValue && !fits()) {
    font.setPointSizeF(std::max(kSmallestValue, font.pointSizeF() - 0.5));
  }
  value_->setFont(font);
}

HomePanel::HomePanel(const QString& name, const QString& title, QWidget* body, std::function<void()> titleAction,
                     QPushButton* trailing, QWidget* parent)
    : QFrame(parent) {
  setObjectName(name);
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 16);
  auto* header = new QHBoxLayout();
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  titleFont.setWeight(QFont::Medium);
  if (titleAction) {
    auto* button = new QPushButton(title, this);
    button->setObjectName(name + QStringLiteral("-title"));
    button->setFlat(true);
    button->setFont(titleFont);
    // The chevron after the title.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setIcon(appIcon(AppIcon::chevronRight, QPalette::ButtonText));
    button->setAccessibleName(title);
    connect(button, &QPushButton::clicked, this, std::move(titleAction));
    header->addWidget(button);
  } else {
    auto* label = plainLabel(title, this);
    label->setObjectName(name + QStringLiteral("-title"));
    label->setFont(titleFont);
    header->addWidget(label);
  }
  header->addStretch(1);
  if (trailing != nullptr) {
    trailing->setParent(this);
    trailing->setObjectName(name + QStringLiteral("-trailing"));
    header->addWidget(trailing);
  }
  column->addLayout(header);
  if (body != nullptr) column->addWidget(body);
}

HomeRow::HomeRow(const QString& name, HomeRowContent content, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), content_(std::move(content)), onTap_(std::move(onTap)) {
  setObjectName(name);
  if (onTap_) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(content_.title);
  }
  icon_ = new IconLabel(content_.icon, kRowIcon, this);
  icon_->setObjectName(name + QStringLiteral("-icon"));
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  colour(*icon_, content_.iconColour);
  titleColumn_ = new QWidget(this);
  titleColumn_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* texts = new QVBoxLayout(titleColumn_);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  QLabel* title = nameLabel(name + QStringLiteral("-title"), content_.title, titleColumn_);
  title->setMinimumWidth(0);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(title);
  if (content_.subtitle) {
    QLabel* subtitle = nameLabel(name + QStringLiteral("-subtitle"), *content_.subtitle, titleColumn_);
    QFont small = subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    subtitle->setFont(small);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    colour(*subtitle, muted(*this));
    texts->addWidget(subtitle);
  }
  date_ = textLabel(name + QStringLiteral("-date"), content_.date, this);
  date_->setFont(content_.dateFont);
  if (content_.dateColour) colour(*date_, *content_.dateColour);
  amount_ = textLabel(name + QStringLiteral("-amount"), content_.amount, this);
  amount_->setFont(content_.amountFont);
  amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  colour(*amount_, content_.amountColour);
  new QGridLayout(this);
  place(HomeRowShape::oneLine);
}

void HomeRow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int dateWidth = QFontMetrics(content_.dateFont).horizontalAdvance(content_.date);
  const int amountWidth = QFontMetrics(content_.amountFont).horizontalAdvance(content_.amount);
  const HomeRowShape shape = homeRowShape(dateWidth, amountWidth, width());
  if (shape != shape_ || !placed_) place(shape);
}

void HomeRow::place(HomeRowShape shape) {
  shape_ = shape;
  placed_ = true;
  auto* grid = static_cast<QGridLayout*>(layout());
  for (QWidget* each : {static_cast<QWidget*>(icon_), titleColumn_, static_cast<QWidget*>(date_),
                        static_cast<QWidget*>(amount_)}) {
    grid->removeWidget(each);
  }
  grid->setContentsMargins(0, 4, 0, 4);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(2);
  for (int c = 0; c < 6; ++c) {
    grid->setColumnStretch(c, 0);
    grid->setColumnMinimumWidth(c, 0);
  }
  grid->addWidget(icon_, 0, 0, Qt::AlignTop);
  grid->setColumnMinimumWidth(1, 10);
  date_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  switch (shape) {
    case HomeRowShape::oneLine:
      grid->addWidget(titleColumn_, 0, 2);
      grid->setColumnStretch(2, 1);
      grid->addWidget(date_, 0, 3);
      grid->setColumnMinimumWidth(4, kRowGap);
      grid->addWidget(amount_, 0, 5);
      break;
    case HomeRowShape::twoLines:
      grid->addWidget(titleColumn_, 0, 2, 1, 4);
      grid->addWidget(date_, 1, 2);
      grid->setColumnStretch(3, 1);
      grid->addWidget(amount_, 1, 4, 1, 2);
      break;
    case HomeRowShape::stacked:
      grid->addWidget(titleColumn_, 0, 2, 1, 4);
      grid->addWidget(date_, 1, 2, 1, 4);
      grid->addWidget(amount_, 2, 2, 1, 4);
      grid->setColumnStretch(2, 1);
      break;
  }
  // Stacked, each gives up width to fit.
  if (shape == HomeRowShape::stacked) {
    date_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    amount_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  } else {
    date_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    amount_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
}

void HomeRow::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

void HomeRow::keyPressEvent(QKeyEvent* event) {
  if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    onTap_();
    return;
  }
  QFrame::keyPressEvent(event);
}

QWidget* centredHomeState(QWidget* inner, const QString& name) {
  auto* box = new QWidget();
  box->setObjectName(name);
  auto* layout = new QVBoxLayout(box);
  layout->addStretch(1);
  layout->addWidget(inner, 0, Qt::AlignCenter);
  layout->addStretch(1);
  return box;
}

}  // namespace pv
