// The stored account of the dates correction and the corroborated times of
// day, both read from settings that other devices may have written:
// reading never throws, and a marker that reads writes back to a text that
// reads as the same marker.
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "database/migration/dates_correction.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    (void)pv::parseTrustedTimes(in.text);
    const std::optional<pv::DatesCorrectionMarker> marker = pv::DatesCorrectionMarker::parse(in.text);
    if (!marker) return;
    const QString written = QString::fromStdString(pv::dumpJson(marker->toJson()));
    const std::optional<pv::DatesCorrectionMarker> again = pv::DatesCorrectionMarker::parse(written);
    pv::fuzz::check(again.has_value() && *again == *marker, "a written marker does not read back the same", in.text);
  });
  return 0;
}
