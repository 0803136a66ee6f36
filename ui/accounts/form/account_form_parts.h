// The small widgets the account form is built of. UI thread only.
#pragma once

#include <QString>

class QLayout;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace pv {

// A one-line field whose placeholder and accessible name are its label.
[[nodiscard]] QLineEdit* accountFormLine(QWidget* parent, const QString& name, const QString& label,
                                         const QString& text = {});
// The thin bar a field shows while its list loads.
[[nodiscard]] QProgressBar* accountFormBusyBar(const QString& name, QWidget* parent);
// The box layout, at any depth under `root`, that holds `widget`; null when
// none does.
[[nodiscard]] QLayout* layoutHolding(QLayout* root, QWidget* widget);

}  // namespace pv
