// What the reconcile dialog's units share: the balance field's name and
// label, and the theme, font sizes and colours of its texts. UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

#include "app/state/state_fwd.h"
#include "ui/foundation/design/app_theme.h"

class QWidget;

namespace pv::reconcile_look {

inline const QString kBalanceField = QStringLiteral("balance");
inline const QString kBalanceLabel = QStringLiteral("Statement ending balance");

// The theme the dialog draws in: the chosen one, or the system's brightness.
[[nodiscard]] AppTheme themeOf(StateContainer& state);
[[nodiscard]] QFont scaled(QFont font, double factor, std::optional<QFont::Weight> weight = std::nullopt);
void setColour(QWidget& widget, const QColor& colour);

}  // namespace pv::reconcile_look
