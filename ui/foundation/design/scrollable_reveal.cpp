#include "ui/foundation/design/scrollable_reveal.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ui/foundation/design/literal_text.h"

namespace pv {

RevealEdges revealEdges(double maxExtent, double minExtent, double offset) {
  if (maxExtent <= minExtent) return {};
  return {offset > minExtent + 8, offset < maxExtent - 8};
}

// A strip from the surface colour at its edge to transparent; clicks pass
// through to the content.
class ScrollableReveal::Fade final : public QWidget {
 public:
  Fade(bool top, QWidget* parent) : QWidget(parent), top_(top) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(top ? QStringLiteral("revealTopFade") : QStringLiteral("revealBottomFade"));
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, top_ ? 0 : height(), 0, top_ ? height() : 0);
    QColor surface = palette().color(QPalette::Window);
    gradient.setColorAt(0, surface);
    surface.setAlpha(0);
    gradient.setColorAt(1, surface);
    painter.fillRect(rect(), gradient);
  }

 private:
  bool top_;
};

ScrollableReveal::ScrollableReveal(QWidget* parent)
    : QScrollArea(parent),
      topFade_(new Fade(true, this)),
      bottomFade_(new Fade(false, this)),
      more_(new QToolButton(this)),
      animation_(new QPropertyAnimation(verticalScrollBar(), "value", this)) {
  setObjectName(QStringLiteral("scrollableReveal"));
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  more_->setObjectName(QStringLiteral("revealMore"));
  more_->setArrowType(Qt::DownArrow);
  more_->setAutoRaise(false);
  more_->setAccessibleName(QStringLiteral("More content below — scroll or activate to reveal"));
  more_->hide();
  animation_->setDuration(kAnimationMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(more_, &QToolButton::clicked, this, [this] { revealMore(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refresh(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    // After the layout pass that changed the range.
    QTimer::singleShot(0, this, [this] { refresh(); });
  });
}

void ScrollableReveal::revealMore(bool animate) {
  QScrollBar* bar = verticalScrollBar();
  const int target = std::clamp(bar->value() + viewport()->height() * 8 / 10, bar->minimum(), bar->maximum());
  animation_->stop();
  if (!animate) {
    bar->setValue(target);
    return;
  }
  animation_->setStartValue(bar->value());
  animation_->setEndValue(target);
  animation_->start();
}

void ScrollableReveal::refresh() {
  const QScrollBar* bar = verticalScrollBar();
  const RevealEdges next = revealEdges(bar->maximum(), bar->minimum(), bar->value());
  if (next == edges_) return;
  edges_ = next;
  topFade_->setVisible(edges_.top);
  bottomFade_->setVisible(edges_.bottom);
  more_->setVisible(edges_.bottom);
  place();
}

void ScrollableReveal::place() {
  const QRect area = viewport()->geometry();
  topFade_->setGeometry(area.left(), area.top(), area.width(), kFadeHeight);
  bottomFade_->setGeometry(area.left(), area.bottom() + 1 - kFadeHeight, area.width(), kFadeHeight);
  const QSize button = more_->sizeHint();
  more_->setGeometry(area.left() + (area.width() - button.width()) / 2, area.bottom() + 1 - 6 - button.height(),
                     button.width(), button.height());
  topFade_->raise();
  bottomFade_->raise();
  more_->raise();
}

void ScrollableReveal::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  place();
  refresh();
}

bool ScrollableReveal::viewportEvent(QEvent* event) {
  const bool handled = QScrollArea::viewportEvent(event);
  if (event->type() == QEvent::Resize) QTimer::singleShot(0, this, [this] { refresh(); });
  return handled;
}

QString fxFallbackText(const QStringList& convertedOneToOne, const QStringList& countedAtCost) {
  QStringList lines;
  if (!convertedOneToOne.isEmpty()) {
    lines << QStringLiteral("No exchange rate for ") + convertedOneToOne.join(QStringLiteral(", ")) +
                 QStringLiteral(" — converted 1:1. Set a rate in Currencies.");
  }
  if (!countedAtCost.isEmpty()) {
    lines << QStringLiteral("No exchange rate for ") + countedAtCost.join(QStringLiteral(", ")) +
                 QStringLiteral(" — counted at the cash paid. Set a rate in Currencies.");
  }
  return lines.join(u'\n');
}

FxFallbackIndicator::FxFallbackIndicator(const QStringList& convertedOneToOne, const QStringList& countedAtCost,
                                         QWidget* parent)
    : QLabel(QStringLiteral("≈"), parent) {
  setObjectName(QStringLiteral("fxFallbackIndicator"));
  const QString text = fxFallbackText(convertedOneToOne, countedAtCost);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  setForegroundRole(QPalette::PlaceholderText);
  setToolTip(plainAutoText(text));
  setAccessibleName(text);
  setVisible(!text.isEmpty());
  if (text.isEmpty()) setFixedSize(0, 0);
}

}  // namespace pv
