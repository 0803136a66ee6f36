// The shell's layout rules, pure: the compact threshold, which entries the
// compact bar and its "More" sheet hold, the badges and the announcement of
// a rail entry.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "ui/shell/navigation/destinations.h"

namespace pv {

inline constexpr int kCompactShellWidth = 600;

// True below 600 logical pixels.
[[nodiscard]] constexpr bool isCompactShellWidth(int width) { return width < kCompactShellWidth; }

// The places of Home, Register, Schedule and Reports, in that order,
// skipping any that is missing.
[[nodiscard]] std::vector<int> compactBarIndices(const AppDestinations& list);
// Every other place, ascending.
[[nodiscard]] std::vector<int> compactMoreIndices(const AppDestinations& list);

// A counting badge: none for 0 (or less), the digits up to 99, and an empty
// text (a dot) from 100.
[[nodiscard]] std::optional<QString> countBadge(int count);

// "Accounts, 2 of 15": the label, the place from 1 and the list's length.
[[nodiscard]] QString destinationAnnouncement(const QString& label, int index, int count);

}  // namespace pv
