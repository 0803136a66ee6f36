// The legacy edition's JSON export read into a LegacyDocument, and the
// re-reading of the copy of an import that a document keeps. Pure functions
// of the text; no input or output; safe on any thread.
#pragma once

#include <QString>
#include <optional>

#include "import/legacy/legacy_document.h"

namespace pv {

// The export's message for a text whose top level is no object.
inline constexpr const char* kNotAJsonExport = "Not an Pennyvane JSON export (expected a top-level object).";

// Throws LegacyFormatError, and nothing else, for a text that is not JSON,
// whose top level is no object, that nests past kLegacyNestingLimit, or that
// holds a number with no 64-bit whole part under a whole-number key.
[[nodiscard]] LegacyDocument readLegacyJson(const QString& text);

// The document of a stored copy whose first non-blank character (a
// byte-order mark counts as blank) is "{"; none for any other text and for
// one that fails to read. Never throws.
[[nodiscard]] std::optional<LegacyDocument> readKeptExport(const QString& text) noexcept;

}  // namespace pv
