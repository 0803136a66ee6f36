#include "import/legacy/legacy_json.h"

#include <nlohmann/json.hpp>

#include "import/legacy/legacy_format_error.h"

namespace pv {

namespace {

// Whether the text opens more than `limit` lists and objects inside each
// other, read before it is parsed: a parse would first build the whole tree.
bool nestsDeeperThan(const QString& text, int limit) {
  int depth = 0;
  bool inString = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inString) {
      if (c == u'\\') {
        ++i;
      } else if (c == u'"') {
        inString = false;
      }
    } else if (c == u'"') {
      inString = true;
    } else if (c == u'[' || c == u'{') {
      if (++depth > limit) return true;
    } else if (c == u']' || c == u'}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

LegacyDocument readLegacyJson(const QString& text) {
  if (nestsDeeperThan(text, kLegacyNestingLimit)) {
    throw LegacyFormatError("The export nests its lists and objects too deeply to read.");
  }
  // Our own message rather than the decoder's: its text quotes the input
  // near the fault, and an export holds passwords.
  // The decoder skips a leading byte-order mark, which JSON does not allow.
  OrderedJson map = text.startsWith(QChar(0xFEFF)) ? OrderedJson(OrderedJson::value_t::discarded)
                                                   : parseOrderedJson(text.toStdString());
  if (map.is_discarded()) throw LegacyFormatError("The text is not valid JSON.");
  if (!map.is_object()) throw LegacyFormatError(kNotAJsonExport);
  return LegacyDocument::fromJson(std::move(map));
}

std::optional<LegacyDocument> readKeptExport(const QString& text) noexcept {
  try {
    qsizetype i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF))) ++i;
    if (i == text.size() || text[i] != u'{') return std::nullopt;
    return readLegacyJson(text);
  } catch (...) {
    // A kept copy that no longer reads is as good as none.
    return std::nullopt;
  }
}

}  // namespace pv
