// The one error the legacy export readers throw: the text is not an export
// they can read as a whole. The message is fit to show; it never quotes the
// text, which may hold credentials.
#pragma once

#include "core/error.h"

namespace pv {

class LegacyFormatError : public Error {
 public:
  using Error::Error;
};

}  // namespace pv
