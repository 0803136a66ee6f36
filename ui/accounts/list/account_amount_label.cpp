#include "ui/accounts/list/account_amount_label.h"

#include <QFont>
#include <QPalette>

#include "app/state/state_container.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/preferences/theme_preference.h"

namespace pv {
namespace {

const ComputedProvider<QColor> errorColourProvider(QStringLiteral("accountsErrorColourProvider"), [](Ref& ref) {
  return ref.watch(themeControllerProvider).light().scheme.error;
});

}  // namespace

QColor accountsErrorColour(StateContainer& container) { return container.read(errorColourProvider); }

AccountAmountLabel::AccountAmountLabel(StateContainer& container, const Decimal& amount, const MoneyStyle& style,
                                       bool bold, bool compact, QWidget* parent)
    : QLabel(parent), negative_(amount.isNegative()) {
  setObjectName(QStringLiteral("accounts-amount"));
  setTextFormat(Qt::PlainText);
  setText(style.format(amount));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setWordWrap(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  QFont shown = font();
  shown.setBold(bold);
  if (compact) shown.setPointSizeF(shown.pointSizeF() * 0.9);
  setFont(shown);
  if (negative_) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, accountsErrorColour(container));
    setPalette(colours);
  }
}

}  // namespace pv
