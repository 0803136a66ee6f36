// The parts the account dialogs share: their buttons, the labelled fields,
// the obscured password field, and the opening of a dialog whose answer
// arrives as a future. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pv {

class PasswordField;

// A flat text button that never takes Return for itself.
[[nodiscard]] QPushButton* dialogTextButton(const QString& text, const char* name, QWidget* parent);
// An action button that never takes Return for itself (the fields do);
// `filled` marks the dialog's main action.
[[nodiscard]] QPushButton* dialogActionButton(const QString& text, const char* name, QWidget* parent,
                                              bool filled = false);
// The shared password field with the tooltips "Show password" and "Hide
// password".
[[nodiscard]] PasswordField* dialogPasswordField(const char* name, QWidget* parent);
// The dialog's one column, `width` wide in all: the dialog takes the
// height its wrapped lines need at that width.
[[nodiscard]] QVBoxLayout* fixedWidthColumn(QDialog& dialog, int width);
// The dialog's title line, in plain text a size larger than the body.
[[nodiscard]] QLabel* dialogTitle(const QString& text, const char* name, QWidget* parent);
// The field under its label, which names it.
[[nodiscard]] QWidget* labelledField(const QString& label, QLineEdit* field, QWidget* parent);

// Opens `dialog` (deleted when it closes) and finishes with `answer` of it
// once it has finished, or with `gone` when it went first (with its window).
template <class T>
[[nodiscard]] QFuture<T> openForAnswer(QDialog* dialog, std::function<T()> answer, T gone);
[[nodiscard]] QFuture<void> openUntilClosed(QDialog* dialog);

}  // namespace pv

#include "ui/cloud/parts/dialog_parts_impl.h"
