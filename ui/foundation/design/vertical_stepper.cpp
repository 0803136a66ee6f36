#include "ui/foundation/design/vertical_stepper.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

namespace pv {

namespace {

constexpr int kBadge = 24;
// The content sits under the title, past the badge and its gap.
constexpr int kIndent = kBadge + 12;

QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

VerticalStepper::VerticalStepper(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  column_->setAlignment(Qt::AlignTop);
}

int VerticalStepper::addStep(const QString& title, const QString& subtitle, const QString& name) {
  Step step;
  auto* header = new QWidget(this);
  header->setObjectName(name + QStringLiteral("-header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  step.badge = new QLabel(header);
  step.badge->setFixedSize(kBadge, kBadge);
  row->addWidget(step.badge, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  step.title = plainLabel(title, name + QStringLiteral("-title"), header);
  texts->addWidget(step.title);
  if (!subtitle.isEmpty()) {
    QLabel* sub = plainLabel(subtitle, name + QStringLiteral("-subtitle"), header);
    sub->setForegroundRole(QPalette::PlaceholderText);
    QFont small = sub->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    sub->setFont(small);
    texts->addWidget(sub);
  }
  row->addLayout(texts, 1);
  column_->addWidget(header);
  step.holder = new QWidget(this);
  step.holder->setObjectName(name + QStringLiteral("-content"));
  step.slot = new QVBoxLayout(step.holder);
  step.slot->setContentsMargins(kIndent, 0, 0, 4);
  column_->addWidget(step.holder);
  step.holder->hide();
  steps_.append(step);
  const int index = count() - 1;
  step.holder->setVisible(false);
  paintBadge(index);
  return index;
}

void VerticalStepper::setContent(int step, QWidget* content) {
  Step& at = steps_[step];
  if (at.content == content) return;
  if (at.content != nullptr) {
    at.slot->removeWidget(at.content);
    at.content->hide();
    at.content->setParent(nullptr);
    at.content->deleteLater();
  }
  at.content = content;
  if (content != nullptr) {
    content->setParent(at.holder);
    at.slot->addWidget(content);
    content->show();
  }
  at.holder->setVisible(content != nullptr && step == current_);
}

void VerticalStepper::setCurrent(int step) {
  current_ = step;
  for (int i = 0; i < count(); ++i) steps_[i].holder->setVisible(i == step && steps_[i].content != nullptr);
}

void VerticalStepper::setState(int step, bool active, bool complete) {
  Step& at = steps_[step];
  at.active = active;
  at.complete = complete;
  QFont font = at.title->font();
  font.setBold(active);
  at.title->setFont(font);
  at.title->setForegroundRole(active || complete ? QPalette::WindowText : QPalette::PlaceholderText);
  paintBadge(step);
}

void VerticalStepper::paintBadge(int step) {
  const Step& at = steps_.at(step);
  const qreal ratio = devicePixelRatioF();
  QPixmap picture(QSize(kBadge, kBadge) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  const QColor fill = at.active || at.complete ? colours.color(QPalette::Highlight)
                                               : colours.color(QPalette::PlaceholderText);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(QRectF(0, 0, kBadge, kBadge));
  painter.setPen(QPen(colours.color(QPalette::HighlightedText), 2));
  if (at.complete) {
    const QPointF tick[] = {{7, 12.5}, {10.5, 16}, {17, 8.5}};
    painter.drawPolyline(tick, 3);
  } else {
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, kBadge, kBadge), Qt::AlignCenter, QString::number(step + 1));
  }
  painter.end();
  at.badge->setPixmap(picture);
  at.badge->setAccessibleName(at.complete ? QStringLiteral("Step %1, complete").arg(step + 1)
                                          : QStringLiteral("Step %1").arg(step + 1));
}

}  // namespace pv
