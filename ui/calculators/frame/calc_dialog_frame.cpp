#include "ui/calculators/frame/calc_dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/foundation/design/literal_text.h"

namespace pv {

CalcFrameLayout calcFrameLayout(QSize window) {
  if (window.width() < kCalcCompactWidth) {
    return {true, window.width(), window.width(), window.height()};
  }
  const int maxWidth = std::clamp(window.width() - 96, 760, 920);
  const int minWidth = std::min(window.width() - 48, maxWidth);
  return {false, minWidth, maxWidth, window.height() - 48};
}

CalcDialogFrame::CalcDialogFrame(const QString& title, QWidget* parent)
    : QDialog(parent),
      anchor_(parent),
      title_(plainLabel(title, this)),
      scroll_(new QScrollArea(this)),
      column_(nullptr),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      bottomBar_(new QWidget(this)) {
  setObjectName(QStringLiteral("calc-frame"));
  setWindowTitle(title);
  setModal(true);
  title_->setObjectName(QStringLiteral("calc-frame-title"));
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont large = title_->font();
  large.setPointSizeF(large.pointSizeF() * 1.6);
  title_->setFont(large);

  scroll_->setObjectName(QStringLiteral("calc-frame-content"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll_);
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  scroll_->setWidget(body);

  ok_->setObjectName(QStringLiteral("calc-frame-ok"));
  ok_->setFlat(true);
  ok_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout(bottomBar_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  bottom->addWidget(ok_);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(title_);
  outer->addWidget(scroll_, 1);
  outer->addWidget(bottomBar_);
  fitToWindow();
}

int CalcDialogFrame::contentWidth() const { return scroll_->viewport()->width(); }

void CalcDialogFrame::fitToWindow() {
  QWidget* window = anchor_ != nullptr ? anchor_->window() : nullptr;
  const QSize size = window != nullptr ? window->size() : QSize(1180, 760);
  layout_ = calcFrameLayout(size);
  auto* outer = static_cast<QVBoxLayout*>(layout());
  if (layout_.fullScreen) {
    // A page over the whole window: the title as its bar, no insets.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    outer->setContentsMargins(0, 0, 0, 0);
    title_->setContentsMargins(16, 12, 16, 12);
    column_->setContentsMargins(16, 0, 16, 0);
    bottomBar_->setContentsMargins(16, 8, 16, 8);
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    if (window != nullptr) move(window->mapToGlobal(QPoint(0, 0)));
  } else {
    setWindowFlags(Qt::Dialog);
    outer->setContentsMargins(24, 24, 24, 24);
    title_->setContentsMargins(0, 0, 0, 16);
    column_->setContentsMargins(0, 0, 0, 0);
    bottomBar_->setContentsMargins(0, 16, 0, 0);
    setMinimumSize(layout_.minWidth, 0);
    setMaximumSize(layout_.maxWidth, std::max(layout_.maxHeight, 0));
    resize(layout_.maxWidth, std::max(layout_.maxHeight, 0));
  }
}

void CalcDialogFrame::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* window = anchor_ != nullptr ? anchor_->window() : nullptr;
  if (layout_.fullScreen) {
    if (window != nullptr) move(window->mapToGlobal(QPoint(0, 0)));
    return;
  }
  // As tall as the parts need, within the window; centred over it.
  QWidget* body = scroll_->widget();
  const int chrome = height() - scroll_->height();
  const int wanted = body != nullptr ? body->sizeHint().height() + chrome : height();
  resize(width(), std::clamp(wanted, std::min(320, layout_.maxHeight), std::max(layout_.maxHeight, 0)));
  if (window != nullptr) {
    const QPoint centre = window->mapToGlobal(window->rect().center());
    move(centre.x() - width() / 2, centre.y() - height() / 2);
  }
}

}  // namespace pv
