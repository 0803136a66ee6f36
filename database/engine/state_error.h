// Refusals that depend on the state of a database rather than on an
// argument: a connection that maps files into memory, a closed database.
#pragma once

#include "core/error.h"

namespace pv {

class StateError : public Error {
 public:
  using Error::Error;
};

// A statement posted after `close` began, or left queued when it ended.
class DatabaseClosedError : public StateError {
 public:
  DatabaseClosedError() : StateError("the database is closed") {}
};

}  // namespace pv
