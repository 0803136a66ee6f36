// The diagnostic print hook of the running program and the words of an
// error for diagnostic lines.
#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>

namespace pv {

// Discards every line: start-up installs it before anything else runs, in
// every build. Tests install a recording handler in its place.
void silentDebugPrint(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Hands one line to the print hook.
void diagnosticLine(const QString& line);

// The error's own text ("unknown error" for a thrown value that is no
// std::exception). For diagnostic lines only, never for the screen.
[[nodiscard]] QString diagnosticText(const std::exception_ptr& error);

// Ends the program with exit code 1: through the running event loop, so the
// open documents close as at any quit; with no loop running, at once.
void exitNonZero();

}  // namespace pv
