// Opening a URL or a file with the desktop's opener (xdg-open). The opener
// runs scripts and desktop entries and reads a leading "-" as an option, so
// it gets only http, https and mailto URLs and existing absolute paths of
// files that are neither executable nor desktop entries, always as its one
// argument, without a shell. Its futures finish on the calling thread, from its
// event loop.
#pragma once

#include <QFuture>
#include <QString>

namespace pv {

inline constexpr const char* kSystemOpener = "xdg-open";

// Whether the target may be handed to the opener.
[[nodiscard]] bool mayLaunch(const QString& target);

// Opens the target and waits for the opener to end; never fails and reports
// nothing. UI thread.
QFuture<void> launchUrl(const QString& target, const QString& opener = QString::fromLatin1(kSystemOpener));
// True when the opener took the target and ended with exit code 0; false for
// a refused target, any other exit or an opener that cannot be run.
[[nodiscard]] QFuture<bool> launchUrlReportingFailure(const QString& target,
                                                      const QString& opener = QString::fromLatin1(kSystemOpener));

}  // namespace pv
