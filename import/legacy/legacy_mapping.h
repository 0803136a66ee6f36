// The mapping of a legacy document to an import plan: references resolved
// by legacy id, legacy encodings converted, and a warning or a stashed count
// for whatever is skipped, blanked or read differently. Pure functions that
// never throw on content; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

#include "core/decimal.h"
#include "import/legacy/import_plan.h"

namespace pv {

class LegacyDocument;
struct LegacyAddress;
struct LegacyBill;
struct LegacySplit;

// The plan of the document. Its warnings start with `extraWarnings`;
// `rawPayload` is the export's text, when the import has one, for the stash.
[[nodiscard]] ImportPlan mapLegacyDocument(const LegacyDocument& document, const QStringList& extraWarnings = {},
                                           const QString& rawPayload = {});

// The code of a legacy currency name: a trailing "(EUR)" of 2 to 4 capitals,
// else the trimmed name cut to 8 characters, "CUR" for a blank name.
[[nodiscard]] QString legacyCurrencyCode(const QString& legacyName);

// A legacy tag colour (red in the low byte) as alpha, red, green and blue;
// 0 is mid grey, values outside 1 to 0xFFFFFF pass through.
[[nodiscard]] qint64 legacyTagColor(qint64 legacyColor);

// The payee's comment with the fax and pager numbers and the address's own
// comment added, one a line.
[[nodiscard]] QString payeeNotesWithAddressExtras(const QString& comment, const LegacyAddress& address);

// The line amounts in the direction of their transaction or bill: signed by
// the total's sign when the lines add up to it exactly, else every line's
// absolute amount.
[[nodiscard]] std::vector<Decimal> legacySplitLineAmounts(const Decimal& total, const std::vector<LegacySplit>& lines);
[[nodiscard]] std::vector<Decimal> legacySplitLineAmounts(const Decimal& total, const std::vector<Decimal>& lines);

// How warnings name a bill: "Bill 7 (next 2024-05-01, "Rent")".
[[nodiscard]] QString scheduleLabel(const LegacyBill& bill);

}  // namespace pv
