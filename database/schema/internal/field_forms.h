// Text forms of field values shared by the row records and companions of
// every table (see record_codec.h).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include "core/stored_moment.h"

namespace pv {

// Shortest text that reads back as the same double, with ".0" for a whole
// number (150.0); "NaN", "Infinity", "-Infinity".
[[nodiscard]] QString realText(double value);
// yyyy-MM-dd HH:mm:ss.zzz in the moment's own time, "Z" appended for UTC.
[[nodiscard]] QString momentText(const QDateTime& moment);
// A stored moment in UTC, with the Z: it has no zone of its own.
[[nodiscard]] QString storedMomentText(StoredMoment moment);
// A calendar day as the local midnight that starts it: yyyy-MM-dd 00:00:00.000.
[[nodiscard]] QString dayFieldText(QDate day);
// [1, 2, 255]
[[nodiscard]] QString blobText(const QByteArray& bytes);

}  // namespace pv
