// The two update state files and the free-space parser, on raw bytes.
// Flag 1 reads the bytes as the install-state file, flag 2 as `df` output;
// otherwise they are the check-state file. A state file either reads or
// throws UpdateStateFormatError, and a check state that reads writes back to
// the same state; the df parser gives a multiple of 1024 or "enough".
#include <QByteArray>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "update/engine/update_state.h"

namespace {

using pv::fuzz::check;

void checkState(const QByteArray& bytes) {
  pv::UpdateCheckState state;
  try {
    state = pv::readUpdateCheckState(bytes);
  } catch (const pv::UpdateStateFormatError&) {
    return;
  }
  check(state.consecutiveSignatureFailures == pv::readUpdateCheckState(pv::updateCheckStateJson(state))
                                                  .consecutiveSignatureFailures,
        "a failure count that does not write back", QString::fromUtf8(bytes));
  check(pv::readUpdateCheckState(pv::updateCheckStateJson(state)).etag == state.etag, "an etag that does not write back",
        QString::fromUtf8(bytes));
}

void installState(const QByteArray& bytes) {
  try {
    (void)pv::readUpdateInstallState(bytes);
  } catch (const pv::UpdateStateFormatError&) {
  }
}

void df(const QByteArray& bytes) {
  const qint64 free = pv::availableBytesFromDf(bytes);
  check(free == pv::kAssumedFreeSpaceBytes || (free >= 0 && free % 1024 == 0), "a free space out of range",
        QString::fromUtf8(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    if (in.flag(1)) {
      installState(in.bytes);
    } else if (in.flag(2)) {
      df(in.bytes);
    } else {
      checkState(in.bytes);
    }
  });
  return 0;
}
