#include "ui/reports/filters/report_filters_button.h"

#include "ui/foundation/design/rounded_label.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

ReportFiltersButton::ReportFiltersButton(int count, std::function<void()> action, QWidget* parent)
    : QToolButton(parent), badge_(RoundedLabel::badge(this)) {
  setObjectName(QStringLiteral("report-filters-button"));
  setIcon(symbolIcon(Symbol::filterList, palette().color(QPalette::ButtonText), 22));
  setIconSize(QSize(22, 22));
  setFixedSize(36, 36);
  setAutoRaise(true);
  setToolTip(QStringLiteral("Filters"));
  setAccessibleName(QStringLiteral("Filters"));
  badge_->setObjectName(QStringLiteral("report-filters-badge"));
  badge_->setMinimumSize(16, 16);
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
