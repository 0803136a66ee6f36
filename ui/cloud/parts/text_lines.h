// The lines of text the sign-in screens are made of: wrapped, drawn as
// plain text unless said otherwise. UI thread only.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace pv {

// In the small body style and the muted colour.
[[nodiscard]] QLabel* mutedLine(const QString& text, const char* name, QWidget* parent);
// In the small body style (rich text when `rich`: its parts are escaped by
// the caller).
[[nodiscard]] QLabel* smallLine(const QString& text, const char* name, QWidget* parent, bool rich = false);
// In the body style.
[[nodiscard]] QLabel* bodyLine(const QString& text, const char* name, QWidget* parent, bool rich = false);

}  // namespace pv
