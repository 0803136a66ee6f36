#include "ui/foundation/design/entry_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace pv {

EntryButton::EntryButton(QWidget* parent) : QPushButton(parent) { setFlat(true); }

QSize EntryButton::sizeHint() const {
  ensurePolished();
  const QString shown = text().isEmpty() ? QStringLiteral("XXXX") : text();
  const QSize line = fontMetrics().size(Qt::TextShowMnemonic, shown);
  // The padding, and the pixel of the style's frame around it.
  return line + QSize(2 * (kPaddingX + 1), 2 * (kPaddingY + 1));
}

void EntryButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  QRect line = rect().adjusted(kPaddingX + 1, kPaddingY + 1, -kPaddingX - 1, -kPaddingY - 1);
  if (option.state & (QStyle::State_On | QStyle::State_Sunken)) {
    line.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  if (isChecked()) {
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
  }
  int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) flags |= Qt::TextHideMnemonic;
  painter.drawItemText(line, flags, option.palette, isEnabled(), text(), foregroundRole());
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = line;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace pv
