// Strict whole numbers in text: an optional sign and ASCII digits, nothing
// else, within 64 bits.
#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace pv {

// The value of "[+-]?[0-9]+", or none for any other text (blank, spaces,
// other digits, past the 64-bit range).
[[nodiscard]] std::optional<qint64> strictWholeNumber(QStringView text);

}  // namespace pv
