// How long ago the newest backup was taken, as the backup chip words it.
#pragma once

#include <QString>

class QDateTime;

namespace pv {

class AppLocalizations;
class Clock;
class LoftdeskDateFormat;

// "just now" under a minute (and for a moment in the future), then "{n}m
// ago", "{n}h ago", "yesterday" for one whole day, "{n}d ago" up to six,
// and the moment's local day in the short date form from seven days on.
// Units are whole and truncated.
[[nodiscard]] QString lastBackupRelative(const AppLocalizations& words, const LoftdeskDateFormat& format,
                                         const QDateTime& moment, const Clock& clock);

}  // namespace pv
