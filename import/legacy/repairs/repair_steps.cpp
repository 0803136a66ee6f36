#include "import/legacy/repairs/repair_steps.h"

#include <QCoreApplication>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace pv::repairs {

QString stepFailure(const QString& step) {
  const std::type_info* type = abi::__cxa_current_exception_type();
  QString name = QStringLiteral("unknown");
  if (type != nullptr) {
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
    // The bare type name: no namespace.
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    if (colons >= 0) name = name.mid(colons + 2);
  }
  return step + QStringLiteral(": ") + name;
}

QThreadPool& repairsPool() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(4);
    made->setExpiryTimeout(30000);
    // A repair under way at exit reads its document to the end before the
    // application, and the document's worker with it, goes.
    qAddPostRoutine([] { repairsPool().waitForDone(); });
    return made;
  }();
  return *pool;
}

QString reportMoment(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

bool startsAfterBlanks(const QString& text, QChar first) {
  for (const QChar c : text) {
    if (c.isSpace() || c == QChar(0xFEFF)) continue;
    return c == first;
  }
  return false;
}

}  // namespace pv::repairs
