// The legacy object store reader and its conversion, on raw store bytes.
// readStore gives a walk or a PvkStoreException; convertPvkWalk gives a
// read, a PvkStoreException (badDate or tooOld) or the LegacyFormatError of
// LegacyDocument::fromJson; nothing else. What the walk and the read hold
// stays within a fixed multiple of the input: no count from the store sizes
// anything before its records are read.
#include <sanitizer/allocator_interface.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/pvk/pvk_conversion.h"

namespace {

// The worst case is a list of one-byte records, a transaction's links:
// each is a record with one field in the walk, an object with one member in
// the map, about 85 bytes a byte in the walk and 145 in the read. The slack
// covers the currency table and the map's fixed keys.
constexpr std::size_t kBytesPerInputByte = 256;
constexpr std::size_t kSlack = 1u << 20;

void checkHeld(std::size_t before, std::size_t inputSize, const char* what) {
  const std::size_t now = __sanitizer_get_current_allocated_bytes();
  const std::size_t held = now > before ? now - before : 0;
  pv::fuzz::check(held <= kBytesPerInputByte * inputSize + kSlack, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray store(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  pv::fuzz::guarded([&] {
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    pv::PvkStoreWalk walk;
    try {
      walk = pv::readStore(store);
    } catch (const pv::PvkStoreException& e) {
      pv::fuzz::check(e.problem() == pv::PvkStoreProblem::cutShort || e.problem() == pv::PvkStoreProblem::badString ||
                          e.problem() == pv::PvkStoreProblem::trailingBytes,
                      "the walk failed with a problem of the conversion");
      pv::fuzz::check(e.position() <= static_cast<qint64>(size), "a failure past the end of the store");
      return;
    }
    checkHeld(before, size, "the walk holds too much for its input");
    pv::fuzz::check(walk.position <= static_cast<qint64>(size), "the walk ended past the store");
    pv::fuzz::check(walk.entryEnds.size() == static_cast<std::size_t>(walk.entriesRead), "an entry end per entry");
    pv::fuzz::check(walk.endedAt ? *walk.endedAt == walk.entriesRead + 1 && walk.position == static_cast<qint64>(size)
                                 : walk.entriesRead == pv::kPvkEntryCount,
                    "where the walk ended does not add up");
    try {
      const pv::PvkRead read = pv::convertPvkWalk(std::move(walk));
      checkHeld(before, size, "the read holds too much for its input");
      pv::fuzz::check(std::is_sorted(read.report.currencyIdsToConfirm.begin(), read.report.currencyIdsToConfirm.end()),
                      "currency ids to confirm out of order");
    } catch (const pv::PvkStoreException& e) {
      pv::fuzz::check(e.problem() == pv::PvkStoreProblem::badDate || e.problem() == pv::PvkStoreProblem::tooOld,
                      "the conversion failed with a problem of the walk");
    } catch (const pv::LegacyFormatError&) {
    }
  });
  return 0;
}
