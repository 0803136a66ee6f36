#include "documents/manager/open_failures.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "database/engine/database_error.h"
#include "documents/manager/chain_steps.h"

namespace pv {
namespace {

QString demangled(const char* name) {
  int status = 0;
  char* const readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString text = QString::fromLatin1(status == 0 && readable != nullptr ? readable : name);
  std::free(readable);  // NOLINT(cppcoreguidelines-no-malloc): the demangler's buffer
  return text.section(QStringLiteral("::"), -1);
}

}  // namespace

bool isBusyOrLocked(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseError& failure) {
    return failure.primaryCode() == 5 /* SQLITE_BUSY */ || failure.primaryCode() == 6 /* SQLITE_LOCKED */;
  } catch (...) {
    return false;
  }
}

bool isAbandonedConnectionShape(const std::exception_ptr& error) { return chain::holds<DatabaseClosedError>(error); }

QString errorTypeName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return demangled(typeid(failure).name());
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

}  // namespace pv
