// The two failures of the split engine. A refusal says, in one English line
// that the screens show unchanged, which rule an expense breaks; the state
// error marks shares that do not add up, which no valid expense produces,
// and is left to reach the crash boundary.
#pragma once

#include <QString>
#include <string>

#include "core/error.h"

namespace pv {

class SplitArgumentError : public Error {
 public:
  explicit SplitArgumentError(const std::string& message) : Error(message) {}

  [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

class SplitStateError : public Error {
 public:
  explicit SplitStateError(const std::string& message) : Error(message) {}
};

}  // namespace pv
