// What the repairs an open makes to an imported document share: the failure
// text of a step, the pool their blocking runs take and the moment of a
// report. Any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QThreadPool>

namespace pv::repairs {

// "<step>: <type name of the exception in flight>"; call inside a catch.
[[nodiscard]] QString stepFailure(const QString& step);

// The pool of the repairs' blocking runs, apart from the pool whose work
// (conversions, backups) they wait for.
[[nodiscard]] QThreadPool& repairsPool();

// The moment as ISO 8601 in UTC with milliseconds, ending in "Z".
[[nodiscard]] QString reportMoment(const QDateTime& moment);

// Whether the text, blanks at its start left out, starts with `first`.
[[nodiscard]] bool startsAfterBlanks(const QString& text, QChar first);

}  // namespace pv::repairs
