#include "mileage/model/polyline_codec.h"

#include <cstdint>
#include <string>

namespace pv::mileage {
namespace {

constexpr double kScale = 100000.0;

[[noreturn]] void truncatedAt(qsizetype index) {
  throw PolylineFormatError("truncated polyline at index " + std::to_string(index));
}

// One zigzag value from `index`, which ends past its last character.
std::int64_t decodeNext(QStringView text, qsizetype& index) {
  std::uint64_t result = 0;
  int shift = 0;
  while (true) {
    if (index >= text.size()) truncatedAt(index);
    const int code = text[index].unicode();
    const std::uint64_t chunk = static_cast<std::uint64_t>(code - 63) & 0x1F;
    if (shift < 64) result |= chunk << shift;
    ++index;
    shift += 5;
    if (code < 95) break;
  }
  const auto magnitude = static_cast<std::int64_t>(result >> 1);
  return (result & 1) != 0 ? ~magnitude : magnitude;
}

}  // namespace

std::vector<GeoPoint> decodePolyline(QStringView encoded) {
  if (encoded.size() > kMaxPolylineLength) {
    throw PolylineFormatError("polyline longer than " + std::to_string(kMaxPolylineLength) + " characters");
  }
  std::vector<GeoPoint> points;
  // The sums wrap rather than overflow: a hostile text gives odd places, not
  // undefined behaviour.
  std::uint64_t lat = 0;
  std::uint64_t lng = 0;
  qsizetype index = 0;
  while (index < encoded.size()) {
    lat += static_cast<std::uint64_t>(decodeNext(encoded, index));
    lng += static_cast<std::uint64_t>(decodeNext(encoded, index));
    if (points.size() == kMaxPolylinePoints) {
      throw PolylineFormatError("polyline of more than " + std::to_string(kMaxPolylinePoints) + " points");
    }
    points.push_back(GeoPoint{static_cast<double>(static_cast<std::int64_t>(lat)) / kScale,
                              static_cast<double>(static_cast<std::int64_t>(lng)) / kScale});
  }
  return points;
}

}  // namespace pv::mileage
