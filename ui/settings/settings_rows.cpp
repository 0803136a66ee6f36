#include "ui/settings/settings_rows.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kCaptionColumnWidth = 100;

void makeSmall(QLabel& label, qreal scale) {
  QFont font = label.font();
  font.setPointSizeF(font.pointSizeF() * scale);
  label.setFont(font);
}

}  // namespace

QLabel* noteLine(const QString& text, QWidget* parent) {
  QLabel* line = plainLabel(text, parent);
  line->setWordWrap(true);
  makeSmall(*line, 0.9);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

QComboBox* choiceList(const QString& name, QWidget* parent, int maxWidth) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setMaximumWidth(maxWidth);
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(maxWidth >= 200 ? 12 : 3);
  return list;
}

void selectQuietly(QComboBox& list, int index) {
  if (list.currentIndex() == index) return;
  const QSignalBlocker quiet(list);
  list.setCurrentIndex(index);
}

QFrame* settingsDivider(QWidget* parent) {
  auto* divider = new QFrame(parent);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Midlight);
  return divider;
}

SettingsRow::SettingsRow(const QString& title, const QString& subtitle, bool pressable, QWidget* parent)
    : QAbstractButton(parent), pressable_(pressable) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(16);
  icon_ = new QLabel(this);
  icon_->setFixedSize(20, 20);
  icon_->hide();
  row->addWidget(icon_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = plainLabel(title, this);
  subtitle_ = noteLine(subtitle, this);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  for (QLabel* label : {icon_, title_, subtitle_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(title);
  setFocusPolicy(pressable ? Qt::StrongFocus : Qt::NoFocus);
  if (pressable) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }
}

void SettingsRow::setIcon(const QIcon& icon) {
  icon_->setPixmap(icon.pixmap(20, 20));
  icon_->show();
}

QSize SettingsRow::sizeHint() const { return layout()->sizeHint(); }
QSize SettingsRow::minimumSizeHint() const { return layout()->minimumSize(); }

void SettingsRow::paintEvent(QPaintEvent*) {
  if (!pressable_ || !(underMouse() || isDown() || hasFocus())) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor highlight = palette().color(QPalette::Highlight);
  highlight.setAlphaF(isDown() ? 0.2f : 0.1f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(highlight);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

QWidget* infoLine(const QString& prefix, const QString& name, const QString& caption, const QString& value,
                  QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(prefix + u"-line-"_s + name);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 2, 0, 2);
  QLabel* label = plainLabel(caption, line);
  label->setForegroundRole(QPalette::PlaceholderText);
  makeSmall(*label, 0.85);
  label->setFixedWidth(kCaptionColumnWidth);
  row->addWidget(label, 0, Qt::AlignTop);
  QLabel* shown = plainLabel(value, line);
  shown->setObjectName(prefix + u"-value-"_s + name);
  shown->setWordWrap(true);
  row->addWidget(shown, 1, Qt::AlignTop);
  return line;
}

QWidget* diagnosticNotice(const QString& prefix, const QString& name, const QString& message, QWidget* parent) {
  auto* box = new QFrame(parent);
  const QString boxName = prefix + u"-notice-"_s + name;
  box->setObjectName(boxName);
  box->setAutoFillBackground(true);
  box->setBackgroundRole(QPalette::AlternateBase);
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  box->setStyleSheet(u"QFrame#"_s + boxName + u" { border-radius: 8px; }"_s);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 8, 12, 8);
  auto* icon = new QLabel(box);
  icon->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
  row->addWidget(icon, 0, Qt::AlignTop);
  QLabel* text = plainLabel(message, box);
  text->setObjectName(boxName + u"-text"_s);
  makeSmall(*text, 0.85);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  return box;
}

}  // namespace pv
