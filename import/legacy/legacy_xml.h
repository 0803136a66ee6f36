// The legacy edition's XML export read into a LegacyDocument, through the
// map of the JSON export's keys (and a few more) that the document keeps as
// its source map, in the order that the import's stash writes. Pure
// functions of the text; no input or output; safe on any thread.
#pragma once

#include <QString>

#include "import/legacy/legacy_document.h"

namespace pv {

// The start of the message for a text that is not well-formed XML, also
// after the retry with digit-led attribute names made readable.
inline constexpr const char* kNotValidXmlPrefix = "Not valid XML: ";
// The message for a document whose root is a Microsoft Money report.
inline constexpr const char* kMoneyReportMessage =
    "This is a Microsoft Money report (<MoneyReport>), not an Pennyvane export \u2014 not supported.";

// The message for a document with any other root than the export's.
[[nodiscard]] QString wrongXmlRootMessage(const QString& rootLocalName);

// Throws LegacyFormatError with one of the three messages above, and
// nothing else: elements and attributes that are missing or odd give nulls,
// empty lists or an empty settings map.
[[nodiscard]] LegacyDocument readLegacyXml(const QString& text);

}  // namespace pv
