// The stored readings of day columns and the tally of incoming days, read
// from settings that earlier versions and damaged files may hold: a reading,
// a bucket of readings and a tally each read as a value or as empty, never
// throw, and what they read writes back to a text that reads the same.
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "cloud/sync/incoming_tally.h"
#include "core/json_text.h"
#include "database/stamps/readings_store.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const pv::OrderedJson json = pv::parseOrderedJson(in.text.toStdString());
    if (const std::optional<pv::Reading> reading = pv::Reading::fromJson(json)) {
      pv::fuzz::check(pv::Reading::fromJson(reading->toJson()) == reading, "a reading does not read back", in.text);
    }

    const std::map<QString, pv::Reading> bucket = pv::ReadingsStore::parseBucket(in.text);
    pv::OrderedJson written = pv::OrderedJson::object();
    for (const auto& [key, reading] : bucket) written[key.toStdString()] = reading.toJson();
    pv::fuzz::check(pv::ReadingsStore::parseBucket(QString::fromStdString(pv::dumpJson(written))) == bucket,
                    "a bucket does not read back the same", in.text);

    const pv::IncomingTally tally = pv::IncomingTally::parse(in.text);
    for (const auto& [mark, witnesses] : tally.marks()) {
      pv::fuzz::check(!witnesses.empty() && witnesses.size() <= pv::IncomingTally::maxWitnesses,
                      "a mark holds no witnesses or too many", in.text);
    }
    pv::fuzz::check(tally.offGrid() >= 0, "a negative count", in.text);
    pv::fuzz::check(pv::IncomingTally::parse(tally.toText()) == tally, "a tally does not read back the same", in.text);
  });
  return 0;
}
