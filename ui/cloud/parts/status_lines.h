// The lines the cloud sections and dialogs tell outcomes in: the primary
// colour for what went through, the error red for what did not. Plain text,
// wrapped. UI thread only.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace pv {

[[nodiscard]] QLabel* statusLine(const QString& text, const char* name, QWidget* parent);
[[nodiscard]] QLabel* failureLine(const QString& text, const char* name, QWidget* parent);
// Draws the widget's text in the error red.
void paintErrorRed(QWidget* widget);
// Primary when `succeeded`, else the error red.
[[nodiscard]] QLabel* resultLine(const QString& text, bool succeeded, const char* name, QWidget* parent);

}  // namespace pv
