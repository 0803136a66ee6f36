// Split records from other devices: a payload is either refused with a
// SplitRecordError or read into a value whose stored form reads back to the
// same value and the same text; a moment text that reads writes back to one
// that reads the same; and a load of the payload as a row of each kind never
// throws, skipping at most that one row. The header bytes are not used; the
// text is the payload as stored.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/tables/split_records_table.h"
#include "fuzz/fuzz_support.h"
#include "split/records/database_split_store.h"
#include "split/records/split_json.h"
#include "split/records/split_moment_text.h"

namespace {

using pv::OrderedJson;
using pv::SplitJson;
using pv::fuzz::check;

// Reads `json` with `read` and checks that its stored form is a fixed point.
template <class Read, class Write>
void roundTrips(const OrderedJson& json, Read read, Write write, const QString& text) {
  try {
    const auto value = read(json);
    const OrderedJson stored = write(value);
    const auto again = read(stored);
    check(again == value, "a stored record reads back as another value", text);
    check(pv::dumpJson(write(again)) == pv::dumpJson(stored), "a stored record is written anew differently", text);
  } catch (const pv::SplitRecordError&) {
    // Refused: the reader's expected answer to a payload it cannot take.
  }
}

void momentRoundTrips(const QString& text) {
  const std::optional<pv::SplitMoment> moment = pv::parseSplitMoment(text);
  if (!moment) return;
  const QString written = pv::splitMomentText(*moment);
  check(pv::parseSplitMoment(written) == moment, "a written moment reads back as another", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    momentRoundTrips(in.text.left(64));
    const std::string bytes = in.text.toStdString();
    const OrderedJson json = pv::parseOrderedJson(bytes);
    if (!json.is_discarded()) {
      roundTrips(json, [](const OrderedJson& j) { return SplitJson::expenseFromJson(j); },
                 [](const pv::SplitExpense& e) { return SplitJson::expenseToJson(e); }, in.text);
      roundTrips(json, [](const OrderedJson& j) { return SplitJson::settlementFromJson(j); },
                 [](const pv::Settlement& s) { return SplitJson::settlementToJson(s); }, in.text);
      roundTrips(json, [](const OrderedJson& j) { return SplitJson::personFromJson(QStringLiteral("p"), std::nullopt, j); },
                 [](const pv::SplitPerson& p) { return SplitJson::personToJson(p); }, in.text);
    }
    std::vector<pv::SplitRecord> rows;
    for (const char* kind : {"person", "expense", "settlement", "group_meta"}) {
      rows.push_back({.id = static_cast<qint64>(rows.size()), .uid = QString::fromLatin1(kind),
                      .kind = QString::fromLatin1(kind), .payloadJson = in.text});
    }
    const pv::SplitRecordsContent content = pv::decodeSplitRecords(rows);
    check(content.skippedRows >= 0 && content.skippedRows <= 4, "more rows skipped than given", in.text);
    check(content.people.size() + content.expenses.size() + content.settlements.size() + content.groupIds.size() +
                  static_cast<std::size_t>(content.skippedRows) ==
              4 - (json.is_object() && !pv::SplitJson::groupLinkFromJson(json) ? 1U : 0U),
          "a row was neither read nor skipped", in.text);
  });
  return 0;
}
