#include "ui/shell/startup/diagnostics.h"

#include <QDebug>

#include <cstdlib>
#include <typeinfo>

#include "core/resilience.h"

namespace pv {

void silentDebugPrint(QtMsgType, const QMessageLogContext&, const QString&) {}

void diagnosticLine(const QString& line) { qInfo().noquote() << line; }

QString diagnosticText(const std::exception_ptr& error) { return errorText(error); }

void exitNonZero() { std::exit(1); }

}  // namespace pv
