// The import stash: the copy of an imported export that the new document
// keeps (the setting "legacy_import_payload_v1"), as JSON text with no
// credential value of the legacy edition in it. Pure functions; safe on any
// thread.
#pragma once

#include <QString>
#include <QStringView>

#include "core/json_text.h"

namespace pv {

class LegacyDocument;

// The stash text of an import of `document`, read from `rawText` (empty when
// the import had no text): the raw text itself when it is a JSON text that
// names no credential key and the document holds no credential value; else
// the JSON text of the document's source map, credential values blanked
// (also for a map built from an XML export or a data file).
[[nodiscard]] QString legacyStashPayload(const LegacyDocument& document, const QString& rawText);

// A copy in which every non-empty value under a credential key (any letter
// case) is the blank of its kind: "" for a text, 0 for a number, false, an
// empty list or map, else null. Keys keep their order. Recurses: the value
// must nest no deeper than the readers allow (kLegacyNestingLimit).
[[nodiscard]] OrderedJson blankCredentialValues(const OrderedJson& value);

// Whether some credential key anywhere in the value holds a non-empty value
// (null, "", zero, false and empty lists and maps are empty). Recurses as
// blankCredentialValues does.
[[nodiscard]] bool holdsCredentialValue(const OrderedJson& value);

// Whether the text names a credential key as an object key: a JSON string,
// escapes decoded, followed by optional white space and a colon.
[[nodiscard]] bool textHasCredentialKey(QStringView text);

}  // namespace pv
