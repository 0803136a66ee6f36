#include "ui/shell/startup/diagnostics.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <cstdlib>
#include <typeinfo>

#include "core/resilience.h"

namespace pv {

void silentDebugPrint(QtMsgType, const QMessageLogContext&, const QString&) {}

void diagnosticLine(const QString& line) { qInfo().noquote() << line; }

QString diagnosticText(const std::exception_ptr& error) { return errorText(error); }

void exitNonZero() {
  if (QCoreApplication::instance() != nullptr && QThread::currentThread()->loopLevel() > 0) {
    QCoreApplication::exit(1);
    return;
  }
  std::exit(1);
}

}  // namespace pv
