#include "ui/shell/startup/diagnostics.h"

#include <QDebug>

#include <cstdlib>
#include <typeinfo>

namespace pv {

void silentDebugPrint(QtMsgType, const QMessageLogContext&, const QString&) {}

void diagnosticLine(const QString& line) { qInfo().noquote() << line; }

QString diagnosticText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("no error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void exitNonZero() { std::exit(1); }

}  // namespace pv
