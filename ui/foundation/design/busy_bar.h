// The bar a page or a field shows while its values load: an indeterminate
// progress bar 48 pixels wide, without its percentage.
#pragma once

class QProgressBar;
class QString;
class QWidget;

namespace pv {

[[nodiscard]] QProgressBar* busyBar(const QString& objectName, QWidget* parent = nullptr);

}  // namespace pv
