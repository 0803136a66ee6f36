// The status sentence shown after a push: a line of its own, then what was
// too large to sync. Pure; any thread.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class AppLocalizations;

// The parts, each only when present: `line`, the catalogue's sentence of
// `tooLarge` changes when above 0, its sentence of `childrenDropped`
// transactions when above 0; joined by single spaces. Empty when none is.
[[nodiscard]] QString syncLineWithTooLarge(const AppLocalizations& catalogue, const std::optional<QString>& line,
                                           int tooLarge, int childrenDropped);

}  // namespace pv
