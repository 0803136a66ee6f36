#include "ui/shell/help/help_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/state/state_container.h"
#include "ui/shell/help/markdown_view.h"
#include "ui/shell/topbar/reduce_motion.h"
#include "ui/shell/topbar/top_bar_chips.h"
#include "ui/shell/topbar/top_bar_icons.h"

namespace pv {

HelpSheet::HelpSheet(QWidget* window, const QString& text, const QString& title, bool animate)
    : QWidget(window), window_(window), page_(new QWidget(this)), animate_(animate) {
  setObjectName(QStringLiteral("HelpSheet"));
  setAccessibleName(title);
  // The layer itself holds the focus while nothing inside it does: keys
  // never reach the screen below.
  setFocusPolicy(Qt::StrongFocus);
  if (window != nullptr) {
    setGeometry(window->rect());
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
  connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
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

HelpSheet::~HelpSheet() {
  if (onClosed_) std::exchange(onClosed_, nullptr)();
}

void HelpSheet::dismiss() {
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
  close();
  if (onClosed_) std::exchange(onClosed_, nullptr)();
}

void HelpSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  raise();
  if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && !isAncestorOf(focused)) {
    focusBefore_ = focused;
  }
  if (auto* close = findChild<QToolButton*>(QStringLiteral("closeHelpButton"))) {
    close->setFocus(Qt::OtherFocusReason);
  } else {
    setFocus(Qt::OtherFocusReason);
  }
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
  if (watched == window_ && event->type() == QEvent::Resize) {
    setGeometry(window_->rect());
    if (slide_ != nullptr) slide_->stop();
    page_->setGeometry(pageRect());
  }
  return QWidget::eventFilter(watched, event);
}

bool HelpSheet::event(QEvent* event) {
  // The window's shortcuts wait while the panel is up, as under a dialog;
  // the key then comes here as a plain key press.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void HelpSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    dismiss();
    return;
  }
  // Whatever the panel does not use stops here.
  event->accept();
}

bool HelpSheet::focusNextPrevChild(bool next) {
  // The panel's own stops, in the window's focus order.
  QList<QWidget*> stops;
  for (QWidget* at = nextInFocusChain(); at != this && at != nullptr; at = at->nextInFocusChain()) {
    if (isAncestorOf(at) && at->isVisibleTo(this) && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) != 0) {
      stops.push_back(at);
    }
  }
  if (stops.isEmpty()) return true;
  const qsizetype count = stops.size();
  const qsizetype here = stops.indexOf(QApplication::focusWidget());
  const qsizetype to = here < 0 ? (next ? 0 : count - 1) : (here + (next ? 1 : count - 1)) % count;
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void HelpSheet::paintEvent(QPaintEvent*) {
  // Over the window's own drawing: the page below shows through, dimmed.
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 82));
}

void HelpSheet::mousePressEvent(QMouseEvent* event) {
  // A click on the layer beside the page closes the panel.
  if (!page_->geometry().contains(event->position().toPoint())) {
    dismiss();
    return;
  }
  event->accept();
}

QFuture<void> showHelpSheet(QWidget* context, StateContainer& container, const QString& text, const QString& title) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  QWidget* window = context != nullptr ? context->window() : nullptr;
  if (window == nullptr) {
    promise->finish();
    return closed;
  }
  auto* sheet = new HelpSheet(window, text, title, !container.read(reduceMotionProvider));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setOnClosed([promise] {
    if (!promise->future().isFinished()) promise->finish();
  });
  sheet->show();
  return closed;
}

}  // namespace pv
