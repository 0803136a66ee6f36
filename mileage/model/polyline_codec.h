// The recorded route of a trip as it arrives by sync: a text in the Encoded
// Polyline Algorithm Format with five decimal digits. The text is outside
// input, so its size is bounded. Pure; any thread.
#pragma once

#include <QStringView>

#include <cstddef>
#include <vector>

#include "core/error.h"
#include "mileage/model/mileage_values.h"

namespace pv::mileage {

// A text that is no polyline: cut off inside a value, a latitude without its
// longitude, or larger than the bounds below.
class PolylineFormatError final : public Error {
 public:
  using Error::Error;
};

// Longer texts, or texts of more points, are refused unread.
inline constexpr qsizetype kMaxPolylineLength = qsizetype{1} << 20;  // UTF-16 code units
inline constexpr std::size_t kMaxPolylinePoints = 100000;

// Every point of the text, in order; PolylineFormatError "truncated polyline
// at index N" for a value left open at the end. Characters are not checked
// otherwise: each gives the low five bits of its code less 63.
[[nodiscard]] std::vector<GeoPoint> decodePolyline(QStringView encoded);

}  // namespace pv::mileage
