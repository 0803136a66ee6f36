// Local date-times as the documents' small files and the lock row store
// them: ISO-8601 without a zone, "2026-12-15T21:09:24.123". Pure; callable
// from any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QDateTime;

namespace pv {

// Date, "T", time with milliseconds, in the moment's local time.
[[nodiscard]] QString localTimeText(const QDateTime& moment);

// Reads a date ("2026-12-15"), optionally followed by "T" or a space and a
// time ("21:09", "21:09:24", with any number of fractional digits after "."
// or ","), optionally ending in "Z" or an offset (+hh:mm, +hhmm, +hh), which
// is then turned into local time. Digits past milliseconds are dropped. None
// for anything else, and for dates or times that do not exist.
[[nodiscard]] std::optional<QDateTime> parseLocalTimeText(QStringView text);

}  // namespace pv
