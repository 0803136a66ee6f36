#include "ui/reports/filters/report_filters_button.h"

#include <QLabel>

#include "ui/foundation/design/symbol_icons.h"

namespace pv {

ReportFiltersButton::ReportFiltersButton(int count, std::function<void()> action, QWidget* parent)
    : QToolButton(parent), badge_(new QLabel(this)) {
  setObjectName(QStringLiteral("report-filters-button"));
  setIcon(symbolIcon(Symbol::filterList, palette().color(QPalette::ButtonText), 22));
  setIconSize(QSize(22, 22));
  setFixedSize(36, 36);
  setAutoRaise(true);
  setToolTip(QStringLiteral("Filters"));
  setAccessibleName(QStringLiteral("Filters"));
  badge_->setObjectName(QStringLiteral("report-filters-badge"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumSize(16, 16);
  const QPalette colours = palette();
  badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; font-size: 10px;"
                                       " padding: 0 3px; }")
                            .arg(colours.color(QPalette::Highlight).name(), colours.color(QPalette::HighlightedText).name()));
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_->move(width() - 18, 0);
  setCount(count);
  connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

void ReportFiltersButton::setCount(int count) {
  badge_->setText(QString::number(count));
  badge_->adjustSize();
  badge_->move(width() - badge_->width(), 0);
  badge_->setVisible(count > 0);
}

}  // namespace pv
