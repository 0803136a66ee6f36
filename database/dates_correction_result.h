// The outcome of one run of the dates correction at open.
#pragma once

#include <cstdint>

namespace pv {

enum class DatesCorrectionResult : std::uint8_t {
  nothingToDo,     // every examined value is canonical, nothing to settle
  corrected,       // a backup was taken and the correcting transaction committed
  noBackupMethod,  // values need correcting but no backup action was supplied
  noBackup,        // the backup action answered false; nothing changed
  closed,          // the database closed before or during the decision
  failed,          // an error was raised; nothing of the correction remains
};

// Only these two let the natural-key survivors, the natural-key uid rewrite
// and the push of natural-key tables go ahead.
[[nodiscard]] constexpr bool isCleanDatesCorrection(DatesCorrectionResult result) noexcept {
  return result == DatesCorrectionResult::nothingToDo || result == DatesCorrectionResult::corrected;
}

}  // namespace pv
