#include "ui/accounts/header/incomplete_rate_mark.h"

#include <QFont>
#include <QMouseEvent>
#include <QPalette>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/accounts/list/account_amount_label.h"

namespace pv {

void openCurrencySettings(StateContainer& container) {
  (void)openSettingsTab(container, SettingsTab::currencyQuotes);
}

IncompleteRateMark::IncompleteRateMark(StateContainer& container, const QStringList& codes, QWidget* parent)
    : QLabel(parent), container_(container) {
  setObjectName(QStringLiteral("accounts-incomplete-rate"));
  setTextFormat(Qt::PlainText);
  setText(container.read(liveCatalogueProvider)->accountsIncompleteRate(codes.join(QStringLiteral(", "))));
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  small.setUnderline(true);
  setFont(small);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, accountsErrorColour(container));
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
}

void IncompleteRateMark::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openCurrencySettings(container_);
  }
}

}  // namespace pv
