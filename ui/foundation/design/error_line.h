// The line a form shows under a field for its words when something is
// wrong: wrapped, in the error red, hidden until it has words.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace pv {

[[nodiscard]] QLabel* errorLine(const QString& objectName, QWidget* parent = nullptr);

}  // namespace pv
