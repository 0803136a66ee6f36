// How the document manager reads the failures of its steps: the signals that
// end the default document's start-up chain without a report, and the
// shapes of database errors that an open treats apart.
#pragma once

#include <QString>

#include <exception>

#include "core/error.h"
#include "core/resilience.h"  // errorTypeName, for anomaly data

namespace pv {

// The default document's chain was abandoned; never reaches the user.
class BootChainAbandoned : public Error {
 protected:
  using Error::Error;
};
// The manager was disposed while the chain ran.
class RefDisposedException final : public BootChainAbandoned {
 public:
  RefDisposedException() : BootChainAbandoned("the document manager was disposed") {}
};
// Another document was activated since the chain started.
class BootGenerationSupersededException final : public BootChainAbandoned {
 public:
  BootGenerationSupersededException() : BootChainAbandoned("another document was activated") {}
};

// SQLite answered busy or locked: another connection is writing.
[[nodiscard]] bool isBusyOrLocked(const std::exception_ptr& error);
// The error of a statement whose database was closed under it, told by its
// type (DatabaseClosedError).
[[nodiscard]] bool isAbandonedConnectionShape(const std::exception_ptr& error);

}  // namespace pv
