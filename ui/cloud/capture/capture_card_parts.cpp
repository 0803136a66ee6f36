#include "ui/cloud/capture/capture_card_parts.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

QLabel* captureInError(QLabel* label) {
  label->setForegroundRole(QPalette::BrightText);
  return label;
}

QLabel* captureBoldLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* captureLabelLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

QWidget* captureSpinner(const char* name, QWidget* parent, int width, int height) {
  auto* busy = new QProgressBar(parent);
  busy->setObjectName(QString::fromLatin1(name));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  if (height > 0) {
    busy->setFixedSize(width, height);
  } else {
    busy->setMaximumWidth(width);
  }
  return busy;
}

// The error colour laid thinly over the base colour.
QColor captureErrorContainerColour(const QWidget& widget) {
  const QColor error = widget.palette().color(QPalette::BrightText);
  const QColor base = widget.palette().color(QPalette::Base);
  const auto mix = [](int under, int over) { return (under * 85 + over * 15) / 100; };
  return QColor(mix(base.red(), error.red()), mix(base.green(), error.green()), mix(base.blue(), error.blue()));
}

// A rounded box filled with a soft tint of the error colour.
QFrame* captureErrorContainerBox(const char* name, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setStyleSheet(
      u"#%1 { background: %2; border-radius: 8px; }"_s.arg(box->objectName(), captureErrorContainerColour(*box).name()));
  return box;
}

void settleLayouts(QWidget* widget) {
  for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    if (QLayout* layout = at->layout()) layout->activate();
    if (at->isWindow()) break;
  }
}

void ShapeSlot::replace(QWidget* next) {
  if (QWidget* old = child_.data()) {
    column_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  child_ = next;
  if (next != nullptr) column_->addWidget(next);
}

CaptureRefreshCard::CaptureRefreshCard(const Look& look, std::function<void()> refresh, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QString::fromLatin1(look.name));
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop);
  auto* header = new QHBoxLayout();
  header->addWidget(captureBoldLine(look.title, look.titleName, this), 1);
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(look.refreshName));
  button->setToolTip(u"Refresh"_s);
  button->setAccessibleName(u"Refresh"_s);
  button->setAutoRaise(true);
  button->setIcon(symbolIcon(Symbol::sync, palette().color(QPalette::ButtonText), 18));
  connect(button, &QToolButton::clicked, this, std::move(refresh));
  header->addWidget(button);
  column->addLayout(header);
  column->addSpacing(look.textGap);
  column->addWidget(mutedLine(look.text, look.textName, this));
  column->addSpacing(look.contentGap);
  content_ = new QVBoxLayout();
  content_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(content_);
}

}  // namespace pv
