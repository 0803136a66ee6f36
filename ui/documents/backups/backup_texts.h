// How the backups block words a backup's time and size. Pure; callable from
// any thread.
#pragma once

#include <QString>
#include <QtGlobal>

class QDateTime;

namespace pv {

class AppLocalizations;
class LoftdeskDateFormat;
struct NumberMarks;

// The age of a backup taken at `taken`, seen at `now`: "just now" (also for
// a time ahead), "5m ago", "1h ago", "yesterday", "3d ago", or from a week
// on the named date.
[[nodiscard]] QString formatBackupRelative(const AppLocalizations& words, const LoftdeskDateFormat& format,
                                           const QDateTime& taken, const QDateTime& now);
// The named date, two blanks and the time on a 12-hour clock: "Mar 2, 2025  9:05 AM".
[[nodiscard]] QString formatBackupAbsolute(const LoftdeskDateFormat& format, const QDateTime& taken);
// "512B", "2 KB", "1.5 MB" (with the given decimal mark).
[[nodiscard]] QString formatBackupSize(qint64 bytes, const NumberMarks& marks);

}  // namespace pv
