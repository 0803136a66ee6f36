// The questions of the account group operations, each shown with open() and
// answered through a future that finishes when it closes (on the UI thread).
// A dismissed dialog answers as cancelled. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

class QWidget;

namespace pv {

struct AccountGroup;

// The trimmed name, or none when cancelled. The action button is enabled
// only while the trimmed text is not empty; Enter does what it does.
[[nodiscard]] QFuture<std::optional<QString>> askGroupName(QWidget* parent, const QString& title,
                                                           const QString& action, const QString& initial = {});
// True for "Delete group".
[[nodiscard]] QFuture<bool> askDeleteGroup(QWidget* parent, const QString& question);
// The chosen group's id, -1 for "Other accounts", none when cancelled.
[[nodiscard]] QFuture<std::optional<qint64>> askMoveToGroup(QWidget* parent, std::span<const AccountGroup> groups,
                                                            std::optional<qint64> current);

}  // namespace pv
