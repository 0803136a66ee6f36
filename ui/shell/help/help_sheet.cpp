#include "ui/shell/help/help_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/shell/help/markdown_view.h"
#include "ui/shell/topbar/reduce_motion.h"
#include "ui/shell/topbar/top_bar_chips.h"
#include "ui/shell/topbar/top_bar_icons.h"

namespace pv {

HelpSheet::HelpSheet(QWidget* window, const QString& text, const QString& title, bool animate)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog),
      window_(window),
      page_(new QWidget(this)),
      animate_(animate) {
  setObjectName(QStringLiteral("HelpSheet"));
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowModality(Qt::WindowModal);
  setAccessibleName(title);
  if (window != nullptr) {
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    window->installEventFilter(this);
  }

  page_->setObjectName(QStringLiteral("helpPanel"));
  page_->setAutoFillBackground(true);
  page_->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(page_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(16, 12, 8, 12);
  top->setSpacing(8);
  auto* icon = new QLabel(page_);
  icon->setFixedSize(18, 18);
  icon->setPixmap(barGlyphPixmap(BarGlyph::help, palette().color(QPalette::Highlight), 18));
  top->addWidget(icon);
  auto* heading = new ElidedLabel(page_);
  heading->setObjectName(QStringLiteral("helpPanelTitle"));
  heading->setElides(true);
  QFont bold = heading->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  bold.setBold(true);
  heading->setFont(bold);
  heading->setText(title);
  top->addWidget(heading, 1);
  auto* close = new QToolButton(page_);
  close->setObjectName(QStringLiteral("closeHelpButton"));
  close->setAutoRaise(true);
  close->setIcon(barGlyphIcon(BarGlyph::close, palette().color(QPalette::WindowText), 20));
  close->setToolTip(QStringLiteral("Close help"));
  close->setAccessibleName(QStringLiteral("Close help"));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  top->addWidget(close);
  column->addLayout(top);
  auto* divider = new QWidget(page_);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  divider->setBackgroundRole(QPalette::Midlight);
  column->addWidget(divider);
  auto* scroll = new QScrollArea(page_);
  scroll->setObjectName(QStringLiteral("helpScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  auto* padded = new QVBoxLayout(body);
  padded->setContentsMargins(16, 4, 16, 16);
  padded->addWidget(new MarkdownView(text, body));
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  page_->setGeometry(pageRect());
}

QRect HelpSheet::pageRect() const {
  const int pageWidth = width() >= kHelpPanelFullWidthBelow ? kHelpPanelWidth : width();
  return {width() - pageWidth, 0, pageWidth, height()};
}

void HelpSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QRect target = pageRect();
  if (!animate_) {
    page_->setGeometry(target);
    return;
  }
  if (slide_ != nullptr) return;
  slide_ = new QPropertyAnimation(page_, "pos", this);
  slide_->setObjectName(QStringLiteral("helpPanelSlide"));
  slide_->setDuration(kHelpPanelSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  slide_->setStartValue(QPoint(width(), 0));
  slide_->setEndValue(target.topLeft());
  page_->setGeometry(target.translated(width() - target.left(), 0));
  slide_->start();
}

bool HelpSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    setGeometry(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
    if (slide_ != nullptr) slide_->stop();
    page_->setGeometry(pageRect());
  }
  return QDialog::eventFilter(watched, event);
}

void HelpSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 82));
}

void HelpSheet::mousePressEvent(QMouseEvent* event) {
  // A click on the layer beside the page closes the panel.
  if (!page_->geometry().contains(event->position().toPoint())) {
    reject();
    return;
  }
  QDialog::mousePressEvent(event);
}

QFuture<void> showHelpSheet(QWidget* context, StateContainer& container, const QString& text, const QString& title) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  QWidget* window = context != nullptr ? context->window() : nullptr;
  auto* sheet = new HelpSheet(window, text, title, !container.read(reduceMotionProvider));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(sheet, &QDialog::finished, sheet, [promise] { promise->finish(); });
  QObject::connect(sheet, &QObject::destroyed, [promise] {
    if (!promise->future().isFinished()) promise->finish();
  });
  sheet->open();
  return closed;
}

}  // namespace pv
