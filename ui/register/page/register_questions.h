// The register's two questions of its row actions: the change-name dialog
// of "Change payee…" and "Change category…", and the confirmation asked
// before changing marked rows. Both are shown with open() over the screen
// (no nested event loop) and answer through their future, on the UI thread;
// a dialog taken down with its screen answers as if dismissed.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pv {

class AppLocalizations;

// The trimmed name ("" clears it), or none for Cancel or dismissal.
[[nodiscard]] QFuture<std::optional<QString>> showChangeNameDialog(QWidget* over, const AppLocalizations& catalogue,
                                                                   int count, const QStringList& names, bool payee);

// True only for "Continue".
[[nodiscard]] QFuture<bool> confirmSelection(QWidget* over, const QString& question);

}  // namespace pv
