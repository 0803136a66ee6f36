// The legacy JSON export: its reader, the re-reading of a kept copy and the
// stash text made from what was read.
// Reading may throw LegacyFormatError and nothing else; readKeptExport never
// throws and reads a copy that opens with "{" exactly when the reader does;
// the stash of a read document reads back, and holds no credential value.
// The marks and places bytes are not used; flag 1 makes the stash as for an
// import without raw text (an XML export or a data file).
#include <QString>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "import/legacy/import_stash.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/legacy_json.h"

namespace {

std::optional<pv::LegacyDocument> readOrNone(const QString& text) {
  try {
    return pv::readLegacyJson(text);
  } catch (const pv::LegacyFormatError&) {
    return std::nullopt;
  }
}

bool opensWithBrace(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF))) ++i;
  return i < text.size() && text[i] == u'{';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const std::optional<pv::LegacyDocument> document = readOrNone(in.text);
    const std::optional<pv::LegacyDocument> kept = pv::readKeptExport(in.text);
    pv::fuzz::check(kept.has_value() == (document.has_value() && opensWithBrace(in.text)),
                    "readKeptExport and readLegacyJson disagree", in.text);
    if (!document) return;

    const QString raw = in.flag(1) ? QString() : in.text;
    const QString stash = pv::legacyStashPayload(*document, raw);
    const std::optional<pv::LegacyDocument> back = readOrNone(stash);
    pv::fuzz::check(back.has_value(), "the stash does not read back", stash);
    pv::fuzz::check(!pv::holdsCredentialValue(back->sourceMap()), "the stash holds a credential value", stash);
  });
  return 0;
}
