// The legacy XML export reader.
// Reading may throw LegacyFormatError with one of its three messages and
// nothing else; a text that reads gives the seventeen keys in their order,
// the same map on every read, a map that LegacyDocument::fromJson reads
// again and whose JSON text reads back unchanged, and a stash that the JSON
// reader takes. The marks and places bytes are not used; flag 1 wraps the
// text in the export's root element.
#include <QString>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "fuzz/fuzz_support.h"
#include "import/legacy/import_stash.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_xml.h"

namespace {

constexpr const char* kKeys[] = {"Currencies", "AccountGroups", "Accounts",     "Payees",          "Categories",
                                 "Transactions", "ExchangeRates", "BudgetLimits", "Investments",     "Bills",
                                 "Banks",      "Tags",          "ImportRules",  "FavoriteReports", "Receipts",
                                 "TransactionCategories", "UserSettings"};

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool endsWith(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool isAFormatMessage(const std::string& message) {
  return startsWith(message, pv::kNotValidXmlPrefix) || message == pv::kMoneyReportMessage ||
         (startsWith(message, "Not an Pennyvane XML export (root <") &&
          endsWith(message, ">, expected <PennyvaneDocument>)."));
}

std::optional<pv::LegacyDocument> readOrNone(const QString& text) {
  try {
    return pv::readLegacyXml(text);
  } catch (const pv::LegacyFormatError& e) {
    pv::fuzz::check(isAFormatMessage(e.what()), "a format error with another message", QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const QString text =
        in.flag(1) ? QStringLiteral("<PennyvaneDocument>") + in.text + QStringLiteral("</PennyvaneDocument>") : in.text;
    const std::optional<pv::LegacyDocument> document = readOrNone(text);
    if (!document) return;

    const pv::OrderedJson& map = document->sourceMap();
    pv::fuzz::check(map.is_object() && map.size() == std::size(kKeys), "the map does not hold the seventeen keys", text);
    std::size_t i = 0;
    for (const auto& [key, value] : map.items()) {
      pv::fuzz::check(key == kKeys[i++], "a key out of its place", QString::fromStdString(key));
    }
    const std::optional<pv::LegacyDocument> again = readOrNone(text);
    pv::fuzz::check(again && again->sourceMap() == map, "a second read gives another map", text);
    (void)pv::LegacyDocument::fromJson(map);

    const std::string json = pv::dumpJson(map);
    pv::fuzz::check(pv::parseOrderedJson(json) == map, "the map's JSON text does not read back", text);
    const QString stash = pv::legacyStashPayload(*document, QString());
    pv::fuzz::check(pv::readKeptExport(stash).has_value(), "the stash does not read back", stash);
  });
  return 0;
}
