// What the lock of a file about to be replaced (by a new document, a copy or
// an archive) says, and the refusal each verdict leads to.
#pragma once

class QString;

namespace pv {

// `free`: missing, no lock row, or a row of this process. `held`: a holder
// elsewhere, alive here, or whose liveness cannot be checked. `unreadable`:
// the file cannot be read with the key nor without one (not a document, or
// encrypted under another key), so nobody can vouch that it is free.
enum class TargetHold { free, held, unreadable };

// Throws DocumentLockedException for `held` (no host, liveness known) and
// DocumentLockUnreadableException for `unreadable`; returns for `free`.
void refuseHeldTarget(const QString& path, TargetHold hold);

}  // namespace pv
