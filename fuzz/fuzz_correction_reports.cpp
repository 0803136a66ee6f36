// The reports of the two corrections after a legacy import arrive with a
// synced document: reading them never throws, junk gives no ids and no
// "at", and a report whose "at" is the seen text gives no ids.
#include <QString>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "import/legacy/repairs/data_source_correction.h"
#include "import/legacy/repairs/split_sign_correction.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const std::optional<QString> report(in.text);
    const std::optional<QString> splitAt = pv::splitReportAt(report);
    (void)pv::correctedSplitIds(report);
    const std::set<qint64> splits = pv::unseenCorrectedSplitIds(report, std::nullopt);
    const std::optional<QString> sourceAt = pv::dataSourceReportAt(report);
    const std::set<qint64> sources = pv::unseenCorrectedSourceIds(report, std::nullopt);
    pv::fuzz::check(splitAt == sourceAt, "the two readers disagree on \"at\"", in.text);
    if (splitAt) {
      pv::fuzz::check(pv::unseenCorrectedSplitIds(report, splitAt).empty(), "a seen split report still counts", in.text);
      pv::fuzz::check(pv::unseenCorrectedSourceIds(report, sourceAt).empty(), "a seen source report still counts",
                      in.text);
    }
    if (!in.text.contains(QLatin1Char('{'))) {
      pv::fuzz::check(splits.empty() && sources.empty() && !splitAt, "a text without an object gives ids", in.text);
    }
  });
  return 0;
}
