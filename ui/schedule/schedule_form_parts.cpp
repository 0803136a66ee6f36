#include "ui/schedule/schedule_form_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "ui/foundation/design/literal_text.h"

namespace pv {

QLabel* formCaption(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  return label;
}

QLineEdit* formField(const QString& name, const QString& label, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setAccessibleName(label);
  return field;
}

QLabel* formHelperLine(const QString& name, const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QButtonGroup* formSegments(QWidget* parent, QHBoxLayout* row,
                           std::initializer_list<std::tuple<int, const char*, const char*>> segments) {
  auto* group = new QButtonGroup(parent);
  group->setExclusive(true);
  row->setSpacing(0);
  for (const auto& [id, text, name] : segments) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setAutoDefault(false);
    group->addButton(button, id);
    row->addWidget(button, 1);
  }
  return group;
}

SavingCircle::SavingCircle(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("schedule-form-saving"));
  setFixedSize(16, 16);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_ = new QTimer(this);
  timer_->setInterval(80);
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void SavingCircle::showEvent(QShowEvent*) { timer_->start(); }

void SavingCircle::hideEvent(QHideEvent*) { timer_->stop(); }

void SavingCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::ButtonText), 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawArc(QRectF(1, 1, 14, 14), -angle_ * 16, 270 * 16);
}

}  // namespace pv
