#include "ui/portfolio/holdings_summary_header.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/portfolio/holdings_figures.h"

namespace pv {
namespace {

QLabel* smallMuted(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QLabel* sized(QLabel* label, double scale, bool bold) {
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

}  // namespace

HoldingsSummaryHeader::HoldingsSummaryHeader(const HoldingsSummaryParts& parts, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("holdings-summary"));
  setProperty("card", true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(8);

  valueBlock_ = new QWidget(this);
  auto* value = new QVBoxLayout(valueBlock_);
  value->setContentsMargins(0, 0, 0, 0);
  value->setSpacing(2);
  value->addWidget(smallMuted(QStringLiteral("Total value"), valueBlock_));
  auto* total = sized(new QLabel(parts.baseStyle.format(parts.totalValue), valueBlock_), 1.8, true);
  total->setObjectName(QStringLiteral("holdings-total-value"));
  total->setTextFormat(Qt::PlainText);
  value->addWidget(total);

  figures_ = new QWidget(this);
  auto* flow = new FlowLayout(24, 8, figures_);
  flow->setContentsMargins(0, 0, 0, 0);
  const QString today = signedAmount(parts.dayChange, parts.baseStyle) + QStringLiteral(" (") +
                        onePlacePercent(parts.dayChangePercent, parts.baseStyle.marks) + QStringLiteral("%)");
  flow->addWidget(figure(QStringLiteral("holdings-today"), QStringLiteral("Today"), today,
                         !parts.dayChange.isNegative(), parts.colours));
  flow->addWidget(figure(QStringLiteral("holdings-total-gain"), QStringLiteral("Total gain"),
                         signedAmount(parts.totalGain, parts.baseStyle), !parts.totalGain.isNegative(),
                         parts.colours));

  row_ = new QBoxLayout(QBoxLayout::LeftToRight);
  row_->setSpacing(16);
  row_->addWidget(valueBlock_);
  row_->addWidget(figures_);
  outer->addLayout(row_);

  if (parts.note) {
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    QLabel* note = smallMuted(*parts.note, this);
    note->setObjectName(QStringLiteral("holdings-note"));
    noteRow->addWidget(note);
    if (!parts.oneToOneCodes.isEmpty() || !parts.atCostCodes.isEmpty()) {
      auto* mark = new FxFallbackIndicator(parts.oneToOneCodes, parts.atCostCodes, this);
      mark->setObjectName(QStringLiteral("holdings-fx-fallback"));
      noteRow->addWidget(mark);
    }
    noteRow->addStretch();
    outer->addLayout(noteRow);
  }
  arrange(false);
}

QWidget* HoldingsSummaryHeader::figure(const QString& name, const QString& label, const QString& value,
                                       bool positive, const FinanceColors& colours) {
  auto* box = new QWidget(figures_);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(smallMuted(label, box));
  auto* shown = sized(new QLabel(value, box), 1.2, false);
  shown->setObjectName(name);
  shown->setTextFormat(Qt::PlainText);
  QPalette palette = shown->palette();
  palette.setColor(QPalette::WindowText, positive ? colours.positive : colours.negative);
  shown->setPalette(palette);
  column->addWidget(shown);
  return box;
}

void HoldingsSummaryHeader::arrange(bool wide) {
  if (arranged_ && wide == wide_) return;
  arranged_ = true;
  wide_ = wide;
  row_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  row_->setStretchFactor(valueBlock_, wide ? 1 : 0);
  // On one row the figures keep the width of one line; under the value they
  // wrap within the card's width.
  auto* flow = static_cast<FlowLayout*>(figures_->layout());
  int oneLine = 0;
  for (int i = 0; i < flow->count(); ++i) oneLine += flow->itemAt(i)->sizeHint().width() + (i > 0 ? 24 : 0);
  if (wide) {
    figures_->setFixedWidth(oneLine);
  } else {
    figures_->setMinimumWidth(0);
    figures_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void HoldingsSummaryHeader::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  arrange(event->size().width() >= kWideFrom);
}

}  // namespace pv
