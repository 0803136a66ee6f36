// The spinner a page or a field shows while its values load: a busy
// progress bar (no range, no percentage) drawn as a turning arc, 24 pixels
// square, in the highlight colour. It turns only while shown.
#pragma once

class QProgressBar;
class QString;
class QWidget;

namespace pv {

[[nodiscard]] QProgressBar* busyBar(const QString& objectName, QWidget* parent = nullptr);

}  // namespace pv
